/*
 * Wires a ToleranceModel to a TickSlider and two step buttons. The slider and the buttons call
 * into the model, and Changed hands the model's current threshold to the caller's callback and
 * puts the model's status text on the status bar. The slider's position is written only with its
 * signals blocked, so setting it never re-enters OnSliderMoved. Only the user's own moves go
 * through SliderMoved, which decides whether the threshold changed.
 */
#include "ui/dialogs/thresh_hold_dlg.h"

#include "ui/dialogs/dialog_parts.h"
#include "ui/framework/win_app.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>

TickSlider::TickSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setTickPosition(QSlider::NoTicks);
    // Six extra pixels of height leave room for the tick marks drawn below the groove.
    setMinimumHeight(sizeHint().height() + 6);
}

void TickSlider::SetTicks(std::vector<int> ticks)
{
    ticks_ = std::move(ticks);
    update();
}

void TickSlider::paintEvent(QPaintEvent* event)
{
    QSlider::paintEvent(event);
    // Without ticks the slider looks like a plain QSlider.
    if (ticks_.empty()) return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // The handle's centre travels the groove less one handle width. A groove 200 wide with a
    // 20-pixel handle gives a span of 180, starting 10 pixels into the groove, so the maximum
    // value lands at left + 180.
    const int span = groove.width() - handle.width();
    const int left = groove.left() + handle.width() / 2;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // Each tick is a short vertical line in the bottom four rows of the widget.
    const int y = height() - 4;
    for (int t : ticks_) {
        const int x = left + QStyle::sliderPositionFromValue(minimum(), maximum(), t, span);
        painter.drawLine(x, y, x, height() - 1);
    }
}

CThreshHoldDlg::CThreshHoldDlg(const std::vector<SymbolMatch>& matches, int maximum, int start,
                               std::function<void(int)> changed, QWidget* parent)
    : CStyledDialogEx(parent), model_(matches, maximum, start), changed_(std::move(changed)),
      slider_(new TickSlider(this)), remove_(new QToolButton(this)), add_(new QToolButton(this))
{
    setWindowTitle(QStringLiteral("Scan for symbols:"));
    slider_->setObjectName(QString::number(kSlider));
    remove_->setObjectName(QString::number(kRemoveNext));
    add_->setObjectName(QString::number(kAddNext));
    // With signals blocked, the range and start position do not reach OnSliderMoved, so the
    // constructor never calls `changed`.
    slider_->blockSignals(true);
    slider_->setRange(0, model_.SliderMaximum());
    slider_->setValue(model_.SliderPosition());
    slider_->blockSignals(false);
    slider_->SetTicks(model_.TickPositions());
    slider_->setMinimumWidth(260);
    slider_->setToolTip(QStringLiteral("Adjust threshold"));
    // Stand-ins for the application's image-list entries 9 and 10.
    remove_->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    add_->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    remove_->setToolTip(QStringLiteral("Remove next"));
    add_->setToolTip(QStringLiteral("Add next"));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Adjust threshold for accepting symbols:")), 0, 0, 1, 3);
    grid->addWidget(remove_, 1, 0);
    grid->addWidget(slider_, 1, 1);
    grid->addWidget(add_, 1, 2);
    auto* ends = new QHBoxLayout;
    ends->addWidget(new QLabel(QStringLiteral("Fewer matches")));
    ends->addStretch(1);
    ends->addWidget(new QLabel(QStringLiteral("More matches")));
    grid->addLayout(ends, 2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(AddOkCancel(this));
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // A double click reaches a button as a second press, so it counts as a second click.
    connect(remove_, &QToolButton::clicked, this, &CThreshHoldDlg::OnRemoveNext);
    connect(add_, &QToolButton::clicked, this, &CThreshHoldDlg::OnAddNext);
    connect(slider_, &QSlider::valueChanged, this, &CThreshHoldDlg::OnSliderMoved);
}

void CThreshHoldDlg::OnSliderMoved(int position)
{
    // Moves that leave the threshold unchanged are not passed on.
    if (model_.SliderMoved(position)) Changed();
}

void CThreshHoldDlg::OnAddNext()
{
    // A step always reports a change, then the slider is moved to match the model without echoing
    // back.
    model_.AddNext();
    slider_->blockSignals(true);
    slider_->setValue(model_.SliderPosition());
    slider_->blockSignals(false);
    Changed();
}

void CThreshHoldDlg::OnRemoveNext()
{
    model_.RemoveNext();
    slider_->blockSignals(true);
    slider_->setValue(model_.SliderPosition());
    slider_->blockSignals(false);
    Changed();
}

void CThreshHoldDlg::Changed()
{
    // An empty callback is skipped, but the status text is still updated.
    if (changed_) changed_(model_.Current());
    SetStatusText(QString::fromStdWString(model_.StatusText()));
}
