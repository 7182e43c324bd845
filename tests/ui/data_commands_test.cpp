// The window's data commands as a user meets them: through the frame's command routing (menus,
// keys), with the dialogs answered from a script.

#include "appcore/commands/message_box.h"
#include "ui/dialogs/copy_as_table_dlg.h"
#include "ui/dialogs/data_set_name_dlg.h"
#include "ui/dialogs/input_dlg.h"
#include "ui/dialogs/select_set_dlg.h"
#include "ui/framework/mdi_child.h"
#include "appcore/model/document_limits.h"
#include "ui/shell/never_show_dialog.h"
#include "ui/panes/user_controls.h"
#include "document_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <deque>
#include <optional>

namespace {

// Answers the data commands' dialogs the way a user would.
struct DataScript {
    // Each prompt takes the front entry. When the queue is empty the prompt is cancelled, just as
    // nullopt would cancel it.
    std::deque<std::optional<QString>> inputs;  // typed into each prompt; nullopt cancels it
    struct Prompt {
        QString caption, prompt, initial;
    };
    // Holds the caption, prompt text and initial edit text of each CInputDlg, in order, so tests
    // can check what the user was shown.
    std::vector<Prompt> prompts;
    std::optional<QString> name;  // typed into the set-name dialog; nullopt cancels
    int targetRow = -1;   // the line chosen in the target-set dialog; -1 cancels
    // The answer returned for every CNeverShowDialog question; the message text of each question
    // is kept in questions.
    int neverShow = IDOK;
    std::vector<QString> questions;
    // Called with a copy-as-table dialog; when it is unset, that dialog is cancelled.
    std::function<int(CCopyAsTableDlg&)> table;

    // Stands in for running the dialog modally. It finds the dialog's type, fills it in as a user
    // would and returns IDOK or IDCANCEL. Any other dialog type fails the test.
    int Run(QDialog& dialog)
    {
        if (auto* d = dynamic_cast<CInputDlg*>(&dialog)) {
            prompts.push_back({d->windowTitle(), d->Prompt()->text(), d->Edit()->text()});
            const std::optional<QString> typed = inputs.empty() ? std::nullopt : inputs.front();
            if (!inputs.empty()) inputs.pop_front();
            if (!typed) return IDCANCEL;
            d->Edit()->setText(*typed);
            // The result is read back after accept rather than assumed, so a dialog that refuses
            // the typed text reports IDCANCEL.
            d->accept();
            return d->result() == QDialog::Accepted ? IDOK : IDCANCEL;
        }
        if (auto* d = dynamic_cast<CDataSetNameDlg*>(&dialog)) {
            if (!name) return IDCANCEL;
            d->show();
            d->Edit()->setText(*name);
            d->accept();
            return d->result() == QDialog::Accepted ? IDOK : IDCANCEL;
        }
        if (auto* d = dynamic_cast<CSelectSetDlg*>(&dialog)) {
            if (targetRow < 0) return IDCANCEL;
            // The row is an index into the dialog's list. One past the last set picks the line
            // that makes a new set.
            d->List()->setCurrentRow(targetRow);
            d->accept();
            return d->result() == QDialog::Accepted ? IDOK : IDCANCEL;
        }
        if (auto* d = dynamic_cast<CNeverShowDialog*>(&dialog)) {
            questions.push_back(d->Message()->text());
            return neverShow;
        }
        if (auto* d = dynamic_cast<CCopyAsTableDlg*>(&dialog)) return table ? table(*d) : IDCANCEL;
        // An unscripted dialog would otherwise hang or answer at random, so it fails the test and
        // is cancelled.
        ADD_FAILURE() << "unexpected dialog " << dialog.metaObject()->className();
        return IDCANCEL;
    }
};

class DataCommands : public DocumentFixture {
protected:
    DataScript script;
    int refills = 0;

    void SetUp() override
    {
        DocumentFixture::SetUp();
        // Every modal dialog that a command opens goes through the script instead of waiting for a
        // user.
        ui.dialogScript = [this](QDialog& d) { return script.Run(d); };
    }

    // A 300x200 image; with `calibrated` the axes X = px, Y = 100 - py are accepted and the
    // window picks points.
    CKoptraView* Open(bool calibrated = true)
    {
        EXPECT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
        Frame()->resize(1000, 800);
        Frame()->show();
        CKoptraView* view = View();
        // refills counts dataSetsChanged signals, which are the pane's cue to rebuild its list.
        QObject::connect(view, &CKoptraView::dataSetsChanged, [this] { ++refills; });
        if (calibrated) {
            // Calibrated axes turn pixels into graph values X = px and Y = 100 - py. ManualPick
            // then shows the data-set pane, so its commands are enabled.
            CalibrateAsPixels(view);
            view->SetMode(ManualPick);
        }
        return view;
    }
    // Points of the current set at image pixels, with their graph values.
    void AddPoints(std::initializer_list<PixelPoint> pixels)
    {
        for (PixelPoint p : pixels) {
            double X = 0, Y = 0;
            // Graph values come from the view's own calibration, so the pixel (10,70) becomes
            // (10,30).
            View()->PixelToGraph(X, Y, p);
            View()->data.dataSets.AddPoint(p.x, p.y, X, Y);
        }
        // Leaves no point selected, so each test chooses its own selection.
        View()->data.dataSets.DeselectAll();
    }
    std::vector<int> PixelXs() const
    {
        std::vector<int> xs;
        for (const DataPoint& p : View()->data.dataSets.Current().points) xs.push_back(p.px);
        return xs;
    }
    // Goes through the frame's command routing, the same path as a menu or key. It returns false
    // when the command is disabled and does not run.
    bool Run(int id) { return Frame()->ExecuteCommand(id); }
    QString Status() const { return Frame()->MessageText(); }
    // The undo action's text names the latest undo record; "&Undo" alone means there is none.
    QString UndoText() const { return State(ID_EDIT_UNDO).Text().value_or(QString()); }
};

TEST_F(DataCommands, SetCommandsChangeTheSetsAndUndo)
{
    CKoptraView* view = Open();
    DataSets& sets = view->data.dataSets;

    ASSERT_TRUE(Run(ID_NEW_SET));
    EXPECT_EQ(Status(), QStringLiteral("Data set created"));
    EXPECT_EQ(UndoText(), QStringLiteral("Undo new set\tCtrl+Z"));
    ASSERT_EQ(sets.SetCount(), 2);
    EXPECT_EQ(sets.CurrentIndex(), 1);
    EXPECT_EQ(refills, 1) << "the pane refills after a change";

    // The four sorts; each drops the selection and undoes to the order before it.
    AddPoints({{10, 70}, {0, 90}, {20, 80}});
    struct Sort {
        int id;
        const char* status;
        std::vector<int> xs;
    };
    // Graph Y is 100 - py, so the pixels (10,70), (0,90) and (20,80) have Y values 30, 10 and 20.
    // Ascending Y therefore orders them by px as 0, 20, 10.
    const Sort sorts[] = {
        {ID_SORT_X_ASCENDING, "Data sorted on incrementing X", {0, 10, 20}},
        {ID_SORT_X_DESCENDING, "Data sorted on decrementing X", {20, 10, 0}},
        {ID_SORT_Y_ASCENDING, "Data sorted on incrementing Y", {0, 20, 10}},    // py 90, 80, 70
        {ID_SORT_Y_DESCENDING, "Data sorted on decrementing Y", {10, 20, 0}},
    };
    for (const Sort& s : sorts) {
        // A point is selected before each sort, so the check below shows that the sort drops the
        // selection.
        sets.Select(1);
        const std::vector<int> before = PixelXs();
        ASSERT_TRUE(Run(s.id)) << s.status;
        EXPECT_EQ(Status(), QString::fromLatin1(s.status));
        EXPECT_EQ(PixelXs(), s.xs) << s.status;
        EXPECT_FALSE(sets.HasSelection()) << s.status;
        EXPECT_EQ(UndoText(), QStringLiteral("Undo sort\tCtrl+Z"));
        const int refillsBeforeUndo = refills;
        ASSERT_TRUE(Run(ID_EDIT_UNDO));
        EXPECT_EQ(PixelXs(), before) << s.status;
        EXPECT_GT(refills, refillsBeforeUndo) << "the pane refills after undo";
        // The sort runs again after the undo so the latest record is a sort. The later rename
        // check relies on this.
        ASSERT_TRUE(Run(s.id));
    }

    // Rename stores no record: undo still names the sort.
    script.name = QStringLiteral("curve %d");
    ASSERT_TRUE(Run(ID_RENAME_SET));
    EXPECT_EQ(sets.Current().name, L"curve %d");
    EXPECT_EQ(Status(), QStringLiteral("Data set renamed"));
    EXPECT_EQ(UndoText(), QStringLiteral("Undo sort\tCtrl+Z"));
    script.name = std::nullopt;
    const int refillsBefore = refills;
    Run(ID_RENAME_SET);
    EXPECT_EQ(sets.Current().name, L"curve %d");
    EXPECT_EQ(refills, refillsBefore) << "a cancelled rename changes nothing";

    ASSERT_TRUE(Run(ID_DUPLICATE_SET));
    EXPECT_EQ(Status(), QStringLiteral("Duplicate data set created"));
    EXPECT_EQ(UndoText(), QStringLiteral("Undo duplicate set\tCtrl+Z"));
    ASSERT_EQ(sets.SetCount(), 3);
    EXPECT_EQ(sets.CurrentIndex(), 2);
    // The duplicate takes the current set's name with " copy" added, along with all three points.
    EXPECT_EQ(sets.Current().name, L"curve %d copy");
    EXPECT_EQ(sets.Current().Count(), 3);

    // Deleting a set that holds points asks first; the name goes in as text.
    script.neverShow = IDCANCEL;
    Run(ID_DELETE_SET);
    EXPECT_EQ(Status(), QStringLiteral("Delete canceled"));
    ASSERT_EQ(script.questions.size(), 1u);
    EXPECT_EQ(script.questions[0], QStringLiteral("Are you sure you want to delete \"curve %d copy\"?"));
    EXPECT_EQ(sets.SetCount(), 3);
    script.neverShow = IDOK;
    ASSERT_TRUE(Run(ID_DELETE_SET));
    EXPECT_EQ(Status(), QStringLiteral("Data set deleted"));
    EXPECT_EQ(UndoText(), QStringLiteral("Undo delete data set\tCtrl+Z"));
    EXPECT_EQ(sets.SetCount(), 2);
    // After the delete the previous set becomes current. Undo brings back both the set and its
    // place as current.
    EXPECT_EQ(sets.CurrentIndex(), 1);
    ASSERT_TRUE(Run(ID_EDIT_UNDO));
    EXPECT_EQ(sets.SetCount(), 3);
    EXPECT_EQ(sets.CurrentIndex(), 2);

    // Moving two points to "new data set": a new set takes them, the old one stays current.
    sets.Select(0);
    sets.Select(2);
    // The row one past the last set is the "new data set" line of the target list.
    script.targetRow = sets.SetCount();
    ASSERT_TRUE(Run(ID_MOVE_TO_SET));
    ASSERT_EQ(sets.SetCount(), 4);
    EXPECT_EQ(Status(), QStringLiteral("2 data points moved to set \"%1\"").arg(QString::fromStdWString(sets.Sets()[3].name)));
    EXPECT_EQ(UndoText(), QStringLiteral("Undo move data points\tCtrl+Z"));
    EXPECT_EQ(sets.CurrentIndex(), 2);
    EXPECT_EQ(sets.Current().Count(), 1);
    EXPECT_EQ(sets.Sets()[3].Count(), 2);
    EXPECT_FALSE(sets.HasSelection());

    // The target the points came from is refused and the record of the move stays.
    sets.Select(0);
    // Choosing the current set as the target is the refused case.
    script.targetRow = sets.CurrentIndex();
    Run(ID_MOVE_TO_SET);
    // The refusal leaves the earlier move's record on top, so the following undo reverses that
    // move.
    EXPECT_EQ(Status(), QStringLiteral("Cannot move data to the same set"));
    EXPECT_EQ(UndoText(), QStringLiteral("Undo move data points\tCtrl+Z"));
    ASSERT_TRUE(Run(ID_EDIT_UNDO));
    EXPECT_EQ(sets.SetCount(), 3);
    EXPECT_EQ(sets.Current().Count(), 3);

    // A pane button runs the same handler by id.
    const int refillsBeforeButton = refills;
    EXPECT_TRUE(view->OnCmdMsg(ID_NEW_SET));
    EXPECT_EQ(sets.SetCount(), 4);
    EXPECT_EQ(refills, refillsBeforeButton + 1);
}

TEST_F(DataCommands, StatesFollowThePaneTheSetsAndTheAxes)
{
    // Uncalibrated: axisSet is 0 and the view stays in SetAxes.
    CKoptraView* view = Open(false);
    DataSets& sets = view->data.dataSets;
    const int paneCommands[] = {ID_NEW_SET,          ID_DELETE_SET,        ID_SORT_X_ASCENDING, ID_SORT_X_DESCENDING,
                                ID_SORT_Y_ASCENDING, ID_SORT_Y_DESCENDING, ID_MOVE_TO_SET,      ID_RESAMPLE,
                                ID_COPY_AS_TABLE};
    const int axesCommands[] = {ID_SIGNIFICANTS, ID_OUTPUT_FORMAT, ID_SCREEN_FORMAT,
                                ID_MODE_MANUAL_PICK, ID_MODE_TRACE_CURVE, ID_MODE_SCAN_SYMBOLS};
    // Without axes the pane is hidden: only rename, duplicate and connect remain.
    AddPoints({{1, 1}, {2, 2}});
    sets.AddSet();
    for (int id : paneCommands) EXPECT_FALSE(State(id).IsEnabled()) << id;
    for (int id : axesCommands) EXPECT_FALSE(State(id).IsEnabled()) << id;
    for (int id : {ID_RENAME_SET, ID_DUPLICATE_SET, ID_CONNECT_LINES, ID_MODE_CROP, ID_MODE_SET_AXES})
        EXPECT_TRUE(State(id).IsEnabled()) << id;
    // A disabled command does not run through the routing: Run returns false and no set is added.
    EXPECT_FALSE(Run(ID_NEW_SET));
    EXPECT_EQ(sets.SetCount(), 2);

    // Setting axisSet by hand enables the axis commands without calibrating.
    view->data.axisSet = 1;
    for (int id : axesCommands) EXPECT_TRUE(State(id).IsEnabled()) << id;

    // With the pane shown, each command by its rule over the sets.
    struct Case {
        int mode;
        int points;  // in the current (second) set
        bool deleteSet, sortOrMove, resample, table;
    };
    // With zero points in the current set, delete stays on because there are two sets, and the
    // table stays on because the first set has points. Sorting and moving need one point, and
    // resampling needs two.
    const Case cases[] = {
        {ManualPick, 0, true, false, false, true},  // the first set holds points: a table
        {ManualPick, 1, true, true, false, true},
        {ViewMode::ScanForSymbols, 2, true, true, true, true},
        {TraceCurve, 2, false, false, false, false},  // the trace pane shows instead
    };
    for (const Case& c : cases) {
        view->SetMode(c.mode);
        // Points are written straight into the current set, bypassing the commands, and Normalize
        // runs after each direct edit.
        sets.EditCurrent().points.clear();
        for (int i = 0; i < c.points; ++i) sets.EditCurrent().points.emplace_back(10 * i, 5, 10.0 * i, 95.0);
        sets.Normalize();
        // TraceCurve shows another pane, so New set follows whether the data-set pane is shown.
        const bool shown = c.mode != TraceCurve;
        EXPECT_EQ(State(ID_NEW_SET).IsEnabled(), shown) << c.mode;
        EXPECT_EQ(State(ID_DELETE_SET).IsEnabled(), c.deleteSet) << c.mode;
        for (int id : {ID_SORT_X_ASCENDING, ID_SORT_X_DESCENDING, ID_SORT_Y_ASCENDING, ID_SORT_Y_DESCENDING, ID_MOVE_TO_SET})
            EXPECT_EQ(State(id).IsEnabled(), c.sortOrMove) << c.mode << " " << c.points << " " << id;
        EXPECT_EQ(State(ID_RESAMPLE).IsEnabled(), c.resample) << c.mode << " " << c.points;
        EXPECT_EQ(State(ID_COPY_AS_TABLE).IsEnabled(), c.table) << c.mode << " " << c.points;
        EXPECT_TRUE(State(ID_RENAME_SET).IsEnabled());
        EXPECT_TRUE(State(ID_DUPLICATE_SET).IsEnabled());
    }

    // One set left, and every set empty: no delete, no table.
    view->SetMode(ManualPick);
    // A fresh DataSets leaves no second set to delete and no points to tabulate.
    sets = DataSets();
    EXPECT_FALSE(State(ID_DELETE_SET).IsEnabled());
    EXPECT_FALSE(State(ID_COPY_AS_TABLE).IsEnabled());
}

TEST_F(DataCommands, PickingModeKeysNeedAcceptedAxes)
{
    CKoptraView* view = Open(false);
    // Key sequences reach the shortcuts only while the frame is active and the view has focus, so
    // the test waits for both.
    QApplication::setActiveWindow(Frame());
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == Frame(); }));
    view->setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == view; }));

    for (const char* key : {"Ctrl+3", "Ctrl+4", "Ctrl+5"}) {
        // Without accepted axes the picking modes refuse their keys, and the view stays in
        // SetAxes.
        QTest::keySequence(view, QKeySequence(QString::fromLatin1(key)));
        EXPECT_EQ(view->data.mode, SetAxes) << key;
    }
    QTest::keySequence(view, QKeySequence(QStringLiteral("Ctrl+1")));
    EXPECT_EQ(view->data.mode, CropImage);
    EXPECT_TRUE(State(ID_MODE_CROP).IsChecked());

    view->data.axisSet = 1;
    // Enabled states change only when the actions are updated. Without this call the picking
    // shortcuts would still be disabled.
    Frame()->UpdateAllActions();  // as the idle pass does
    const std::pair<const char*, int> keys[] = {
        {"Ctrl+3", ManualPick}, {"Ctrl+5", ViewMode::ScanForSymbols}, {"Ctrl+4", TraceCurve}, {"Ctrl+2", SetAxes}};
    for (const auto& [key, mode] : keys) {
        QTest::keySequence(view, QKeySequence(QString::fromLatin1(key)));
        EXPECT_EQ(view->data.mode, mode) << key;
    }
    EXPECT_TRUE(State(ID_MODE_SET_AXES).IsChecked());
    EXPECT_FALSE(State(ID_MODE_MANUAL_PICK).IsChecked());
}

TEST_F(DataCommands, ClearAllAxisInformation)
{
    CKoptraView* view = Open();
    // Open() leaves the view in ManualPick, and the command is enabled only in SetAxes.
    EXPECT_FALSE(State(ID_CLEAR_AXIS_INFO).IsEnabled()) << "only in SetAxes";
    // Three markers and separate axes give the clear something to reset and the undo something to
    // restore.
    view->data.markers.axisCount = 3;
    view->data.markers.useSepAxes = 1;
    view->SetMode(SetAxes);
    ASSERT_TRUE(State(ID_CLEAR_AXIS_INFO).IsEnabled());

    script.neverShow = IDCANCEL;
    Run(ID_CLEAR_AXIS_INFO);
    EXPECT_EQ(Status(), QStringLiteral("Clear axis information canceled"));
    ASSERT_EQ(script.questions.size(), 1u);
    EXPECT_EQ(script.questions[0], QStringLiteral("Are you sure you want to discard all set markers?"));
    EXPECT_EQ(view->data.axisSet, 1);

    script.neverShow = IDOK;
    ASSERT_TRUE(Run(ID_CLEAR_AXIS_INFO));
    EXPECT_EQ(Status(), QStringLiteral("Axis information cleared"));
    EXPECT_EQ(UndoText(), QStringLiteral("Undo clear axis information\tCtrl+Z"));
    EXPECT_EQ(view->data.markers.axisCount, 0);
    // Clearing also drops axisSet to 0 and resets useSepAxes. The mode stays SetAxes, and the
    // command turns off once the markers are gone.
    EXPECT_EQ(view->data.axisSet, 0);
    EXPECT_EQ(view->data.markers.useSepAxes, 0);
    EXPECT_EQ(view->data.mode, SetAxes);
    EXPECT_FALSE(State(ID_CLEAR_AXIS_INFO).IsEnabled());

    ASSERT_TRUE(Run(ID_EDIT_UNDO));
    EXPECT_EQ(view->data.markers.axisCount, 3);
    // With "discardmarkers" ticked the question is not asked again.
    app->GetProfile().WriteInt("noDialog", "discardmarkers", 1);
    view->SetMode(SetAxes);
    Run(ID_CLEAR_AXIS_INFO);
    EXPECT_EQ(script.questions.size(), 2u);
    EXPECT_EQ(view->data.markers.axisCount, 0);
}

// Every change that a save keeps marks the document, with an undo record or without one; what
// a save does not keep (selection, mode, snap) leaves the mark alone.
TEST_F(DataCommands, EveryChangeASaveKeepsMarksTheDocumentModified)
{
    CKoptraView* view = Open();
    AddPoints({{10, 70}, {20, 80}});
    CUserControls* panel = view->Controls();
    // This toggle runs before the loop resets the modified flag, so its own effect is not
    // measured.
    if (!panel->SnapChecked()) {
        ASSERT_TRUE(Run(ID_TOGGLE_SNAP));  // the window size is in use
    }
    // Replaces the script only for the colour dialog, accepting it on IDOK, and then puts the
    // usual script back.
    const auto background = [this](int answer) {
        ui.dialogScript = [answer](QDialog& dialog) {
            if (answer == IDOK) dialog.accept();
            return answer;
        };
        Run(ID_BACKGROUND_COLOR);
        ui.dialogScript = [this](QDialog& d) { return script.Run(d); };
    };
    struct Row {
        const char* what;
        std::function<void()> act;
        bool modifies;
    };
    const Row rows[] = {
        {"rename, which takes no record", [&] { script.name = QStringLiteral("renamed"); Run(ID_RENAME_SET); }, true},
        {"rename cancelled", [&] { script.name = std::nullopt; Run(ID_RENAME_SET); }, false},
        {"connect lines", [&] { Run(ID_CONNECT_LINES); }, true},
        {"new set, with a record", [&] { Run(ID_NEW_SET); }, true},
        {"background colour OK", [&] { background(IDOK); }, true},
        {"background colour cancelled", [&] { background(IDCANCEL); }, false},
        {"window size typed", [&] { panel->windowSizeEdit->setText(QStringLiteral("7")); }, true},
        {"window size arrow", [&] { panel->upButton->click(); }, true},
        {"window size key", [&] { Run(ID_GROW_SCAN_WINDOW); }, true},
        {"select all", [&] { Run(ID_SELECT_ALL); }, false},
        {"mode", [&] { view->SetMode(SetAxes); }, false},
        {"snap", [&] { view->SetMode(ManualPick); Run(ID_TOGGLE_SNAP); }, false},
    };
    // Each row starts from a cleared modified flag, so only that row's action can set it.
    for (const Row& row : rows) {
        Doc()->SetModifiedFlag(false);
        row.act();
        EXPECT_EQ(Doc()->IsModified(), row.modifies) << row.what;
    }
}

// A record and the magnifier read the window size without writing the automatic size over what
// is typed.
TEST_F(DataCommands, RecordsAndTheMagnifierLeaveTheWindowSizeBoxAlone)
{
    CKoptraView* view = Open();
    if (!view->Controls()->SnapChecked()) {
        ASSERT_TRUE(Run(ID_TOGGLE_SNAP));  // the magnifier shows the window
    }
    view->Controls()->windowSizeEdit->setText(QString());  // the user is between two sizes
    // The new set stores a ViewSnapshot record, which reads the window size while the box is
    // blank.
    ASSERT_TRUE(Run(ID_NEW_SET));
    const QPoint overImage(view->Layout().imageOrigin.x + 20, view->Layout().imageOrigin.y + 20);
    // Moving the magnifier over the image reads the window size as well.
    view->UpdateZoomView(&overImage);
    EXPECT_EQ(view->Controls()->windowSizeEdit->text(), QString());
    const auto* record = dynamic_cast<const ViewSnapshot*>(Doc()->model.undo.get());
    ASSERT_TRUE(record);
    // With the box blank, the record takes the document's automatic size instead.
    EXPECT_EQ(record->windowSize, Doc()->model.autoWinSize);
}

TEST_F(DataCommands, ConnectLinesToggles)
{
    CKoptraView* view = Open();
    const bool start = view->data.connect;
    ASSERT_TRUE(Run(ID_CONNECT_LINES));
    EXPECT_EQ(view->data.connect, !start);
    EXPECT_EQ(State(ID_CONNECT_LINES).IsChecked(), !start);
    EXPECT_EQ(Status(), start ? QStringLiteral("Connect lines off") : QStringLiteral("Connect lines on"));
    ASSERT_TRUE(Run(ID_CONNECT_LINES));
    EXPECT_EQ(view->data.connect, start);
    EXPECT_EQ(Status(), start ? QStringLiteral("Connect lines on") : QStringLiteral("Connect lines off"));
    // Toggling leaves no undo record, so the undo action keeps its plain text.
    EXPECT_EQ(UndoText(), QStringLiteral("&Undo\tCtrl+Z")) << "no undo record";
}

TEST_F(DataCommands, SignificantDigits)
{
    CKoptraView* view = Open();
    // Starting digits of 4 and 3, with the formats rebuilt to match, give known initial texts for
    // the prompts.
    view->data.numsigx = 4;
    view->data.numsigy = 3;
    view->RebuildFormats();

    // Refused answers change nothing; a refused X is reported without asking for Y.
    struct Refused {
        std::deque<std::optional<QString>> typed;
    };
    // 0 and 11 fall outside 1 to 10, abc and the empty text are not numbers, and 2147483648 is
    // past the int range. 5 then -3 refuses only the Y answer, after it has been asked for.
    const Refused refused[] = {{{"0"}}, {{"11"}}, {{"abc"}}, {{""}}, {{"2147483648"}}, {{"5", "-3"}}};
    for (const Refused& r : refused) {
        script.prompts.clear();
        script.inputs = r.typed;
        ui.boxes.clear();
        Run(ID_SIGNIFICANTS);
        // A refused X ends the command after one prompt; only the 5, -3 case shows two prompts.
        EXPECT_EQ(script.prompts.size(), r.typed.size()) << r.typed.back()->toStdString();
        ASSERT_EQ(ui.boxes.size(), 1u) << r.typed.back()->toStdString();
        EXPECT_EQ(ui.boxes[0].text,
                  QStringLiteral("Number of significants must be between integer number between 1 and 10 (inclusive)."));
        EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Error:"));
        EXPECT_EQ(Status(), QStringLiteral("Illegal value"));
        EXPECT_EQ(view->data.numsigx, 4);
        EXPECT_EQ(view->data.numsigy, 3);
    }

    // Cancel at the second question changes nothing either.
    script.prompts.clear();
    // X is answered and Y is cancelled, so neither digit count changes.
    script.inputs = {QStringLiteral("6"), std::nullopt};
    Run(ID_SIGNIFICANTS);
    EXPECT_EQ(view->data.numsigx, 4);
    ASSERT_EQ(script.prompts.size(), 2u);
    EXPECT_EQ(script.prompts[0].caption, QStringLiteral("Number of significant digits for X-axis:"));
    EXPECT_EQ(script.prompts[0].prompt, QStringLiteral("Enter the new number of significants in X-direction:"));
    EXPECT_EQ(script.prompts[0].initial, QStringLiteral("4"));
    EXPECT_EQ(script.prompts[1].caption, QStringLiteral("Number of significant digits for Y-axis:"));
    EXPECT_EQ(script.prompts[1].prompt, QStringLiteral("Enter the new number of significants in Y-direction:"));
    EXPECT_EQ(script.prompts[1].initial, QStringLiteral("3"));

    // "0x5" reads 5 as C's "%i" does; the formats follow the digits.
    script.inputs = {QStringLiteral("0x5"), QStringLiteral(" 010")};
    const int refillsBefore = refills;
    ASSERT_TRUE(Run(ID_SIGNIFICANTS));
    // " 010" skips the leading space and reads octal 10, which is 8.
    EXPECT_EQ(view->data.numsigx, 5);
    EXPECT_EQ(view->data.numsigy, 8);
    EXPECT_EQ(Status(), QStringLiteral("Format strings have been reset"));
    EXPECT_EQ(UndoText(), QStringLiteral("Undo set number of significants\tCtrl+Z"));
    // 1/3 is printed with 5 significant digits and 2/3 with 8.
    EXPECT_EQ(view->FormatOutputPoint(1.0 / 3, 2.0 / 3), L"     0.33333\t     0.66666667");
    EXPECT_GT(refills, refillsBefore) << "the pane's list shows the new digits";
    ASSERT_TRUE(Run(ID_EDIT_UNDO));
    EXPECT_EQ(view->data.numsigx, 4);
}

TEST_F(DataCommands, PrintfFormatsEditedDirectly)
{
    CKoptraView* view = Open();
    const std::wstring screenBefore = view->data.screenFormat;

    // The clipboard format shows its tab as \t; an edited one keeps the rest as typed.
    script.inputs = {QStringLiteral("%g;%g\\t\\\\")};
    ASSERT_TRUE(Run(ID_OUTPUT_FORMAT));
    ASSERT_EQ(script.prompts.size(), 1u);
    EXPECT_EQ(script.prompts[0].caption, QStringLiteral("Clipboard and File format string:"));
    EXPECT_EQ(script.prompts[0].prompt, QStringLiteral("Enter the printf format string (arguments x and y):"));
    // The prompt shows the current format's tab as the two characters \t, not as a real tab.
    EXPECT_TRUE(script.prompts[0].initial.contains(QStringLiteral("\\t")));
    EXPECT_FALSE(script.prompts[0].initial.contains(QChar('\t')));
    EXPECT_EQ(view->data.outputFormat, L"%g;%g\t\\");
    EXPECT_EQ(view->FormatOutputPoint(1, 2), L"1;2\t\\");
    EXPECT_EQ(Status(), QStringLiteral("Clipboard/File format string set"));
    EXPECT_EQ(UndoText(), QStringLiteral("Undo clipboard/file format string\tCtrl+Z"));

    // Empty and badly escaped texts are refused and change nothing.
    struct Bad {
        QString typed, box;
    };
    // The second text holds the unknown escape \q. Its box text is not checked, only that exactly
    // one box appears.
    const Bad bad[] = {{"", "Format string must not be empty."}, {"%g\\q%g", {}}};
    for (const Bad& b : bad) {
        ui.boxes.clear();
        script.inputs = {b.typed};
        Run(ID_SCREEN_FORMAT);
        ASSERT_EQ(ui.boxes.size(), 1u) << b.typed.toStdString();
        if (!b.box.isNull()) {
            EXPECT_EQ(ui.boxes[0].text, b.box);
        }
        EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Error:"));
        EXPECT_EQ(Status(), QStringLiteral("Illegal value"));
        EXPECT_EQ(view->data.screenFormat, screenBefore);
    }

    // A format that asks for more than two numbers prints only what it has.
    script.inputs = {QStringLiteral("%s|%n|%.2f|%.1f|%d")};
    const int refillsBefore = refills;
    ASSERT_TRUE(Run(ID_SCREEN_FORMAT));
    EXPECT_EQ(script.prompts.back().caption, QStringLiteral("On screen format string:"));
    EXPECT_EQ(Status(), QStringLiteral("On-screen format string set"));
    EXPECT_EQ(UndoText(), QStringLiteral("Undo on screen format string\tCtrl+Z"));
    EXPECT_GT(refills, refillsBefore);
    const std::wstring shown = view->FormatScreenPoint(1, 2);
    // x and y come out through the two %f conversions as 1.00 and 2.0; the output of the other
    // conversions is not checked.
    EXPECT_NE(shown.find(L"1.00|2.0"), std::wstring::npos) << QString::fromStdWString(shown).toStdString();

    // Cancel keeps the format.
    script.inputs = {std::nullopt};
    Run(ID_SCREEN_FORMAT);
    EXPECT_EQ(view->data.screenFormat, L"%s|%n|%.2f|%.1f|%d");
}

TEST_F(DataCommands, ResampleThroughTheWindow)
{
    CKoptraView* view = Open();
    DataSets& sets = view->data.dataSets;
    AddPoints({{20, 60}, {0, 100}, {10, 90}});  // (20,40), (0,0), (10,10)

    ui.boxes.clear();
    script.inputs = {QStringLiteral("1")};
    // 1 is refused with a box and leaves no undo record.
    Run(ID_RESAMPLE);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("An integer larger than 1 is required for the new number of points"));
    EXPECT_EQ(Status(), QStringLiteral("Invalid point count"));
    EXPECT_EQ(UndoText(), QStringLiteral("&Undo\tCtrl+Z"));
    EXPECT_EQ(sets.Current().Count(), 3);

    script.inputs = {QStringLiteral("5")};
    ASSERT_TRUE(Run(ID_RESAMPLE));
    EXPECT_EQ(script.prompts.back().caption, QStringLiteral("Resample:"));
    // The prompt starts at the current point count.
    EXPECT_EQ(script.prompts.back().initial, QStringLiteral("3"));
    EXPECT_EQ(Status(), QStringLiteral("Done resampling"));
    EXPECT_EQ(UndoText(), QStringLiteral("Undo resample data\tCtrl+Z"));
    // The set is resampled over X from 0 to 20 in steps of 5 on straight lines. Between (0,0) and
    // (10,10), x = 5 gives Y 5, which is pixel 95. Between (10,10) and (20,40), x = 15 gives Y 25,
    // which is pixel 75.
    const std::vector<std::pair<int, int>> expected = {{0, 100}, {5, 95}, {10, 90}, {15, 75}, {20, 60}};
    std::vector<std::pair<int, int>> pixels;
    for (const DataPoint& p : sets.Current().points) pixels.emplace_back(p.px, p.py);
    EXPECT_EQ(pixels, expected);

    ASSERT_TRUE(Run(ID_EDIT_UNDO));
    EXPECT_EQ(PixelXs(), (std::vector<int>{20, 0, 10})) << "the old points in their old order";

    // The points of the document's other windows count: a count that would take it past what a
    // document file holds is refused before any point is made.
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_WINDOW_NEW));
    CKoptraView* other = dynamic_cast<CKoptraView*>(Frame()->GetActiveView());
    ASSERT_TRUE(other && other != view);
    // The other window holds kMostDocumentPoints - 5 points. Resampling the three current points
    // to 6 brings the total to one past that limit, while 5 lands on it exactly and is accepted.
    other->data.dataSets.EditCurrent().points.assign(kMostDocumentPoints - 5, DataPoint {1, 1, 1, 1});
    // Switches back to the first child so View() and the commands act on the first window again.
    Frame()->findChild<QMdiArea*>()->setActiveSubWindow(Frame()->ChildFrames()[0]);
    ASSERT_EQ(View(), view);
    ui.boxes.clear();
    script.inputs = {QStringLiteral("6")};
    Run(ID_RESAMPLE);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("The document would hold 1,000,001 data points, more than the 1,000,000 a "
                                               "document file holds."));
    EXPECT_EQ(Status(), QStringLiteral("Too many points"));
    EXPECT_EQ(sets.Current().Count(), 3);
    script.inputs = {QStringLiteral("5")};
    ASSERT_TRUE(Run(ID_RESAMPLE));
    EXPECT_EQ(sets.Current().Count(), 5);
    // Emptied before the undo so that the later spline resample is not limited by the count.
    other->data.dataSets.EditCurrent().points.clear();
    ASSERT_TRUE(Run(ID_EDIT_UNDO));

    // With the spline setting the curve bends through the middle point.
    app->settings.useSpline = 1;
    script.inputs = {QStringLiteral("5")};
    ASSERT_TRUE(Run(ID_RESAMPLE));
    std::vector<int> ys;
    for (const DataPoint& p : sets.Current().points) ys.push_back(p.py);
    EXPECT_EQ(ys, (std::vector<int>{100, 97, 90, 77, 60}));
}

TEST_F(DataCommands, CopyAsTablePreviewsWhileOpenAndCopiesOnOk)
{
    CKoptraView* view = Open();
    // The same digits as in the dialog test, so the copied text matches that test's table.
    view->data.numsigx = 4;
    view->data.numsigy = 3;
    DataSets& sets = view->data.dataSets;
    AddPoints({{0, 100}, {10, 90}});  // (0,0), (10,10)
    sets.AddSet();
    AddPoints({{5, 50}, {20, 80}});  // (5,50), (20,20)
    const DataSets before = sets;
    // A known clipboard text shows whether the cancel copied anything.
    QApplication::clipboard()->setText(QStringLiteral("before"));

    // The first curve is drawn in blue, a colour the window's own overlays never use.
    auto bluePixels = [&] {
        // Counts the pure blue pixels across a grab of the view.
        const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) count += shown.pixel(x, y) == qRgb(0, 0, 255);
        return count;
    };

    // Cancel: nothing copied, the preview drawn while open and gone after.
    bool previewed = false;
    int blueWhileOpen = 0;
    // While the dialog is open, the view's preview is the dialog with two curves, and blue appears
    // on screen.
    script.table = [&](CCopyAsTableDlg& d) {
        previewed = view->pointPreview == &d && view->pointPreview->GetCurveCount() == 2;
        blueWhileOpen = bluePixels();
        d.reject();
        return IDCANCEL;
    };
    Run(ID_COPY_AS_TABLE);
    EXPECT_TRUE(previewed);
    EXPECT_GT(blueWhileOpen, 20);
    EXPECT_EQ(view->pointPreview, nullptr);
    // After the cancel the preview pointer is cleared and no blue is left in the view.
    EXPECT_EQ(bluePixels(), 0);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));

    // OK copies the rows as tab-separated text; the preview ends with the dialog.
    int curvesAfterEdit = -1;
    script.table = [&](CCopyAsTableDlg& d) {
        d.show();
        // The dialog is parented to the frame.
        EXPECT_EQ(d.parentWidget(), Frame());
        d.FromEdit()->setText(QStringLiteral("0"));
        d.ToEdit()->setText(QStringLiteral("20"));
        d.CountEdit()->setText(QStringLiteral("3"));
        // The same range and extrapolation as in the dialog test give rows at 0, 10 and 20.
        d.Extrapolation()->setCurrentIndex(1);
        curvesAfterEdit = view->pointPreview ? view->pointPreview->GetCurveCount() : -1;
        d.OkButton()->click();
        return d.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    ASSERT_TRUE(Run(ID_COPY_AS_TABLE));
    EXPECT_EQ(curvesAfterEdit, 2);
    EXPECT_EQ(view->pointPreview, nullptr);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("          0\t         0\t        60\r\n"
                                                                "         10\t        10\t        40\r\n"
                                                                "         20\t        20\t        20\r\n"));
    EXPECT_EQ(Status(), QStringLiteral("Data copied to clipboard"));
    // Copying leaves the sets unchanged and adds no undo record.
    EXPECT_TRUE(sets == before) << "the table changes no data";
    EXPECT_EQ(UndoText(), QStringLiteral("&Undo\tCtrl+Z"));
}

}  // namespace
