#include "ui/panes/pane_prompts.h"
#include "ui/panes/trace_pane.h"
#include "pick_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QCheckBox>
#include <QLineEdit>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

class PickPaneTest : public PickFixture {
protected:
    PointListView* List() const { return Pane()->PointList(); }
    QString Line(int i) const { return List()->model()->index(i, 0).data().toString(); }
    QPoint LineCenter(int i) const { return List()->visualRect(List()->model()->index(i, 0)).center(); }
    void ClickLine(int i, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, modifiers, LineCenter(i));
    }
    bool LineVisible(int i) const { return List()->viewport()->rect().contains(LineCenter(i)); }
    void Hover(QWidget* w) { MoveMouseOver(w); }
    void Unhover(QWidget* w)
    {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w, &leave);
    }
    void Activate()
    {
        QApplication::setActiveWindow(Frame());
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == Frame(); }));
    }
};

TEST_F(PickPaneTest, ShowsRightOfTheHelpTextInPickAndScanModesOnly)
{
    CKoptraView* view = Open();
    CUserControls* panel = view->Controls();
    ASSERT_NE(Pane(), nullptr);
    EXPECT_TRUE(Pane()->isVisible());
    EXPECT_GE(Pane()->mapTo(panel, QPoint(0, 0)).x(), panel->helpText->geometry().right() + 5);
    EXPECT_EQ(Pane()->mapTo(panel, QPoint(0, 0)).y(), 0);
    // The panel is tall enough for the pane, and for every line of the help text.
    EXPECT_GE(panel->height(), Pane()->height());
    EXPECT_GE(panel->helpText->height(), panel->helpText->heightForWidth(panel->helpText->width()));

    for (int mode : {0, 1, 3, 2, 4}) {
        view->SetMode(mode);
        EXPECT_EQ(Pane()->isVisible(), mode == ManualPick || mode == ViewMode::ScanForSymbols) << mode;
        EXPECT_EQ(view->DataPaneShown(), Pane()->isVisible()) << mode;
    }
}

// The panes differ in height and width and some modes hide the window-size row; the mode
// list, the help text and the image below the panel must not move when the mode changes, in a
// wide window and in one that scrolls the panel.
TEST_F(PickPaneTest, ModeChangesLeaveTheImageWhereItIs)
{
    CKoptraView* view = Open();
    CUserControls* panel = view->Controls();
    // A large font makes the window-size row wider than the mode row, as a user's fonts may.
    QFont large = panel->windowSizeLabel->font();
    large.setPointSize(large.pointSize() * 2);
    panel->windowSizeLabel->setFont(large);
    const auto place = [&](QWidget* w) { return QRect(w->mapTo(view, QPoint(0, 0)), w->size()); };
    for (int width : {1400, 600}) {
        Frame()->resize(width, 800);
        WaitFor([] { return false; }, 20);
        const ViewLayout before = view->Layout();
        const QRect modeList = place(panel->modeList), help = place(panel->helpText);
        for (int mode : {TraceCurve, ManualPick, ViewMode::ScanForSymbols, TraceCurve, SetAxes, CropImage, ManualPick}) {
            view->SetMode(mode);
            WaitFor([] { return false; }, 20);
            EXPECT_EQ(view->Layout().imageOrigin.y, before.imageOrigin.y) << mode;
            EXPECT_EQ(view->Layout().imageOrigin.x, before.imageOrigin.x) << mode;
            EXPECT_EQ(view->Layout().shownHeight, before.shownHeight) << mode;
            EXPECT_LE(place(panel->parentWidget()).bottom(), view->Layout().frame.top) << mode;
            EXPECT_EQ(place(panel->modeList), modeList) << "mode " << mode << ", width " << width;
            EXPECT_EQ(place(panel->helpText), help) << "mode " << mode << ", width " << width;
        }
    }
}

// With the magnifier docked, a main window 600 or 800 pixels wide is narrower than the panel:
// the panel scrolls sideways, so every control of both panes can be brought into view.
TEST_F(PickPaneTest, EveryControlCanBeReachedInANarrowWindow)
{
    CKoptraView* view = Open();
    CUserControls* panel = view->Controls();
    auto* area = qobject_cast<QScrollArea*>(panel->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(Frame()->zoomDock()->isVisible());
    const auto place = [&](QWidget* w) { return QRect(w->mapTo(view, QPoint(0, 0)), w->size()); };
    for (int width : {600, 800}) {
        Frame()->resize(width, 700);
        for (int mode : {ManualPick, TraceCurve}) {
            view->SetMode(mode);
            WaitFor([] { return false; }, 20);
            std::vector<QWidget*> controls;
            for (QWidget* w : panel->findChildren<QWidget*>())
                if (w->isVisible() && (qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractItemView*>(w) ||
                                       qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w)))
                    controls.push_back(w);
            // The mode list, the size box and its arrows (and the snap box); the point list, the
            // set list and nine buttons, or the direction list, the anchor list and five buttons.
            EXPECT_EQ(controls.size(), mode == ManualPick ? 16u : 11u) << mode;
            for (QWidget* w : controls) {
                area->horizontalScrollBar()->setValue(w->mapTo(panel, QPoint(0, 0)).x());
                const QRect shown = place(area->viewport());
                EXPECT_TRUE(view->rect().contains(shown));
                EXPECT_TRUE(shown.contains(place(w)))
                    << "mode " << mode << ", width " << width << ": " << w->metaObject()->className();
            }
        }
    }
}

// The panel's visible controls (its own and the shown pane's) lie apart at every window width,
// down to the narrowest the window allows.
TEST_F(PickPaneTest, NoControlOfThePanelOverlapsAnotherAtAnyWidth)
{
    CKoptraView* view = Open();
    CUserControls* panel = view->Controls();
    QWidget* window = view->GetParentFrame();
    window->showNormal();
    for (int mode : {ManualPick, TraceCurve}) {
        view->SetMode(mode);
        for (int width : {900, 600, 400, window->minimumSizeHint().width()}) {
            window->resize(width, 600);
            WaitFor([] { return false; }, 20);
            std::vector<QWidget*> controls;
            for (QWidget* w : panel->findChildren<QWidget*>()) {
                QWidget* owner = w->parentWidget();
                if (w->isVisible() && w != Pane() && w != view->GetTracePane() && w != Pane()->parentWidget() &&
                    (owner == panel || owner == Pane() || owner == view->GetTracePane()))
                    controls.push_back(w);
            }
            ASSERT_GE(controls.size(), 10u);
            const auto place = [&](QWidget* w) { return QRect(w->mapTo(panel, QPoint(0, 0)), w->size()); };
            for (size_t i = 0; i < controls.size(); ++i)
                for (size_t j = i + 1; j < controls.size(); ++j)
                    EXPECT_FALSE(place(controls[i]).intersects(place(controls[j])))
                        << "mode " << mode << ", window width " << window->width() << ": "
                        << controls[i]->metaObject()->className() << " and " << controls[j]->metaObject()->className();
        }
    }
    // Each pane's list gives way before the window cuts the pane off.
    for (int mode : {ManualPick, TraceCurve}) {
        view->SetMode(mode);
        window->resize(600, 600);
        WaitFor([] { return false; }, 20);
        QWidget* pane = mode == ManualPick ? static_cast<QWidget*>(Pane()) : view->GetTracePane();
        QWidget* list = mode == ManualPick ? static_cast<QWidget*>(Pane()->PointList()) : view->GetTracePane()->List();
        EXPECT_LT(list->width(), mode == ManualPick ? 120 : 130) << mode;
        EXPECT_LE(pane->mapTo(view, QPoint(pane->width(), 0)).x(), view->width()) << mode;
    }
}

TEST_F(PickPaneTest, PointListShowsTheCurrentSetInTheScreenFormat)
{
    CKoptraView* view = Open();
    SetPoints(40);
    ASSERT_EQ(List()->model()->rowCount(), 40);
    EXPECT_EQ(Line(0), "0, 0");
    EXPECT_EQ(Line(39), "39, 390");
    EXPECT_EQ(List()->selectionMode(), QAbstractItemView::ExtendedSelection);
    // After a refill nothing is selected and the last line is the caret line, in view.
    EXPECT_TRUE(SelectedLines().empty());
    EXPECT_EQ(List()->currentIndex().row(), 39);
    EXPECT_TRUE(LineVisible(39));

    // A pixel the set already holds selects the existing point alone and adds no line.
    Select({1, 2, 30});
    const int index = view->data.dataSets.AddPoint(5, 10, 99, 99);
    view->DataSetsChanged();
    EXPECT_EQ(index, 5);
    EXPECT_EQ(List()->model()->rowCount(), 40);
    EXPECT_EQ(SelectedLines(), std::vector<int>{5});
    EXPECT_EQ(List()->currentIndex().row(), 5);
    EXPECT_TRUE(LineVisible(5));
    // A new point is the last line, selected alone.
    view->data.dataSets.AddPoint(200, 100, 7, 8);
    view->DataSetsChanged();
    EXPECT_EQ(List()->model()->rowCount(), 41);
    EXPECT_EQ(Line(40), "7, 8");
    EXPECT_EQ(SelectedLines(), std::vector<int>{40});

    // New digits reprint the lines.
    view->data.dataSets.EditCurrent().points[40].dx = 1.23456;
    view->data.numsigx = 2;
    view->RebuildFormats();
    view->DataSetsChanged();
    EXPECT_EQ(Line(40), "1.2, 8");
}

// A change of the flags alone shows in the list as a refill shows it (caret, scroll position,
// buttons, status count), but the lines are not reset and laid out again.
TEST_F(PickPaneTest, SelectionChangeShowsAsARefillWithoutResettingTheLines)
{
    CKoptraView* view = Open();
    SetPoints(300);
    struct Case {
        int scroll;  // the list's scroll value before
        int caret;  // the caret line before
        std::vector<int> selected;
    };
    const int bottom = List()->verticalScrollBar()->maximum();
    const Case cases[] = {{0, 0, {}},          {bottom, 0, {}},      {0, 0, {3}},
                          {0, 150, {150}},     {bottom, 3, {3, 290}}, {bottom / 2, 0, {bottom / 2 + 1}},
                          {bottom / 2, 0, {1, 299}}};
    int resets = 0;
    QObject::connect(List()->model(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    for (const Case& c : cases) {
        struct Shown {
            int caret, scroll;
            QString count;
            bool deleteEnabled;
        };
        auto show = [&](void (CKoptraView::*change)()) {
            // The pane first shows the opposite, then the flags of the case change.
            DataSets& sets = view->data.dataSets;
            sets.EditSelectionFlags().assign(300, c.selected.empty() ? 1 : 0);
            view->DataSetsChanged();
            List()->setCurrentIndex(List()->model()->index(c.caret, 0));
            List()->verticalScrollBar()->setValue(c.scroll);
            sets.DeselectAll();
            for (int i : c.selected) sets.Select(i);
            const int resetsBefore = resets;
            (view->*change)();
            return std::pair(Shown{List()->currentIndex().row(), List()->verticalScrollBar()->value(),
                                   Frame()->PointCountText(), Button(CPickDlg::kDeleteSelected)->isEnabled()},
                             resets - resetsBefore);
        };
        const auto [refilled, refills] = show(static_cast<void (CKoptraView::*)()>(&CKoptraView::DataSetsChanged));
        const auto [shown, showResets] = show(static_cast<void (CKoptraView::*)()>(&CKoptraView::SelectionChanged));
        EXPECT_EQ(refills, 1) << c.scroll;
        EXPECT_EQ(showResets, 0) << c.scroll;
        EXPECT_EQ(shown.caret, refilled.caret) << c.scroll;
        EXPECT_EQ(shown.scroll, refilled.scroll) << c.scroll;
        EXPECT_EQ(shown.count, refilled.count) << c.scroll;
        EXPECT_EQ(shown.deleteEnabled, refilled.deleteEnabled) << c.scroll;
    }
}

TEST_F(PickPaneTest, UserSelectionWritesTheFlagsAndTheStatusCount)
{
    Open();
    SetPoints(6);
    EXPECT_EQ(Frame()->PointCountText(), "6 points");
    ClickLine(1);
    ClickLine(3, Qt::ControlModifier);
    EXPECT_EQ(SelectedLines(), (std::vector<int>{1, 3}));
    EXPECT_EQ(Frame()->PointCountText(), "2 of 6 selected");
    EXPECT_TRUE(Button(CPickDlg::kDeleteSelected)->isEnabled());
    EXPECT_TRUE(Button(CPickDlg::kCopySelected)->isEnabled());
    ClickLine(5, Qt::ShiftModifier);
    EXPECT_EQ(SelectedLines(), (std::vector<int>{3, 4, 5}));
    ClickLine(3, Qt::ControlModifier);
    ClickLine(4, Qt::ControlModifier);
    ClickLine(5, Qt::ControlModifier);
    EXPECT_TRUE(SelectedLines().empty());
    EXPECT_FALSE(Button(CPickDlg::kDeleteSelected)->isEnabled());
    EXPECT_EQ(Frame()->PointCountText(), "6 points");

    // Keys move the caret and select it; Shift extends.
    List()->setFocus();
    ClickLine(2);
    QTest::keyClick(List(), Qt::Key_Down);
    EXPECT_EQ(SelectedLines(), std::vector<int>{3});
    QTest::keyClick(List(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(SelectedLines(), (std::vector<int>{3, 4}));
}

TEST_F(PickPaneTest, SetListChoosesTheCurrentSet)
{
    CKoptraView* view = Open();
    SetPoints(3);
    DataSets& sets = view->data.dataSets;
    sets.AddSet();
    sets.EditCurrent().points = {{1, 1, 5, 6}};
    sets.Normalize();
    view->DataSetsChanged();
    QListWidget* list = Pane()->SetList();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "data set 1");
    EXPECT_EQ(list->item(1)->text(), "data set 2");
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(List()->model()->rowCount(), 1);

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(sets.CurrentIndex(), 0);
    EXPECT_EQ(List()->model()->rowCount(), 3);
    EXPECT_EQ(Line(2), "2, 20");
}

TEST_F(PickPaneTest, ButtonsFollowTheEnableRules)
{
    CKoptraView* view = Open();
    auto enabled = [&](CPickDlg::Id id) { return Button(id)->isEnabled(); };
    // An empty set and one set: only the set buttons the window routes can be on.
    for (CPickDlg::Id id : {CPickDlg::kDeleteSelected, CPickDlg::kCopySelected, CPickDlg::kDeleteAll, CPickDlg::kSort,
                            CPickDlg::kCopySet, CPickDlg::kSaveSet, CPickDlg::kDeleteSet})
        EXPECT_FALSE(enabled(id)) << id;
    SetPoints(3);
    EXPECT_FALSE(enabled(CPickDlg::kDeleteSelected));
    EXPECT_FALSE(enabled(CPickDlg::kCopySelected));
    EXPECT_FALSE(enabled(CPickDlg::kDeleteSet)) << "one set only";
    for (CPickDlg::Id id : {CPickDlg::kDeleteAll, CPickDlg::kCopySet, CPickDlg::kSaveSet}) EXPECT_TRUE(enabled(id)) << id;
    Select({2});
    EXPECT_TRUE(enabled(CPickDlg::kDeleteSelected));
    EXPECT_TRUE(enabled(CPickDlg::kCopySelected));

    // The tool tips, and each button runs its command.
    const std::pair<CPickDlg::Id, const char*> tips[] = {
        {CPickDlg::kDeleteSelected, "Delete selected data"}, {CPickDlg::kDeleteAll, "Delete all data from current set"},
        {CPickDlg::kSort, "Sort current set on X-coordinate"}, {CPickDlg::kCopySet, "Copy current data set"},
        {CPickDlg::kCopySelected, "Copy selected data"}, {CPickDlg::kSaveSet, "Save current data set to text file"},
        {CPickDlg::kRenameSet, "Rename current data set"}, {CPickDlg::kDeleteSet, "Delete current data set"},
        {CPickDlg::kNewSet, "Add data set"}};
    for (const auto& [id, tip] : tips) {
        EXPECT_EQ(Button(id)->toolTip(), tip);
        EXPECT_FALSE(Button(id)->icon().isNull()) << id;
    }
    Button(CPickDlg::kDeleteSelected)->click();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(Xs(), (std::vector<double>{0, 1}));
    EXPECT_FALSE(enabled(CPickDlg::kDeleteSelected));
    (void)view;
}

TEST_F(PickPaneTest, HoverPromptsAndReady)
{
    Open();
    SetPoints(2);
    const std::pair<QWidget*, const char*> prompts[] = {
        {List(), "Current data set"},
        {Pane()->SetList(), "Select the current data set"},
        {Button(CPickDlg::kDeleteAll), "Delete all points in the current data set"},
        {Button(CPickDlg::kCopySet), "Copy all data points in the current set to clipboard"},
        {Button(CPickDlg::kSaveSet), "Save all data points in the current set as text file"},
        {Button(CPickDlg::kSort), "Sort all data points on increasing X value"},
        {Button(CPickDlg::kRenameSet), "Change the name of the current set"},
        {Button(CPickDlg::kNewSet), "Create a new data set"},
        {View()->Controls()->snapBox, "Toggle snap. Snap moves your data point to the center of the nearest group of "
                                      "non-background pixels within the scan window."},
    };
    for (const auto& [widget, prompt] : prompts) {
        Hover(widget);
        EXPECT_EQ(Status().toStdString(), prompt);
        Unhover(widget);
        EXPECT_EQ(Status(), "Ready");
    }
    Hover(List()->viewport());  // a list's items lie on its viewport
    EXPECT_EQ(Status(), "Current data set");
    Unhover(List());
    // A disabled button, and the pane itself, say "Ready".
    SetStatusText(QStringLiteral("something"));
    Hover(Button(CPickDlg::kDeleteSelected));
    EXPECT_EQ(Status(), "Ready");
    SetStatusText(QStringLiteral("something"));
    MoveMouseOver(Pane(), QPointF(Pane()->SetList()->x() - 2, 2));  // the gap before the set list
    EXPECT_EQ(Status(), "Ready");
    View()->data.dataSets.AddSet();
    View()->data.dataSets.SetCurrent(0);
    Select({0});
    Hover(Button(CPickDlg::kDeleteSet));
    EXPECT_EQ(Status(), "Delete the current data set");
    Hover(Button(CPickDlg::kDeleteSelected));
    EXPECT_EQ(Status(), "Delete the current selection");
    Hover(Button(CPickDlg::kCopySelected));
    EXPECT_EQ(Status(), "Copy selected data point to clipboard");
}

TEST_F(PickPaneTest, KeysInTheListsReachTheWindowsCommandsAndEnterEscapeDoNothing)
{
    Open();
    SetPoints(5);
    Activate();
    List()->setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == List(); }));
    Frame()->UpdateAllActions();

    // Ctrl+A selects every point through the window's command; Ctrl+Up nudges the selection
    // and never moves the list's caret.
    QTest::keySequence(List(), QKeySequence(QStringLiteral("Ctrl+A")));
    EXPECT_EQ(SelectedLines().size(), 5u);
    const int caret = List()->currentIndex().row();
    QTest::keyClick(List(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(List()->currentIndex().row(), caret);
    EXPECT_EQ(SelectedLines().size(), 5u);
    EXPECT_EQ(View()->data.dataSets.Current().points[4].py, 7);

    // Delete asks the window's question and deletes.
    Select({1, 3});
    Frame()->UpdateAllActions();
    QTest::keyClick(List(), Qt::Key_Delete);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "Delete 2 selected data points?");
    std::vector<int> pixels;
    for (const DataPoint& p : View()->data.dataSets.Current().points) pixels.push_back(p.px);
    EXPECT_EQ(pixels, (std::vector<int>{0, 2, 4}));

    // Enter and Escape leave the pane as it was.
    Select({0});
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(List(), key);
        QTest::keyClick(Pane()->SetList(), key);
        EXPECT_TRUE(Pane()->isVisible());
    }
    EXPECT_EQ(SelectedLines(), std::vector<int>{0});
    EXPECT_EQ(Xs().size(), 3u);
}

// The mode panel's window-size edit would keep Ctrl+arrows and Delete for itself; like the
// pane's lists it leaves them to the window's shortcuts, and a disabled control has no prompt.
TEST_F(PickPaneTest, KeysInTheModePanelReachTheWindowsCommands)
{
    Open();
    SetPoints(5);
    CUserControls* panel = View()->Controls();
    panel->snapBox->setChecked(true);
    Activate();
    panel->windowSizeEdit->setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == panel->windowSizeEdit; }));
    Select({1, 3});
    Frame()->UpdateAllActions();

    QTest::keyClick(panel->windowSizeEdit, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(View()->data.dataSets.Current().points[1].px, 2);
    QTest::keyClick(panel->windowSizeEdit, Qt::Key_Delete);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(Xs().size(), 3u);
    QTest::keyClick(panel->windowSizeEdit, Qt::Key_5);  // ordinary keys still edit
    EXPECT_TRUE(panel->windowSizeEdit->text().endsWith(u'5'));

    panel->ToggleSnap();  // off: the window-size controls are disabled in ManualPick
    SetStatusText(QStringLiteral("something"));
    MoveMouseOver(panel->windowSizeEdit);
    EXPECT_EQ(Status(), "Ready");
}

TEST(PaneKeysTest, DeleteAndCtrlKeysBelongToShortcuts)
{
    struct Case {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool swallowed, overrideAccepted;
    };
    const Case cases[] = {
        {QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, true, false},
        {QEvent::KeyPress, Qt::Key_Down, Qt::ControlModifier, true, false},
        {QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, false, false},
        {QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, false, false},
        {QEvent::ShortcutOverride, Qt::Key_Delete, Qt::NoModifier, true, false},
        {QEvent::ShortcutOverride, Qt::Key_C, Qt::ControlModifier, true, false},
        {QEvent::ShortcutOverride, Qt::Key_Down, Qt::NoModifier, false, true},
    };
    for (const Case& c : cases) {
        QKeyEvent event(c.type, c.key, c.modifiers);
        event.setAccepted(true);
        EXPECT_EQ(KeyBelongsToShortcuts(&event), c.swallowed) << c.key;
        if (c.type == QEvent::ShortcutOverride) {
            EXPECT_EQ(event.isAccepted(), c.overrideAccepted) << c.key;
        }
    }
}

}  // namespace
