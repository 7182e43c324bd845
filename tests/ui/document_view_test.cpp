#include "appcore/commands/command_ids.h"
#include "ui/document/koptra_doc.h"
#include "ui/framework/doc_template.h"
#include "ui/shell/koptra_app.h"
#include "ui/shell/main_frame.h"
#include "appcore/axes/accept_axes.h"
#include "ui/view/koptra_view.h"
#include "ui/framework/image_convert.h"
#include "document_fixture.h"
#include "imagelayer/image_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTimer>
#include <QApplication>
#include <QCursor>

#include <gtest/gtest.h>

#include <cmath>

using DocumentViewTest = DocumentFixture;

TEST_F(DocumentViewTest, EveryOpeningRoadShowsTheImage)
{
    const QString path = WriteImage(QStringLiteral("plot.png"));

    // By path (recent file, command line, drop): the title is the file name.
    ASSERT_TRUE(app->OpenDocumentFile(path));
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
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_OPEN_IMAGE));
    EXPECT_EQ(WindowCount(), 2);
    EXPECT_TRUE(Doc()->GetTitle().startsWith(QStringLiteral("Koptra")));
    EXPECT_EQ(QString::fromStdWString(app->RecentFiles().Entries().front()), QFileInfo(ui.openAnswer).absoluteFilePath());
    EXPECT_TRUE(State(ID_RELOAD_IMAGE).IsEnabled());

    // Open Document with an image file.
    ui.openAnswer = WriteImage(QStringLiteral("third.bmp"), 20, 20);
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_OPEN_DOCUMENT));
    EXPECT_EQ(WindowCount(), 3);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Loaded \"%1\"...").arg(ui.openAnswer));
}

TEST_F(DocumentViewTest, BrokenFilesLeaveNoWindowBehind)
{
    const QString broken = WriteBytes(QStringLiteral("broken.png"), QByteArray("\x89PNG\r\n\x1a\nnonsense", 17));
    const QString folder = files.path();

    EXPECT_FALSE(app->OpenDocumentFile(broken));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes.back().text, QStringLiteral("Unable to read the specified file: %1").arg(broken));
    EXPECT_EQ(ui.boxes.back().caption, QStringLiteral("Error:"));
    EXPECT_FALSE(app->OpenDocumentFile(folder));
    EXPECT_FALSE(app->OpenDocumentFile(QStringLiteral("a.b")));  // too short: no message
    EXPECT_EQ(ui.boxes.size(), 2u);

    ui.openAnswer = broken;
    Frame()->ExecuteCommand(ID_FILE_OPEN_IMAGE);
    EXPECT_EQ(ui.boxes.back().text, QStringLiteral("Unable to load specified image."));
    ui.openAnswer = files.filePath(QStringLiteral("missing.KPD"));
    Frame()->ExecuteCommand(ID_FILE_OPEN_IMAGE);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Failed to load \"%1\"...").arg(ui.openAnswer));
    ui.openAnswer = broken;
    Frame()->ExecuteCommand(ID_FILE_OPEN_DOCUMENT);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Failed to load \"%1\"...").arg(broken));
    EXPECT_EQ(WindowCount(), 0);
}

TEST_F(DocumentViewTest, CropTwiceUndoAndReloadMoveTheMarkers)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    CKoptraView* view = View();
    view->data.markers.axisCount = 1;
    view->data.markers.pixX[0] = 100;
    view->data.markers.pixY[0] = 80;
    EXPECT_FALSE(State(ID_EDIT_UNDO).IsEnabled());
    EXPECT_EQ(State(ID_EDIT_UNDO).Text().value_or(QString()), QStringLiteral("&Undo\tCtrl+Z"));

    Doc()->Crop({10, 20}, {209, 179});
    Doc()->Crop({5, 5}, {104, 54});
    EXPECT_EQ(Doc()->model.width, 100);
    EXPECT_EQ(view->data.markers.pixX[0], 85);
    EXPECT_EQ(view->data.markers.pixY[0], 55);
    EXPECT_EQ(State(ID_EDIT_UNDO).Text().value_or(QString()), QStringLiteral("Undo crop\tCtrl+Z"));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_EDIT_UNDO));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Undo complete"));
    EXPECT_EQ(Doc()->model.width, 200);
    EXPECT_EQ(view->data.markers.pixX[0], 90);
    EXPECT_EQ(view->data.markers.pixY[0], 60);

    Doc()->Crop({5, 5}, {104, 54});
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
    Doc()->Crop({0, 0}, {9, 9});
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Crop canceled"));
    EXPECT_EQ(Doc()->model.width, 300);
    app->GetProfile().WriteInt("noDialog", "crop", 1);
    const int asked = ui.dialogsRun;
    Doc()->Crop({0, 0}, {9, 9});
    EXPECT_EQ(ui.dialogsRun, asked);
    EXPECT_EQ(Doc()->model.width, 10);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Image cropped"));
}

TEST_F(DocumentViewTest, AFailedReloadKeepsTheImageAndThePathForTheNextTry)
{
    const QString path = WriteImage(QStringLiteral("plot.png"));
    ASSERT_TRUE(app->OpenDocumentFile(path));
    QFile::rename(path, path + QStringLiteral(".away"));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_RELOAD_IMAGE));
    EXPECT_EQ(ui.boxes.back().text, QStringLiteral("Failed to reload image \"%1\"...").arg(path));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Failed to reload image"));
    EXPECT_TRUE(Doc()->model.HasImage());
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_TRUE(State(ID_RELOAD_IMAGE).IsEnabled()) << "the file may come back";

    QFile::rename(path + QStringLiteral(".away"), path);
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_RELOAD_IMAGE));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Image reloaded"));
}

TEST_F(DocumentViewTest, ImageInfoAndSaveImageAs)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_IMAGE_INFO));
    EXPECT_EQ(ui.boxes.back().caption, QStringLiteral("Image info:"));
    EXPECT_TRUE(ui.boxes.back().text.startsWith(QStringLiteral("Width: 300 pixels\r\nHeight 200 pixels\r\nFormat: ")));

    ui.saveAnswer = files.filePath(QStringLiteral("copy.bmp"));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_SAVE_IMAGE_AS));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Image saved to %1").arg(ui.saveAnswer));
    EXPECT_TRUE(QFileInfo(ui.saveAnswer).isFile());
    ui.saveAnswer.clear();
    Frame()->ExecuteCommand(ID_SAVE_IMAGE_AS);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Save image canceled"));
    ui.saveAnswer = files.filePath(QStringLiteral("copy.unknown"));
    Frame()->ExecuteCommand(ID_SAVE_IMAGE_AS);
    EXPECT_EQ(ui.boxes.back().caption, QStringLiteral("Failed to save image:"));

    // The box gives the system's reason below the writer's text; the status bar keeps one line.
    ui.saveAnswer = files.filePath(QStringLiteral("gone/copy.bmp"));
    Frame()->ExecuteCommand(ID_SAVE_IMAGE_AS);
    const QString failure = QStringLiteral("cannot open \"%1\" for writing. File is not saved.").arg(ui.saveAnswer);
    EXPECT_EQ(ui.boxes.back().text, failure + QStringLiteral("\n\nNo such file or directory"));
    EXPECT_EQ(Frame()->MessageText(), failure);
}

TEST_F(DocumentViewTest, DisplayIsConvertedOncePerChangeNotPerPaint)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("big.png"), 2000, 1500)));
    CKoptraView* view = View();
    view->resize(500, 400);
    view->UpdateLayout();
    view->grab();  // paints, visible or not
    const int first = view->DisplayConversions();
    EXPECT_EQ(first, 1);
    for (int i = 0; i < 5; ++i) {
        view->findChildren<QScrollBar*>().front()->setValue(i * 40);
        view->grab();
    }
    EXPECT_EQ(view->DisplayConversions(), first);
    Doc()->Crop({0, 0}, {999, 999});
    view->grab();
    EXPECT_EQ(view->DisplayConversions(), first + 1);
}

TEST_F(DocumentViewTest, DisplayWrapsTheDocumentRowsPixelForPixel)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    CKoptraView* view = View();
    view->resize(260, 230);
    std::vector<RgbQuad> table;
    for (int i = 0; i < 256; ++i) table.push_back(MakeRgbQuad(i, 255 - i, (i * 37) & 255));
    struct Case {
        int depth;
        ChannelMasks masks;
    };
    for (const Case& c : {Case{1, {}}, Case{8, {}}, Case{16, kMasks555}, Case{16, kMasks565}, Case{24, {}}, Case{32, kMasks888}})
        for (bool topDown : {false, true}) {
            const std::vector<RgbQuad> colours(table.begin(), table.begin() + (c.depth == 1 ? 2 : c.depth == 8 ? 200 : 0));
            ImageBitmap image = ImageBitmap::Create(300, 200, c.depth, topDown, colours, c.depth >= 16 ? &c.masks : nullptr);
            for (int y = 0; y < 200; ++y)
                for (size_t k = 0; k < image.Stride(); ++k)
                    image.Row(y)[k] = static_cast<uint8_t>(c.depth == 32 && k % 4 == 3 ? 0xFF : (k * 7 + y * 13) % 251);
            const QImage expected = ImageBitmapToQImage(image);  // today's converted copy
            const uint8_t* pixels = image.Bits();
            Doc()->model.SetImage(std::move(image));
            ASSERT_EQ(Doc()->model.Image().Bits(), pixels);
            view->UpdateLayout();
            view->findChildren<QScrollBar*>()[0]->setValue(17);
            view->findChildren<QScrollBar*>()[1]->setValue(9);
            const int conversions = view->DisplayConversions();
            const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(view->DisplayConversions(), conversions) << c.depth << ": shown without a copy";

            const ViewLayout& layout = view->Layout();
            const ScrollPosition scroll = view->Scroll();
            const int w = std::min(layout.shownWidth, 300 - scroll.h), h = std::min(layout.shownHeight, 200 - scroll.v);
            ASSERT_GT(w, 50);
            ASSERT_GT(h, 50);
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    wrong += shot.pixel(layout.imageOrigin.x + x, layout.imageOrigin.y + y) != expected.pixel(scroll.h + x, scroll.v + y);
            EXPECT_EQ(wrong, 0) << c.depth << " bits " << (topDown ? "top-down" : "bottom-up") << " at scroll "
                                << scroll.h << "," << scroll.v;
        }
}

TEST_F(DocumentViewTest, ScreenshotOfAnOpenImage)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    Frame()->resize(900, 650);
    WaitFor([] { return false; }, 200);
    QDir().mkpath(QStringLiteral(KOPTRA_TEST_OUTPUT));
    const QString file = QStringLiteral(KOPTRA_TEST_OUTPUT "/main_window_with_image.png");
    ASSERT_TRUE(Frame()->grab().save(file));
    EXPECT_TRUE(QFileInfo(file).size() > 0);
}

TEST_F(DocumentViewTest, WaitCursorIsUpWhileAnImageLoads)
{
    // Events are let through once before the load starts, so the window repaints; a timer
    // that fires then sees the cursor the user sees during the load.
    const QString path = WriteImage(QStringLiteral("plot.png"));
    bool fired = false;
    Qt::CursorShape during = Qt::ArrowCursor;
    QTimer::singleShot(0, [&] {
        fired = true;
        if (const QCursor* cursor = QApplication::overrideCursor()) during = cursor->shape();
    });
    ASSERT_TRUE(app->OpenDocumentFile(path));
    ASSERT_TRUE(fired);
    EXPECT_EQ(during, Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is restored after the load";

    // A file that does not load restores it too.
    EXPECT_FALSE(app->OpenDocumentFile(files.filePath(QStringLiteral("missing.png"))));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(DocumentViewTest, CopyImageAndNewFromClipboard)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("just text"));
    EXPECT_FALSE(State(ID_FILE_NEW_FROM_CLIPBOARD).IsEnabled());

    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"), 64, 48)));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_COPY_IMAGE));
    ASSERT_TRUE(State(ID_FILE_NEW_FROM_CLIPBOARD).IsEnabled());
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_NEW_FROM_CLIPBOARD));
    ASSERT_EQ(WindowCount(), 2);
    EXPECT_EQ(Doc()->model.width, 64);
    EXPECT_EQ(GetPixelColor(Doc()->model.Image(), 45, 45), MakeRgbQuad(0, 0, 0));
    EXPECT_EQ(GetPixelColor(Doc()->model.Image(), 5, 5), MakeRgbQuad(255, 255, 255));
    EXPECT_FALSE(State(ID_RELOAD_IMAGE).IsEnabled()) << "a clipboard document has no file to reload";

    // The idle pass keeps its answer only until the clipboard changes.
    QGuiApplication::clipboard()->setText(QStringLiteral("text again"));
    EXPECT_FALSE(State(ID_FILE_NEW_FROM_CLIPBOARD).IsEnabled());
}

namespace {
// Accepts or cancels like the real dialog would, writing a transformation either way.
struct ScriptedAcceptAxes : AcceptAxesDialog {
    int answer = 1;
    int Run(int, double* A, double* B, const double*, const double*, const int*, const int*, int& logX, int& logY) override
    {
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
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Axes not accepted"));
    EXPECT_EQ(View()->data.axisSet, 0);
    dialog.answer = 1;
    View()->AcceptAxes(dialog);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Axes accepted"));
    EXPECT_EQ(View()->data.axisSet, 1);
    EXPECT_EQ(View()->data.transform.logX, 1);
    double X = 0, Y = 0;
    ASSERT_TRUE(View()->PixelToGraph(X, Y, {0, 10}));
    EXPECT_DOUBLE_EQ(X, std::exp(1.0));
    EXPECT_DOUBLE_EQ(Y, 40.0);
}
