#pragma once
// Small helpers shared by the window's source files: the application's settings and main frame
// (absent in some tests), colour and text conversions.

#include "appcore/values/colorref.h"
#include "ui/shell/koptra_app.h"

#include <QColor>
#include <QString>

#include <string>

namespace view_support {

inline QColor ToQColor(Colorref c) { return QColor(ColorrefRed(c), ColorrefGreen(c), ColorrefBlue(c)); }

inline const AppSettings* Settings()
{
    CKoptraApp* app = CKoptraApp::Instance();
    return app ? &app->settings : nullptr;
}

inline CMainFrame* MainFrame()
{
    CKoptraApp* app = CKoptraApp::Instance();
    return app ? app->MainFrame() : nullptr;
}

inline QString FromWide(const std::wstring& text) { return QString::fromStdWString(text); }

}  // namespace view_support
