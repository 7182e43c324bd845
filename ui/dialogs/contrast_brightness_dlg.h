#pragma once
// Two sliders for the contrast and brightness filter, previewed live; 50 and 50 leave the image
// as it is.

#include "ui/dialogs/adjust_dlg.h"

class CContrastBrightnessDlg : public CStyledDialogEx {
    Q_OBJECT
public:
    explicit CContrastBrightnessDlg(FilterPreviewFn preview, QWidget* parent = nullptr);

    QSlider* ContrastSlider() const { return contrastSlider_; }
    QSlider* BrightnessSlider() const { return brightnessSlider_; }
    int contrast = 50;
    int brightness = 50;

private:
    void OnChanged();

    FilterPreviewFn preview_;
    QSlider* contrastSlider_;
    QSlider* brightnessSlider_;
};
