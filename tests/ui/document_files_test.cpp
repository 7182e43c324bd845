// Document files in the running program: Save, Save As, the close question, the opening roads
// for .kpd and legacy files, windows made from the records of a file, and the modified flag.

#include "appcore/files/document_file.h"
#include "appcore/files/legacy_bitmap.h"
#include "appcore/files/legacy_view_record.h"
#include "appcore/commands/message_box.h"
#include "appcore/data/output_format.h"
#include "ui/framework/doc_template.h"
#include "ui/framework/mdi_child.h"
#include "appcore/model/document_limits.h"
#include "ui/panes/user_controls.h"
#include "document_fixture.h"
#include "base/file_bytes.h"
#include "base/files/sibling_name.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace {

class DocumentFilesTest : public DocumentFixture {
protected:
    // An open image with two windows, each calibrated and holding its own sets.
    void OpenTwoCalibratedWindows()
    {
        ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
        ASSERT_TRUE(Frame()->ExecuteCommand(ID_WINDOW_NEW));
        ASSERT_EQ(WindowCount(), 2);
        const auto views = Doc()->KoptraViews();
        ASSERT_EQ(views.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            ViewData& d = views[i]->data;
            d.axisSet = 1;
            d.markers = {3, 0, {10, 110, 10, 0}, {20, 20, 120, 0}, {0, 1.0 + i, 0, 0}, {0, 0, 1, 0}};
            d.transform = {0.01 * (i + 1), 0, 0, -0.01, -0.1, 1.2, 0, i};
            d.numsigx = d.numsigy = 2;  // the calibration would give 3: a stored choice reads back as stored
            d.dataSets.EditSets()[0].points = {{10 + i, 20, 0, 1}, {60, 70, 0.5, 0.5}};
            d.dataSets.AddSet();
            d.dataSets.EditSets()[1].name = i ? L"second \u20AC" : L"first & <co>";
            d.dataSets.EditSets()[1].points = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
            d.dataSets.SetCurrent(1);
            d.dataSets.EditSelectionFlags() = {0, 1, static_cast<uint8_t>(i)};
            d.mode = ManualPick;
            views[i]->SetMode(ManualPick);
            views[i]->Controls()->SetWindowSizeText(7 + 16 * i);  // neither is the automatic size
        }
        ASSERT_NE(Doc()->model.autoWinSize, 7);
        ASSERT_NE(Doc()->model.autoWinSize, 23);
        first_ = views[0]->data;
        second_ = views[1]->data;
    }

    bool SaveAs(const QString& path)
    {
        ui.saveAnswer = path;
        return Frame()->ExecuteCommand(ID_FILE_SAVE_AS);
    }

    void CloseAll()
    {
        for (auto* frame : Frame()->ChildFrames()) frame->close();
        WaitFor([&] { return WindowCount() == 0 && app->GetDocTemplate()->Documents().empty(); });
    }

    static void ExpectSameWindow(const ViewData& a, const ViewData& b)
    {
        EXPECT_EQ(a.axisSet, b.axisSet);
        EXPECT_EQ(a.markers, b.markers);
        EXPECT_EQ(a.transform, b.transform);
        EXPECT_EQ(a.mode, b.mode);
        EXPECT_EQ(a.numsigx, b.numsigx);
        EXPECT_EQ(a.numsigy, b.numsigy);
        EXPECT_EQ(a.dataSets.Sets(), b.dataSets.Sets());
        EXPECT_EQ(a.dataSets.CurrentIndex(), b.dataSets.CurrentIndex());
        EXPECT_EQ(a.dataSets.SelectionFlags(), b.dataSets.SelectionFlags());
    }

    ViewData first_, second_;
};

}  // namespace

TEST_F(DocumentFilesTest, SavedWindowsComeBackAsWindows)
{
    OpenTwoCalibratedWindows();
    // A window picking the background colour stores the mode the pick returns to.
    Doc()->KoptraViews()[1]->BeginPickBackgroundColor();
    const QString path = files.filePath(QStringLiteral("two.kpd"));
    ASSERT_TRUE(SaveAs(path));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Document saved..."));
    EXPECT_EQ(Doc()->GetTitle(), QStringLiteral("two.kpd"));
    EXPECT_EQ(QString::fromStdWString(app->RecentFiles().Entries().front()), QFileInfo(path).absoluteFilePath());
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_FALSE(Doc()->model.undo);  // nothing to undo after a save
    EXPECT_FALSE(State(ID_EDIT_UNDO).IsEnabled());

    CloseAll();
    ASSERT_EQ(WindowCount(), 0);
    ASSERT_TRUE(app->OpenDocumentFile(path));
    WaitFor([&] { return WindowCount() == 2; });
    ASSERT_EQ(WindowCount(), 2);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Undo complete"));  // the windows took their records
    const auto views = Doc()->KoptraViews();
    ASSERT_EQ(views.size(), 2u);
    ExpectSameWindow(views[0]->data, first_);
    ExpectSameWindow(views[1]->data, second_);
    // Each window stored the scan-window size of its own panel, and its panel shows it again.
    EXPECT_EQ(views[0]->Controls()->GetWindowSize(), 7);
    EXPECT_EQ(views[1]->Controls()->GetWindowSize(), 23);
    EXPECT_EQ(Doc()->GetTitle(), QStringLiteral("two.kpd"));
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_FALSE(Doc()->model.undo);
    EXPECT_TRUE(Doc()->model.loadedViews.empty());
    EXPECT_FALSE(State(ID_RELOAD_IMAGE).IsEnabled());  // a document file is no image file
}

TEST_F(DocumentFilesTest, SaveAsksForANameOnceThenWritesThere)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("scan.png"))));
    const QString image = files.filePath(QStringLiteral("scan.png"));
    const QByteArray imageBytes = [&] { QFile f(image); f.open(QIODevice::ReadOnly); return f.readAll(); }();

    // Save on a document from an image file asks, and cancelling says so.
    ui.saveAnswer.clear();
    Frame()->ExecuteCommand(ID_FILE_SAVE);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Save canceled"));

    const QString path = files.filePath(QStringLiteral("scan.kpd"));
    ui.saveAnswer = path;
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_SAVE));
    ASSERT_TRUE(QFileInfo::exists(path));
    const auto firstTime = std::filesystem::last_write_time(path.toStdString());

    // Now Save writes without asking.
    ui.saveAnswer = files.filePath(QStringLiteral("never.kpd"));
    View()->data.dataSets.AddPoint(5, 5, 0, 0);
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_SAVE));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Document saved..."));
    EXPECT_FALSE(QFileInfo::exists(ui.saveAnswer));
    EXPECT_GE(std::filesystem::last_write_time(path.toStdString()), firstTime);
    EXPECT_EQ([&] { QFile f(image); f.open(QIODevice::ReadOnly); return f.readAll(); }(), imageBytes);
}

TEST_F(DocumentFilesTest, TheCloseQuestionNeverWritesOverTheImageFile)
{
    const QString image = WriteImage(QStringLiteral("keep.png"));
    ASSERT_TRUE(app->OpenDocumentFile(image));
    const QByteArray before = [&] { QFile f(image); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    Doc()->SetModifiedFlag(true);
    ui.messageAnswer = IDYES;
    ui.saveAnswer = files.filePath(QStringLiteral("keep.kpd"));
    EXPECT_TRUE(Doc()->SaveModified());
    EXPECT_TRUE(QFileInfo::exists(ui.saveAnswer));
    EXPECT_EQ([&] { QFile f(image); f.open(QIODevice::ReadOnly); return f.readAll(); }(), before);
    EXPECT_FALSE(Doc()->IsModified());
}

TEST_F(DocumentFilesTest, AFailedSaveShowsWhyAndKeepsTheModifiedFlag)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    EXPECT_FALSE(Doc()->IsModified());
    Doc()->Crop({0, 0}, {99, 99});  // an image change marks the document
    EXPECT_TRUE(Doc()->IsModified());
    ASSERT_TRUE(Doc()->model.undo);

    ui.boxes.clear();
    const QString missing = files.filePath(QStringLiteral("missing/plot.kpd"));
    SaveAs(missing);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("FAILED TO SAVE DOCUMENT!"));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("Failed to create zip file \"%1\": No such file or directory").arg(missing));
    EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Error:"));
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_FALSE(Doc()->model.undo);  // not even a failed save leaves something to undo
    EXPECT_EQ(Doc()->GetTitle(), QStringLiteral("plot.png"));
}

// A document beyond what a document file holds is refused by the save, which says why and
// touches nothing; New Window stops at the most windows a document file holds.
TEST_F(DocumentFilesTest, TheDocumentsLimitsAreRefusedWithABoxBeforeAnythingIsMade)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    const QString path = WriteBytes(QStringLiteral("plot.kpd"), "the old document");
    Doc()->SetModifiedFlag(true);
    View()->data.dataSets.EditCurrent().points.assign(kMostDocumentPoints + 1, DataPoint {1, 2, 3, 4});
    ui.boxes.clear();
    SaveAs(path);
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("FAILED TO SAVE DOCUMENT!"));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("Cannot save the document: its windows hold 1,000,001 data points together, "
                                               "more than the 1,000,000 a document file holds. Nothing was written; the "
                                               "data sets can still be saved as text."));
    EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Error:"));
    EXPECT_EQ([&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }(), QByteArray("the old document"));
    EXPECT_TRUE(Doc()->IsModified());
    View()->data.dataSets.EditCurrent().points.clear();

    for (size_t i = 1; i < kMaxDocumentViews; ++i) ASSERT_TRUE(Frame()->ExecuteCommand(ID_WINDOW_NEW));
    ASSERT_EQ(WindowCount(), static_cast<int>(kMaxDocumentViews));
    ui.boxes.clear();
    Frame()->ExecuteCommand(ID_WINDOW_NEW);
    EXPECT_EQ(WindowCount(), static_cast<int>(kMaxDocumentViews));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              QStringLiteral("The document has 256 windows, the most a document file holds. Close a window to open another."));
    EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Error:"));
    ASSERT_TRUE(SaveAs(path));  // the most windows save
}

TEST_F(DocumentFilesTest, SavingThroughALinkKeepsTheLinkAndTheNameTheUserGave)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    std::filesystem::create_directory(files.filePath(QStringLiteral("store")).toStdString());
    const QString link = files.filePath(QStringLiteral("plot.kpd"));
    std::filesystem::create_symlink("store/real.kpd", link.toStdString());  // names no file yet
    ASSERT_TRUE(SaveAs(link));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(files.filePath(QStringLiteral("store/real.kpd"))).isFile());
    EXPECT_EQ(Doc()->GetPathName(), QFileInfo(link).absoluteFilePath());
    EXPECT_EQ(Doc()->GetTitle(), QStringLiteral("plot.kpd"));
    EXPECT_EQ(QString::fromStdWString(app->RecentFiles().Entries().front()), QFileInfo(link).absoluteFilePath());

    // Save again goes through the link too.
    View()->data.dataSets.AddPoint(5, 5, 0, 0);
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_SAVE));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(Doc()->IsModified());
}

TEST_F(DocumentFilesTest, BadDocumentsShowTheReadersMessagesOnEveryRoad)
{
    const QString notZip = WriteBytes(QStringLiteral("bad.kpd"), QByteArray("PK\x03\x04 nothing else"));
    EXPECT_FALSE(app->OpenDocumentFile(notZip));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("Failed to open KPD file as ZIP file"));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Failed to load \"%1\"...").arg(notZip));
    EXPECT_EQ(WindowCount(), 0);

    // A legacy file whose bitmap is cut: the block's message, then the corrupt one.
    QByteArray legacy(kLegacyHeader, static_cast<int>(kLegacyHeaderSize));
    legacy += QByteArray("BM\x10\0\0\0\0\0\0\0\0\0\0\0\x05\0\0\0xx", 20);
    const QString old = WriteBytes(QStringLiteral("old.zip"), legacy);
    ui.openAnswer = old;
    ui.boxes.clear();
    Frame()->ExecuteCommand(ID_FILE_OPEN_IMAGE);
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_TRUE(ui.boxes[0].text.startsWith(QStringLiteral("Failed to read compressed bitmap from file: ")));
    EXPECT_EQ(ui.boxes[1].text, QStringLiteral("The file \"%1\" is not a Koptra document file, or it is corrupt.").arg(old));
    EXPECT_EQ(WindowCount(), 0);
}

// A save killed while it wrote in place leaves the file damaged and its old content whole in a
// copy beside it: the box of a document or an image that then fails to open names the copy.
TEST_F(DocumentFilesTest, AFileThatFailsToOpenNamesTheCopyAKilledSaveLeft)
{
    // The copies' paragraph follows the message; the newest copy that opens (the first the list
    // gives) comes first, and its content's time with it, then the others in the list's order.
    auto expectNaming = [](const QString& box, const QString& text, const QStringList& copies) {
        EXPECT_TRUE(box.startsWith(text + QStringLiteral("\n"))) << box.toStdString();
        const QString paragraph = box.mid(box.lastIndexOf(QStringLiteral("\n\n")) + 2);
        EXPECT_TRUE(paragraph.startsWith(copies.size() == 1 ? QStringLiteral("A save that did not finish")
                                                            : QStringLiteral("Saves that did not finish")))
            << paragraph.toStdString();
        EXPECT_TRUE(paragraph.contains(QStringLiteral("\"%1\", which holds the content of ").arg(copies.front())))
            << paragraph.toStdString();
        qsizetype at = 0;
        for (const QString& copy : copies) {
            at = paragraph.indexOf(QStringLiteral("\"%1\"").arg(copy), at);
            EXPECT_GE(at, 0) << copy.toStdString() << " in " << paragraph.toStdString();
        }
    };
    // Copies of one age are named in the order of their numbers.
    auto sameAge = [](const QStringList& copies) {
        for (const QString& copy : copies) {
            QFile file(copy);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(1765000000), QFileDevice::FileModificationTime));
        }
    };
    // Copies that open: a document saved, a picture written.
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("source.png"))));
    const QString source = files.filePath(QStringLiteral("source.kpd"));
    ASSERT_TRUE(SaveAs(source));
    CloseAll();
    ui.boxes.clear();
    const QString oldPicture = WriteImage(QStringLiteral("old.png"));
    const QString doc = WriteBytes(QStringLiteral("doc.kpd"), QByteArray("PK\x03\x04 cut short"));
    ASSERT_TRUE(QFile::copy(source, doc + ".bk1"));
    EXPECT_FALSE(app->OpenDocumentFile(doc));
    ASSERT_EQ(ui.boxes.size(), 1u);
    expectNaming(ui.boxes[0].text, QStringLiteral("Failed to open KPD file as ZIP file"), {doc + ".bk1"});

    const QString picture = WriteBytes(QStringLiteral("plot.png"), QByteArray("\x89PNG\r\n\x1a\nnonsense", 17));
    // The first copy by number is damaged itself: the one that opens is named first, then it.
    WriteBytes(QStringLiteral("plot.png.bk1"), QByteArray("\x89PNG\r\n\x1a\ndamaged too", 19));
    ASSERT_TRUE(QFile::copy(oldPicture, picture + ".bk2"));
    sameAge({picture + ".bk1", picture + ".bk2"});
    const QStringList copies = {picture + ".bk2", picture + ".bk1"};
    EXPECT_FALSE(app->OpenDocumentFile(picture));
    expectNaming(ui.boxes.back().text, QStringLiteral("Unable to read the specified file: %1").arg(picture), copies);
    ui.openAnswer = picture;
    Frame()->ExecuteCommand(ID_FILE_OPEN_IMAGE);
    expectNaming(ui.boxes.back().text, QStringLiteral("Unable to load specified image."), copies);

    const QString reloaded = WriteImage(QStringLiteral("reloaded.png"));
    ASSERT_TRUE(app->OpenDocumentFile(reloaded));
    WriteBytes(QStringLiteral("reloaded.png"), QByteArray("\x89PNG\r\n\x1a\ncut", 12));
    ASSERT_TRUE(QFile::copy(oldPicture, reloaded + ".bk1"));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_RELOAD_IMAGE));
    expectNaming(ui.boxes.back().text, QStringLiteral("Failed to reload image \"%1\"...").arg(reloaded), {reloaded + ".bk1"});
}

// The copy a killed save left opens as what it is a copy of, by the road every way of opening a
// file takes and by the Open Image dialog; Save then asks where to put it back.
TEST_F(DocumentFilesTest, ASavesCopyOpensAsWhatItIsACopyOf)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    const QString document = files.filePath(QStringLiteral("dmg.kpd")), copy = document + QStringLiteral(".bk3");
    ASSERT_TRUE(SaveAs(document));
    CloseAll();
    ASSERT_TRUE(QFile::rename(document, copy));
    ui.boxes.clear();
    ASSERT_TRUE(app->OpenDocumentFile(copy));
    ASSERT_TRUE(Doc());
    EXPECT_TRUE(Doc()->model.HasImage());
    EXPECT_EQ(Doc()->GetPathName(), copy);
    ui.saveAnswer = document;
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_SAVE));
    EXPECT_EQ(ui.saveRequests.size(), 2u) << "Save wrote over the copy instead of asking";
    EXPECT_TRUE(QFileInfo::exists(document));
    CloseAll();
    ui.openAnswer = copy;
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_OPEN_IMAGE));
    EXPECT_EQ(WindowCount(), 1);
    CloseAll();

    // The copy of a document whose name takes all 255 bytes keeps ".kpd" before its ending.
    const QString longest = files.filePath(QString(251, QLatin1Char('x')) + QStringLiteral(".kpd"));
    const QString longestCopy = QString::fromStdString(BackupName(longest.toStdString(), 1));
    ASSERT_TRUE(QFile::rename(copy, longest));
    ASSERT_TRUE(QFile::rename(longest, longestCopy));
    ASSERT_TRUE(app->OpenDocumentFile(longestCopy));
    ASSERT_TRUE(Doc());
    EXPECT_TRUE(Doc()->model.HasImage());

    // A picture's copy, a PNG's known by its first bytes, a Targa's by its name alone.
    for (const QString& name : {QStringLiteral("plot.png"), QStringLiteral("scan.tga")}) {
        const QString picture = WriteImage(name), pictureCopy = picture + QStringLiteral(".bk1");
        ASSERT_TRUE(QFile::rename(picture, pictureCopy));
        EXPECT_TRUE(app->OpenDocumentFile(pictureCopy)) << name.toStdString();
    }
    EXPECT_TRUE(ui.boxes.empty()) << ui.boxes.front().text.toStdString();
}

// The guide's way back for a picture: its copy opened, Save Image As under the picture's own
// name puts the picture back, which then opens as the picture it was.
TEST_F(DocumentFilesTest, APicturesCopyGoesBackWithSaveImageAs)
{
    const QString picture = WriteImage(QStringLiteral("plot.png")), pictureCopy = picture + QStringLiteral(".bk1");
    ASSERT_TRUE(QFile::copy(picture, pictureCopy));
    WriteBytes(QStringLiteral("plot.png"), QByteArray("\x89PNG\r\n\x1a\ncut", 12));
    ASSERT_TRUE(app->OpenDocumentFile(pictureCopy));
    ui.saveAnswer = picture;
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_SAVE_IMAGE_AS));
    EXPECT_TRUE(ui.boxes.empty()) << ui.boxes.front().text.toStdString();
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    EXPECT_EQ(LoadImageFile(picture.toStdWString().c_str(), image, mask, error, nullptr, 1), 1)
        << QString::fromStdWString(error).toStdString();
    QFile written(picture);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8)) << "a picture, not a document";
    EXPECT_EQ(image.Width(), 300);
    EXPECT_EQ(image.Height(), 200);
    EXPECT_TRUE(QFileInfo::exists(pictureCopy)) << "the user's copy stays until the user removes it";
}

TEST_F(DocumentFilesTest, ALegacyDocumentOpensOneWindowPerRecord)
{
    ViewSnapshot record;
    record.sets.emplace_back(1);
    record.sets[0].points = {{3, 4, 0.5, 0.25}};
    record.currentSet = 0;
    record.selected = {1};
    record.mode = 7;  // stored as read; restoring clamps it
    record.markers.axisCount = 9;
    record.screenFormat = L"stored %lg";  // the formats come from the settings instead
    record.outputFormat = L"stored %lg\t%lg";
    record.windowSize = 33;
    const QString path = files.filePath(QStringLiteral("OLD.KPD"));
    {
        CheckedFileWriter out(path.toStdWString().c_str());
        out.Write(kLegacyHeader, kLegacyHeaderSize);
        std::wstring error;
        ASSERT_EQ(WriteCompressedBitmap(out, ImageBitmap::Create(30, 20, 24, false), error), 1);
        for (uint32_t field : {30u, 20u, 0xFFFFFFu, 0u, 0u, 3u}) {
            const uint8_t b[4] = {static_cast<uint8_t>(field), static_cast<uint8_t>(field >> 8),
                                  static_cast<uint8_t>(field >> 16), static_cast<uint8_t>(field >> 24)};
            out.Write(b, 4);
        }
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(WriteViewSnapshot(out, record));
        ASSERT_TRUE(out.Close());
    }
    ASSERT_TRUE(app->OpenDocumentFile(path));
    ASSERT_TRUE(WaitFor([&] { return WindowCount() == 3; }));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Undo complete"));
    EXPECT_FALSE(Doc()->model.undo);
    const ViewFormats fromSettings =
        RebuildFormats(record.numsigx, record.numsigy, app->settings.FormatString, app->settings.ClipFormatString);
    for (CKoptraView* view : Doc()->KoptraViews()) {
        EXPECT_EQ(view->data.dataSets.Sets(), record.sets);
        EXPECT_EQ(view->data.dataSets.SelectionFlags(), record.selected);
        EXPECT_EQ(view->data.markers.axisCount, 4);
        EXPECT_EQ(view->data.mode, SetAxes);
        EXPECT_EQ(view->data.screenFormat, fromSettings.screen.format);
        EXPECT_EQ(view->data.outputFormat, fromSettings.output.format);
        EXPECT_EQ(view->Controls()->GetWindowSize(), 33);
    }
    EXPECT_EQ(Doc()->model.width, 30);
    EXPECT_GT(Doc()->model.autoWinSize, 0);
}
