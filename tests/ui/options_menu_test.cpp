// The Options menu, Help and the about box in a started application.

#include "appcore/commands/message_box.h"
#include "ui/dialogs/about_dlg.h"
#include "ui/dialogs/input_dlg.h"
#include "ui/shell/help_window.h"
#include "app_fixture.h"
#include "imagelayer/dialogs/dialog_host.h"
#include "modal_script.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Starts the application before each test and stops it after, so every test begins from a fresh
// profile and a fresh frame.
class OptionsTest : public AppFixture {
protected:
    void SetUp() override { StartApp(); }
    void TearDown() override { StopApp(); }

    // Answers the next input dialog with `answer` (OK).
    void Answer(const QString& answer)
    {
        // Only input dialogs are answered; any other dialog gets 0. Title, prompt and the starting
        // text are recorded before the answer overwrites the text, so a test can see what was
        // offered.
        ui.dialogScript = [this, answer](QDialog& dialog) {
            auto* input = dynamic_cast<CInputDlg*>(&dialog);
            if (!input) return 0;
            asked.push_back(input->windowTitle() + "|" + input->Prompt()->text() + "|" + input->Edit()->text());
            input->Edit()->setText(answer);
            input->accept();
            return 1;
        };
    }
    QString MenuText(int id)
    {
        // The action texts are read after an update pass, so the menu shows the current settings.
        Frame()->UpdateAllActions();
        return Frame()->Action(id)->text();
    }
    QStringList asked;
};

}  // namespace

TEST_F(OptionsTest, PromptsStoreTheAnswerAndTheMenuFollows)
{
    EXPECT_EQ(MenuText(ID_OPTIONS_SCROLL), QStringLiteral("Scroll: per 25 pixels..."));
    // "0x10" is read as hexadecimal and stored as 16.
    Answer(QStringLiteral("0x10"));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_OPTIONS_SCROLL));
    // The prompt starts with the current value, 25.
    EXPECT_EQ(asked, QStringList{"Scroll per:|Enter the new amount of pixels:|25"});
    EXPECT_EQ(app->settings.Scroll, 16);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("New scroll value set"));
    EXPECT_EQ(MenuText(ID_OPTIONS_SCROLL), QStringLiteral("Scroll: per 16 pixels..."));

    Answer(QStringLiteral("4"));
    // An answer of 4 is stored as 2 and shown as 5 pixels (2*2+1).
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_OPTIONS_MARKER_SIZE));
    EXPECT_EQ(app->settings.Symbolsize, 2);
    EXPECT_EQ(MenuText(ID_OPTIONS_MARKER_SIZE), QStringLiteral("Marker size: 5 pixels..."));

    Answer(QStringLiteral("50"));
    // The answer 50 is stored as 384, the same value the profile test clamps 1000 to, and the menu
    // shows it as 50%.
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_OPTIONS_COLOR_TOLERANCE));
    EXPECT_EQ(app->settings.ColorTolerance, 384);
    EXPECT_EQ(MenuText(ID_OPTIONS_COLOR_TOLERANCE), QStringLiteral("Color tolerance: 50%"));
}

TEST_F(OptionsTest, ARefusedAnswerShowsTheErrorAndKeepsTheValue)
{
    // 9 is below the minimum of 10, so it is refused with an error box and the old value stays.
    Answer(QStringLiteral("9"));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_OPTIONS_DEFAULT_WINDOW_SIZE));
    EXPECT_EQ(app->settings.DefaultWindowsize, 10);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("Default scan window size  must be an integer of at least 10."));
    EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Error:"));
    EXPECT_EQ(ui.boxes[0].type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Illegal value"));
}

TEST_F(OptionsTest, TogglesAreCheckedAndNamed)
{
    // ConnectLines starts at 0, so one toggle turns it on and sets the check mark.
    app->settings.ConnectLines = 0;
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_OPTIONS_CONNECT_LINES));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Connect lines by default on"));
    EXPECT_EQ(MenuText(ID_OPTIONS_CONNECT_LINES), QStringLiteral("Connect lines by default: yes"));
    EXPECT_TRUE(Frame()->Action(ID_OPTIONS_CONNECT_LINES)->isChecked());
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_OPTIONS_RESAMPLE_METHOD));
    EXPECT_EQ(MenuText(ID_OPTIONS_RESAMPLE_METHOD), QStringLiteral("Resample: use cubic spline interpolation"));

    app->settings.ZoomLevel = 11;
    // Reset returns both toggles to 0 but leaves the zoom level alone, as the main frame test also
    // shows for ResetDefaults.
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_OPTIONS_RESET_DEFAULTS));
    EXPECT_EQ(app->settings.ConnectLines, 0);
    EXPECT_EQ(app->settings.useSpline, 0);
    EXPECT_EQ(app->settings.ZoomLevel, 11);
}

TEST_F(OptionsTest, MarkerColourComesFromTheChooser)
{
    // The red edit shows 255 for 0x0000FF, so red is the low byte. Setting green to 128 gives 0x80
    // in the next byte: 0x0080FF.
    app->settings.Markcolor = 0x0000FF;
    // The colour chooser runs its own modal loop, so it is answered through ModalScript rather
    // than through ui.dialogScript.
    ModalScript script({[](QWidget* w) {
        auto* host = qobject_cast<DialogHost*>(w);
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->ItemText(IDC_RED_EDIT), QStringLiteral("255"));
        host->ItemAs<QLineEdit>(IDC_GREEN_EDIT)->setText(QStringLiteral("128"));
        // Return accepts the chooser with the edited values.
        QTest::keyClick(w, Qt::Key_Return);
    }});
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_OPTIONS_MARKER_COLOR));
    EXPECT_EQ(app->settings.Markcolor, 0x0080FFu);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("New color set"));

    // Escape cancels the chooser, and the selected colour keeps its default value from a fresh
    // AppSettings.
    ModalScript cancel({[](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }});
    // The message is set to "Ready" first, so the check below proves that the cancel did not set
    // "New color set".
    Frame()->SetMessageText(QStringLiteral("Ready"));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_OPTIONS_SELECTED_COLOR));
    EXPECT_EQ(app->settings.Selectedcolor, AppSettings().Selectedcolor);
    EXPECT_NE(Frame()->MessageText(), QStringLiteral("New color set"));
}

TEST_F(OptionsTest, DefaultFormatIsCheckedBeforeItIsStored)
{
    Answer(QStringLiteral("\\x; \\y"));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_OPTIONS_SCREEN_FORMAT));
    EXPECT_EQ(app->settings.FormatString, L"\\x; \\y");
    // The format command records two boxes: the format entry and the acceptance.
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Enter format:"));
    EXPECT_EQ(ui.boxes[1].caption, QStringLiteral("New format accepted:"));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("New format set"));
}

TEST_F(OptionsTest, AboutBoxShowsVersionAndQuickReferenceAndHelpOpens)
{
    QString title, version, text, button;
    // The About dialog is not run; the script reads its title, version, quick reference and the
    // text of its last push button, then returns 1.
    ui.dialogScript = [&](QDialog& dialog) {
        auto* about = dynamic_cast<CAboutDlg*>(&dialog);
        if (!about) return 0;
        title = about->windowTitle();
        version = about->VersionLabel()->text();
        text = about->QuickReference()->toPlainText();
        EXPECT_TRUE(about->QuickReference()->isReadOnly());
        for (QPushButton* b : about->findChildren<QPushButton*>()) button = b->text();
        return 1;
    };
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_APP_ABOUT));
    EXPECT_EQ(title, QStringLiteral("About Koptra"));
    EXPECT_EQ(version, QStringLiteral("Koptra Version %1.%2.0.0").arg(KOPTRA_TEST_VERSION_MAJOR).arg(KOPTRA_TEST_VERSION_MINOR));
    EXPECT_TRUE(text.startsWith(QStringLiteral("QUICK REFERENCE")));
    // The end marker from the reference text must not show.
    EXPECT_FALSE(text.contains(QStringLiteral("<<<END>>>")));
    EXPECT_TRUE(text.contains(QStringLiteral("ACKNOWLEDGEMENTS")));
    EXPECT_EQ(button, QStringLiteral("Dismiss"));

    ASSERT_TRUE(Frame()->ExecuteCommand(ID_HELP));
    ASSERT_NE(app->Help(), nullptr);
    EXPECT_TRUE(app->Help()->isVisible());
    // Help opens the guide's contents page.
    EXPECT_EQ(app->Help()->Browser()->source(), kGuideContents);
}
