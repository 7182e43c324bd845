/*
 * Tests the text prompt, the data set name dialog and the set chooser, first shown directly and
 * then run by QtSetCommandHost for the rename, move and resample commands. Each test checks the
 * title, the prefilled value and when OK closes the dialog or leaves it open. ScriptedUi records
 * every message box in its boxes list, and its dialogScript answers each dialog a command opens
 * and returns the result. Copies to the public fields such as text, name and chosenIndex happen
 * only on an accepted OK.
 */
#include "appcore/commands/message_box.h"
#include "ui/dialogs/data_set_name_dlg.h"
#include "ui/dialogs/input_dlg.h"
#include "ui/dialogs/select_set_dlg.h"
#include "ui/dialogs/set_command_host.h"
#include "gui_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QPushButton* Button(QDialog& dialog, const char* name)
{
    // Looks the button up by object name and returns null if none has it.
    return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
}

}  // namespace

TEST(InputDialogs, InputDlgOpensSelectedAndTypingReplaces)
{
    CInputDlg dialog(QStringLiteral("Resample:"), QStringLiteral("Enter new point count:"), QStringLiteral("25"), nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Resample:"));
    EXPECT_EQ(dialog.Prompt()->text(), QStringLiteral("Enter new point count:"));
    // The initial value opens selected, so the first key typed replaces it.
    EXPECT_EQ(dialog.Edit()->selectedText(), QStringLiteral("25"));
    EXPECT_EQ(Button(dialog, "ok")->text(), QStringLiteral("&OK"));
    EXPECT_TRUE(Button(dialog, "ok")->isDefault());
    QTest::keyClicks(dialog.Edit(), QStringLiteral("7abc"));
    EXPECT_EQ(dialog.text, QStringLiteral("25"));  // only OK copies the edit
    // Return in the edit triggers the default OK button.
    QTest::keyClick(dialog.Edit(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.text, QStringLiteral("7abc"));

    CInputDlg cancelled(QStringLiteral("Marker size:"), QStringLiteral("Enter the new symbol size:"), QStringLiteral("5"),
                        nullptr);
    cancelled.show();
    cancelled.Edit()->setText(QStringLiteral("9"));
    Button(cancelled, "cancel")->click();
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    // Cancel leaves the field at its initial value, not the edited "9".
    EXPECT_EQ(cancelled.text, QStringLiteral("5"));

    // A long caption fits in the title bar beside the window buttons.
    CInputDlg wide(QStringLiteral("Default numeric format for clipboard and file:"),
                   QStringLiteral("Enter new default string format:"), QString(), nullptr);
    wide.show();
    EXPECT_GT(wide.width(), wide.fontMetrics().horizontalAdvance(wide.windowTitle()) + 100);
}

TEST(InputDialogs, DataSetNameRefusesOnlyEmptyNames)
{
    ScriptedUi ui;
    CDataSetNameDlg dialog(nullptr);
    dialog.name = QStringLiteral("data set 1");
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Data set name:"));
    EXPECT_EQ(dialog.Edit()->text(), QStringLiteral("data set 1"));

    dialog.Edit()->clear();
    Button(dialog, "ok")->click();
    // Only the empty name raises a box; the checks below add none.
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("Empty names are not allowed."));
    EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Enter name:"));
    EXPECT_EQ(ui.boxes[0].type, MB_OK | MB_ICONERROR);
    EXPECT_TRUE(dialog.isVisible()) << "stays open";

    // A blank name, printf-like text and a 10000-character name are all taken as typed. The raised
    // max length keeps the edit from cutting the long one.
    const QString names[] = {QStringLiteral("   "), QStringLiteral("50% %s %n"), QString(10000, QLatin1Char('n'))};
    for (const QString& name : names) {
        CDataSetNameDlg d(nullptr);
        d.show();
        d.Edit()->setMaxLength(20000);
        d.Edit()->setText(name);
        Button(d, "ok")->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.name, name);
    }
    EXPECT_EQ(ui.boxes.size(), 1u);
}

TEST(InputDialogs, SelectSetListsSetsThenNewSet)
{
    // The list shows the given names plus a final "new data set" row, here at index 3, and opens
    // on row 1.
    CSelectSetDlg dialog({L"a", L"b", L"c"}, 1, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Move selected data"));
    ASSERT_EQ(dialog.List()->count(), 4);
    EXPECT_EQ(dialog.List()->item(3)->text(), QStringLiteral("new data set"));
    EXPECT_EQ(dialog.List()->currentRow(), 1);

    dialog.List()->clearSelection();
    Button(dialog, "ok")->click();
    EXPECT_TRUE(dialog.isVisible()) << "no line: stays open";
    // With no row chosen, OK neither closes the dialog nor sets chosenIndex.
    EXPECT_EQ(dialog.chosenIndex, -1);

    dialog.List()->setCurrentRow(3);
    Button(dialog, "ok")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosenIndex, 3);

    // A double click is OK.
    CSelectSetDlg twice({L"a", L"b"}, 0, nullptr);
    twice.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&twice));
    QListWidget* list = twice.List();
    const QRect r = list->visualItemRect(list->item(1));
    // The single click makes row 1 current before the double click, which then accepts it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(twice.result(), QDialog::Accepted);
    EXPECT_EQ(twice.chosenIndex, 1);
}

TEST(InputDialogs, DesktopHostRunsTheDialogsOfTheCommands)
{
    ScriptedUi ui;
    std::vector<std::wstring> undo;
    // The callback collects the names of undo steps the commands record.
    QtSetCommandHost host(nullptr, [&](const std::wstring& name) { undo.push_back(name); });
    DataSets sets;
    sets.EditCurrent().points = {{0, 100, 0, 0}, {20, 60, 20, 40}};
    sets.Normalize();
    sets.Select(1);

    // Rename through the name dialog.
    ui.dialogScript = [](QDialog& d) {
        // The script runs in place of the dialog's own loop and returns its result as the
        // command's answer.
        auto& dialog = dynamic_cast<CDataSetNameDlg&>(d);
        dialog.show();
        EXPECT_EQ(dialog.Edit()->text(), QStringLiteral("data set 1"));
        dialog.Edit()->setText(QStringLiteral("curve %d"));
        dialog.accept();
        return dialog.result();
    };
    EXPECT_TRUE(RenameSet(sets, host));
    // A name with printf-like text is stored literally.
    EXPECT_EQ(sets.Current().name, L"curve %d");

    // Move to a new set through the target dialog.
    ui.dialogScript = [](QDialog& d) {
        auto& dialog = dynamic_cast<CSelectSetDlg&>(d);
        // With one set, row 1 is the "new data set" row, so the move creates a second set.
        dialog.List()->setCurrentRow(1);
        dialog.accept();
        return dialog.result();
    };
    EXPECT_TRUE(MoveSelectionToSet(sets, host));
    EXPECT_EQ(sets.SetCount(), 2);
    // Only the move recorded an undo step; the rename added none.
    EXPECT_EQ(undo, std::vector<std::wstring>{L"move data points"});

    // Resample through the prompt, which offers the current count.
    sets.EditSets()[0].points = {{0, 100, 0, 0}, {20, 60, 20, 40}};
    sets.Normalize();
    ui.dialogScript = [](QDialog& d) {
        auto& dialog = dynamic_cast<CInputDlg&>(d);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Resample:"));
        EXPECT_EQ(dialog.Prompt()->text(), QStringLiteral("Enter new point count:"));
        EXPECT_EQ(dialog.Edit()->text(), QStringLiteral("2"));
        dialog.Edit()->setText(QStringLiteral("x"));
        dialog.accept();
        return dialog.result();
    };
    AxisTransformation t;
    t.A1 = 1;
    t.A4 = -1;
    t.B2 = 100;
    // "x" is no integer larger than 1, so the resample fails and shows one error box.
    EXPECT_FALSE(ResampleSet(sets, t, false, host));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("An integer larger than 1 is required for the new number of points"));
    EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Error:"));
}
