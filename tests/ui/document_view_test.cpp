/*
 * Drives the Koptra application end to end through the shared DocumentFixture, which supplies app,
 * the temporary folder files, and a scripted ui that answers file dialogs from openAnswer and
 * saveAnswer and records every message box in boxes. Each test opens pictures by path, by command
 * or from the clipboard, then checks windows, titles, status-bar text, command states and the text
 * of each box. Crop, undo and reload tests follow the view's markers through each change. Display
 * tests compare painted pixels with a reference conversion and count tile conversions. Memory
 * tests bound peak and live bytes with AllocationWatch and are skipped where it is unsupported.
 */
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
#include "tests/support/allocation_watch.h"
#include "tests/support/codec_test_support.h"

#include <QDir>
#include <QImageReader>
#include <QMimeData>
#include <QFile>
#include <QFileInfo>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTimer>
#include <QApplication>
#include <QCursor>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using DocumentViewTest = DocumentFixture;

// One image is opened by each road. The second open of the same path must reuse its window, so
// only Open Image and Open Document raise the count, to 2 and then 3.
TEST_F(DocumentViewTest, EveryOpeningRoadShowsTheImage)
{
    // With no size given, WriteImage's picture is read back as 300 wide here and as 200 high by
    // the Image Info test.
    const QString path = WriteImage(QStringLiteral("plot.png"));

    // By path (recent file, command line, drop): the title is the file name.
    ASSERT_TRUE(app->OpenDocumentFile(path));
    ASSERT_EQ(WindowCount(), 1);
    ASSERT_TRUE(View());
    EXPECT_EQ(Doc()->model.width, 300);
    EXPECT_EQ(Doc()->GetTitle(), QStringLiteral("plot.png"));
    EXPECT_EQ(Doc()->model.bgColor, kWhite);
    // A freshly opened view starts in SetAxes mode, with a white background in the model.
    EXPECT_EQ(View()->data.mode, SetAxes);
    // The same path again activates its window.
    ASSERT_TRUE(app->OpenDocumentFile(path));
    EXPECT_EQ(WindowCount(), 1);

    // Open Image: the template's title, the path in the recent-file list.
    ui.openAnswer = WriteImage(QStringLiteral("second.png"), 40, 30);
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_OPEN_IMAGE));
    EXPECT_EQ(WindowCount(), 2);
    EXPECT_TRUE(Doc()->GetTitle().startsWith(QStringLiteral("Koptra")));
    // The recent-file list keeps the absolute form of the path the dialog returned, placed at the
    // front.
    EXPECT_EQ(QString::fromStdWString(app->RecentFiles().Entries().front()), QFileInfo(ui.openAnswer).absoluteFilePath());
    EXPECT_TRUE(State(ID_RELOAD_IMAGE).IsEnabled());

    // Open Document with an image file.
    ui.openAnswer = WriteImage(QStringLiteral("third.bmp"), 20, 20);
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_OPEN_DOCUMENT));
    EXPECT_EQ(WindowCount(), 3);
    // Open Document reports the path exactly as the dialog gave it, quoted, on the status bar.
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Loaded \"%1\"...").arg(ui.openAnswer));
}

// Each failed load must end with no window left open, whichever command started it.
TEST_F(DocumentViewTest, BrokenFilesLeaveNoWindowBehind)
{
    // The file has a .png name, but its 17 bytes are ones the image layer fails to read, giving
    // "Read Error" as the reason.
    const QString broken = WriteBytes(QStringLiteral("broken.png"), QByteArray("\x89PNG\r\n\x1a\nnonsense", 17));
    const QString folder = files.path();

    EXPECT_FALSE(app->OpenDocumentFile(broken));
    ASSERT_EQ(ui.boxes.size(), 1u);
    // The layer's reason on a line of its own; it names the file already.
    const QString readError = QStringLiteral("\n\nerror reading %1: Read Error").arg(broken);
    EXPECT_EQ(ui.boxes.back().text.toStdString(),
              (QStringLiteral("Unable to read the specified file: %1").arg(broken) + readError).toStdString());
    EXPECT_EQ(ui.boxes.back().caption, QStringLiteral("Error:"));
    // A folder is refused with a box of its own, which brings the count to 2. The three-character
    // "a.b" on the next line is refused silently.
    EXPECT_FALSE(app->OpenDocumentFile(folder));
    EXPECT_FALSE(app->OpenDocumentFile(QStringLiteral("a.b")));  // too short: no message
    EXPECT_EQ(ui.boxes.size(), 2u);

    ui.openAnswer = broken;
    Frame()->ExecuteCommand(ID_FILE_OPEN_IMAGE);
    EXPECT_EQ(ui.boxes.back().text.toStdString(), (QStringLiteral("Unable to load specified image.") + readError).toStdString());
    // A missing document-type file reports only on the status bar and adds no box.
    ui.openAnswer = files.filePath(QStringLiteral("missing.KPD"));
    Frame()->ExecuteCommand(ID_FILE_OPEN_IMAGE);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Failed to load \"%1\"...").arg(ui.openAnswer));
    ui.openAnswer = broken;
    Frame()->ExecuteCommand(ID_FILE_OPEN_DOCUMENT);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Failed to load \"%1\"...").arg(broken));
    EXPECT_EQ(WindowCount(), 0);
}

// Worked trace: the marker starts at (100,80). The first crop starts at (10,20), so it moves to
// (90,60). The second starts at (5,5), so it moves to (85,55). Corners are inclusive: 104−5+1
// gives the width of 100.
TEST_F(DocumentViewTest, CropTwiceUndoAndReloadMoveTheMarkers)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    CKoptraView* view = View();
    view->data.markers.axisCount = 1;
    view->data.markers.pixX[0] = 100;
    view->data.markers.pixY[0] = 80;
    EXPECT_FALSE(State(ID_EDIT_UNDO).IsEnabled());
    // Before any change, the undo item keeps its plain text and is disabled. After a crop it is
    // named after the action.
    EXPECT_EQ(State(ID_EDIT_UNDO).Text().value_or(QString()), QStringLiteral("&Undo\tCtrl+Z"));

    Doc()->Crop({10, 20}, {209, 179});
    Doc()->Crop({5, 5}, {104, 54});
    EXPECT_EQ(Doc()->model.width, 100);
    EXPECT_EQ(view->data.markers.pixX[0], 85);
    EXPECT_EQ(view->data.markers.pixY[0], 55);
    EXPECT_EQ(State(ID_EDIT_UNDO).Text().value_or(QString()), QStringLiteral("Undo crop\tCtrl+Z"));
    // Undo goes back only one crop: width 200 and the marker at (90,60), as left by the first
    // crop.
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_EDIT_UNDO));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Undo complete"));
    EXPECT_EQ(Doc()->model.width, 200);
    EXPECT_EQ(view->data.markers.pixX[0], 90);
    EXPECT_EQ(view->data.markers.pixY[0], 60);

    Doc()->Crop({5, 5}, {104, 54});
    // Reloading restores the file's full 300-pixel width and the marker's original x of 100. The
    // reload itself can be undone: the undo below returns to the 100-wide crop with the marker at
    // 85.
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_RELOAD_IMAGE));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Image reloaded"));
    EXPECT_EQ(Doc()->model.width, 300);
    EXPECT_EQ(view->data.markers.pixX[0], 100);
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_EDIT_UNDO));
    EXPECT_EQ(Doc()->model.width, 100);
    EXPECT_EQ(view->data.markers.pixX[0], 85);
}

// A canceled crop question changes nothing. Setting the profile's noDialog/crop to 1 makes the
// next crop skip the dialog entirely, which dialogsRun confirms.
TEST_F(DocumentViewTest, SilencedCropQuestionCropsWithoutAsking)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    // The dialog script's return value is read as the pressed button; 2 is Cancel.
    ui.dialogScript = [](QDialog&) { return 2; };  // Cancel
    Doc()->Crop({0, 0}, {9, 9});
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Crop canceled"));
    EXPECT_EQ(Doc()->model.width, 300);
    app->GetProfile().WriteInt("noDialog", "crop", 1);
    const int asked = ui.dialogsRun;
    Doc()->Crop({0, 0}, {9, 9});
    EXPECT_EQ(ui.dialogsRun, asked);
    // Crop corners (0,0) to (9,9) are inclusive, giving width 10.
    EXPECT_EQ(Doc()->model.width, 10);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Image cropped"));
}

// A reload whose file has vanished still counts as a handled command. It keeps the picture, leaves
// the document unmodified and keeps Reload enabled, so renaming the file back lets a second reload
// succeed.
TEST_F(DocumentViewTest, AFailedReloadKeepsTheImageAndThePathForTheNextTry)
{
    const QString path = WriteImage(QStringLiteral("plot.png"));
    ASSERT_TRUE(app->OpenDocumentFile(path));
    QFile::rename(path, path + QStringLiteral(".away"));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_RELOAD_IMAGE));
    // The box puts the reader's reason, which repeats the path, after a blank line below the
    // quoted path.
    EXPECT_EQ(ui.boxes.back().text.toStdString(),
              QStringLiteral("Failed to reload image \"%1\"...\n\nfailed to open %1 for reading").arg(path).toStdString());
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Failed to reload image"));
    EXPECT_TRUE(Doc()->model.HasImage());
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_TRUE(State(ID_RELOAD_IMAGE).IsEnabled()) << "the file may come back";

    QFile::rename(path + QStringLiteral(".away"), path);
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_RELOAD_IMAGE));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Image reloaded"));
}

// Image Info reports the size. Save Image As is then run with a good path, an empty answer
// (cancel), an unknown extension, and a folder that does not exist.
TEST_F(DocumentViewTest, ImageInfoAndSaveImageAs)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_IMAGE_INFO));
    EXPECT_EQ(ui.boxes.back().caption, QStringLiteral("Image info:"));
    // Only the start of the text is fixed, because the format name that follows is not checked.
    // The line breaks are \r\n.
    EXPECT_TRUE(ui.boxes.back().text.startsWith(QStringLiteral("Width: 300 pixels\r\nHeight 200 pixels\r\nFormat: ")));

    ui.saveAnswer = files.filePath(QStringLiteral("copy.bmp"));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_SAVE_IMAGE_AS));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Image saved to %1").arg(ui.saveAnswer));
    EXPECT_TRUE(QFileInfo(ui.saveAnswer).isFile());
    // An empty save answer is treated as a canceled dialog.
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

// A 2000×1500 picture that opens at 4 bits needs converting to be shown. Conversions must rise
// only when new tiles come into sight or the picture changes, never on a plain repaint.
TEST_F(DocumentViewTest, DisplayConvertsTheShownTilesOncePerChangeNotPerPaint)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("big.png"), 2000, 1500)));
    ASSERT_EQ(Doc()->model.Image().BitCount(), 4) << "a depth the display converts";
    CKoptraView* view = View();
    view->resize(500, 400);
    view->UpdateLayout();
    // grab() paints the widget into a pixmap, so the view's paint path runs without showing a
    // window.
    view->grab();  // paints, visible or not
    const QSize shown(view->Layout().shownWidth, view->Layout().shownHeight);
    const int first = view->DisplayConversions();
    EXPECT_GT(first, 0);
    view->grab();
    EXPECT_EQ(view->DisplayConversions(), first) << "a repaint converts nothing";
    // Each scroll step of 40 may convert newly exposed tiles. A second grab at the same position
    // must add none, and the bytes held must stay within the tile bound for the shown area.
    for (int i = 1; i < 6; ++i) {
        view->findChildren<QScrollBar*>().front()->setValue(i * 40);
        view->grab();
        const int scrolled = view->DisplayConversions();
        view->grab();
        EXPECT_EQ(view->DisplayConversions(), scrolled);
        EXPECT_LE(view->DisplayBytes(), BitmapDisplay::MostTileBytes(shown)) << "only the tiles in sight are held";
    }
    const int beforeCrop = view->DisplayConversions();
    // The crop to 1000×1000 replaces the picture, so tiles converted before it cannot be reused.
    Doc()->Crop({0, 0}, {999, 999});
    view->grab();
    EXPECT_GT(view->DisplayConversions(), beforeCrop) << "the cropped picture's tiles are converted anew";
}

// Every bitmap depth and mask layout, top-down and bottom-up, must paint exactly as
// ImageBitmapToQImage converts it. Only 4-bit pictures and the 4-4-4 masks may go through a copy;
// the rest are shown straight from the document's rows.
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
    const ChannelMasks masks444 = {0x0F00, 0x00F0, 0x000F};
    for (const Case& c : {Case{1, {}}, Case{4, {}}, Case{8, {}}, Case{16, kMasks555}, Case{16, kMasks565}, Case{16, masks444},
                          Case{24, {}}, Case{32, kMasks888}})
        for (bool topDown : {false, true}) {
            // Palette sizes are 2, 11 and 200 entries for 1, 4 and 8 bits, and none for true
            // colour. The fill bytes reach 250 and 4-bit nibbles reach 15, so indexes past the
            // table are painted too and checked against the same reference.
            const int entries = c.depth == 1 ? 2 : c.depth == 4 ? 11 : c.depth == 8 ? 200 : 0;
            const std::vector<RgbQuad> colours(table.begin(), table.begin() + entries);
            ImageBitmap image = ImageBitmap::Create(300, 200, c.depth, topDown, colours, c.depth >= 16 ? &c.masks : nullptr);
            for (int y = 0; y < 200; ++y)
                for (size_t k = 0; k < image.Stride(); ++k)
                    image.Row(y)[k] = static_cast<uint8_t>(c.depth == 32 && k % 4 == 3 ? 0xFF : (k * 7 + y * 13) % 251);
            const QImage expected = ImageBitmapToQImage(image);  // today's converted copy
            const uint8_t* pixels = image.Bits();
            Doc()->model.SetImage(std::move(image));
            // The unchanged Bits pointer shows that SetImage took over the bitmap rather than
            // copying it, so the display is reading the very rows being compared.
            ASSERT_EQ(Doc()->model.Image().Bits(), pixels);
            view->UpdateLayout();
            view->findChildren<QScrollBar*>()[0]->setValue(17);
            view->findChildren<QScrollBar*>()[1]->setValue(9);
            const int conversions = view->DisplayConversions();
            const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // wrapped is false only for 4 bits and the 4-4-4 masks. For those cases the conversion
            // count may rise.
            const bool wrapped = c.depth != 4 && c.masks != masks444;
            if (wrapped) {
                EXPECT_EQ(view->DisplayConversions(), conversions) << c.depth << ": shown without a copy";
            }
            EXPECT_LE(view->DisplayBytes(), BitmapDisplay::MostTileBytes(QSize(view->Layout().shownWidth, view->Layout().shownHeight)));

            const ViewLayout& layout = view->Layout();
            const ScrollPosition scroll = view->Scroll();
            // Only the part of the picture inside the view is compared. For example, scrolled 17
            // across the 300-wide image, at most 283 columns remain, further clipped to
            // shownWidth.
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

// Four colours open as a 4-bit bitmap, whose rows Qt cannot show as they are: the window shows
// it through the tiles in sight, never through a 32-bit copy of the whole picture, and holds
// little beside the bitmap.
TEST_F(DocumentViewTest, AFourColourPictureIsShownWithoutA32BitCopy)
{
    // Without the sanitizer's allocation hooks there is nothing to measure, so the test is skipped
    // instead of failing.
    if (!AllocationWatch::Supported()) GTEST_SKIP() << "needs the sanitizer's allocation hooks";
    constexpr int kWidth = 4000, kHeight = 3000;
    const QString path = files.filePath(QStringLiteral("four.png"));
    {
        const std::vector<RgbQuad> colours = {MakeRgbQuad(255, 255, 255), MakeRgbQuad(200, 200, 200), MakeRgbQuad(220, 30, 30),
                                              MakeRgbQuad(0, 0, 0)};
        // Four palette colours in a 4-bit top-down bitmap. Each byte holds two pixels: the even x
        // in the high nibble, the odd x in the low one.
        ImageBitmap picture = ImageBitmap::Create(kWidth, kHeight, 4, true, colours);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; x += 2)
                picture.Row(y)[x / 2] = static_cast<uint8_t>(((x / 7 + y / 5) % 4) << 4 | ((x / 7 + y / 3) % 4));
        ErrorText error;
        // SaveImageFile returns nonzero on success.
        ASSERT_NE(SaveImageFile(path.toStdWString().c_str(), picture, error), 0);
    }
    // Two pixels a byte: 4000/2 × 3000 = 6,000,000 bytes. A 32-bit copy would be 4000 × 3000 × 4 =
    // 48,000,000.
    const long long bitmapBytes = kWidth / 2 * kHeight;
    const QSize window(800, 600);
    const long long tiles = static_cast<long long>(BitmapDisplay::MostTileBytes(window));
    long long heldAfterOpen = 0, showPeak = 0, showHeld = 0;
    {
        // This watch covers the open and the layout. Its live bytes are what the document and view
        // keep afterwards.
        AllocationWatch open;
        ASSERT_TRUE(app->OpenDocumentFile(path));
        ASSERT_EQ(Doc()->model.Image().BitCount(), 4);
        View()->resize(window);
        View()->UpdateLayout();
        heldAfterOpen = open.LiveBytes();
        {
            AllocationWatch show;  // the paints alone: scrolled too, and the magnifier's window
            for (int step = 0; step < 4; ++step) {
                View()->findChildren<QScrollBar*>()[0]->setValue(step * 300);
                View()->findChildren<QScrollBar*>()[1]->setValue(step * 200);
                ASSERT_FALSE(View()->grab().isNull());
                const QPoint middle(400, 300);
                // The magnifier is updated at the view's centre on each step, so its painting is
                // counted with the scrolled paints.
                View()->UpdateZoomView(&middle);
            }
            showPeak = static_cast<long long>(show.PeakBytes());
            showHeld = show.LiveBytes();
        }
    }
    EXPECT_GT(View()->DisplayConversions(), 0);
    // The paints hold the tiles in sight and pass no 32-bit copy of the picture (48 MB) on the way.
    EXPECT_LE(showPeak, 2 * tiles) << "peak while showing " << showPeak / 1e6 << " MB, tiles up to " << tiles / 1e6 << " MB";
    EXPECT_LE(showHeld, tiles);
    // Beside the bitmap: the tiles and the main window's backing store, buffers of the screen's size.
    const long long screenBuffers = tiles + 4LL * Frame()->width() * Frame()->height();
    // The bitmap gets 15% slack: 900,000 bytes over its 6,000,000, well below a 32-bit copy.
    EXPECT_LE(heldAfterOpen + showHeld, bitmapBytes + bitmapBytes * 15 / 100 + screenBuffers)
        << "held " << (heldAfterOpen + showHeld) / 1e6 << " MB, bitmap " << bitmapBytes / 1e6 << " MB";
}

// A PNG of four colours opens as a 4-bit bitmap and is shown with no 24- or 32-bit copy of the
// picture on the way. A 4-bit file decodes into that bitmap itself; a 2-bit file's rows, which
// libpng gives a byte a pixel, are reduced a band at a time straight into it.
TEST_F(DocumentViewTest, AFourColourPngOpensWithItsDecodingAndNoTrueColourCopy)
{
    if (!AllocationWatch::Supported()) GTEST_SKIP() << "needs the sanitizer's allocation hooks";
    constexpr int kWidth = 4000, kHeight = 3000;
    const long long bitmapBytes = kWidth / 2 * kHeight;
    // The file is written once at 4 bits and once at 2 bits. Both must open as the same 4-bit
    // bitmap within the same peak.
    for (int fileDepth : {4, 2}) {
        const QString path = files.filePath(QStringLiteral("four-%1.png").arg(fileDepth));
        {
            PngFixture png;
            png.width = kWidth;
            png.height = kHeight;
            png.colorType = 3;  // palette
            png.depth = fileDepth;
            png.palette = {0xFFFFFF, 0xC8C8C8, 0xDC1E1E, 0x000000};
            // Pixels a byte: 2 at 4 bits and 4 at 2 bits, so each row is 2000 or 1000 bytes,
            // rounded up for a partial last byte.
            const int perByte = 8 / fileDepth;
            for (int y = 0; y < kHeight; ++y) {
                Bytes row(static_cast<size_t>((kWidth + perByte - 1) / perByte));
                for (int x = 0; x < kWidth; ++x)
                    row[static_cast<size_t>(x / perByte)] |=
                        static_cast<uint8_t>(((x / 7 + y / 5) % 4) << (8 - fileDepth * (x % perByte + 1)));
                png.rows.push_back(std::move(row));
            }
            WritePngFixture(path.toStdWString(), png);
        }
        long long peak = 0;
        {
            AllocationWatch watch;
            // The peak covers decoding, layout and a paint of the whole frame.
            ASSERT_TRUE(app->OpenDocumentFile(path));
            View()->resize(800, 600);
            View()->UpdateLayout();
            ASSERT_FALSE(Frame()->grab().isNull());
            peak = static_cast<long long>(watch.PeakBytes());
        }
        ASSERT_EQ(Doc()->model.Image().BitCount(), 4) << fileDepth << "-bit file";
        // At (7,5), (7/7 + 5/5) % 4 = 2 selects palette entry 0xDC1E1E, which is (220,30,30). This
        // checks that the decoded indexes kept their colours.
        EXPECT_EQ(GetPixelColor(Doc()->model.Image(), 7, 5), MakeRgbQuad(220, 30, 30));
        // The bitmap and the tiles and backing store the window paints with; an 8-bit decoding
        // would be 12 MB more, a 24-bit copy alone 36 MB.
        const long long screenBuffers =
            static_cast<long long>(BitmapDisplay::MostTileBytes(View()->size())) + 4LL * Frame()->width() * Frame()->height();
        // With a 6,000,000-byte bitmap, the slack is 600,000 bytes beyond the bitmap and the
        // screen buffers.
        EXPECT_LE(peak, bitmapBytes + screenBuffers + bitmapBytes / 10)
            << fileDepth << "-bit file: peak " << peak / 1e6 << " MB, bitmap " << bitmapBytes / 1e6 << " MB, screen "
            << screenBuffers / 1e6 << " MB";
    }
}

// Saves a picture of the main window with an open image into KOPTRA_TEST_OUTPUT. It checks only
// that the file was written and is not empty.
TEST_F(DocumentViewTest, ScreenshotOfAnOpenImage)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    Frame()->resize(900, 650);
    // The condition is never true, so WaitFor runs for its full 200 before the grab.
    WaitFor([] { return false; }, 200);
    QDir().mkpath(QStringLiteral(KOPTRA_TEST_OUTPUT));
    const QString file = QStringLiteral(KOPTRA_TEST_OUTPUT "/main_window_with_image.png");
    ASSERT_TRUE(Frame()->grab().save(file));
    EXPECT_TRUE(QFileInfo(file).size() > 0);
}

// Replaces the document's image-reader hook with one that records the override cursor at the
// moment of reading.
TEST_F(DocumentViewTest, WaitCursorIsUpWhileAnImageLoads)
{
    // The reader sees the cursor the user sees during the load.
    static Qt::CursorShape during;
    during = Qt::ArrowCursor;
    CKoptraDoc::readImageFile = [](const QString& path, ErrorText& error) {
        if (const QCursor* cursor = QApplication::overrideCursor()) during = cursor->shape();
        return CKoptraDoc::LoadImageForDocument(path, error);
    };
    const bool opened = app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png")));
    // The real reader is restored before any ASSERT that could end the test early, so a failure
    // does not leave the hook installed for later tests.
    CKoptraDoc::readImageFile = CKoptraDoc::LoadImageForDocument;
    ASSERT_TRUE(opened);
    EXPECT_EQ(during, Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is restored after the load";

    // A file that does not load restores it too.
    EXPECT_FALSE(app->OpenDocumentFile(files.filePath(QStringLiteral("missing.png"))));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// New From Clipboard is enabled only while the clipboard holds an image. Copy Image then paste
// makes a second 64×48 document with the same pixels.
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
    // Point (45,45) reads black and (5,5) reads white, matching what WriteImage drew into the
    // source picture.
    EXPECT_EQ(GetPixelColor(Doc()->model.Image(), 45, 45), MakeRgbQuad(0, 0, 0));
    EXPECT_EQ(GetPixelColor(Doc()->model.Image(), 5, 5), MakeRgbQuad(255, 255, 255));
    EXPECT_FALSE(State(ID_RELOAD_IMAGE).IsEnabled()) << "a clipboard document has no file to reload";

    // The idle pass keeps its answer only until the clipboard changes.
    QGuiApplication::clipboard()->setText(QStringLiteral("text again"));
    // Text replacing the image disables the command again, so the enabled state follows clipboard
    // changes.
    EXPECT_FALSE(State(ID_FILE_NEW_FROM_CLIPBOARD).IsEnabled());
}

namespace {

// A PNG whose header claims a picture of width x height, with a scrap of pixel data behind it.
QByteArray HugePng(uint32_t width, uint32_t height)
{
    // The signature and header carry the claimed size. Only the short IDAT chunk and IEND follow,
    // so any decoder that goes past the header fails.
    Bytes bytes = PngSignatureAndHeader(width, height);
    const Bytes idat = PngChunk("IDAT", Bytes{0x78, 0x9C, 0x03, 0x00});
    const Bytes end = PngChunk("IEND", {});
    bytes.insert(bytes.end(), idat.begin(), idat.end());
    bytes.insert(bytes.end(), end.begin(), end.end());
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// What another program's image looks like on the clipboard: encoded bytes of one type, which Qt
// itself decodes on request under its own allocation limit.
class ForeignImage : public QMimeData {
public:
    // type defaults to image/png. Other types, such as image/bmp, exercise other decoding paths.
    explicit ForeignImage(QByteArray encoded, QString type = QStringLiteral("image/png"))
        : encoded_(std::move(encoded)), type_(std::move(type)) {}
    // Two formats are offered: the raw encoded type and Qt's decoded-image form, in that order.
    QStringList formats() const override { return {type_, QStringLiteral("application/x-qt-image")}; }

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override
    {
        if (type == type_) return encoded_;
        // The Qt form is decoded only when asked for, so QImageReader's allocation limit at that
        // moment decides whether it succeeds.
        if (type == QStringLiteral("application/x-qt-image")) return QImage::fromData(encoded_);
        return {};
    }

private:
    QByteArray encoded_;
    QString type_;
};

}  // namespace

// An 800×600 paste succeeds while Qt's own decoding is refused, and three failures each put their
// reason in the box.
TEST_F(DocumentViewTest, AnotherProgramsImageOpensWithinTheCapAndFailuresTellWhy)
{
    // Qt's own limit lowered below the picture stands for its 256 MB below the bitmap cap.
    const int qtLimit = QImageReader::allocationLimit();
    // Qt's limit is in megabytes. At 1, an 800×600 32-bit picture (1,920,000 bytes) is over it, so
    // the paste must decode the PNG bytes itself.
    QImageReader::setAllocationLimit(1);
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setPixel(700, 10, qRgb(10, 20, 30));
    QGuiApplication::clipboard()->setMimeData(new ForeignImage(Encoded(picture)));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_NEW_FROM_CLIPBOARD));
    // The limit is put back before the first ASSERT, so an early exit cannot leave it lowered for
    // the tests that follow.
    QImageReader::setAllocationLimit(qtLimit);
    EXPECT_TRUE(ui.boxes.empty()) << ui.boxes.back().text.toStdString();
    ASSERT_EQ(WindowCount(), 1);
    EXPECT_EQ(Doc()->model.width, 800);
    EXPECT_EQ(Doc()->model.height, 600);
    EXPECT_EQ(GetPixelColor(Doc()->model.Image(), 700, 10), MakeRgbQuad(10, 20, 30));
    EXPECT_EQ(QImageReader::allocationLimit(), qtLimit) << "Qt's limit is put back";

    const QString failed = QStringLiteral("Failed to copy bitmap from the clipboard to new bitmap.\n\n");
    // Beyond the cap: refused from its header, before a pixel is decoded.
    QGuiApplication::clipboard()->setMimeData(new ForeignImage(HugePng(40000, 40000)));
    Frame()->ExecuteCommand(ID_FILE_NEW_FROM_CLIPBOARD);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes.back().text.toStdString(), (failed + QString::fromStdWString(BeyondBitmapCap(40000, 40000, 32))).toStdString());
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Image from clipboard failed"));

    // Too large only for the paste's 32 bits: a file of it would open, and the box says so.
    QGuiApplication::clipboard()->setMimeData(new ForeignImage(HugePng(30000, 20000)));
    Frame()->ExecuteCommand(ID_FILE_NEW_FROM_CLIPBOARD);
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes.back().text.toStdString(),
              (failed + QString::fromStdWString(BeyondBitmapCap(30000, 20000, 32)) +
               QStringLiteral(" at the 32 bits a pixel of a pasted picture; saved to a file, it opens with Open Image"))
                  .toStdString());

    // Damaged: the decoder's reason.
    QByteArray damaged = Encoded(picture);
    // Half the encoded bytes are kept, so the header reads but decoding fails partway.
    damaged.truncate(damaged.size() / 2);
    QGuiApplication::clipboard()->setMimeData(new ForeignImage(damaged));
    Frame()->ExecuteCommand(ID_FILE_NEW_FROM_CLIPBOARD);
    ASSERT_EQ(ui.boxes.size(), 3u);
    EXPECT_TRUE(ui.boxes.back().text.startsWith(failed + QStringLiteral("the image cannot be read: "))) << ui.boxes.back().text.toStdString();
    // The prefix "the image cannot be read: " is 26 characters, so this requires a non-empty
    // decoder reason after it.
    EXPECT_GT(ui.boxes.back().text.size(), failed.size() + 26);
    EXPECT_EQ(WindowCount(), 1);
}

// A form the image layer does not decode from memory goes through Qt, into the same bitmap.
TEST_F(DocumentViewTest, AnotherProgramsBmpOpensAsTheClipboardsBitmap)
{
    QImage picture(70, 50, QImage::Format_RGB888);
    picture.fill(Qt::white);
    picture.setPixel(60, 40, qRgb(10, 20, 30));
    QGuiApplication::clipboard()->setMimeData(new ForeignImage(Encoded(picture, "BMP"), QStringLiteral("image/bmp")));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_NEW_FROM_CLIPBOARD));
    ASSERT_TRUE(ui.boxes.empty()) << ui.boxes.back().text.toStdString();
    ASSERT_EQ(WindowCount(), 1);
    EXPECT_EQ(Doc()->model.Image().BitCount(), 32);
    EXPECT_EQ(GetPixelColor(Doc()->model.Image(), 60, 40), MakeRgbQuad(10, 20, 30));
    EXPECT_EQ(GetPixelColor(Doc()->model.Image(), 5, 5), MakeRgbQuad(255, 255, 255));
}

// A 16-bit PNG is what Qt would decode at 8 bytes a pixel; the paste holds no more than the
// 32-bit bitmap beside its own working memory, and afterwards the bitmap alone, shown as it is.
TEST_F(DocumentViewTest, AnotherProgramsPngPastesWithinTwiceItsBitmapAndIsHeldOnce)
{
    // A 3000×2000 picture encoded as a 16-bit PNG is pasted. Peak bytes must stay within two
    // 32-bit bitmaps, and live bytes afterwards within the bitmap plus 10%.
    if (!AllocationWatch::Supported()) GTEST_SKIP() << "needs the sanitizer's allocation hooks";
    constexpr int kWidth = 3000, kHeight = 2000;
    // RGBX64 stores 16 bits a channel, so the PNG encoder writes 16-bit samples.
    QImage plot(kWidth, kHeight, QImage::Format_RGBX64);
    plot.fill(Qt::white);
    for (int x = 100; x < kWidth - 100; ++x) plot.setPixel(x, kHeight / 2 + static_cast<int>(800 * std::sin(x / 300.0)), qRgb(200, 0, 0));
    const QByteArray png = Encoded(plot);
    // The 48,000,000-byte source picture (3000 × 2000 × 8) is released before measuring, so it
    // does not count towards the held bytes.
    plot = QImage();
    // Byte 24 is the bit-depth field of the PNG header. It follows the 8-byte signature and the
    // chunk's length, type, width and height fields.
    ASSERT_EQ(static_cast<uint8_t>(png.at(24)), 16) << "a 16-bit PNG";
    QGuiApplication::clipboard()->setMimeData(new ForeignImage(png));
    ASSERT_TRUE(State(ID_FILE_NEW_FROM_CLIPBOARD).IsEnabled());

    // 4 × 3000 × 2000 = 24,000,000 bytes, so the peak may reach 48,000,000 and the held bytes must
    // stay below 26,400,000.
    const long long bitmapBytes = 4LL * kWidth * kHeight;
    long long peak = 0, held = 0;
    // The main window paints what is pending first (the paste's wait cursor would let it).
    QCoreApplication::processEvents();
    {
        AllocationWatch watch;
        ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_NEW_FROM_CLIPBOARD));
        ASSERT_FALSE(Frame()->grab().isNull());  // the window paints its image
        peak = static_cast<long long>(watch.PeakBytes());
        held = watch.LiveBytes();
    }
    ASSERT_TRUE(ui.boxes.empty()) << ui.boxes.back().text.toStdString();
    ASSERT_EQ(WindowCount(), 1);
    EXPECT_EQ(GetPixelColor(Doc()->model.Image(), 100, kHeight / 2 + static_cast<int>(800 * std::sin(100 / 300.0))),
              MakeRgbQuad(200, 0, 0));
    // A 32-bit bitmap is painted as it is, so no tile is ever converted.
    EXPECT_EQ(View()->DisplayConversions(), 0);
    EXPECT_LE(peak, 2 * bitmapBytes) << "peak " << peak / 1e6 << " MB, bitmap " << bitmapBytes / 1e6 << " MB";
    EXPECT_GE(held, bitmapBytes);
    EXPECT_LT(held, bitmapBytes + bitmapBytes / 10) << "held " << held / 1e6 << " MB, bitmap " << bitmapBytes / 1e6 << " MB";
}

// A header claiming 50000×50000 cannot get a bitmap. Both load commands fail with "failed to
// create bitmap" after a blank line.
TEST_F(DocumentViewTest, APictureBeyondTheCapSaysWhyInEveryLoadBox)
{
    const QString huge = WriteBytes(QStringLiteral("huge.png"), HugePng(50000, 50000));
    // Open Image's reason quotes the path. Opening by path names the file on its first line, so
    // its reason below omits it.
    const QString reason = QStringLiteral("\n\n\"%1\": failed to create bitmap").arg(huge);
    ui.openAnswer = huge;
    Frame()->ExecuteCommand(ID_FILE_OPEN_IMAGE);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes.back().text.toStdString(), (QStringLiteral("Unable to load specified image.") + reason).toStdString());
    EXPECT_FALSE(app->OpenDocumentFile(huge));
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes.back().text.toStdString(),
              QStringLiteral("Unable to read the specified file: %1\n\nfailed to create bitmap").arg(huge).toStdString());
    EXPECT_EQ(WindowCount(), 0);
}

namespace {
// Accepts or cancels like the real dialog would, writing a transformation either way.
struct ScriptedAcceptAxes : AcceptAxesDialog {
    // Returned from Run. The tests use 1 for accepted and 2 for not accepted.
    int answer = 1;
    int Run(int, double* A, double* B, const double*, const double*, const int*, const int*, int& logX, int& logY) override
    {
        // Every run writes A = (2,0,0,−1), B = (1,50), logX = 1 and logY = 0 before answering,
        // including a cancel.
        A[0] = 2; A[1] = 0; A[2] = 0; A[3] = -1; B[0] = 1; B[1] = 50;
        logX = 1;
        logY = 0;
        return answer;
    }
};
}  // namespace

// A canceled dialog leaves axisSet at 0 even though Run wrote a transformation. Only the accepted
// run sets the axes and logX.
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
    // For pixel (0,10), the zero off-diagonals make the order of A's entries irrelevant. The
    // linear X is 2·0 + 1 = 1, which is raised to e by the log axis, and Y is −1·10 + 50 = 40.
    ASSERT_TRUE(View()->PixelToGraph(X, Y, {0, 10}));
    EXPECT_DOUBLE_EQ(X, std::exp(1.0));
    EXPECT_DOUBLE_EQ(Y, 40.0);
}
