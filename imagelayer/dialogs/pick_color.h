#pragma once
// The quick-colour popup: a grid of 42 fixed colours beside the chooser's button. A click on a
// cell ends it with 1 and that colour; any other click, Escape or a lost mouse end it with 2.

#include "imagelayer/dialogs/dialog_core.h"
#include "imagelayer/dialogs/quick_colors.h"

#include <QImage>
#include <QPoint>

#include <functional>

class KAL_CPickColor : public Dialog<KAL_CPickColor> {
public:
    explicit KAL_CPickColor(int templateId);

    int red = 0, green = 0, blue = 0;
    // The window the popup opens beside; may be null.
    QWidget* anchor = nullptr;
    // The pointer in screen coordinates (QCursor::pos unless a test replaces it).
    std::function<QPoint()> pointer;

    bool OnInitDialog() override;
    void OnPaint() override;
    bool OnOK() override { return false; }

    QuickCell Hovered() const { return hovered_; }
    const QImage& Grid() const { return grid_; }

private:
    INT_PTR OnLButtonDown(WPARAM, LPARAM);
    INT_PTR OnMouseMove(WPARAM, LPARAM);
    INT_PTR OnCaptureChanged(WPARAM, LPARAM);
    QuickCell CellUnderPointer() const;

    QImage grid_;
    QuickCell hovered_;
};
