/*
 * Shows the current data set's points as a scrolling list of uniform lines whose selection is the
 * sets' own per-point flags, not a Qt selection model. PointListModel formats each point through
 * the given formatter and reports its flag under kSelectedRole; its row count is a snapshot taken
 * at each Refill. PointListView lays out every line at the size measured from the last row and
 * scrolls vertically one whole line per scroll bar step. It turns presses, drags and cursor keys
 * into flag edits through selection_, emitting selectionEdited after each. Its layout and cursor
 * arithmetic follow a vertical QListView with uniform items.
 */
#include "ui/panes/point_list.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Lines show as selected by the sets' flags; the view's own selection model stays empty.
class SelectionFlagDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Runs for every line before it is painted, so the highlight always follows the flag, whatever
    // the view's selection model holds.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(PointListModel::kSelectedRole).toBool())
            option->state |= QStyle::State_Selected;
        else
            option->state &= ~QStyle::State_Selected;
    }
};

}  // namespace

PointListModel::PointListModel(DataSets& sets, Formatter format, QObject* parent)
    : QAbstractListModel(parent), sets_(sets), format_(std::move(format))
{
    // The row count is fixed here and at each Refill; between refills it may differ from the set's
    // own count.
    rows_ = sets_.Current().Count();
}

// A flat list: a valid parent has no children.
int PointListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant PointListModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    // The sets may have changed since the last refill; lines beyond them show nothing.
    if (!index.isValid() || row < 0 || row >= sets_.Current().Count()) return {};
    if (role == Qt::DisplayRole) {
        const DataPoint& p = sets_.Current().points[static_cast<size_t>(row)];
        // Without a formatter, a line shows empty text.
        return QString::fromStdWString(format_ ? format_(p.dx, p.dy) : std::wstring());
    }
    if (role == kSelectedRole) return sets_.IsSelected(row);
    return {};
}

void PointListModel::Refill()
{
    // The reset makes attached views drop their indexes; PointListView::reset then measures the
    // line again.
    beginResetModel();
    rows_ = sets_.Current().Count();
    endResetModel();
}

PointListView::PointListView(PointListModel* model, QWidget* parent) : QAbstractItemView(parent), model_(model)
{
    setModel(model_);
    setItemDelegate(new SelectionFlagDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Scrolled a line at a time, as a list of uniform lines is.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    MeasureLine();
}

void PointListView::Refill()
{
    model_->Refill();
    ShowSelection();
}

void PointListView::ShowSelection()
{
    viewport()->update();
    const int rows = model_->rowCount();
    const std::vector<uint8_t>& flags = Flags();
    const int flagged = std::min(static_cast<int>(flags.size()), rows);
    // Finds the last nonzero flag among the first `flagged` lines by walking back from index
    // flagged - 1. Example: flags 0 1 1 0 over four lines give caret 2. With no flag set the caret
    // is the last line, and an empty list gives -1, which returns below.
    const auto last = std::find_if(flags.rend() - flagged, flags.rend(), [](uint8_t f) { return f != 0; });
    const int caret = last == flags.rend() ? rows - 1 : static_cast<int>(flags.rend() - last) - 1;
    selection_.Reset(caret);
    if (caret < 0) return;
    const QModelIndex index = model_->index(caret, 0);
    // NoUpdate moves the current index without selecting anything in the selection model.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index);
}

void PointListView::MeasureLine()
{
    line_ = QSize();
    if (Rows() == 0) return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Every line takes the size hint of the last row. With no rows line_ stays invalid, and its
    // height of -1 makes painting, hit tests and visual rects yield nothing.
    line_ = itemDelegate()->sizeHint(option, model_->index(Rows() - 1, 0));
}

void PointListView::initViewItemOption(QStyleOptionViewItem* option) const
{
    // What QListView adds, so that lines measure and paint as in a list.
    QAbstractItemView::initViewItemOption(option);
    const int icon = style()->pixelMetric(QStyle::PM_ListViewIconSize, nullptr, this);
    option->decorationSize = QSize(icon, icon);
    option->showDecorationSelected = style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, this);
}

// At least the viewport's width, so a line's highlight spans the whole visible width.
int PointListView::LineWidth() const { return std::max(line_.width(), viewport()->width()); }

int PointListView::WholeLinesShown() const
{
    const int h = line_.height();
    const int rows = Rows();
    // All lines fit: one page is every line, and there is nothing to scroll.
    if (h <= 0 || static_cast<long long>(rows) * h <= viewport()->height()) return rows + 1;
    // Otherwise this is the number of whole lines that fit; for example, 100 pixels of 18-pixel
    // lines give 5.
    return viewport()->height() / h;
}

void PointListView::updateGeometries()
{
    const int pageLines = WholeLinesShown();
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setPageStep(pageLines);
    verticalScrollBar()->setRange(0, std::max(0, Rows() - pageLines));
    // Horizontal scrolling is in pixels: an arrow step is one line's height, and the range covers
    // how far the line overhangs the viewport.
    horizontalScrollBar()->setSingleStep(std::max(1, line_.height()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, line_.width() - viewport()->width()));
    QAbstractItemView::updateGeometries();
}

void PointListView::reset()
{
    // The row that was hovered may not exist after the reset.
    hoverLine_ = -1;
    QAbstractItemView::reset();
    MeasureLine();
    updateGeometries();
}

bool PointListView::event(QEvent* event)
{
    const bool handled = QAbstractItemView::event(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // A new font or style changes the line's size, so after the base handler the line is
        // measured again and the scroll ranges are rebuilt.
        MeasureLine();
        updateGeometries();
    }
    return handled;
}

bool PointListView::viewportEvent(QEvent* event)
{
    // The line under the mouse, for styles that show it. The base view repaints the line left
    // and the line entered.
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave: {
        const QModelIndex under = event->type() == QEvent::HoverLeave ? QModelIndex() : indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
        hoverLine_ = under.isValid() ? under.row() : -1;
        break;
    }
    default: break;
    }
    return QAbstractItemView::viewportEvent(event);
}

int PointListView::horizontalOffset() const { return horizontalScrollBar()->value(); }

// The scroll bar value counts lines, so the pixel offset is that value times the line height.
int PointListView::verticalOffset() const { return verticalScrollBar()->value() * line_.height(); }

QRect PointListView::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != model_ || index.row() >= Rows() || line_.isEmpty()) return {};
    // Example: with 18-pixel lines scrolled 3 lines down, row 5 sits at y = 90 - 54 = 36.
    return QRect(-horizontalOffset(), index.row() * line_.height() - verticalOffset(), LineWidth(), line_.height());
}

QModelIndex PointListView::indexAt(const QPoint& point) const
{
    const int h = line_.height();
    if (h <= 0) return {};
    // Taken in 64 bits because row times height can exceed int. A point left of the line's start,
    // past its width or below the last row hits nothing.
    const long long y = static_cast<long long>(point.y()) + verticalOffset();
    const int x = point.x() + horizontalOffset();
    if (y < 0 || x < 0 || x >= LineWidth() || y / h >= Rows()) return {};
    return model_->index(static_cast<int>(y / h), 0);
}

void PointListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    const QRect rect = visualRect(index);
    if (!rect.isValid()) return;
    const QRect area = viewport()->rect();
    // A line already wholly visible is only repainted.
    if (hint == EnsureVisible && area.contains(rect)) {
        viewport()->update(rect);
        return;
    }
    // Only the line scroll moves, as in a vertical QListView: to the top when the line is above,
    // to the bottom when it is below, else nowhere.
    if (hint == EnsureVisible) {
        if (rect.top() < area.top()) hint = PositionAtTop;
        else if (rect.bottom() > area.bottom()) hint = PositionAtBottom;
        else return;
    }
    const int row = index.row();
    // The lines that fit between the top of the viewport and the bottom of `row`, itself included.
    const int fit = std::max(1, std::min(row + 1, area.height() / line_.height()));
    switch (hint) {
    case PositionAtTop: verticalScrollBar()->setValue(row); break;
    case PositionAtBottom: verticalScrollBar()->setValue(row - fit + 1); break;
    case PositionAtCenter: verticalScrollBar()->setValue(row - fit / 2); break;
    default: break;
    }
}

namespace {

// The lines a band of pixels [top, bottom] overlaps, as QListView finds them: a band past the end
// still meets the last line. Empty (first > last) when it meets none.
struct Overlap {
    long long first, last;
};
Overlap LinesOverlapped(long long top, long long bottom, int h, int rows)
{
    // A band wholly above the contents gives first 1 and last 0, which callers treat as meeting no
    // line.
    if (bottom < 0) return {1, 0};
    // Rows above the contents clamp to 0, and rows past the end clamp to the last line.
    const long long first = std::clamp<long long>(top / h, 0, rows - 1);
    return {first, std::min<long long>(rows - 1, bottom / h)};
}

// Of the lines overlapped, the one nearest the caret line.
long long Nearest(Overlap o, long long caret) { return std::clamp(caret, o.first, o.last); }

}  // namespace

QModelIndex PointListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const int rows = Rows();
    if (rows == 0) return {};
    const QModelIndex current = currentIndex();
    const int h = line_.height();
    if (!current.isValid() || h <= 0) return model_->index(0, 0);
    // A step moves the caret line's rectangle and lands on the nearest line it then overlaps; a
    // page step then slides it back a pixel at a time until the line reached and the caret line
    // both fit in the viewport. The same arithmetic as QListView's over its laid-out lines.
    const long long vh = viewport()->height();
    const long long contents = static_cast<long long>(rows) * h;
    const long long caret = current.row();
    const long long caretTop = caret * h;
    auto line = [this](long long row) { return model_->index(static_cast<int>(row), 0); };
    long long top = caretTop, bottom = caretTop + h - 1;
    switch (action) {
    case MovePageUp: {
        // When one line is at least a viewport high, a page is a single line.
        if (h >= vh) return moveCursor(MoveUp, modifiers);
        top = caretTop - vh + 1;
        bottom = top + h - 1;
        // A start band that reaches above the second line is pinned to the first pixels of the
        // contents.
        if (top < h) top = 0, bottom = 1;
        for (;;) {
            ++top, ++bottom;
            if (bottom <= 0) return current;
            const Overlap o = LinesOverlapped(top, bottom, h, rows);
            if (o.first > o.last) continue;
            const long long found = Nearest(o, caret);
            if (found * h > caretTop + h - 1 - vh && top > 0) return line(found);
        }
    }
    case MovePrevious:
    case MoveUp: {
        top -= h, bottom -= h;
        if (bottom <= 0) return current;
        const Overlap o = LinesOverlapped(std::max<long long>(top, 0), bottom, h, rows);
        return line(Nearest(o, caret - 1));
    }
    case MovePageDown: {
        if (h >= vh) return moveCursor(MoveDown, modifiers);
        top = caretTop + vh - 1;
        bottom = top + h - 1;
        // A start band reaching into the last line is pinned to the end of the contents.
        if (bottom > contents - h) top = contents - 1, bottom = contents;
        for (;;) {
            --top, --bottom;
            if (top >= contents) return current;
            const Overlap o = LinesOverlapped(top, bottom, h, rows);
            if (o.first > o.last) continue;
            const long long found = Nearest(o, caret);
            if (found * h + h - 1 < vh + caretTop && bottom <= contents) return line(found);
        }
    }
    case MoveNext:
    case MoveDown: {
        top += h, bottom += h;
        // The caret is already on the last line, so it stays.
        if (top >= contents) return current;
        // The band's bottom is clamped to the end of the contents, and the line nearest caret + 1
        // is taken.
        const Overlap o = LinesOverlapped(top, std::min(bottom, contents), h, rows);
        return line(Nearest(o, caret + 1));
    }
    case MoveHome: return line(0);
    case MoveEnd: return line(rows - 1);
    default: return current;
    }
}

void PointListView::paintEvent(QPaintEvent* event)
{
    const int h = line_.height();
    if (h <= 0) return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QRect area = event->rect();
    // Only the lines that the dirty rectangle overlaps are painted, found from its pixel rows plus
    // the scroll offset.
    const long long first = std::max<long long>(0, (static_cast<long long>(area.top()) + verticalOffset()) / h);
    const long long last = std::min<long long>(Rows() - 1, (static_cast<long long>(area.bottom()) + verticalOffset()) / h);
    QPainter painter(viewport());
    for (long long row = first; row <= last; ++row) {
        const QModelIndex index = model_->index(static_cast<int>(row), 0);
        option.rect = visualRect(index);
        // Each line starts from the same base state, so one line's focus or hover flag does not
        // carry over to the next.
        option.state = state;
        if (state & QStyle::State_Enabled) option.palette.setCurrentColorGroup(QPalette::Normal);
        // The focus frame marks the current line only while the view or its viewport has focus.
        if (focus && current == index) option.state |= QStyle::State_HasFocus;
        option.state.setFlag(QStyle::State_MouseOver, row == hoverLine_);
        itemDelegate()->paint(&painter, option, index);
    }
}

QItemSelectionModel::SelectionFlags PointListView::selectionCommand(const QModelIndex&, const QEvent*) const
{
    // Keeps the base view from ever writing into its selection model.
    return QItemSelectionModel::NoUpdate;  // the flags are written by the press, drag and key handlers
}

void PointListView::Edited()
{
    viewport()->update();
    emit selectionEdited();
}

void PointListView::mousePressEvent(QMouseEvent* event)
{
    // The base runs first, so the press sets the current index and focus. Only a left press on a
    // line then edits the flags.
    QAbstractItemView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    // Lines beyond the flags are ignored; this can happen when the sets shrank after the last
    // refill.
    if (!index.isValid() || static_cast<size_t>(index.row()) >= Flags().size()) return;
    pressed_ = true;
    const Qt::KeyboardModifiers m = event->modifiers();
    selection_.Press(Flags(), index.row(), m & Qt::ControlModifier, m & Qt::ShiftModifier);
    Edited();
}

void PointListView::mouseMoveEvent(QMouseEvent* event)
{
    QAbstractItemView::mouseMoveEvent(event);
    // A drag edits only while the left button that pressed on a line in this view is still held;
    // otherwise the drag ends.
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) {
        pressed_ = false;
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return;
    // Only a drag that changed the flags repaints and signals.
    if (selection_.DragTo(Flags(), index.row())) Edited();
}

void PointListView::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared first, so no later move continues the drag.
    pressed_ = false;
    QAbstractItemView::mouseReleaseEvent(event);
}

void PointListView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex before = currentIndex();
    // The base moves the current index through moveCursor. A key that leaves the index in place
    // edits nothing; otherwise the new line and the Shift state go to selection_.
    QAbstractItemView::keyPressEvent(event);
    const QModelIndex after = currentIndex();
    if (!after.isValid() || after == before) return;
    selection_.KeyTo(Flags(), after.row(), event->modifiers() & Qt::ShiftModifier);
    Edited();
}
