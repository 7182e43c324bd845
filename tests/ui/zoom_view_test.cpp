// The magnifier pane: the picture at each level, clipping at the image's edges, overlays, the
// empty picture, its menu, and the window feeding it while the mouse moves.

#include "ui/shell/dialog_color.h"
#include "ui/framework/mdi_child.h"
#include "ui/panes/user_controls.h"
#include "ui/shell/zoom_view.h"
#include "document_fixture.h"
#include "tests/support/pixel_fixtures.h"

#include <QDir>
#include <QDockWidget>
#include <QMouseEvent>

namespace {

// A picture as the magnifier reads it: a bitmap through the window's display.
struct Shown {
    explicit Shown(ImageBitmap picture) : bitmap(std::move(picture)) { display.Show(bitmap); }
    Shown(const Shown&) = delete;
    Shown& operator=(const Shown&) = delete;
    ImageBitmap bitmap;
    BitmapDisplay display;
};

// A 100 x 80 picture: pixel (x, y) has red x, green y, blue 200.
ImageBitmap Gradient(bool topDown = true, int bitCount = 24, int width = 100, int height = 80)
{
    return MakeTrueColor(width, height, [](int x, int y) { return MakeRgbQuad(x, y, 200); }, topDown, bitCount);
}

class ZoomViewTest : public DocumentFixture {
protected:
    std::unique_ptr<CZoomView> Pane(int side, int level)
    {
        auto pane = std::make_unique<CZoomView>();
        pane->zoomLevel = level;
        pane->resize(side, side);
        pane->RecreateBitmap();
        return pane;
    }
    // The test plot in a shown, maximised window.
    CKoptraView* OpenShown()
    {
        if (!app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png")))) return nullptr;
        Frame()->resize(1000, 800);
        Frame()->show();
        View()->GetParentFrame()->showMaximized();
        WaitFor([] { return false; }, 50);
        return View();
    }
    QColor Mark() const { return QColor(ColorrefRed(app->settings.Markcolor), ColorrefGreen(app->settings.Markcolor), ColorrefBlue(app->settings.Markcolor)); }
};

}  // namespace

TEST_F(ZoomViewTest, EachLevelMagnifiesThePixelBlocksAroundTheCursor)
{
    for (int level : {CZoomView::kSmall, CZoomView::kMedium, CZoomView::kLarge}) {
        auto pane = Pane(238, level);
        const ZoomGeometry& g = pane->Geometry();
        pane->RenderZoom(0, Shown(Gradient()).display, 50, 40, {});
        const QImage& picture = pane->Picture();
        ASSERT_EQ(picture.width(), g.bitmapWidth) << level;
        const int half = g.columns / 2;
        // Image pixel (50 + dx, 40 + dy) fills the block at ((half + dx) * L, (half + dy) * L).
        for (int dx : {-half, -1, 1, half})
            for (int dy : {-half, 2}) {
                const QRgb want = qRgb(50 + dx, 40 + dy, 200);
                const int left = (half + dx) * level, top = (half + dy) * level;
                for (QPoint corner : {QPoint(left, top), QPoint(left + level - 1, top + level - 1)})
                    EXPECT_EQ(picture.pixel(corner), want) << level << " " << dx << " " << dy;
            }
        EXPECT_EQ(picture.pixelColor(g.crossX, 0), Mark());
        EXPECT_EQ(picture.pixelColor(0, g.crossY), Mark());
        EXPECT_FALSE(pane->IsCleared());
    }
}

TEST_F(ZoomViewTest, BottomUpRowsAndOtherFormatsShowTheSamePicture)
{
    auto pane = Pane(120, 5);
    pane->RenderZoom(0, Shown(Gradient()).display, 3, 77, {});
    const QImage straight = pane->Picture().copy();
    // Wrapped bottom-up rows, and 32-bit rows whose fourth bytes are 0 (converted), both ways up.
    for (auto [topDown, bitCount] : {std::pair{false, 24}, std::pair{true, 32}, std::pair{false, 32}}) {
        pane->RenderZoom(0, Shown(Gradient(topDown, bitCount)).display, 3, 77, {});
        EXPECT_EQ(pane->Picture(), straight) << bitCount << (topDown ? " top-down" : " bottom-up");
    }
}

TEST_F(ZoomViewTest, TheCornerCursorShowsTheImageInTheLowerRightQuarter)
{
    auto pane = Pane(238, 5);
    pane->RenderZoom(0, Shown(Gradient()).display, 0, 0, {});
    const QImage& p = pane->Picture();
    const QColor background = DialogColorSource::Instance().ToQColor();
    EXPECT_EQ(p.pixelColor(3, 3), background);
    EXPECT_EQ(p.pixelColor(22 * 5 - 1, 150), background);
    EXPECT_EQ(p.pixel(22 * 5 + 1, 22 * 5 + 6), qRgb(0, 1, 200));
    EXPECT_EQ(p.pixel(224, 224), qRgb(22, 22, 200));

    // Cursors far away, a 1 x 1 image, a pane narrower than 8 + L.
    for (int x : {INT_MIN, INT_MAX}) pane->RenderZoom(3, Shown(Gradient()).display, x, x, {});
    EXPECT_EQ(pane->Picture().pixelColor(3, 3), background);
    auto narrow = Pane(9, 17);
    narrow->RenderZoom(0, Shown(Gradient(true, 24, 1, 1)).display, 0, 0, {});
    EXPECT_EQ(narrow->Picture().size(), QSize(17, 17));
    EXPECT_EQ(narrow->Picture().pixel(0, 0), qRgb(0, 0, 200));
}

TEST_F(ZoomViewTest, PointsLinesAnchorsScanWindowAndTheLineFromAnOutsidePoint)
{
    auto pane = Pane(238, 5);
    const ZoomGeometry& g = pane->Geometry();
    const Shown plain(MakeTrueColor(100, 80, [](int, int) { return MakeRgbQuad(255, 255, 255); }, true));
    DataSets sets;
    sets.AddPoint(10, 44, 0, 0);  // outside the window 28..72
    sets.AddPoint(40, 44, 0, 0);  // inside
    sets.AddPoint(45, 30, 0, 0);
    sets.Select(1, false);
    sets.Select(2, true);
    std::vector<TracePoint> anchors(1);
    anchors[0].px = 60, anchors[0].py = 60;
    ZoomOverlay overlay;
    overlay.dataSets = &sets;
    overlay.connect = true;
    overlay.traceMode = true;
    overlay.anchors = &anchors;
    pane->RenderZoom(4, plain.display, 50, 40, overlay);
    const QImage& p = pane->Picture();
    const QColor selected(ColorrefRed(app->settings.Selectedcolor), ColorrefGreen(app->settings.Selectedcolor),
                          ColorrefBlue(app->settings.Selectedcolor));
    const int left = 50 - g.columns / 2, top = 40 - g.rows / 2;
    auto at = [&](int px, int py) { return QPoint((px - left) * 5, (py - top) * 5); };
    // The line from the outside point enters at the window's left edge along its row.
    EXPECT_EQ(p.pixelColor(at(29, 44) + QPoint(2, 2)), Mark());
    // Squares: the unselected one in the marker colour, the selected one in its colour.
    EXPECT_EQ(p.pixelColor(at(40, 44)), Mark());
    EXPECT_EQ(p.pixelColor(at(45, 30)), selected);
    EXPECT_EQ(p.pixelColor(at(60, 60)), Mark());
    // The scan window: half side L * w around the crosshair.
    EXPECT_EQ(p.pixelColor(g.crossX - 20, g.crossY + 7), selected);
    EXPECT_EQ(p.pixelColor(g.crossX - 10, g.crossY + 7), QColor(Qt::white));

    // Without the connect flag the outside point draws nothing.
    overlay.connect = false;
    pane->RenderZoom(0, plain.display, 50, 40, overlay);
    EXPECT_EQ(pane->Picture().pixelColor(at(29, 44) + QPoint(2, 2)), QColor(Qt::white));
}

TEST_F(ZoomViewTest, ClearZoomDrawsOnceUntilTheNextRender)
{
    auto pane = Pane(238, 5);
    pane->RenderZoom(0, Shown(Gradient()).display, 50, 40, {});
    pane->ClearZoom();
    ASSERT_TRUE(pane->IsCleared());
    const QImage& p = pane->Picture();
    EXPECT_EQ(p.pixelColor(3, 3), DialogColorSource::Instance().ToQColor());
    const qint64 key = p.cacheKey();
    pane->ClearZoom();
    EXPECT_EQ(pane->Picture().cacheKey(), key);
}

TEST_F(ZoomViewTest, MenuOffersFloatOnlyWhileDockedAndLevelsGoToTheFrame)
{
    CZoomView* pane = Frame()->zoomView();
    auto* dock = qobject_cast<QDockWidget*>(pane->parentWidget());
    ASSERT_NE(dock, nullptr);
    Frame()->show();
    dock->show();
    EXPECT_EQ(pane->MenuEntries(), (QStringList{"&Small\tAlt+1", "&Medium\tAlt+2", "&Large\tAlt+3", "", "&Hide", "&Float"}));
    pane->RunMenuCommand(ID_ZOOM_LARGE);
    EXPECT_EQ(pane->zoomLevel, CZoomView::kLarge);
    pane->RunMenuCommand(CZoomView::kFloatCommand);
    EXPECT_TRUE(dock->isFloating());
    EXPECT_FALSE(pane->MenuEntries().contains("&Float"));
    pane->RunMenuCommand(CZoomView::kHideCommand);
    EXPECT_FALSE(dock->isVisible());
}

TEST_F(ZoomViewTest, TheWindowFeedsTheMagnifierAsTheMouseMovesAndTheScreenshotShowsIt)
{
    CKoptraView* view = OpenShown();
    ASSERT_NE(view, nullptr);
    CZoomView* pane = Frame()->zoomView();
    pane->ClearZoom();
    PixelPoint p{45, 45};  // inside the black square
    view->ImageToClient(p);
    const QPoint q(p.x, p.y);
    QMouseEvent move(QEvent::MouseMove, QPointF(q), view->mapToGlobal(QPointF(q)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    ASSERT_FALSE(pane->IsCleared());
    const ZoomGeometry& g = pane->Geometry();
    EXPECT_EQ(pane->Picture().pixelColor(g.crossX + 2, g.crossY + 2), QColor(Qt::black));

    pane->repaint();
    const QImage shot = pane->grab().toImage();
    QDir().mkpath(QStringLiteral(KOPTRA_TEST_OUTPUT));
    ASSERT_TRUE(shot.save(QStringLiteral(KOPTRA_TEST_OUTPUT "/magnifier.png")));
    EXPECT_EQ(shot.pixelColor(g.PictureLeft() + g.crossX + 2, g.PictureTop() + g.crossY + 2), QColor(Qt::black));

    // Leaving the image clears it; the mouse over the pane clears it and the message text.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view, &leave);
    EXPECT_TRUE(pane->IsCleared());
    QCoreApplication::sendEvent(view, &move);
    Frame()->SetMessageText(QStringLiteral("something"));
    QMouseEvent over(QEvent::MouseMove, QPointF(5, 5), pane->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pane, &over);
    EXPECT_TRUE(pane->IsCleared());
    EXPECT_EQ(Frame()->MessageText(), QString());
}

// The window passes its points only while its data-set pane shows, and in Scan for symbols the
// scan square of the size the scan uses (at most 50), while the panel's box keeps its value.
TEST_F(ZoomViewTest, TheWindowShowsPointsWithItsPaneAndTheScanSquareTheScanUses)
{
    CKoptraView* view = OpenShown();
    ASSERT_NE(view, nullptr);
    view->data.axisSet = 1;
    view->data.dataSets.AddPoint(153, 153, 0, 0);
    view->data.dataSets.DeselectAll();
    view->DataSetsChanged();
    CZoomView* pane = Frame()->zoomView();
    // The magnifier at image pixel (150, 150); the panel's height, and so the image's place,
    // changes with the mode.
    auto magnify = [&] {
        PixelPoint p{150, 150};
        view->ImageToClient(p);
        const QPoint q(p.x, p.y);
        view->UpdateZoomView(&q);
    };
    auto pointShown = [&] {
        magnify();
        const ZoomGeometry& g = pane->Geometry();
        return pane->Picture().pixelColor((g.columns / 2 + 3) * g.level, (g.rows / 2 + 3) * g.level) == Mark();
    };
    struct Case {
        int mode;
        bool shown;
    };
    for (Case c : {Case{CropImage, false}, Case{SetAxes, false}, Case{ManualPick, true}, Case{TraceCurve, false},
                   Case{ScanForSymbols, true}}) {
        view->SetMode(c.mode);
        EXPECT_EQ(pointShown(), c.shown) << c.mode;
    }
    // The pane stays up while the background colour is picked, and so do the points.
    view->SetMode(ManualPick);
    view->BeginPickBackgroundColor();
    EXPECT_TRUE(pointShown());
    view->SetMode(SetAxes);

    pane->zoomLevel = 1;
    pane->RecreateBitmap();
    const ZoomGeometry& g = pane->Geometry();
    ASSERT_GT(std::min(g.crossX, g.crossY), 90);
    const QColor selected(ColorrefRed(app->settings.Selectedcolor), ColorrefGreen(app->settings.Selectedcolor),
                          ColorrefBlue(app->settings.Selectedcolor));
    // A box that holds no size falls back to the automatic size, within the one limit of 50 for
    // scanning and tracing alike.
    Doc()->model.autoWinSize = 80;
    view->Controls()->SetWindowSizeText(80);
    for (int mode : {ScanForSymbols, TraceCurve}) {
        view->SetMode(mode);
        magnify();
        EXPECT_EQ(pane->Picture().pixelColor(g.crossX - 50, g.crossY + 7), selected) << mode;
        EXPECT_NE(pane->Picture().pixelColor(g.crossX - 80, g.crossY + 7), selected) << mode;
    }
    EXPECT_EQ(view->Controls()->GetWindowSize(), 50);
}
