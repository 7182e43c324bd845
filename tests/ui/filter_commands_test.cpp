/*
 * Tests the image filter commands on a 60 by 40 page that SetUp opens, covering the one-step
 * filters, the slider dialogs that preview while the slider moves, and the background colour
 * dialog. Commands go through Frame()->ExecuteCommand, and ui.dialogScript stands in for the user
 * inside each dialog; its return value decides the dialog's outcome. Out-of-memory paths are
 * reached by arming FailPixelAllocationAfter before a step and setting it back to 0 after. A clone
 * taken before the command is the reference for undo and cancel, and FilterImage run directly on
 * that clone is the reference for OK.
 */
#include "ui/dialogs/adjust_dlg.h"
#include "ui/dialogs/bg_color_dlg.h"
#include "ui/dialogs/contrast_brightness_dlg.h"
#include "appcore/filters/image_filter.h"
#include "document_fixture.h"
#include "imagelayer/pixel_memory.h"

#include <QFrame>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QWindow>

namespace {

// Fixture that starts every test with the page open, so Doc(), View() and Frame() are always
// usable in the test bodies.
class FilterCommands : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        // A failed ASSERT here ends the test before its body runs, so the body never sees a
        // missing document.
        ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"), 60, 40)));
        ASSERT_TRUE(Doc());
    }
    void TearDown() override
    {
        // Set back to 0 before the base teardown, so a test that stops on a failed ASSERT while
        // allocations are armed to fail cannot carry that into teardown or into the next test.
        FailPixelAllocationAfter(0);
        DocumentFixture::TearDown();
    }

    QString Status() const { return Frame()->MessageText(); }
    // Commands that give no text leave an empty string, so the comparisons below need no optional
    // handling.
    QString UndoText() const { return State(ID_EDIT_UNDO).Text().value_or(QString()); }
    // Tests compare this before and after a step to count how many previews really changed the
    // image, e.g. start + 2 after two previews.
    unsigned ImageVersion() const { return Doc()->model.ImageVersion(); }
    // Lets the zero timers of the previews run (for checks that nothing ran).
    void Idle() { WaitFor([] { return false; }, 60); }
    // Waits for a preview to show its status.
    bool WaitStatus(const QString& text) { return WaitFor([&] { return Status() == text; }, 20000); }
    // Moves the slider to `value` with the preview's pixel memory failing, and waits for the box.
    void FailPreview(QSlider* slider, int value)
    {
        // Armed before the value changes, so the preview started by this move is the one that
        // meets the failure.
        FailPixelAllocationAfter(1);
        slider->setValue(value);
        // The preview runs later from the event loop, so the test waits for its error box rather
        // than checking right away.
        EXPECT_TRUE(WaitFor([&] { return !ui.boxes.empty(); }, 20000));
        // Disarmed once the box is up, so the rest of the dialog script and the command's own
        // ending allocate normally.
        FailPixelAllocationAfter(0);
    }

    // Exact identity: size, depth, palette, row order and every byte of the pixel data. The &&
    // chain stops early, so the bytes are compared only when all the header fields match.
    static bool Same(const ImageBitmap& a, const ImageBitmap& b)
    {
        return a.Width() == b.Width() && a.Height() == b.Height() && a.BitCount() == b.BitCount() &&
               a.ColorTable() == b.ColorTable() && a.IsTopDown() == b.IsTopDown() &&
               std::equal(a.Bits(), a.Bits() + a.ImageSize(), b.Bits());
    }
    // Compares only the visible colour of each pixel, so two images with different depths or
    // palettes still match. This is used where the command's result and FilterImage's direct
    // result may differ in storage.
    static bool SameColours(const ImageBitmap& a, const ImageBitmap& b)
    {
        if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x)
                if (GetPixelColor(a, x, y) != GetPixelColor(b, x, y)) return false;
        return true;
    }
    // Runs the filter directly, with no document, undo record or preview, and keeps only the
    // image. OK results are checked against this.
    static ImageBitmap Direct(const ImageBitmap& image, Colorref bg, int kind, int p1, int p2 = 0)
    {
        return FilterImage(image, bg, kind, p1, p2).image;
    }
};

}  // namespace

TEST_F(FilterCommands, OneStepFiltersTellTheirNamesAndUndo)
{
    // looksDifferent is false for grayscale: its bitmap changes, but a black and white page looks
    // the same on screen.
    struct Case { int id; const char* undo; const char* status; bool looksDifferent; };
    const Case cases[] = {
        {ID_EDGE_FILTER, "Undo edge filter\tCtrl+Z", "Edge filter applied", true},
        {ID_GRAY_SCALE, "Undo grayscale filter\tCtrl+Z", "Gray scale filter applied", false},  // the test page is black and white
        {ID_INVERT_COLORS, "Undo invert\tCtrl+Z", "Invert-filter applied", true},
    };
    for (const Case& c : cases) {
        // The clone is taken before each case runs, so every undo check compares against the state
        // that existed just before that command.
        const ImageBitmap before = Doc()->model.Image().Clone();
        const QImage shownBefore = View()->grab().toImage();
        ASSERT_TRUE(Frame()->ExecuteCommand(c.id));
        EXPECT_EQ(Status(), QString::fromUtf8(c.status));
        EXPECT_EQ(UndoText(), QString::fromUtf8(c.undo));
        // The bitmap must differ even for grayscale, so this also checks that a filter that looks
        // the same still replaces the image.
        EXPECT_FALSE(Same(Doc()->model.Image(), before));
        if (c.looksDifferent) {
            EXPECT_NE(View()->grab().toImage(), shownBefore) << "the window shows the filtered image: " << c.status;
        }
        // Depths the display wraps need no conversion; the others convert their shown tiles once per change.
        View()->grab();
        const int conversions = View()->DisplayConversions();
        View()->grab();
        EXPECT_EQ(View()->DisplayConversions(), conversions) << "no display conversion per paint";
        // Undo must restore the exact bytes, depth and palette, which is why Same is used here and
        // not SameColours.
        ASSERT_TRUE(Frame()->ExecuteCommand(ID_EDIT_UNDO));
        EXPECT_EQ(Status(), QStringLiteral("Undo complete"));
        EXPECT_TRUE(Same(Doc()->model.Image(), before));
    }
    // Inverting the white page makes black the background.
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_INVERT_COLORS));
    // The background colour is taken again from the result of the filter, so a white page turns
    // into a black one.
    EXPECT_EQ(Doc()->model.bgColor, MakeColorref(0, 0, 0));
}

// Each one-step filter is run with allocation failing: the command must report the failure once
// and keep the image unchanged, with no undo record left behind.
TEST_F(FilterCommands, OneStepFiltersOutOfMemoryKeepTheImageAndSaySo)
{
    const ImageBitmap before = Doc()->model.Image().Clone();
    for (int id : {ID_EDGE_FILTER, ID_GRAY_SCALE, ID_INVERT_COLORS}) {
        // The boxes are cleared for each id, so the count of exactly one applies to that command
        // alone.
        ui.boxes.clear();
        FailPixelAllocationAfter(1);  // the result's memory: the undo record is the image itself
        ASSERT_TRUE(Frame()->ExecuteCommand(id));
        FailPixelAllocationAfter(0);
        ASSERT_EQ(ui.boxes.size(), 1u) << id;
        EXPECT_EQ(ui.boxes[0].text, QStringLiteral("Out of memory..."));
        EXPECT_EQ(Status(), QStringLiteral("Out of memory...")) << id;
        EXPECT_TRUE(Same(Doc()->model.Image(), before)) << id;
        // With the result never built, no undo record may be left behind.
        EXPECT_FALSE(Doc()->model.undo) << id;
    }
}

// A filter started from its menu: before the wait cursor and the work, the menu is closed and
// the window painted without it, the image still the old one.
TEST_F(FilterCommands, OneStepFiltersPaintTheWindowWithoutTheMenuBeforeTheWork)
{
    // Paints of the main window or any widget in it (a repaint of the window paints what lies in it).
    struct PaintWatch : QObject {
        // A paint counts only under all of these conditions: it is in this window, no popup is
        // open, no wait cursor is set, and the image is still the old version. Together they mean
        // the window was painted after the menu closed and before the filter ran.
        const QWidget* frame;
        const CKoptraDoc* doc;
        unsigned oldVersion;
        int cleanPaints = 0;
        PaintWatch(const QWidget* f, const CKoptraDoc* d) : frame(f), doc(d), oldVersion(d->model.ImageVersion()) {}
        // Returns false so that the watched paint still happens normally; the filter only counts.
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            const auto* widget = qobject_cast<const QWidget*>(watched);
            if (event->type() == QEvent::Paint && widget && (widget == frame || frame->isAncestorOf(widget)) &&
                !QApplication::activePopupWidget() && !QApplication::overrideCursor() && doc->model.ImageVersion() == oldVersion)
                ++cleanPaints;
            return false;
        }
    };
    // A window paints only once the window system has shown it: the open ran no event loop.
    ASSERT_TRUE(WaitFor([&] { return Frame()->windowHandle() && Frame()->windowHandle()->isExposed(); }));
    for (int id : {ID_EDGE_FILTER, ID_GRAY_SCALE, ID_INVERT_COLORS}) {
        // A real popup menu is opened and made the active popup, so the command starts the same
        // way a menu choice would.
        QMenu menu;
        menu.addAction(QStringLiteral("Filter"));
        menu.popup(Frame()->mapToGlobal(QPoint(40, 40)));
        ASSERT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() == &menu; }));
        PaintWatch watch(Frame(), Doc());
        // Installed on the application so that it sees the paint events of every child widget, not
        // just the frame.
        qApp->installEventFilter(&watch);
        ASSERT_TRUE(Frame()->ExecuteCommand(id));
        // Removed inside the loop, because watch is a local object destroyed at the end of each
        // pass.
        qApp->removeEventFilter(&watch);
        EXPECT_FALSE(menu.isVisible()) << id;
        EXPECT_GE(watch.cleanPaints, 1) << id;
        // The image version must have changed, which shows that the counted clean paints happened
        // before the work and not after it.
        EXPECT_NE(Doc()->model.ImageVersion(), watch.oldVersion) << id;
    }
}

TEST_F(FilterCommands, BlackAndWhiteOpensAt70PagesBy97AndOkCanBeUndone)
{
    const ImageBitmap before = Doc()->model.Image().Clone();
    // An off-white background that is not a detected value, so the test can tell that OK replaces
    // it and that undo brings it back.
    Doc()->model.bgColor = MakeColorref(250, 250, 250);
    ui.dialogScript = [&](QDialog& dialog) {
        auto* adjust = dynamic_cast<CAdjustDlg*>(&dialog);
        EXPECT_TRUE(adjust);
        if (!adjust) return 0;
        QSlider* slider = adjust->Slider();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("B&W threshold:"));
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("1074"))->text(), QStringLiteral("More black"));
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("1075"))->text(), QStringLiteral("Less black"));
        EXPECT_EQ(slider->minimum(), 0);
        EXPECT_EQ(slider->maximum(), 765);
        EXPECT_EQ(slider->value(), 70);
        // The percentage is slider * 100 / 765 with the fraction dropped: 70 gives 9%, and 167
        // gives 16700 / 765 = 21.8, shown as 21%.
        EXPECT_EQ(Status(), QStringLiteral("Background threshold: 9%"));
        EXPECT_EQ(Doc()->model.Image().BitCount(), 1) << "the start state is previewed before the dialog shows";
        // One page step of 97 moves the slider from 70 to 167.
        slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
        EXPECT_EQ(slider->value(), 167);
        EXPECT_TRUE(WaitStatus(QStringLiteral("Background threshold: 21%")));
        // Returning 1 accepts the dialog as OK would; the cancel tests below return 0.
        return 1;
    };
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_BLACK_AND_WHITE));
    EXPECT_EQ(ui.dialogsRun, 1);
    EXPECT_EQ(Status(), QStringLiteral("Black and white filter applied"));
    // The result must look like the threshold filter at 167 applied to the saved image, using the
    // background that was in place when the dialog opened.
    EXPECT_TRUE(SameColours(Doc()->model.Image(), Direct(before, MakeColorref(250, 250, 250), kBlackAndWhite, 167)));
    EXPECT_EQ(Doc()->model.bgColor, kWhite) << "OK detects the background of the result";
    EXPECT_EQ(UndoText(), QStringLiteral("Undo black and white filter\tCtrl+Z"));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_EDIT_UNDO));
    // Undo restores both the image and the earlier background colour in one step.
    EXPECT_TRUE(Same(Doc()->model.Image(), before));
    EXPECT_EQ(Doc()->model.bgColor, MakeColorref(250, 250, 250));
}

TEST_F(FilterCommands, PreviewsRunOnlyForNewValuesAndABurstCoalesces)
{
    const ImageBitmap before = Doc()->model.Image().Clone();
    const Colorref bg = Doc()->model.bgColor;
    ui.dialogScript = [&](QDialog& dialog) {
        QSlider* slider = dynamic_cast<CAdjustDlg&>(dialog).Slider();
        // The same page step of 97 as the black and white dialog.
        EXPECT_EQ(slider->pageStep(), 97);
        const unsigned start = ImageVersion();
        // Pressing and releasing the slider where it is runs nothing.
        slider->setSliderDown(true);
        slider->setValue(230);
        slider->setSliderDown(false);
        Idle();
        EXPECT_EQ(ImageVersion(), start);
        // A burst, and another one that arrives after the first preview: two previews in all.
        for (int v = 300; v <= 330; ++v) slider->setValue(v);
        // Posted to run from the event loop, so this second burst arrives after the first preview
        // has started and adds exactly one more preview.
        QTimer::singleShot(0, &dialog, [slider] { for (int v = 400; v <= 450; ++v) slider->setValue(v); });
        // 450 * 100 / 765 = 58.8, shown as 58%, so this status belongs to the preview of the
        // second burst's last value.
        EXPECT_TRUE(WaitStatus(QStringLiteral("Threshold: 58%")));
        Idle();
        EXPECT_EQ(ImageVersion(), start + 2);
        // Back to a value just previewed: nothing runs.
        slider->setValue(449);
        slider->setValue(450);
        Idle();
        EXPECT_EQ(ImageVersion(), start + 2);
        // A value still pending when OK is pressed is previewed before the dialog ends.
        slider->setValue(500);
        return 1;
    };
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_REMOVE_NOISE));
    EXPECT_EQ(Status(), QStringLiteral("Noise filter applied"));
    EXPECT_TRUE(SameColours(Doc()->model.Image(), Direct(before, bg, kRemoveNoise, 500)));
}

TEST_F(FilterCommands, CancelOrOkAfterAFailedPreviewRestoresTheImageExactly)
{
    // A palettised image: depth and table must come back too.
    ImageBitmap image = ImageBitmap::Create(33, 20, 4, true, {MakeRgbQuad(255, 255, 255), MakeRgbQuad(9, 9, 9), MakeRgbQuad(200, 0, 0)});
    // Each row sets one byte, column y % 16, to two pixels from palette entries 1 and 2, swapping
    // their order on odd rows.
    for (int y = 0; y < 20; ++y) image.Row(y)[y % 16] = static_cast<uint8_t>((y & 1) ? 0x21 : 0x12);
    Doc()->model.SetImage(std::move(image));
    const ImageBitmap before = Doc()->model.Image().Clone();

    // Both passes cancel the dialog by returning 0. The second pass also makes its preview fail
    // first.
    for (bool failPreview : {false, true}) {
        ui.boxes.clear();
        ui.dialogScript = [&](QDialog& dialog) {
            QSlider* slider = dynamic_cast<CAdjustDlg&>(dialog).Slider();
            if (failPreview) FailPixelAllocationAfter(1);
            slider->setValue(2);
            // The good run waits for its status, and the failing run waits for its box. 20000 ms
            // allows for a slow preview.
            EXPECT_TRUE(WaitFor([&] { return failPreview ? !ui.boxes.empty() : Status() == QStringLiteral("Color resolution: 6 bits"); }, 20000));
            if (failPreview) {
                EXPECT_EQ(Status(), QStringLiteral("Out of memory...")) << "not the values it tried";
            }
            FailPixelAllocationAfter(0);
            return 0;
        };
        ASSERT_TRUE(Frame()->ExecuteCommand(ID_FLATTEN));
        // Cancel gives the same status whether or not a preview failed.
        EXPECT_EQ(Status(), QStringLiteral("Flatten filter was canceled"));
        EXPECT_TRUE(Same(Doc()->model.Image(), before)) << failPreview;
        EXPECT_FALSE(Doc()->model.undo) << failPreview;
        // The plain undo text shows that no earlier record was left standing.
        EXPECT_EQ(UndoText(), QStringLiteral("&Undo\tCtrl+Z"));
        ASSERT_EQ(ui.boxes.size(), failPreview ? 1u : 0u);
        if (failPreview) {
            EXPECT_EQ(ui.boxes[0].text, QStringLiteral("Out of memory..."));
            EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Error:"));
        }
    }

    // OK after a failed last preview ends as Cancel does, after the box: the image from before
    // the dialog, nothing to undo, and the status says why.
    ui.boxes.clear();
    ui.dialogScript = [&](QDialog& dialog) {
        FailPreview(dynamic_cast<CAdjustDlg&>(dialog).Slider(), 1);
        return 1;
    };
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FLATTEN));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(Status(), QStringLiteral("Out of memory..."));
    EXPECT_TRUE(Same(Doc()->model.Image(), before));
    EXPECT_FALSE(Doc()->model.undo);
}

TEST_F(FilterCommands, OkAfterAFailedPreviewAndAGoodOneCanBeUndone)
{
    // The failed preview cleared the undo record; the image the dialog saved becomes it again.
    const ImageBitmap before = Doc()->model.Image().Clone();
    const Colorref bg = Doc()->model.bgColor;
    ui.dialogScript = [&](QDialog& dialog) {
        QSlider* slider = dynamic_cast<CAdjustDlg&>(dialog).Slider();
        FailPreview(slider, 1);
        // A good preview after the failed one has to bring back the undo record that the failure
        // cleared.
        slider->setValue(2);
        EXPECT_TRUE(WaitStatus(QStringLiteral("Color resolution: 6 bits")));
        return 1;
    };
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FLATTEN));
    EXPECT_EQ(Status(), QStringLiteral("Flatten filter applied"));
    // The applied image equals flatten at 2 on the image from before the dialog, not on a preview.
    EXPECT_TRUE(SameColours(Doc()->model.Image(), Direct(before, bg, kFlatten, 2)));
    EXPECT_EQ(UndoText(), QStringLiteral("Undo flatten image\tCtrl+Z"));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_EDIT_UNDO));
    EXPECT_TRUE(Same(Doc()->model.Image(), before));
}

TEST_F(FilterCommands, NoDialogWhenTheImageCannotBeSaved)
{
    // Grayscale first leaves an undo record, and that record must outlive the failed attempt
    // below.
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_GRAY_SCALE));
    const ImageBitmap before = Doc()->model.Image().Clone();
    // Armed so that saving the image, which the dialog needs before it opens, fails.
    FailPixelAllocationAfter(1);
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_CONTRAST_BRIGHTNESS));
    FailPixelAllocationAfter(0);
    // The save failed, so the dialog was never run.
    EXPECT_EQ(ui.dialogsRun, 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("Out of memory..."));
    EXPECT_EQ(Status(), QStringLiteral("Out of memory..."));
    EXPECT_TRUE(Same(Doc()->model.Image(), before));
    EXPECT_EQ(UndoText(), QStringLiteral("Undo grayscale filter\tCtrl+Z")) << "the earlier record survives";
}

TEST_F(FilterCommands, ContrastAndBrightnessPreviewBothSliders)
{
    ui.dialogScript = [&](QDialog& dialog) {
        auto& cb = dynamic_cast<CContrastBrightnessDlg&>(dialog);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Contrast / Brightness:"));
        // Both sliders share the same range, page step and start value.
        for (QSlider* s : {cb.ContrastSlider(), cb.BrightnessSlider()}) {
            EXPECT_EQ(s->minimum(), 0);
            EXPECT_EQ(s->maximum(), 100);
            EXPECT_EQ(s->pageStep(), 10);
            EXPECT_EQ(s->value(), 50);
        }
        // Both percentages are (value - 50) * 2: 50 gives 0%, and contrast 0 gives -100%.
        EXPECT_EQ(Status(), QStringLiteral("Contrast: 0% Brightness: 0%"));
        cb.ContrastSlider()->setValue(0);
        EXPECT_TRUE(WaitStatus(QStringLiteral("Contrast: -100% Brightness: 0%")));
        // A page step of 10 takes brightness from 50 to 60, which is (60 - 50) * 2 = 20%.
        cb.BrightnessSlider()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        EXPECT_TRUE(WaitStatus(QStringLiteral("Contrast: -100% Brightness: 20%")));
        return 1;
    };
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_CONTRAST_BRIGHTNESS));
    EXPECT_EQ(Status(), QStringLiteral("Contrast and brightness applied"));
    // The pixel at the origin shows the combined result of the two slider settings on the page.
    EXPECT_EQ(GetPixelColor(Doc()->model.Image(), 0, 0), MakeRgbQuad(178, 178, 178));
    // The background is taken again from the result, so it matches the pixel at the origin.
    EXPECT_EQ(Doc()->model.bgColor, MakeColorref(178, 178, 178));
    EXPECT_EQ(UndoText(), QStringLiteral("Undo contrast/brightness\tCtrl+Z"));
}

TEST_F(FilterCommands, BackgroundColorDialogAndItsResults)
{
    // An unusual colour, so the test can tell whether the dialog and the document keep it or
    // replace it.
    Doc()->model.bgColor = MakeColorref(1, 2, 3);
    // "&Auto" shows the detected colour but leaves the document's; Cancel keeps it.
    ui.dialogScript = [&](QDialog& dialog) {
        auto& bg = dynamic_cast<CBgColorDlg&>(dialog);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Set document background color:"));
        EXPECT_EQ(bg.color, MakeColorref(1, 2, 3));
        // The Auto button, found by its object name.
        dialog.findChild<QPushButton*>(QStringLiteral("1040"))->click();
        // Auto changes only the dialog's colour, to the detected white.
        EXPECT_EQ(bg.color, kWhite);
        EXPECT_EQ(Doc()->model.bgColor, MakeColorref(1, 2, 3));
        const QFrame* frame = dialog.findChild<QFrame*>(QStringLiteral("1041"));
        // The swatch is drawn 2 pixels inside its frame on each side.
        EXPECT_EQ(bg.Swatch(), frame->geometry().adjusted(2, 2, -2, -2));
        return 0;
    };
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_BACKGROUND_COLOR));
    EXPECT_EQ(Status(), QStringLiteral("Background color canceled"));
    EXPECT_EQ(Doc()->model.bgColor, MakeColorref(1, 2, 3));
    EXPECT_FALSE(Doc()->model.undo);

    // OK sets the shown colour and can be undone.
    ui.dialogScript = [&](QDialog& dialog) {
        // The colour is set before OK is pressed; returning dialog.result() lets the click decide
        // the outcome.
        dynamic_cast<CBgColorDlg&>(dialog).color = MakeColorref(9, 8, 7);
        dialog.findChild<QPushButton*>(QStringLiteral("1"))->click();
        return dialog.result();
    };
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_BACKGROUND_COLOR));
    EXPECT_EQ(Status(), QStringLiteral("Background color set"));
    EXPECT_EQ(Doc()->model.bgColor, MakeColorref(9, 8, 7));
    EXPECT_EQ(UndoText(), QStringLiteral("Undo background color\tCtrl+Z"));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_EDIT_UNDO));
    EXPECT_EQ(Doc()->model.bgColor, MakeColorref(1, 2, 3));

    // "&Pick" hands over to a click in the image.
    Doc()->SetModifiedFlag(false);
    const int mode = View()->data.mode;
    ui.dialogScript = [&](QDialog& dialog) {
        // The Pick button. The dialog ends, and the view enters the pick mode with the old mode
        // saved.
        dialog.findChild<QPushButton*>(QStringLiteral("1039"))->click();
        return dialog.result();
    };
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_BACKGROUND_COLOR));
    EXPECT_EQ(Status(), QStringLiteral("CLICK IN THE IMAGE TO SPECIFY THE NEW BACKGROUND COLOR"));
    EXPECT_EQ(View()->data.mode, PickBackgroundColor);
    EXPECT_EQ(View()->previousMode, mode);
    EXPECT_TRUE(Doc()->IsModified());
    // The colour itself changes only later, when the user clicks in the image.
    EXPECT_EQ(Doc()->model.bgColor, MakeColorref(1, 2, 3));
}
