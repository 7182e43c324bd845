/*
 * Checks that format validation and escape decoding report refusals in message boxes, which the
 * fixture records in ui.boxes in the order shown. It also checks that a refused format puts
 * "Illegal format" in the frame's status text.
 */
#include "app_fixture.h"

#include "appcore/commands/message_box.h"
#include "appcore/data/output_format.h"
#include "ui/shell/output_format_ui.h"

using OutputFormatUi = AppFixture;

TEST_F(OutputFormatUi, RefusalsAndInstructionsInBoxes)
{
    StartApp();
    EXPECT_EQ(ValidateFormatString(L"\\X\\t\\Y", 1), 1);
    EXPECT_TRUE(ui.boxes.empty());

    // An unknown escape makes the call return 0 and raises exactly one error box.
    EXPECT_EQ(ValidateFormatString(L"\\x\\q\\y", 1), 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_TRUE(ui.boxes[0].text.startsWith(QStringLiteral("Unknown escape character: \"\\q\". The format you")));
    EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Error:"));
    EXPECT_EQ(ui.boxes[0].type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Illegal format"));

    // Resetting the status first shows that this second refusal writes "Illegal format" again.
    SetStatusText(L"Ready");
    EXPECT_EQ(ValidateFormatString(L"\\x, \\y", 0), 0);  // instructions only, whatever the text
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[1].text, QString::fromWCharArray(kFormatInstructions));
    EXPECT_EQ(ui.boxes[1].caption, QStringLiteral("Enter format:"));
    EXPECT_EQ(ui.boxes[1].type, MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Illegal format"));

    std::wstring text = L"a\\n";
    // A failed decode returns false, leaves the string unchanged and adds a third box.
    EXPECT_FALSE(UnescapeFormatText(text));
    EXPECT_EQ(text, L"a\\n");
    ASSERT_EQ(ui.boxes.size(), 3u);
    EXPECT_EQ(ui.boxes[2].text, QStringLiteral("Illegal escape: \\n"));
    EXPECT_EQ(ui.boxes[2].caption, QStringLiteral("Error:"));
}
