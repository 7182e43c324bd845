#pragma once
// One slider that drives a filter with a live preview (black and white, flatten, remove noise).
// Every change of the slider's value asks for a preview; OK keeps the previewed image.

#include "ui/shell/styled_dialog.h"

#include <functional>

class QSlider;

// Called with (filter kind, p1, p2) whenever a slider's value changes.
using FilterPreviewFn = std::function<void(int, int, int)>;

class CAdjustDlg : public CStyledDialogEx {
    Q_OBJECT
public:
    CAdjustDlg(const QString& caption, const QString& lowLabel, const QString& highLabel, int minimum, int maximum,
               int start, int kind, FilterPreviewFn preview, QWidget* parent = nullptr);

    QSlider* Slider() const { return slider_; }
    int Value() const { return value_; }
    // (maximum - minimum) / 8 + 2, the division as an arithmetic shift.
    static int PageStep(int minimum, int maximum) { return ((maximum - minimum) >> 3) + 2; }

private:
    void OnSliderChanged(int position);

    int value_;
    int kind_;
    FilterPreviewFn preview_;
    QSlider* slider_;
};
