/*
 * Checks the translation of bar-separated filter strings, pairs of a label and semicolon-separated
 * patterns, into Qt name filters and their case-blind matching. It also checks how an initial name
 * is split into folder, filter index and file name. A file dialog is built from a request, and the
 * test checks its folder, filter, case handling, suffix and icon provider. The image tests convert
 * a paletted bitmap to QImage and back, and turn QImages of several formats into the 32-bit opaque
 * clipboard bitmap.
 */
#include "ui/framework/qt_file_filter.h"
#include "ui/framework/image_convert.h"
#include "ui/framework/qt_ui_services.h"

#include <QAbstractFileIconProvider>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Each label and pattern pair gives one filter. A label's own bracketed list has ';' turned into
// spaces, a label with no list gains one built from its patterns, and *.* becomes *.
TEST(FileFilter, WindowsFiltersBecomeQtNameFilters)
{
    const std::vector<NameFilter> f = ParseWindowsFilter(QStringLiteral(
        "Koptra Document Files (*.kpd)|*.kpd|All Supported Image files|*.bmp;*.gif;*.png|"
        "SGI image files (*.sgi;*.rgb)|*.sgi;*.rgb|All files (*.*)|*.*|"));
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0].label, QStringLiteral("Koptra Document Files (*.kpd)"));
    EXPECT_EQ(f[1].label, QStringLiteral("All Supported Image files (*.bmp *.gif *.png)"));
    EXPECT_EQ(f[2].label, QStringLiteral("SGI image files (*.sgi *.rgb)"));
    EXPECT_EQ(f[3].patterns, QStringList{QStringLiteral("*")}) << "*.* matches names without a dot too";
    // An empty string gives no filters.
    EXPECT_TRUE(ParseWindowsFilter(QString()).empty());
    EXPECT_EQ(ParseWindowsFilter(QStringLiteral("Only text|*.txt")).size(), 1u) << "a missing final bar is fine";

    // Matching ignores letter case but covers the whole name, so "graph.kpdx" fails *.kpd.
    EXPECT_TRUE(MatchesPatterns(QStringLiteral("Graph.KPD"), f[0].patterns));
    EXPECT_TRUE(MatchesPatterns(QStringLiteral("scan.Rgb"), f[2].patterns));
    EXPECT_FALSE(MatchesPatterns(QStringLiteral("graph.kpdx"), f[0].patterns));
}

TEST(FileFilter, InitialNameGivesFolderFilterAndFile)
{
    const std::vector<NameFilter> f = ParseWindowsFilter(QStringLiteral("Docs|*.kpd|Pictures|*.png;*.bmp|"));
    // A wildcard name picks the filter that holds its pattern: *.png is in the second filter, so
    // the index is 1 and no file name is left.
    InitialSelection s = SplitInitialName(QStringLiteral("/data/graphs/*.png"), f);
    EXPECT_EQ(s.directory, QStringLiteral("/data/graphs"));
    EXPECT_EQ(s.filterIndex, 1);
    EXPECT_TRUE(s.fileName.isEmpty());
    // A plain file name leaves the filter at 0, even though its extension is png.
    s = SplitInitialName(QStringLiteral("/data/graphs/plot.png"), f);
    EXPECT_EQ(s.directory, QStringLiteral("/data/graphs"));
    EXPECT_EQ(s.fileName, QStringLiteral("plot.png"));
    EXPECT_EQ(s.filterIndex, 0);
}

TEST(FileFilter, DialogStartsThereAndIgnoresLetterCase)
{
    QTemporaryDir dir;
    FileDialogRequest request{QStringLiteral("Open"), QStringLiteral("Koptra Document Files (*.kpd)|*.kpd|All files (*.*)|*.*|"),
                              dir.path() + QStringLiteral("/*.kpd"), QStringLiteral("kpd")};
    const auto dialog = MakeFileDialog(nullptr, request, QFileDialog::AcceptOpen);
    // The dialog starts in the initial name's folder, on the filter holding *.kpd, with case-blind
    // listing and kpd added to names typed without an extension.
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(dir.path()).absolutePath());
    EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("Koptra Document Files (*.kpd)"));
    EXPECT_FALSE(dialog->filter().testFlag(QDir::CaseSensitive));
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("kpd"));
}

// A file the dialog lists is known by its name: its content is never read, since a file that
// gives no bytes (/proc/kmsg) would freeze the window.
TEST(FileFilter, DialogKnowsFilesByNameWithoutReadingThem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4\n");  // what a content look would call a PDF
    file.close();
    FileDialogRequest request{QStringLiteral("Open"), QStringLiteral("All files (*.*)|*.*|"), dir.path() + QStringLiteral("/*.*"),
                              QString()};
    const auto dialog = MakeFileDialog(nullptr, request, QFileDialog::AcceptOpen);
    const QAbstractFileIconProvider* provider = dialog->iconProvider();
    ASSERT_NE(provider, nullptr);
    const QFileInfo info(path);
    const QMimeDatabase mimes;
    // Precondition: for this file, a look at content and a look at the extension give different
    // MIME types. Without that, the next check could not tell which way the provider decided.
    ASSERT_NE(mimes.mimeTypeForFile(info).name(), mimes.mimeTypeForFile(info, QMimeDatabase::MatchExtension).name());
    // The type text comes from the extension-only lookup.
    EXPECT_EQ(provider->type(info), mimes.mimeTypeForFile(info, QMimeDatabase::MatchExtension).comment());
}

TEST(ImageConvert, RoundTripThroughQImage)
{
    // Three by two pixels at 8 bits with a two-entry palette. The test expects untouched pixels to
    // read as entry 0, red, and the next line sets pixel (1,0) to entry 1, blue.
    ImageBitmap bitmap = ImageBitmap::Create(3, 2, 8, false, {MakeRgbQuad(255, 0, 0), MakeRgbQuad(0, 0, 255)});
    ASSERT_FALSE(bitmap.IsEmpty());
    bitmap.Row(0)[1] = 1;
    const QImage image = ImageBitmapToQImage(bitmap);
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 255));
    // The result is a 32-bit bitmap stored bottom-up. Pixel (2,1), never set, must still read red.
    const ImageBitmap back = QImageToClipboardBitmap(image);
    ASSERT_EQ(back.BitCount(), 32);
    EXPECT_FALSE(back.IsTopDown());
    EXPECT_EQ(GetPixelColor(back, 1, 0), MakeRgbQuad(0, 0, 255));
    EXPECT_EQ(GetPixelColor(back, 2, 1), MakeRgbQuad(255, 0, 0));
    // An empty input gives an empty output in both directions.
    EXPECT_TRUE(ImageBitmapToQImage(ImageBitmap()).isNull());
    EXPECT_TRUE(QImageToClipboardBitmap(QImage()).IsEmpty());
}

// Other forms are converted in strips: every row of a tall picture arrives, with its colour kept
// and alpha dropped, so the window can show the bitmap's own rows.
TEST(ImageConvert, AnyQImageBecomesTheClipboardsOpaqueBitmap)
{
    // The same picture is tried in four formats, ARGB32 included, each converted from an ARGB32
    // source.
    for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGBA64, QImage::Format_Indexed8, QImage::Format_RGB32}) {
        SCOPED_TRACE(static_cast<int>(format));
        QImage image(3, 150, QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgba(y, 10 * x, 255 - y, x == 1 ? 255 : 40 * x));
        image = image.convertToFormat(format, Qt::ThresholdDither);
        const ImageBitmap bitmap = QImageToClipboardBitmap(image);
        ASSERT_EQ(bitmap.BitCount(), 32);
        // `converted` starts true, so the check below proves DisplayImage cleared it.
        bool flipped = false, converted = true;
        DisplayImage(bitmap, flipped, converted);
        EXPECT_FALSE(converted) << "the window shows the bitmap's own rows";
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // Expected colours are read from the converted image, so any colour loss in
                // Indexed8 is already in them, and the alpha is dropped.
                const QRgb expected = image.pixel(x, y);
                ASSERT_EQ(GetPixelColor(bitmap, x, y), MakeRgbQuad(qRed(expected), qGreen(expected), qBlue(expected))) << x << "," << y;
            }
    }
}
