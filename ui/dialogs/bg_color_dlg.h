#pragma once
// Shows the document's background colour and sets it ("&OK", undoable as "background color"),
// detects it anew ("&Auto", applied only by OK) or hands over to picking it in the image
// ("&Pick", the result 1039).

#include "appcore/values/colorref.h"
#include "ui/shell/styled_dialog.h"

#include <QRect>

class DocumentModel;
class QFrame;

class CBgColorDlg : public CStyledDialogEx {
    Q_OBJECT
public:
    static constexpr int kPickResult = 1039;

    CBgColorDlg(DocumentModel& doc, QWidget* parent = nullptr);

    // The colour shown; the document's at construction, the caller may replace it.
    Colorref color;
    // The swatch: the frame 1041 shrunk by 2 pixels on every side, in dialog coordinates.
    QRect Swatch() const;

    void OnAuto();
    void accept() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DocumentModel& doc_;
    QFrame* frame_;
};
