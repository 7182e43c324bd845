// The point list lays out nothing, yet must look and answer as the QListView of uniform lines it
// replaced: the same lines where they were, the same caret and scroll after keys, the same
// pixels, and the same selection after clicks and keys.

#include "ui/panes/point_list.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Holds one data set shown through a single model in two views: the PointListView under test and a
// QListView set up as the old list. Every check compares the two.
struct Lists {
    DataSets sets;
    // Declared before the window, so both views are destroyed before the model they show.
    std::unique_ptr<PointListModel> model;
    QWidget window;  // both in one window, so both are as active
    PointListView* list = nullptr;  // the window's
    QListView reference{&window};  // the list as it was: a QListView of uniform lines

    // `width` is how many '0' characters go before every label. Zero `points` leaves the model
    // empty.
    Lists(int points, QSize size, int width = 1)
    {
        DataSet& set = sets.EditCurrent();
        for (int i = 0; i < points; ++i) set.points.emplace_back(i, i, i * 0.5, 1e3 / (i + 1.0));
        sets.Normalize();
        // With a width of 12, each label gains twelve leading zeros, which in the 110-pixel case
        // makes lines wider than the view.
        const std::wstring pad(static_cast<size_t>(width), L'0');
        model = std::make_unique<PointListModel>(sets, [pad](double x, double y) {
            return pad + std::to_wstring(x) + L", " + std::to_wstring(y);
        });
        list = new PointListView(model.get(), &window);
        reference.setModel(model.get());
        reference.setUniformItemSizes(true);
        reference.setSelectionMode(QAbstractItemView::ExtendedSelection);
        reference.setEditTriggers(QAbstractItemView::NoEditTriggers);
        reference.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        list->setGeometry(QRect(QPoint(0, 0), size));
        // Both views are the same size, with the reference 10 pixels to the right. For 120 by 200,
        // the list spans x 0 to 119, the reference starts at x 130, and the window is 250 wide.
        reference.setGeometry(QRect(QPoint(size.width() + 10, 0), size));
        window.resize(2 * size.width() + 10, size.height());
        window.show();
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
        // Both measure their lines again now that they are shown in their own font.
        list->Refill();
        // The first check expects the list, after Refill, to stand on its last line with nothing
        // selected. In ExtendedSelection, setCurrentIndex also selects that line, hence the
        // clearSelection that follows. An empty model has no line, so nothing is set.
        if (points > 0) reference.setCurrentIndex(model->index(points - 1, 0));
        reference.selectionModel()->clearSelection();
        QApplication::processEvents();
    }

    // What the user sees of both and where they stand.
    void ExpectAlike(const std::string& step)
    {
        SCOPED_TRACE(step);
        // Caret row, scroll positions and scroll ranges together fix which lines are in view.
        EXPECT_EQ(list->currentIndex().row(), reference.currentIndex().row());
        EXPECT_EQ(list->verticalScrollBar()->value(), reference.verticalScrollBar()->value());
        EXPECT_EQ(list->verticalScrollBar()->maximum(), reference.verticalScrollBar()->maximum());
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), reference.horizontalScrollBar()->maximum());
        const int rows = model->rowCount();
        // With a single row, rows/2 and rows-1 are both 0 and rows-2 is -1, which the next line
        // skips.
        for (int row : {0, 1, rows / 2, rows - 2, rows - 1}) {
            if (row < 0 || row >= rows) continue;
            EXPECT_EQ(list->visualRect(model->index(row, 0)), reference.visualRect(model->index(row, 0))) << row;
        }
        // The third point lies just inside the viewport's bottom edge. y 400 lies below every view
        // height used here, so both views must also agree on a miss.
        for (QPoint p : {QPoint(1, 1), QPoint(5, 17), QPoint(3, list->viewport()->height() - 2), QPoint(2, 400)})
            EXPECT_EQ(list->indexAt(p).row(), reference.indexAt(p).row()) << p.x() << "," << p.y();
        std::vector<int> flagged, selected;
        for (int i = 0; i < rows; ++i) {
            if (list->IsLineSelected(i)) flagged.push_back(i);
            if (reference.selectionModel()->isRowSelected(i, QModelIndex())) selected.push_back(i);
        }
        EXPECT_EQ(flagged, selected);
        // Each painted with the focus, caret frame included.
        list->setFocus();
        const QImage shown = list->viewport()->grab().toImage();
        reference.setFocus();
        EXPECT_EQ(shown, reference.viewport()->grab().toImage());
    }
};

TEST(PointList, KeysAndScrollingMatchTheListOfUniformLines)
{
    struct Case {
        int points;
        QSize size;
        int width;  // digits before each line, to make lines wider than the list
    };
    // The cases run from a single line to 1000 lines, at several view heights. One case has lines
    // wider than a 110-pixel view.
    const Case cases[] = {{1, {120, 200}, 1}, {5, {120, 200}, 1}, {40, {120, 200}, 1}, {1000, {120, 203}, 1},
                          {1000, {110, 31}, 12}, {300, {300, 100}, 1}};
    // Keys go to both views in this order, so each step starts from what the last one left. The
    // Shift steps extend the selection from the caret.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Home, {}},      {Qt::Key_Down, {}},     {Qt::Key_Down, Qt::ShiftModifier},
                {Qt::Key_PageDown, {}},  {Qt::Key_PageDown, {}}, {Qt::Key_PageDown, Qt::ShiftModifier},
                {Qt::Key_Up, {}},        {Qt::Key_End, {}},      {Qt::Key_PageUp, {}},
                {Qt::Key_PageUp, Qt::ShiftModifier}, {Qt::Key_Left, {}}, {Qt::Key_Right, {}},
                {Qt::Key_Up, Qt::ShiftModifier},     {Qt::Key_PageUp, {}}, {Qt::Key_Home, Qt::ShiftModifier}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        Lists lists(c.points, c.size, c.width);
        lists.ExpectAlike("refilled");
        int step = 0;
        for (const auto& k : keys) {
            QTest::keyClick(lists.list, k.key, k.modifiers);
            QTest::keyClick(&lists.reference, k.key, k.modifiers);
            lists.ExpectAlike("key " + std::to_string(step++));
        }
        // Where lines fit, the horizontal maximum is 0 and 7 clamps to 0. Otherwise both views
        // shift 7 pixels across, and the Down that follows must leave them alike.
        lists.list->horizontalScrollBar()->setValue(7);
        lists.reference.horizontalScrollBar()->setValue(7);
        QTest::keyClick(lists.list, Qt::Key_Down);
        QTest::keyClick(&lists.reference, Qt::Key_Down);
        lists.ExpectAlike("scrolled across");
    }
}

TEST(PointList, ClicksSelectAsTheListOfUniformLines)
{
    Lists lists(60, {120, 150});
    const struct {
        int line;
        Qt::KeyboardModifiers modifiers;
    } clicks[] = {{2, {}}, {5, Qt::ShiftModifier}, {3, Qt::ControlModifier}, {7, Qt::ControlModifier}, {0, {}}};
    int step = 0;
    for (const auto& c : clicks) {
        // One point serves both viewports, since each is clicked in its own coordinates and both
        // place their lines alike.
        const QPoint at = lists.reference.visualRect(lists.model->index(c.line, 0)).center();
        QTest::mouseClick(lists.list->viewport(), Qt::LeftButton, c.modifiers, at);
        QTest::mouseClick(lists.reference.viewport(), Qt::LeftButton, c.modifiers, at);
        lists.ExpectAlike("click " + std::to_string(step++));
    }
}

// With no points the constructor sets no current line. Keys must not create one, and the vertical
// range stays 0.
TEST(PointList, AnEmptyListShowsNothingAndTakesKeys)
{
    Lists lists(0, {120, 150});
    EXPECT_FALSE(lists.list->currentIndex().isValid());
    EXPECT_FALSE(lists.list->indexAt(QPoint(2, 2)).isValid());
    QTest::keyClick(lists.list, Qt::Key_Down);
    QTest::keyClick(lists.list, Qt::Key_End);
    EXPECT_FALSE(lists.list->currentIndex().isValid());
    EXPECT_EQ(lists.list->verticalScrollBar()->maximum(), 0);
}

}  // namespace
