/*
 * Builds the one-slider filter dialog and sends each new slider position, with the dialog's filter
 * kind, to the preview callback, keeping the last position in value_ for Value().
 */
#include "ui/dialogs/adjust_dlg.h"

#include "ui/dialogs/dialog_parts.h"

#include <QGridLayout>
#include <QSlider>
#include <QVBoxLayout>

CAdjustDlg::CAdjustDlg(const QString& caption, const QString& lowLabel, const QString& highLabel, int minimum,
                       int maximum, int start, int kind, FilterPreviewFn preview, QWidget* parent)
    : CStyledDialogEx(parent), value_(start), kind_(kind), preview_(std::move(preview))
{
    setWindowTitle(caption);
    auto* grid = new QGridLayout;
    // For a range of 0..255 the page step is (255 >> 3) + 2 = 33.
    const SliderRow row =
        AddSliderRow(grid, 0, 0, 1073, 1074, 1075, lowLabel, highLabel, minimum, maximum, PageStep(minimum, maximum), start);
    slider_ = row.slider;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(AddOkCancel(this));
    connect(slider_, &QSlider::valueChanged, this, &CAdjustDlg::OnSliderChanged);
}

void CAdjustDlg::OnSliderChanged(int position)
{
    if (position == value_) return;
    value_ = position;
    // Only the first parameter is driven here, so p2 is always 0.
    if (preview_) preview_(kind_, position, 0);
}
