#pragma once
// The background colour of the program's own dialogs and panes. The main frame sets it with
// each window style; dialogs and panes follow it, also while they are open.

#include "appcore/settings/settings.h"

#include <QColor>
#include <QObject>

class DialogColorSource : public QObject {
    Q_OBJECT
public:
    static DialogColorSource& Instance();

    Colorref Color() const { return color_; }
    QColor ToQColor() const { return QColor(ColorrefRed(color_), ColorrefGreen(color_), ColorrefBlue(color_)); }
    // Announces every set, also of the same colour: a new style repaints anyway.
    void SetColor(Colorref color);

signals:
    void Changed();

private:
    Colorref color_ = 0xF0F0F0;
};
