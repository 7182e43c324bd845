/*
 * Drives CCopyAsTableDlg directly, with no window or document behind it. A FakeView stands in for
 * the preview host and a lambda receives the copied text. Each test builds the dialog from a few
 * data sets, changes its edits and combo boxes as a user would, and then reads back its list
 * model, its refusal text, its OK button and the curves it hands to the host. The dialog registers
 * itself as the host's preview when it is constructed. The tests check that accept, reject and
 * destruction each clear it again.
 */
#include "ui/dialogs/copy_as_table_dlg.h"
#include "gui_test_support.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

// Keeps the last preview the dialog registers and counts redraw requests, so tests can read curves
// back through the same interface a view would use.
struct FakeView : PointPreviewHost {
    IPointPreview* preview = nullptr;
    int invalidations = 0;
    void SetPointPreview(IPointPreview* p) override { preview = p; }
    void InvalidatePreview() override { ++invalidations; }
};

// Two sets whose graph values (the last two fields) run from (0,0) to (10,10) and from (5,50) to
// (20,20). The second starts later, so the rows before x = 5 show how the range is handled.
std::vector<DataSet> TwoSets()
{
    DataSet a(1), b(2);
    a.points = {{0, 0, 0, 0}, {0, 0, 10, 10}};
    b.points = {{0, 0, 5, 50}, {0, 0, 20, 20}};
    return {a, b};
}

// The refusal shows in place of the list, OK is disabled and the preview has no curve.
void ExpectRefusal(CCopyAsTableDlg& dialog, const FakeView& view, const char* text)
{
    EXPECT_TRUE(dialog.List()->isHidden());
    EXPECT_TRUE(dialog.ErrorText()->isVisible());
    EXPECT_EQ(dialog.ErrorText()->toPlainText(), QString::fromUtf8(text));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_EQ(view.preview->GetCurveCount(), 0);
}

}  // namespace

TEST(CopyAsTableDialog, PreviewWhileOpenAndTextOnOk)
{
    FakeView view;
    std::wstring copied;
    {
        // The lambda stores the text and returns true, so copied is filled only if OK reaches the
        // callback.
        CCopyAsTableDlg dialog(TwoSets(), 0, 0, 4, 3, &view, [&](const std::wstring& t) { return copied = t, true; },
                               nullptr);
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Copy All Data Sets as Table"));
        const QList<QGroupBox*> groups = dialog.findChildren<QGroupBox*>();
        ASSERT_EQ(groups.size(), 1);
        EXPECT_EQ(groups[0]->title(), QStringLiteral("Table range:"));
        ASSERT_EQ(view.preview, &dialog);
        EXPECT_EQ(view.preview->GetCurveCount(), 2);
        std::vector<double> xs, ys;
        view.preview->GetCurve(1, xs, ys);
        // The default table spans 0 to 20 in 25 rows, a step of 20/24. x = 5 is row 6, so rows 6
        // to 24 give the second curve its 19 x values.
        EXPECT_EQ(xs.size(), 19u);  // the rows from x = 5 on

        QAbstractItemModel* model = dialog.List()->model();
        ASSERT_EQ(model->rowCount(), 25);
        ASSERT_EQ(model->columnCount(), 3);
        EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("x"));
        EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("data set 2"));
        // Row 0 is x = 0, before the second set's first x of 5, so with the default extrapolation
        // choice the cell is empty rather than a number.
        EXPECT_EQ(model->data(model->index(0, 2)).toString(), QString());  // before the set's range

        // A refused input shows its text in place of the list, disables OK and empties the preview.
        const int before = view.invalidations;
        dialog.CountEdit()->setText(QStringLiteral("1"));
        // Each edit asks the host to redraw, so the preview follows the input while the dialog is
        // open.
        EXPECT_GT(view.invalidations, before);
        ExpectRefusal(dialog, view, "Invalid number of points: value must be 2 or more");

        dialog.FromEdit()->setText(QStringLiteral("0"));
        dialog.ToEdit()->setText(QStringLiteral("20"));
        dialog.CountEdit()->setText(QStringLiteral("3"));
        // Extrapolation lets the second set give a value at x = 0. The line through (5,50) and
        // (20,20) falls by 2 per unit, so x = 0 gives 60 and x = 10 gives 40, as the copied text
        // shows.
        dialog.Extrapolation()->setCurrentIndex(1);
        EXPECT_TRUE(dialog.List()->isVisible());
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
        EXPECT_EQ(dialog.List()->model()->data(dialog.List()->model()->index(1, 0)).toString(), QStringLiteral("10"));
        dialog.Interpolation()->setCurrentIndex(1);  // two points per set: still straight lines
        dialog.OkButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(view.preview, nullptr) << "closing clears the preview";
    }
    // Columns are x and then one per set, tab-separated, and each row ends in CR LF.
    EXPECT_EQ(copied, L"          0\t         0\t        60\r\n"
                      L"         10\t        10\t        40\r\n"
                      L"         20\t        20\t        20\r\n");
}

TEST(CopyAsTableDialog, CancelAndDestructionClearThePreview)
{
    FakeView view;
    bool copied = false;
    {
        CCopyAsTableDlg dialog(TwoSets(), 0, 0, 4, 4, &view, [&](const std::wstring&) { return copied = true; }, nullptr);
        dialog.show();
        // Reject closes the dialog without calling the copy callback, which the final check on
        // copied confirms.
        dialog.reject();
        EXPECT_EQ(view.preview, nullptr);
    }
    {
        // This dialog is never shown: construction alone registers the preview, and destruction at
        // the end of the block clears it.
        CCopyAsTableDlg dialog(TwoSets(), 0, 0, 4, 4, &view, {}, nullptr);
        EXPECT_NE(view.preview, nullptr);
    }
    EXPECT_EQ(view.preview, nullptr);
    EXPECT_FALSE(copied);
}

TEST(CopyAsTableDialog, InfiniteOrNanDataIsRefusedWithOkDisabled)
{
    FakeView view;
    std::vector<DataSet> sets = TwoSets();
    // One infinite value in the second set is enough to refuse the whole table.
    sets[1].points[1].dy = std::numeric_limits<double>::infinity();
    bool copied = false;
    CCopyAsTableDlg dialog(sets, 0, 0, 4, 3, &view, [&](const std::wstring&) { return copied = true; }, nullptr);
    dialog.show();
    ExpectRefusal(dialog, view, "Invalid data: infinite or NaN value");
    // No input makes the table: the data stay refused.
    dialog.CountEdit()->setText(QStringLiteral("3"));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    // Return is tried as well as the button, and it still reaches no copy.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_FALSE(copied);
}

TEST(CopyAsTableDialog, ExtremeFiniteDataCopiesNumbersOrIsRefused)
{
    FakeView view;
    DataSet set(1);
    // The rise from -1e308 to 1e308 is beyond the largest double, yet the preview still gets a
    // curve with all 25 default rows.
    set.points = {{0, 0, -1e308, -1e308}, {0, 0, 0, 1e308}};  // a slope of 2
    std::wstring copied;
    CCopyAsTableDlg dialog({set}, 0, 0, 4, 4, &view, [&](const std::wstring& t) { return copied = t, true; },
                           nullptr);
    dialog.show();
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_EQ(view.preview->GetCurveCount(), 1);
    std::vector<double> xs, ys;
    view.preview->GetCurve(0, xs, ys);
    EXPECT_EQ(ys.size(), 25u);

    // Extrapolated to 3e308: refused in the dialog rather than copied as "inf".
    dialog.ToEdit()->setText(QStringLiteral("1e308"));
    dialog.CountEdit()->setText(QStringLiteral("3"));
    dialog.Extrapolation()->setCurrentIndex(1);
    ExpectRefusal(dialog, view, "Invalid data: the table's values exceed the range of numbers");

    // Back at the first extrapolation choice the table is accepted, and the copy has three CR LF
    // rows with no inf or nan text.
    dialog.Extrapolation()->setCurrentIndex(0);
    ASSERT_TRUE(dialog.OkButton()->isEnabled());
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(std::count(copied.begin(), copied.end(), L'\n'), 3);
    EXPECT_EQ(copied.find(L"inf"), std::wstring::npos) << copied;
    EXPECT_EQ(copied.find(L"nan"), std::wstring::npos) << copied;
}

TEST(CopyAsTableDialog, ANoteUnderTheChoicesSaysHowRowsAreSpaced)
{
    DataSet set(1);
    set.points = {{0, 0, 1, 10}, {0, 0, 100, 1000}};
    // Both a linear and a log X flag are tried with the second flag fixed at 1, and the note must
    // match TableSpacingText for that pair.
    for (int logX : {0, 1}) {
        // There is no view and no callback here: the note appears without any preview host.
        CCopyAsTableDlg dialog({set}, logX, 1, 4, 4, nullptr, {}, nullptr);
        dialog.show();
        ASSERT_NE(dialog.SpacingNote(), nullptr);
        EXPECT_TRUE(dialog.SpacingNote()->isVisible());
        EXPECT_EQ(dialog.SpacingNote()->text(), QString::fromStdWString(TableSpacingText(logX, 1)));
        const QList<QGroupBox*> groups = dialog.findChildren<QGroupBox*>();
        ASSERT_EQ(groups.size(), 1);
        EXPECT_TRUE(groups[0]->isAncestorOf(dialog.SpacingNote())) << "it lies with the choices";
    }
}
