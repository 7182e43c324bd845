// The icon image and PSD layer choosers, shown by the readers themselves and answered offscreen.

#include "imagelayer/dialogs/dialog_host.h"
#include "imagelayer/dialogs/image_choosers.h"
#include "imagelayer/formats/ico.h"
#include "imagelayer/formats/psd.h"
#include "modal_script.h"
#include "tests/support/ico_builder.h"
#include "tests/support/psd_builder.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Returns null when the shown widget is not a DialogHost.
DialogHost* Host(QWidget* w) { return qobject_cast<DialogHost*>(w); }

QStringList Rows(QListWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    return rows;
}

// A press, a release, then the double click, as the list's viewport receives them.
void DoubleClickRow(QListWidget* list, int row)
{
    // Lays out the items first, so visualItemRect gives a real place even if the list has not been
    // laid out yet offscreen.
    list->doItemsLayout();
    const QPointF at = list->visualItemRect(list->item(row)).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &event);
    }
}

// 16 x 16 at 4 bits, 32 x 32 at 8 bits, 48 x 48 at 32 bits.
std::wstring ThreeIcons(const TempFolder& dir)
{
    std::vector<IconSpec> specs(3);
    // Palette sizes per entry are 16, 256 and 0. The colorCount field keeps only the low byte, so
    // 16 stays 16, while 256 and 0 both become 0.
    const int sides[3] = {16, 32, 48}, depths[3] = {4, 8, 32}, tables[3] = {16, 256, 0};
    for (int i = 0; i < 3; ++i) {
        specs[size_t(i)].width = specs[size_t(i)].height = sides[i];
        specs[size_t(i)].depth = depths[i];
        specs[size_t(i)].colorCount = tables[i] & 255;
        specs[size_t(i)].table.assign(size_t(tables[i]), 0);
    }
    WriteBytes(dir.File("three.ico"), BuildIco(specs));
    return dir.WidePath("three.ico");
}

// What one reader call returned: its result code, the image and the error text.
struct Read {
    int result = 0;
    ImageBitmap image;
    ErrorText error;
};

Read ReadIco(const std::wstring& path)
{
    Read r;
    MaskBitmap mask;
    DialogImageChooser chooser;
    // The chooser passed in shows the dialog that the running ModalScript answers. The mask is
    // read and thrown away.
    r.result = ReadIcoImage(&chooser, path.c_str(), r.image, mask, r.error, 0);
    return r;
}

Read ReadPsd(const std::wstring& path)
{
    Read r;
    MaskBitmap mask;
    DialogImageChooser chooser;
    r.result = ReadPsdImage(&chooser, path.c_str(), r.image, mask, r.error, 0);
    return r;
}

// A 1 x 1 document with three unnamed layers of widths 1, 2 and 3 (so each tells itself apart).
std::wstring ThreeLayers(const TempFolder& dir, const std::string& fileName, std::vector<std::string> names = {"", "", ""})
{
    PsdSpec s;
    s.width = 3;
    // Planar channels of three pixels each: 1,1,1 then 2,2,2 then 3,3,3, giving every merged pixel
    // 0x010203.
    s.merged = Raw({1, 1, 1, 2, 2, 2, 3, 3, 3});
    for (int i = 0; i < 3; ++i) {
        // Layer i holds i + 1 samples of value 50 * (i + 1), so the layers are grey 50, 100 and
        // 150.
        std::vector<uint8_t> samples(size_t(i + 1), uint8_t(50 * (i + 1)));
        Bytes raw = {0, 0};
        raw.insert(raw.end(), samples.begin(), samples.end());
        s.layers.push_back({.right = i + 1, .channels = {{0, raw}, {1, raw}, {2, raw}}, .name = names[size_t(i)]});
    }
    const std::wstring path = dir.WidePath(fileName);
    WriteBytes(dir.File(fileName), BuildPsd(s));
    return path;
}

}  // namespace

TEST(IconImageChooser, ListsTheEntriesAndReadsTheChosenOne)
{
    TempFolder dir;
    const std::wstring path = ThreeIcons(dir);
    QStringList rows;
    int selectedAtStart = -1;
    QString fileName;
    ModalScript script({[&](QWidget* w) {
        auto* list = Host(w)->ItemAs<QListWidget>(IDC_ICON_LIST);
        rows = Rows(list);
        // The first entry is expected to be current when the dialog opens.
        selectedAtStart = list->currentRow();
        fileName = Host(w)->ItemText(IDC_FILE_NAME);
        // A double click only selects.
        DoubleClickRow(list, 2);
        EXPECT_TRUE(w->isVisible());
        list->setCurrentRow(2);
        // Button 1 accepts the current row and button 2 cancels, as these tests use them.
        Host(w)->ItemAs<QPushButton>(1)->click();
    }});
    const Read r = ReadIco(path);
    EXPECT_EQ(rows, (QStringList{"16 x 16, 4 bpp", "32 x 32, 8 bpp", "48 x 48, 32 bpp"}));
    EXPECT_EQ(selectedAtStart, 0);
    EXPECT_EQ(fileName, QStringLiteral("three.ico"));
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.image.Width(), 48);
}

TEST(IconImageChooser, EscapeCloseOrOkWithoutARowEndAsUserCancel)
{
    TempFolder dir;
    const std::wstring path = ThreeIcons(dir);
    // Three ways to leave the dialog. Each must make the reader return 0 with the error "user
    // cancel".
    const std::vector<std::function<void(QWidget*)>> ways = {
        [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); },
        [](QWidget* w) { w->close(); },
        [](QWidget* w) {
            auto* list = Host(w)->ItemAs<QListWidget>(IDC_ICON_LIST);
            list->clearSelection();
            Host(w)->ItemAs<QPushButton>(1)->click();
            // OK with no current row leaves the dialog open, so button 2 is still there to cancel
            // it.
            EXPECT_TRUE(w->isVisible());  // refused
            Host(w)->ItemAs<QPushButton>(2)->click();
        },
    };
    for (const auto& way : ways) {
        // A fresh script for each way, since each read opens a new dialog.
        ModalScript script({way});
        const Read r = ReadIco(path);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.error, L"user cancel");
    }
}

TEST(PsdLayerChooser, ListsTheMergedImageAndTheLayersAndADoubleClickWorksAsOk)
{
    TempFolder dir;
    const std::wstring path = ThreeLayers(dir, "layers.psd");
    QStringList rows;
    QString fileName;
    ModalScript script({[&](QWidget* w) {
        auto* list = Host(w)->ItemAs<QListWidget>(IDC_PSD_LIST);
        rows = Rows(list);
        fileName = Host(w)->ItemText(IDC_FILE_NAME);
        DoubleClickRow(list, 2);
    }});
    const Read r = ReadPsd(path);
    // The merged image comes first, then one row per layer. The first unnamed layer shows as
    // "Background", so row 2 is the 2-pixel-wide layer.
    EXPECT_EQ(rows, (QStringList{"Complete drawing", "Background", "Layer 1", "Layer 2"}));
    EXPECT_EQ(fileName, QStringLiteral("layers.psd"));
    ASSERT_EQ(r.result, 1);
    // Layer 1 is 2 pixels of grey 100 on the 3-pixel canvas.
    const std::vector<uint32_t> pixels = Pixels(r.image);
    ASSERT_EQ(pixels.size(), 3u);
    EXPECT_EQ(pixels[1], 0x646464u);
    // Pixel 2 lies past the layer's right edge, so it must not carry the layer's grey.
    EXPECT_NE(pixels[2], 0x646464u);
}

TEST(PsdLayerChooser, OkOnCompleteDrawingGivesTheMergedImageAndEscapeCancels)
{
    TempFolder dir;
    const std::wstring path = ThreeLayers(dir, "merged.psd", {"Ciel \xe9t\xe9 \x80", "", ""});
    QStringList rows;
    ModalScript script({[&](QWidget* w) {
        rows = Rows(Host(w)->ItemAs<QListWidget>(IDC_PSD_LIST));
        // Return accepts the row that is current at start, the merged image.
        QTest::keyClick(w, Qt::Key_Return);
    }});
    const Read merged = ReadPsd(path);
    ASSERT_EQ(merged.result, 1);
    EXPECT_EQ(Pixels(merged.image), std::vector<uint32_t>(3, 0x010203u));
    EXPECT_EQ(rows.value(1), QString::fromUtf8("Ciel \u00e9t\u00e9 \u20ac"));

    // A second script answers the second read's dialog.
    ModalScript cancel({[](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }});
    const Read cancelled = ReadPsd(path);
    EXPECT_EQ(cancelled.result, 0);
    EXPECT_EQ(cancelled.error, L"user cancel");
}
