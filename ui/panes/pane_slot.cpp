#include "ui/panes/pane_slot.h"

#include <QEvent>

#include <algorithm>

namespace {

int PaneHeight(const QWidget* pane)
{
    return std::clamp(pane->sizeHint().height(), pane->minimumHeight(), pane->maximumHeight());
}

int PaneMinimumWidth(const QWidget* pane)
{
    return std::max(pane->minimumSizeHint().width(), pane->minimumWidth());
}

int PaneWidth(const QWidget* pane)
{
    return std::clamp(pane->sizeHint().width(), PaneMinimumWidth(pane), pane->maximumWidth());
}

}  // namespace

PaneSlot::PaneSlot(QWidget* parent) : QWidget(parent) {}

void PaneSlot::AddPane(QWidget* pane)
{
    const bool shown = !pane->isHidden();
    pane->setParent(this);
    pane->setVisible(shown);
    panes_.push_back(pane);
    updateGeometry();
    PlacePanes();
}

QSize PaneSlot::sizeHint() const
{
    QSize size(0, 0);
    for (const QWidget* pane : panes_) size = size.expandedTo({PaneWidth(pane), PaneHeight(pane)});
    return size;
}

QSize PaneSlot::minimumSizeHint() const
{
    int width = 0;
    for (const QWidget* pane : panes_) width = std::max(width, PaneMinimumWidth(pane));
    return {width, sizeHint().height()};
}

bool PaneSlot::event(QEvent* event)
{
    // A pane whose hints changed asks its parent to lay it out again.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        PlacePanes();
    }
    return QWidget::event(event);
}

void PaneSlot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlacePanes();
}

void PaneSlot::PlacePanes()
{
    // Each pane gives way down to its minimum as the slot narrows, as it would in a row.
    for (QWidget* pane : panes_)
        pane->setGeometry(0, 0, std::clamp(width(), PaneMinimumWidth(pane), PaneWidth(pane)), PaneHeight(pane));
}
