#pragma once
// The magnifier pane's widget: its size and zoom level, and its cleared picture (a crosshair on
// the dialog colour). Rendering the magnified image is added on top of this.

#include <QImage>
#include <QWidget>

class CZoomView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSmall = 5;
    static constexpr int kMedium = 11;
    static constexpr int kLarge = 17;

    // Size and level from the settings ZoomW, ZoomH and ZoomLevel.
    explicit CZoomView(QWidget* parent = nullptr);

    int zoomLevel;
    // Kept equal to the pane's current size.
    int width;
    int height;

    QSize sizeHint() const override { return {width, height}; }

    // A new picture for the current size and level, then cleared.
    void RecreateBitmap();
    // Fills the picture with the dialog colour and draws the crosshair in the marker colour;
    // nothing when it is cleared already.
    void ClearZoom();
    bool IsCleared() const { return cleared_; }
    // The next rendering marks the picture not cleared.
    void MarkRendered() { cleared_ = false; }
    QImage& Picture() { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage picture_;
    bool cleared_ = false;
};
