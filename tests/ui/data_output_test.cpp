/*
 * Tests the pick pane's data commands through PickFixture. Covered are deleting selected, all or
 * last points with their questions, status texts and undo, selecting all and inverting, when each
 * command is enabled, copying to the clipboard in the output format, saving a set as text, and the
 * text report. Each test opens a view, fills points with SetPoints and selects rows. It then runs
 * a command by id or clicks a pane button, and reads back points, selection, status bar, undo
 * text, recorded questions and message boxes. The checks show that SetPoints(n) gives x from 0 to
 * n-1 with y ten times x. Preset answers (questionAnswer, ui.saveAnswer, otherDialogs) decide how
 * each dialog ends.
 */
#include "ui/dialogs/report_dlg.h"
#include "ui/framework/qt_clipboard.h"
#include "pick_fixture.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>

namespace {

// Registers itself as the text clipboard for its lifetime and unregisters in the destructor, so
// the refusal lasts only for the scope of the object. PutText always returns false, so every copy
// fails as on a busy clipboard.
class RefusingClipboard : public TextClipboard {
public:
    RefusingClipboard() { SetTextClipboard(this); }
    ~RefusingClipboard() override { SetTextClipboard(nullptr); }
    bool PutText(const QString&) override { return false; }
};

class DataOutputTest : public PickFixture {
protected:
    QString Clipboard() const { return QGuiApplication::clipboard()->text(); }
    // Returns "<missing>" when the file cannot be opened, so an absent file fails the byte
    // comparison visibly instead of matching an empty expectation.
    QByteArray FileBytes(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

TEST_F(DataOutputTest, DeleteSelectedAsksDeletesAndUndoes)
{
    CKoptraView* view = Open();
    SetPoints(5);
    Select({0, 2});
    // The first run is cancelled, to prove that the question comes before any change.
    questionAnswer = IDCANCEL;
    Run(ID_CLEAR_SELECTED);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "Delete 2 selected data points?");
    EXPECT_EQ(questions[0].caption, "Delete selected data:");
    EXPECT_EQ(Xs().size(), 5u) << "a cancelled question changes nothing";
    EXPECT_EQ(SelectedLines(), (std::vector<int>{0, 2}));

    questionAnswer = IDOK;
    Run(ID_CLEAR_SELECTED);
    // Removing rows 0 and 2 from x values 0 to 4 leaves 1, 3 and 4, and the list model shrinks
    // with them.
    EXPECT_EQ(Xs(), (std::vector<double>{1, 3, 4}));
    EXPECT_TRUE(SelectedLines().empty());
    EXPECT_EQ(Status(), "2 data points deleted");
    EXPECT_EQ(UndoText(), "Undo clear selected data\tCtrl+Z");
    EXPECT_EQ(Pane()->PointList()->model()->rowCount(), 3);

    // Undo brings the points back with the selection they had.
    Run(ID_EDIT_UNDO);
    EXPECT_EQ(Xs(), (std::vector<double>{0, 1, 2, 3, 4}));
    EXPECT_EQ(SelectedLines(), (std::vector<int>{0, 2}));
    EXPECT_EQ(Pane()->PointList()->model()->rowCount(), 5);

    // One point: the singular texts.
    Select({4});
    Run(ID_CLEAR_SELECTED);
    EXPECT_EQ(questions.back().text, "Delete 1 selected data point?");
    EXPECT_EQ(Status(), "1 data point deleted");
    (void)view;
}

TEST_F(DataOutputTest, NeverShownQuestionsAnswerOk)
{
    Open();
    SetPoints(4);
    // A value of 1 under the noDialog keys delsel and delall makes both deletions go ahead with no
    // question recorded.
    app->GetProfile().WriteInt("noDialog", "delsel", 1);
    app->GetProfile().WriteInt("noDialog", "delall", 1);
    Select({1});
    Run(ID_CLEAR_SELECTED);
    EXPECT_EQ(Xs(), (std::vector<double>{0, 2, 3}));
    Run(ID_CLEAR_CURRENT_SET);
    EXPECT_TRUE(Xs().empty());
    EXPECT_TRUE(questions.empty());
}

TEST_F(DataOutputTest, DeleteAllAndDeleteLast)
{
    Open();
    SetPoints(3);
    Select({0});
    // Row 0 is selected but the last point (x 2) goes, and the selection moves to the new last
    // row, 1.
    Run(ID_DELETE_LAST_POINT);
    EXPECT_TRUE(questions.empty()) << "deleting the last point asks nothing";
    EXPECT_EQ(Xs(), (std::vector<double>{0, 1}));
    EXPECT_EQ(SelectedLines(), std::vector<int>{1}) << "the new last point alone";
    EXPECT_EQ(Status(), "Data point deleted");
    EXPECT_EQ(UndoText(), "Undo delete last data point\tCtrl+Z");

    questionAnswer = IDCANCEL;
    Run(ID_CLEAR_CURRENT_SET);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "Delete all data from the current set?");
    EXPECT_EQ(questions[0].caption, "Delete selected data:");
    EXPECT_EQ(Xs().size(), 2u);
    questionAnswer = IDOK;
    Run(ID_CLEAR_CURRENT_SET);
    EXPECT_TRUE(Xs().empty());
    EXPECT_EQ(Status(), "Current data set emptied");
    EXPECT_EQ(UndoText(), "Undo clear data\tCtrl+Z");
    EXPECT_EQ(Pane()->PointList()->model()->rowCount(), 0);
    Run(ID_EDIT_UNDO);
    EXPECT_EQ(Xs(), (std::vector<double>{0, 1}));
}

TEST_F(DataOutputTest, CommandStatesFollowThePaneAndTheData)
{
    CKoptraView* view = Open();
    const int ids[] = {ID_CLEAR_SELECTED, ID_COPY_SELECTED, ID_CLEAR_CURRENT_SET, ID_DELETE_LAST_POINT,
                       ID_SELECT_ALL,     ID_INVERT_SELECTION, ID_COPY_ALL_DATA, ID_COPY_ALL_SETS};
    auto states = [&] {
        std::vector<bool> on;
        for (int id : ids) on.push_back(State(id).IsEnabled());
        return on;
    };
    // With no points every listed command is off, but the text report stays available.
    EXPECT_EQ(states(), std::vector<bool>(8, false)) << "an empty set";
    EXPECT_TRUE(State(ID_SHOW_DATA_AS_TEXT).IsEnabled());

    // Every set empty but the second: only the all-sets copy.
    view->data.dataSets.AddSet();
    view->data.dataSets.EditCurrent().points = {{1, 1, 1, 1}};
    view->data.dataSets.SetCurrent(0);
    // DataSetsChanged tells the view of the direct edits to the sets before the states are read.
    view->DataSetsChanged();
    EXPECT_EQ(states(), (std::vector<bool>{false, false, false, false, false, false, false, true}));

    view->data.dataSets.SetCurrent(1);
    view->DataSetsChanged();
    // On the set holding one point, the first two commands (clear and copy selected) stay off
    // until a row is selected.
    EXPECT_EQ(states(), (std::vector<bool>{false, false, true, true, true, true, true, true}));
    Select({0});
    EXPECT_EQ(states(), std::vector<bool>(8, true));

    // With the pane hidden only the report stays.
    view->SetMode(SetAxes);
    EXPECT_EQ(states(), std::vector<bool>(8, false));
    EXPECT_TRUE(State(ID_SHOW_DATA_AS_TEXT).IsEnabled());
    EXPECT_EQ(Frame()->PointCountText(), "1 point") << "no selection counted while the pane is hidden";
}

TEST_F(DataOutputTest, SelectAllAndInvert)
{
    Open();
    SetPoints(4);
    Select({1});
    Run(ID_INVERT_SELECTION);
    EXPECT_EQ(SelectedLines(), (std::vector<int>{0, 2, 3}));
    EXPECT_TRUE(Pane()->Button(CPickDlg::kDeleteSelected)->isEnabled());
    Run(ID_SELECT_ALL);
    EXPECT_EQ(SelectedLines(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Frame()->PointCountText(), "4 of 4 selected");
    Run(ID_INVERT_SELECTION);
    EXPECT_TRUE(SelectedLines().empty());
    EXPECT_FALSE(State(ID_EDIT_UNDO).IsEnabled()) << "selecting stores no undo record";
}

TEST_F(DataOutputTest, ClipboardTexts)
{
    CKoptraView* view = Open();
    SetPoints(5);
    // Points 4 and 1: list order.
    Select({4, 1});
    Run(ID_COPY_SELECTED);
    // By default each value is padded to eleven characters, the two values are split by a tab, and
    // lines end in CRLF.
    EXPECT_EQ(Clipboard(), "          1\t         10\r\n          4\t         40\r\n");
    EXPECT_EQ(Status(), "2 selected data points  copied to clipboard");
    Select({3});
    Pane()->Button(CPickDlg::kCopySelected)->click();
    EXPECT_EQ(Status(), "1 selected data point  copied to clipboard");

    Pane()->Button(CPickDlg::kCopySet)->click();
    // One CRLF-ended line for each of the five points.
    EXPECT_EQ(Clipboard().count(QStringLiteral("\r\n")), 5);
    EXPECT_EQ(Status(), "All data of current set copied to clipboard");

    // Sets of 2, 0 and 3 points: three lines, an empty set keeping its two columns.
    DataSets& sets = view->data.dataSets;
    // The last two numbers of each point are the values the output format prints.
    sets.EditCurrent().points = {{0, 0, 1, 2}, {1, 1, 3, 4}};
    sets.AddSet();
    sets.AddSet();
    sets.EditCurrent().points = {{0, 0, 5, 6}, {1, 1, 7, 8}, {2, 2, 9, 10}};
    sets.Normalize();
    view->data.outputFormat = L"%g\t%g";
    view->DataSetsChanged();
    Run(ID_COPY_ALL_SETS);
    // Each row joins every set's two columns with tabs. Row three is "\t\t\t\t9\t10": two empty
    // fields for the first set, two for the empty middle set, then 9 and 10 from the third.
    EXPECT_EQ(Clipboard(), "1\t2\t\t\t5\t6\r\n3\t4\t\t\t7\t8\r\n\t\t\t\t9\t10\r\n");
    EXPECT_EQ(Status(), "All data in all data sets copied to clipboard");

    // Text beyond ASCII in the format reaches the clipboard as typed.
    view->data.outputFormat = L"%g \u00b5m\t%g \U0001F600";
    // The copy takes the current set, the third one, with values 5 to 10.
    Run(ID_COPY_ALL_DATA);
    EXPECT_EQ(Clipboard(), QString::fromWCharArray(L"5 \u00b5m\t6 \U0001F600\r\n7 \u00b5m\t8 \U0001F600\r\n"
                                                   L"9 \u00b5m\t10 \U0001F600\r\n"));
}

TEST_F(DataOutputTest, BusyClipboardChangesNothingElse)
{
    Open();
    SetPoints(2);
    Select({0});
    // The clipboard is preset so that the final check proves no failed copy overwrote it.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    RefusingClipboard busy;
    for (int id : {ID_COPY_SELECTED, ID_COPY_ALL_DATA, ID_COPY_ALL_SETS}) {
        // The boxes are cleared on each pass, so each command must show exactly one box of its
        // own.
        ui.boxes.clear();
        Run(id);
        ASSERT_EQ(ui.boxes.size(), 1u) << id;
        EXPECT_EQ(ui.boxes[0].text, "Clipboard was busy; unable to copy...");
        EXPECT_EQ(ui.boxes[0].caption, "Copy:");
        EXPECT_EQ(ui.boxes[0].type, MB_OK | MB_ICONERROR);
        EXPECT_EQ(Status(), "Error copying data to clipboard") << id;
    }
    EXPECT_EQ(Clipboard(), "before");
    EXPECT_EQ(SelectedLines(), std::vector<int>{0});
}

TEST_F(DataOutputTest, SaveSetAsText)
{
    CKoptraView* view = Open();
    SetPoints(3);
    // "%%" prints a literal percent sign, so the x value 1 is written as "1%".
    view->data.outputFormat = L"%g%%\t%g";
    const QString path = QDir(files.path()).filePath(QStringLiteral("set.txt"));

    // Cancel: nothing written, nothing said.
    SetStatusText(QStringLiteral("before"));
    Pane()->Button(CPickDlg::kSaveSet)->click();
    ASSERT_EQ(ui.saveRequests.size(), 1u);
    EXPECT_EQ(ui.saveRequests[0].filter, "Text files (*.txt)|*.txt|All files (*.*)|*.*|");
    // The suggested name is a "*.txt" wildcard inside some folder.
    EXPECT_TRUE(ui.saveRequests[0].initialName.endsWith(QStringLiteral("/*.txt")));
    EXPECT_EQ(ui.saveRequests[0].defaultExtension, "txt");
    EXPECT_EQ(Status(), "before");
    EXPECT_FALSE(QFile::exists(path));

    ui.saveAnswer = path;
    Pane()->Button(CPickDlg::kSaveSet)->click();
    // A file written to disk uses CRLF line ends as well.
    EXPECT_EQ(FileBytes(path), QByteArray("0%\t0\r\n1%\t10\r\n2%\t20\r\n"));
    EXPECT_EQ(Status(), QStringLiteral("3 data points saved to \"%1\".").arg(path));
    EXPECT_TRUE(ui.boxes.empty());

    // A folder cannot be written: the box, and "Data not saved".
    ui.saveAnswer = files.path();
    Pane()->Button(CPickDlg::kSaveSet)->click();
    ASSERT_EQ(ui.boxes.size(), 1u);
    // The box appends the reason for the failure after a blank line.
    EXPECT_EQ(ui.boxes[0].text,
              QStringLiteral("Failed to open file \"%1\" for writing data points as text. Unable to save.\n\n"
                             "not a regular file")
                  .arg(files.path()));
    EXPECT_EQ(ui.boxes[0].caption, "Error:");
    EXPECT_EQ(ui.boxes[0].type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(Status(), "Data not saved");
}

TEST_F(DataOutputTest, ShowAllDataAsTextRunsTheReport)
{
    CKoptraView* view = Open();
    SetPoints(2);
    view->data.dataSets.AddSet();
    view->data.dataSets.EditCurrent().name = L"50% über";
    view->data.outputFormat = L"%g\t%g";
    view->DataSetsChanged();
    view->SetMode(SetAxes);  // the report is there with the pane hidden too
    QString shown, title;
    // Captures the report's text and title, then cancels it.
    otherDialogs = [&](QDialog& d) {
        if (auto* report = dynamic_cast<CReportDlg*>(&d)) {
            shown = report->Field()->toPlainText();
            title = report->windowTitle();
        }
        return IDCANCEL;
    };
    // Ctrl+W belongs to the window frame for now; the command runs through its action.
    EXPECT_TRUE(Run(ID_SHOW_DATA_AS_TEXT));
    EXPECT_EQ(title, "Report:");
    // The report has a heading, then each set under its name ("data set 1" for the unnamed first
    // set) with its points in the output format. Lines end in plain "\n", not CRLF, and an empty
    // set shows "<empty>".
    EXPECT_EQ(shown, "Data summary\n\n\ndata set 1\n\n0\t0\n1\t10\n\n50% über\n\n<empty>\n");
}

}  // namespace
