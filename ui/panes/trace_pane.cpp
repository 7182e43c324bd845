/*
 * Builds the trace pane from a list of the window's anchors, a direction box and five tool
 * buttons, and connects each control to TracePaneModel. Refill rebuilds the list from the anchors,
 * taking each item's selection from the anchor's flag. OnListSelection sends the user's selection
 * back to the model, and filling_ keeps the refill from setting off that handler. Button states
 * come from TraceButtonStates over the anchors, the direction, and the path size and worker state
 * last stored by SetTraceState. Showing the pane clears the model's selection and refills.
 */
#include "ui/panes/trace_pane.h"

#include "ui/panes/pane_prompts.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// One button of the row: the control id that Button() finds it by, its standard style icon and its
// tooltip.
struct ButtonSpec {
    TracePane::Id id;
    QStyle::StandardPixmap icon;
    const char* tip;
};

// Stand-ins for the application's image-list entries 11, 12, 8, 13 and 14.
constexpr ButtonSpec kButtons[] = {
    {TracePane::kMoveUp, QStyle::SP_ArrowUp, "Move selected point(s) up"},
    {TracePane::kMoveDown, QStyle::SP_ArrowDown, "Move selected point(s) down"},
    {TracePane::kDelete, QStyle::SP_TrashIcon, "Delete selected point(s)"},
    {TracePane::kAccept, QStyle::SP_DialogApplyButton, "Accept traced line and return"},
    {TracePane::kReset, QStyle::SP_DialogResetButton, "Delete all data and start over"},
};

// The list's width range in pixels; its height stays fixed at kListHeight.
constexpr int kListWidth = 130;
constexpr int kMinListWidth = 60;
constexpr int kListHeight = 76;

}  // namespace

TracePane::TracePane(std::vector<TracePoint>& anchors, TracePaneHost& host,
                     std::function<QString(const TracePoint&)> format, QWidget* parent)
    : CStyledDialogEx(parent), anchors_(anchors), model_(anchors, host), format_(std::move(format)),
      list_(new QListWidget(this)), direction_(new QComboBox(this))
{
    setWindowFlags(Qt::Widget);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setProperty("controlId", kList);
    // Delete and Ctrl keys belong to the frame's shortcuts, never to the list's own handling.
    list_->installEventFilter(this);
    // None of the pane's controls has a prompt of its own: the pane says "Ready".
    new HoverPrompts(this);
    direction_->setProperty("controlId", kDirection);
    direction_->setToolTip(QStringLiteral("Direction of line to trace"));
    for (const char* item : {"No direction", "Increasing X", "Decreasing X", "Increasing Y", "Decreasing Y"})
        direction_->addItem(QString::fromLatin1(item));
    // This runs before the currentIndexChanged connection, so the model gets no DirectionChanged
    // during construction. The items must keep TraceDirection's order, because the index is cast
    // straight to it.
    direction_->setCurrentIndex(static_cast<int>(TraceDirection::IncreasingX));

    auto* row = new QHBoxLayout;
    for (const ButtonSpec& spec : kButtons) {
        auto* button = new QToolButton(this);
        // The id is stored on the button itself so Button() can find it; buttons_ keeps the
        // kButtons order.
        button->setProperty("controlId", spec.id);
        button->setIcon(style()->standardIcon(spec.icon));
        button->setToolTip(QString::fromLatin1(spec.tip));
        row->addWidget(button);
        buttons_.push_back(button);
    }
    row->addStretch();
    // Direction and buttons beside the list, so the pane is no taller than the panel's rows.
    auto* controls = new QVBoxLayout;
    controls->addWidget(direction_);
    controls->addLayout(row);
    controls->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(controls);
    layout->addWidget(list_, 1);
    // The list gives way when the window is narrow, as the data-set pane's point list does.
    list_->setFixedHeight(kListHeight);
    list_->setMinimumWidth(kMinListWidth);
    list_->setMaximumWidth(kListWidth);

    connect(direction_, &QComboBox::currentIndexChanged, this, [this](int index) {
        model_.DirectionChanged(static_cast<TraceDirection>(index));
    });
    connect(Button(kMoveUp), &QToolButton::clicked, this, [this] { model_.MoveUp(); });
    connect(Button(kMoveDown), &QToolButton::clicked, this, [this] { model_.MoveDown(); });
    connect(Button(kDelete), &QToolButton::clicked, this, [this] { model_.DeleteSelected(); });
    connect(Button(kAccept), &QToolButton::clicked, this, [this] {
        // Accept is checked here against the stored path size and worker state, as well as through
        // the button's enabled state.
        if (pathSize_ > 0 && !workerBusy_) emit AcceptRequested();
    });
    connect(Button(kReset), &QToolButton::clicked, this, [this] { model_.Reset(); });
    connect(list_, &QListWidget::itemSelectionChanged, this, &TracePane::OnListSelection);
    // Called once so the buttons start as the anchors and the default direction allow.
    UpdateButtons();
}

QToolButton* TracePane::Button(Id id) const
{
    // Linear search over the buttons by their stored id; only ids from kButtons give a non-null
    // result.
    for (QToolButton* b : buttons_)
        if (b->property("controlId").toInt() == id) return b;
    return nullptr;
}

TraceDirection TracePane::GetDirection() const
{
    return static_cast<TraceDirection>(direction_->currentIndex());
}

void TracePane::DeselectAll()
{
    list_->clearSelection();
}

bool TracePane::HasSelection() const
{
    return !list_->selectedItems().isEmpty();
}

void TracePane::SetTraceState(size_t pathSize, bool workerBusy)
{
    pathSize_ = pathSize;
    workerBusy_ = workerBusy;
}

void TracePane::UpdateButtons()
{
    // pathSize_ and workerBusy_ hold what SetTraceState last stored, which is zero and false
    // before its first call.
    const TraceButtons b = TraceButtonStates(anchors_, GetDirection(), pathSize_, workerBusy_);
    Button(kMoveUp)->setEnabled(b.moveUp);
    Button(kMoveDown)->setEnabled(b.moveDown);
    Button(kDelete)->setEnabled(b.remove);
    Button(kAccept)->setEnabled(b.accept);
    Button(kReset)->setEnabled(b.reset);
}

void TracePane::Refresh()
{
    // A hidden pane skips the rebuild, since showEvent refills whenever the pane is shown.
    if (isVisible()) Refill();
}

void TracePane::Refill()
{
    // filling_ makes OnListSelection ignore the itemSelectionChanged signals that clear() and
    // setSelected() raise, so the anchors' flags are not rewritten halfway through the fill.
    filling_ = true;
    list_->setUpdatesEnabled(false);
    list_->clear();
    for (const TracePoint& p : anchors_) {
        // One item per anchor in anchor order, so row i is anchor i; without a formatter the lines
        // are blank.
        auto* item = new QListWidgetItem(format_ ? format_(p) : QString(), list_);
        item->setSelected(p.selected != 0);
    }
    list_->setUpdatesEnabled(true);
    filling_ = false;
    UpdateButtons();
}

void TracePane::OnListSelection()
{
    if (filling_) return;
    // The vector is sized to the anchors rather than the list, so extra rows are ignored and
    // anchors without a row count as unselected. For example, 5 anchors and 3 rows give {row0,
    // row1, row2, false, false}.
    std::vector<bool> selected(anchors_.size(), false);
    for (int i = 0; i < list_->count() && i < static_cast<int>(selected.size()); ++i)
        selected[static_cast<size_t>(i)] = list_->item(i)->isSelected();
    model_.SetSelection(selected);
    UpdateButtons();
    emit SelectionChanged();
}

void TracePane::showEvent(QShowEvent* event)
{
    // ClearSelection runs before Refill, so the list is built from the anchors after the model has
    // cleared its selection.
    model_.ClearSelection();
    Refill();
    CStyledDialogEx::showEvent(event);
}

bool TracePane::eventFilter(QObject* watched, QEvent* event)
{
    // Only the list's events are filtered; returning true stops a shortcut key before the list
    // sees it, and everything else goes to the base class.
    if (watched == list_ && KeyBelongsToShortcuts(event)) return true;
    return CStyledDialogEx::eventFilter(watched, event);
}
