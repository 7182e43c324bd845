/*
 * Tests CNeverShowDialog, a message box with a tick box that silences later questions, and the
 * colouring of CStyledDialogEx. The NeverShow fixture holds temporary settings, a scripted UI and
 * an app, so a tick stored in the profile under kNoDialogSection can be read back through Stored.
 * ShowNeverShowDialog returns its given answer without opening a window once the key holds 1.
 * Otherwise it runs the dialog through ui.dialogScript. A tick is stored only when the dialog
 * closes with that same answer. The button tests drive the keyboard with QTest, so the dialog must
 * be shown and active first.
 */
#include "appcore/commands/message_box.h"
#include "ui/shell/dialog_color.h"
#include "ui/shell/never_show_dialog.h"
#include "ui/shell/styled_dialog.h"
#include "ui/framework/win_app.h"
#include "gui_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class NeverShow : public testing::Test {
protected:
    TempSettings settings;
    ScriptedUi ui;
    CWinApp app;

    int Stored(const char* key) { return app.GetProfile().GetInt(kNoDialogSection, key, 0); }
};

}  // namespace

TEST_F(NeverShow, ButtonsIconsAndDefaultButtonFollowTheType)
{
    struct Case {
        int type;
        QStringList labels;
        QString check;
        bool icon;
        int defaultIndex;
    };
    // Each row gives a type, the button labels expected in order, the tick-box text, whether the
    // icon shows, and the index of the default button.
    const Case cases[] = {
        {0x41, {"&Ok", "&Cancel"}, "Never ask again", true, 0},
        {0x04, {"&Yes", "&No"}, "Never ask again", false, 0},
        {0x103, {"&Yes", "&No", "&Cancel"}, "Never ask again", false, 1},
        {0x232, {"&Abort", "&Retry", "&Ignore"}, "Never show this message again", true, 2},
        {0x10, {"&Ok"}, "Never show this message again", true, 0},
    };
    for (const Case& c : cases) {
        CNeverShowDialog dialog(QStringLiteral("Question?"), QStringLiteral("Caption:"), c.type, QStringLiteral("k"), 1, nullptr);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Caption:"));
        EXPECT_EQ(dialog.ButtonCount(), c.labels.size()) << c.type;
        // All three button slots are checked, so unused slots must be hidden and never default.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(!dialog.Button(i)->isHidden(), i < c.labels.size()) << c.type << " button " << i;
            if (i < c.labels.size()) {
                EXPECT_EQ(dialog.Button(i)->text(), c.labels[i]) << c.type;
            }
            EXPECT_EQ(dialog.Button(i)->isDefault(), i == c.defaultIndex) << c.type << " button " << i;
        }
        EXPECT_EQ(dialog.CheckBox()->text(), c.check) << c.type;
        EXPECT_EQ(!dialog.IconLabel()->isHidden(), c.icon) << c.type;
    }
}

TEST_F(NeverShow, LongMessagesGrowInHeightOnly)
{
    // Sixty five-character words: the message must wrap within 300 pixels and grow to more than
    // three times a one-line height.
    const QString longText = QString(QStringLiteral("word ")).repeated(60);
    CNeverShowDialog wide(longText, QStringLiteral("c"), 0x41, QStringLiteral("k"), 1, nullptr);
    CNeverShowDialog shortOne(QStringLiteral("Crop?"), QStringLiteral("c"), 0x41, QStringLiteral("k"), 1, nullptr);
    // Explicit newlines count as lines too: three lines must be more than twice a single line's
    // height.
    CNeverShowDialog lines(QStringLiteral("one\ntwo\nthree"), QStringLiteral("c"), 0x41, QStringLiteral("k"), 1, nullptr);
    EXPECT_GT(wide.Message()->height(), 3 * shortOne.Message()->height());
    EXPECT_LE(wide.Message()->width(), 300);
    EXPECT_GT(lines.Message()->height(), 2 * shortOne.Message()->height());
    EXPECT_GT(wide.height(), shortOne.height());
}

TEST_F(NeverShow, SilencedKeyAnswersWithoutAWindow)
{
    // A stored 1 for the key makes the call return the given IDOK, and dialogsRun stays 0.
    app.GetProfile().WriteInt(kNoDialogSection, "clearaxes", 1);
    EXPECT_EQ(ShowNeverShowDialog(QStringLiteral("Are you sure you want to clear the current axes?"),
                                  QStringLiteral("Clear axes:"), 0x01, IDOK, QStringLiteral("clearaxes"), nullptr),
              IDOK);
    EXPECT_EQ(ui.dialogsRun, 0);
}

TEST_F(NeverShow, TickWithTheSilencedAnswerIsStoredTickWithCancelIsNot)
{
    // Tick + Cancel: cancels this time and stores nothing.
    ui.dialogScript = [](QDialog& d) {
        auto& box = static_cast<CNeverShowDialog&>(d);
        box.CheckBox()->setChecked(true);
        // Button 1 is Cancel in an Ok/Cancel box. Cancelling differs from the silenced answer
        // IDOK, so nothing is stored.
        box.Button(1)->click();
        return box.result();
    };
    EXPECT_EQ(ShowNeverShowDialog(QStringLiteral("Crop?"), QStringLiteral("Crop:"), 0x41, IDOK, QStringLiteral("crop"), nullptr),
              IDCANCEL);
    EXPECT_EQ(Stored("crop"), 0);

    // Tick + OK: stored; the next call answers OK without asking.
    ui.dialogScript = [](QDialog& d) {
        auto& box = static_cast<CNeverShowDialog&>(d);
        box.CheckBox()->setChecked(true);
        box.Button(0)->click();
        return box.result();
    };
    EXPECT_EQ(ShowNeverShowDialog(QStringLiteral("Crop?"), QStringLiteral("Crop:"), 0x41, IDOK, QStringLiteral("crop"), nullptr), IDOK);
    EXPECT_EQ(Stored("crop"), 1);
    EXPECT_EQ(ShowNeverShowDialog(QStringLiteral("Crop?"), QStringLiteral("Crop:"), 0x41, IDOK, QStringLiteral("crop"), nullptr), IDOK);
    // Only two dialogs ran: the third call was answered from the stored tick.
    EXPECT_EQ(ui.dialogsRun, 2);
}

TEST_F(NeverShow, EscapeIsIgnoredWithoutACancelButton)
{
    CNeverShowDialog yesNo(QStringLiteral("Continue?"), QStringLiteral("Set reference color:"), 0x04, QStringLiteral("symbolcolor"), IDYES, nullptr);
    yesNo.show();
    // A Yes/No box has no Cancel, so Escape leaves it open and close() is refused as well.
    QTest::keyClick(&yesNo, Qt::Key_Escape);
    EXPECT_TRUE(yesNo.isVisible()) << "a Yes/No box cannot be escaped";
    EXPECT_FALSE(yesNo.close());
    yesNo.Button(1)->click();
    EXPECT_EQ(yesNo.result(), IDNO);
    EXPECT_FALSE(yesNo.isVisible());

    CNeverShowDialog okCancel(QStringLiteral("Delete?"), QStringLiteral("Delete data set:"), 0x41, QStringLiteral("delset"), IDOK, nullptr);
    okCancel.show();
    okCancel.CheckBox()->setChecked(true);
    // With a Cancel button, Escape closes the box as Cancel, and the tick is dropped.
    QTest::keyClick(&okCancel, Qt::Key_Escape);
    EXPECT_FALSE(okCancel.isVisible());
    EXPECT_EQ(okCancel.result(), IDCANCEL);
    EXPECT_EQ(Stored("delset"), 0);
}

TEST_F(NeverShow, EnterPressesTheFocusedButton)
{
    struct Case {
        int focus;  // -1: the check box
        int expected;
        int stored;
    };
    // Enter on Cancel cancels and stores no tick; on OK (or with the check box focused, the
    // default button) it answers OK and stores the tick.
    const Case cases[] = {{1, IDCANCEL, 0}, {0, IDOK, 1}, {-1, IDOK, 1}};
    for (const Case& c : cases) {
        // The key is reset on each pass so that Stored shows only this case's result.
        app.GetProfile().WriteInt(kNoDialogSection, "crop", 0);
        CNeverShowDialog box(QStringLiteral("Crop?"), QStringLiteral("Crop:"), 0x41, QStringLiteral("crop"), IDOK, nullptr);
        box.show();
        QApplication::setActiveWindow(&box);
        // The window must be active before key clicks reach its focus chain.
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &box; }));
        box.CheckBox()->setChecked(true);
        QWidget* target = c.focus < 0 ? static_cast<QWidget*>(box.CheckBox()) : box.Button(c.focus);
        // Tab moves the focus as a user would; stop on the wanted control.
        for (int i = 0; i < 5 && QApplication::focusWidget() != target; ++i) QTest::keyClick(&box, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), target) << c.focus;
        // Return goes to whichever widget holds the focus. From the tick box it falls to the
        // default button, OK.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_FALSE(box.isVisible()) << c.focus;
        EXPECT_EQ(box.result(), c.expected) << c.focus;
        EXPECT_EQ(Stored("crop"), c.stored) << c.focus;
    }
}

TEST(StyledDialog, FieldsTakeTheDialogColourReadOnlyEditsKeepTheirOwn)
{
    // The value is read with its lowest byte as red: 0xE5E2E1 gives red E1, green E2, blue E5.
    DialogColorSource::Instance().SetColor(0xE5E2E1);
    CStyledDialogEx dialog;
    auto* edit = new QLineEdit(&dialog);
    auto* readOnly = new QLineEdit(&dialog);
    readOnly->setReadOnly(true);
    auto* label = new QLabel(QStringLiteral("label"), &dialog);
    dialog.show();
    const QColor expected(0xE1, 0xE2, 0xE5);
    EXPECT_EQ(dialog.palette().color(QPalette::Window), expected);
    EXPECT_EQ(edit->palette().color(QPalette::Base), expected);
    // Read-only edits keep their own base colour.
    EXPECT_NE(readOnly->palette().color(QPalette::Base), expected);
    EXPECT_FALSE(label->autoFillBackground()) << "labels draw no box";

    // A style change recolours an open dialog.
    DialogColorSource::Instance().SetColor(0xF5D7C1);
    EXPECT_EQ(dialog.palette().color(QPalette::Window), QColor(0xC1, 0xD7, 0xF5));
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(0xC1, 0xD7, 0xF5));
}
