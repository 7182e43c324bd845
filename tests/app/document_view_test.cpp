/*
 * Drives the whole application through DocumentFixture: each test opens images by path or through
 * menu commands, then checks windows, titles, status-bar messages, message boxes and command
 * states. The fixture's ui answers the open and save dialogs from openAnswer and saveAnswer and
 * records message boxes in boxes, so each answer is set before the command that asks for it. After
 * each open, Doc(), View() and State() are read as the newly opened document's. The tests cover
 * cropping with undo and reload, save refusals, display caching, clipboard round trips and
 * accepting axes through a scripted dialog.
 */
#include "app/core/command_ids.h"
#include "app/document/koptra_doc.h"
#include "app/framework/doc_template.h"
#include "app/koptra_app.h"
#include "app/main_frame.h"
#include "app/view/accept_axes.h"
#include "app/view/koptra_view.h"
#include "document_fixture.h"
#include "imagelayer/image_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>

using DocumentViewTest = DocumentFixture;

TEST_F(DocumentViewTest, EveryOpeningRoadShowsTheImage)
{
    const QString path = WriteImage(QStringLiteral("plot.png"));

    // By path (recent file, command line, drop): the title is the file name.
    ASSERT_TRUE(app->OpenDocumentFile(path));
    // Opening by path makes one window, and the model takes the 300-pixel width of WriteImage's
    // default picture.
    ASSERT_EQ(WindowCount(), 1);
    ASSERT_TRUE(View());
    EXPECT_EQ(Doc()->model.width, 300);
    EXPECT_EQ(Doc()->GetTitle(), QStringLiteral("plot.png"));
    EXPECT_EQ(Doc()->model.bgColor, kWhite);
    EXPECT_EQ(View()->data.mode, SetAxes);
    // The same path again activates its window.
    ASSERT_TRUE(app->OpenDocumentFile(path));
    EXPECT_EQ(WindowCount(), 1);

    // Open Image: the template's title, the path in the recent-file list.
    ui.openAnswer = WriteImage(QStringLiteral("second.png"), 40, 30);
    // Open Image reads the file named by ui.openAnswer; its document gets a title starting
    // "Koptra" rather than the file name, while the recent-file list stores the absolute path.
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_OPEN_IMAGE));
    EXPECT_EQ(WindowCount(), 2);
    EXPECT_TRUE(Doc()->GetTitle().startsWith(QStringLiteral("Koptra")));
    EXPECT_EQ(QString::fromStdWString(app->RecentFiles().Entries().front()), QFileInfo(ui.openAnswer).absoluteFilePath());
    EXPECT_TRUE(State(ID_RELOAD_IMAGE).IsEnabled());

    // Open Document with an image file.
    ui.openAnswer = WriteImage(QStringLiteral("third.bmp"), 20, 20);
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_OPEN_DOCUMENT));
    EXPECT_EQ(WindowCount(), 3);
    // Open Document accepts an image file too and reports its quoted path in the status bar.
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Loaded \"%1\"...").arg(ui.openAnswer));
}

TEST_F(DocumentViewTest, BrokenFilesLeaveNoWindowBehind)
{
    // A file that starts like a PNG but holds no picture, so reading it fails.
    const QString broken = WriteBytes(QStringLiteral("broken.png"), QByteArray("\x89PNG\r\n\x1a\nnonsense", 17));
    const QString folder = files.path();

    EXPECT_FALSE(app->OpenDocumentFile(broken));
    // The broken file gives exactly one box, captioned "Error:".
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes.back().text, QStringLiteral("Unable to read the specified file: %1").arg(broken));
    EXPECT_EQ(ui.boxes.back().caption, QStringLiteral("Error:"));
    // The folder adds the second box while "a.b" adds none, so the count reaches only 2.
    EXPECT_FALSE(app->OpenDocumentFile(folder));
    EXPECT_FALSE(app->OpenDocumentFile(QStringLiteral("a.b")));  // too short: no message
    EXPECT_EQ(ui.boxes.size(), 2u);

    ui.openAnswer = broken;
    // Through Open Image the same broken file gets a different box text than through a path open.
    Frame()->ExecuteCommand(ID_FILE_OPEN_IMAGE);
    EXPECT_EQ(ui.boxes.back().text, QStringLiteral("Unable to load specified image."));
    // For a missing file only the status message is checked.
    ui.openAnswer = files.filePath(QStringLiteral("missing.KPD"));
    Frame()->ExecuteCommand(ID_FILE_OPEN_IMAGE);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Failed to load \"%1\"...").arg(ui.openAnswer));
    ui.openAnswer = broken;
    Frame()->ExecuteCommand(ID_FILE_OPEN_DOCUMENT);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Failed to load \"%1\"...").arg(broken));
    // None of the six failed opens leaves a window behind.
    EXPECT_EQ(WindowCount(), 0);
}

TEST_F(DocumentViewTest, CropTwiceUndoAndReloadMoveTheMarkers)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    CKoptraView* view = View();
    // One marker at pixel (100, 80), whose shifts are traced below.
    view->data.markers.axisCount = 1;
    view->data.markers.pixX[0] = 100;
    view->data.markers.pixY[0] = 80;
    EXPECT_FALSE(State(ID_EDIT_UNDO).IsEnabled());
    EXPECT_EQ(State(ID_EDIT_UNDO).Text().value_or(QString()), QStringLiteral("&Undo\tCtrl+Z"));

    // Crop corners are inclusive: the first crop keeps 209 − 10 + 1 = 200 by 160 pixels from (10,
    // 20), moving the marker to (90, 60); the second keeps 100 by 50 from (5, 5), moving it to
    // (85, 55).
    Doc()->Crop({10, 20}, {209, 179});
    Doc()->Crop({5, 5}, {104, 54});
    EXPECT_EQ(Doc()->model.width, 100);
    EXPECT_EQ(view->data.markers.pixX[0], 85);
    EXPECT_EQ(view->data.markers.pixY[0], 55);
    EXPECT_EQ(State(ID_EDIT_UNDO).Text().value_or(QString()), QStringLiteral("Undo crop\tCtrl+Z"));
    // Undo takes back only the last crop: width 200 and the marker at (90, 60).
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_EDIT_UNDO));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Undo complete"));
    EXPECT_EQ(Doc()->model.width, 200);
    EXPECT_EQ(view->data.markers.pixX[0], 90);
    EXPECT_EQ(view->data.markers.pixY[0], 60);

    Doc()->Crop({5, 5}, {104, 54});
    // Reload restores the file's 300-pixel image and the marker's (100, 80), and the next Undo
    // takes the reload back, giving width 100 and marker x 85 again.
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_RELOAD_IMAGE));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Image reloaded"));
    EXPECT_EQ(Doc()->model.width, 300);
    EXPECT_EQ(view->data.markers.pixX[0], 100);
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_EDIT_UNDO));
    EXPECT_EQ(Doc()->model.width, 100);
    EXPECT_EQ(view->data.markers.pixX[0], 85);
}

TEST_F(DocumentViewTest, SilencedCropQuestionCropsWithoutAsking)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    ui.dialogScript = [](QDialog&) { return 2; };  // Cancel
    // Canceling leaves the image at full width and reports the crop as canceled.
    Doc()->Crop({0, 0}, {9, 9});
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Crop canceled"));
    EXPECT_EQ(Doc()->model.width, 300);
    // With the profile's noDialog/crop flag set, an unchanged dialogsRun shows no dialog ran; the
    // crop from (0, 0) to (9, 9) gives width 10.
    app->GetProfile().WriteInt("noDialog", "crop", 1);
    const int asked = ui.dialogsRun;
    Doc()->Crop({0, 0}, {9, 9});
    EXPECT_EQ(ui.dialogsRun, asked);
    EXPECT_EQ(Doc()->model.width, 10);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Image cropped"));
}

TEST_F(DocumentViewTest, ReloadOfAVanishedFileKeepsTheImageAndDisablesReload)
{
    const QString path = WriteImage(QStringLiteral("plot.png"));
    ASSERT_TRUE(app->OpenDocumentFile(path));
    // With the file deleted, the reload command still runs, but a box and a status message report
    // the failure, the document keeps its image, and Reload is disabled afterwards.
    QFile::remove(path);
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_RELOAD_IMAGE));
    EXPECT_EQ(ui.boxes.back().text, QStringLiteral("Failed to reload image \"%1\"...").arg(path));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Failed to reload image"));
    EXPECT_TRUE(Doc()->model.HasImage());
    EXPECT_FALSE(State(ID_RELOAD_IMAGE).IsEnabled());
}

TEST_F(DocumentViewTest, ImageInfoAndSaveImageAs)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_IMAGE_INFO));
    EXPECT_EQ(ui.boxes.back().caption, QStringLiteral("Image info:"));
    // Only the start of the info text is compared, because the format name follows it; the exact
    // separators, including "Height" without a colon, are part of the check.
    EXPECT_TRUE(ui.boxes.back().text.startsWith(QStringLiteral("Width: 300 pixels\r\nHeight 200 pixels\r\nFormat: ")));

    ui.saveAnswer = files.filePath(QStringLiteral("copy.bmp"));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_SAVE_IMAGE_AS));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Image saved to %1").arg(ui.saveAnswer));
    EXPECT_TRUE(QFileInfo(ui.saveAnswer).isFile());
    // An empty saveAnswer stands for a canceled save dialog.
    ui.saveAnswer.clear();
    Frame()->ExecuteCommand(ID_SAVE_IMAGE_AS);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Save image canceled"));
    // An unrecognised extension is refused before anything is written, and the box is captioned
    // "Failed to save image:".
    ui.saveAnswer = files.filePath(QStringLiteral("copy.unknown"));
    Frame()->ExecuteCommand(ID_SAVE_IMAGE_AS);
    EXPECT_EQ(ui.boxes.back().caption, QStringLiteral("Failed to save image:"));
}

TEST_F(DocumentViewTest, DisplayIsConvertedOncePerChangeNotPerPaint)
{
    // A 2000 by 1500 image in a 500 by 400 view needs scrolling, so paints at several scroll
    // positions can be counted.
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("big.png"), 2000, 1500)));
    CKoptraView* view = View();
    view->resize(500, 400);
    view->UpdateLayout();
    // grab() paints the widget whether or not it is shown, and that first paint makes the one
    // conversion.
    view->grab();  // paints, visible or not
    const int first = view->DisplayConversions();
    EXPECT_EQ(first, 1);
    // Five scroll moves, each followed by a paint, leave the count unchanged, since painting
    // reuses the converted display.
    for (int i = 0; i < 5; ++i) {
        view->findChildren<QScrollBar*>().front()->setValue(i * 40);
        view->grab();
    }
    EXPECT_EQ(view->DisplayConversions(), first);
    // A crop changes the image, so the next paint converts once more.
    Doc()->Crop({0, 0}, {999, 999});
    view->grab();
    EXPECT_EQ(view->DisplayConversions(), first + 1);
}

TEST_F(DocumentViewTest, ScreenshotOfAnOpenImage)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    Frame()->resize(900, 650);
    // The predicate never holds, so this waits the whole 200 and gives the resized window time to
    // lay out and paint before the grab.
    WaitFor([] { return false; }, 200);
    // The output folder is made first, and only the screenshot's non-zero size is checked.
    QDir().mkpath(QStringLiteral(KOPTRA_TEST_OUTPUT));
    const QString file = QStringLiteral(KOPTRA_TEST_OUTPUT "/main_window_with_image.png");
    ASSERT_TRUE(Frame()->grab().save(file));
    EXPECT_TRUE(QFileInfo(file).size() > 0);
}

TEST_F(DocumentViewTest, CopyImageAndNewFromClipboard)
{
    // Text alone on the clipboard leaves New From Clipboard disabled.
    QGuiApplication::clipboard()->setText(QStringLiteral("just text"));
    EXPECT_FALSE(State(ID_FILE_NEW_FROM_CLIPBOARD).IsEnabled());

    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"), 64, 48)));
    // Copy Image puts the 64 by 48 picture on the clipboard, which enables the command; the new
    // document opens a second window with the same width and pixels.
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_COPY_IMAGE));
    ASSERT_TRUE(State(ID_FILE_NEW_FROM_CLIPBOARD).IsEnabled());
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_NEW_FROM_CLIPBOARD));
    ASSERT_EQ(WindowCount(), 2);
    EXPECT_EQ(Doc()->model.width, 64);
    EXPECT_EQ(GetPixelColor(Doc()->model.image, 45, 45), MakeRgbQuad(0, 0, 0));
    EXPECT_EQ(GetPixelColor(Doc()->model.image, 5, 5), MakeRgbQuad(255, 255, 255));
    EXPECT_FALSE(State(ID_RELOAD_IMAGE).IsEnabled()) << "a clipboard document has no file to reload";
}

namespace {
// Accepts or cancels like the real dialog would, writing a transformation either way.
struct ScriptedAcceptAxes : AcceptAxesDialog {
    // The value Run returns: 1 accepts and 2 cancels.
    int answer = 1;
    int Run(int, double* A, double* B, const double*, const double*, const int*, const int*, int& logX, int& logY) override
    {
        // The same transformation is written whether the run accepts or cancels, so only the
        // answer decides whether it is taken.
        A[0] = 2; A[1] = 0; A[2] = 0; A[3] = -1; B[0] = 1; B[1] = 50;
        logX = 1;
        logY = 0;
        return answer;
    }
};
}  // namespace

TEST_F(DocumentViewTest, AcceptAxesThroughItsDialog)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    ScriptedAcceptAxes dialog;
    dialog.answer = 2;
    View()->AcceptAxes(dialog);
    // Canceling leaves axisSet at 0 despite the values the dialog wrote.
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Axes not accepted"));
    EXPECT_EQ(View()->data.axisSet, 0);
    dialog.answer = 1;
    View()->AcceptAxes(dialog);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Axes accepted"));
    EXPECT_EQ(View()->data.axisSet, 1);
    EXPECT_EQ(View()->data.transform.logX, 1);
    double X = 0, Y = 0;
    // Worked example: for pixel (0, 10), X is 2·0 + 0·10 + 1 = 1, which becomes e because logX is
    // set, and Y is 0·0 − 1·10 + 50 = 40 with logY clear.
    ASSERT_TRUE(View()->PixelToGraph(X, Y, {0, 10}));
    EXPECT_DOUBLE_EQ(X, std::exp(1.0));
    EXPECT_DOUBLE_EQ(Y, 40.0);
}
