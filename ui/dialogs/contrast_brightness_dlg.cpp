/*
 * Builds the contrast and brightness dialog with two 0..100 slider rows that start from the member
 * values. Both rows are wired to OnChanged, which reads both sliders, stores them and sends one
 * preview with kind kContrastBrightness.
 */
#include "ui/dialogs/contrast_brightness_dlg.h"

#include "ui/dialogs/dialog_parts.h"
#include "appcore/filters/image_filter.h"

#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

CContrastBrightnessDlg::CContrastBrightnessDlg(FilterPreviewFn preview, QWidget* parent)
    : CStyledDialogEx(parent), preview_(std::move(preview))
{
    setWindowTitle(QStringLiteral("Contrast / Brightness:"));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Contrast:")), 0, 0, 1, 3);
    // Page step 10 on 0..100. The start value 50 is set while the slider's signals are blocked, so
    // no preview runs at construction.
    contrastSlider_ = AddSliderRow(grid, 1, 0, 1073, 1074, 1075, QStringLiteral("Less"), QStringLiteral("More"), 0, 100,
                                   10, contrast).slider;
    grid->addWidget(new QLabel(QStringLiteral("Brightness:")), 2, 0, 1, 3);
    brightnessSlider_ = AddSliderRow(grid, 3, 0, 1076, 1077, 1078, QStringLiteral("Less"), QStringLiteral("More"), 0,
                                     100, 10, brightness).slider;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(AddOkCancel(this));
    connect(contrastSlider_, &QSlider::valueChanged, this, &CContrastBrightnessDlg::OnChanged);
    connect(brightnessSlider_, &QSlider::valueChanged, this, &CContrastBrightnessDlg::OnChanged);
}

void CContrastBrightnessDlg::OnChanged()
{
    const int c = contrastSlider_->value(), b = brightnessSlider_->value();
    // Either slider calls this. When neither value differs from the stored pair, no preview is
    // sent.
    if (c == contrast && b == brightness) return;
    contrast = c;
    brightness = b;
    if (preview_) preview_(kContrastBrightness, contrast, brightness);
}
