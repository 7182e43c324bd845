// The magnifier pane: the picture at each level, clipping at the image's edges, overlays, the
// empty picture, its menu, and the window feeding it while the mouse moves.

#include "ui/shell/dialog_color.h"
#include "ui/framework/mdi_child.h"
#include "ui/panes/user_controls.h"
#include "ui/shell/zoom_points.h"
#include "ui/shell/zoom_view.h"
#include "document_fixture.h"
#include "tests/support/pixel_fixtures.h"

#include <QDir>
#include <QDockWidget>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <functional>
#include <random>
#include <set>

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

namespace {

const ZoomColors kColors{QColor(212, 208, 200), QColor(255, 0, 0), QColor(0, 192, 0)};

// The picture as the magnifier drew it before its marks became covered pixels: every point's
// square stroked with the 2-pixel pen, in list order, each after its lines.
QImage StrokedPicture(const ZoomGeometry& g, int scanWindow, const BitmapDisplay& image, int x, int y,
                      const ZoomOverlay& overlay)
{
    QImage picture(g.bitmapWidth, g.bitmapHeight, QImage::Format_RGB32);
    // The background, the image and the crosshair; the crosshair is drawn again at the end.
    MarkLayer marks;
    RenderZoomPicture(picture, g, 0, image, x, y, {}, kColors, marks);
    const ZoomClip clip = SourceClip(g, x, y, image.Width(), image.Height());
    const int level = g.level, s1 = level - 1, half = level / 2;
    auto at = [&](int64_t px, int64_t py) { return QPoint(int((px - clip.windowLeft) * level), int((py - clip.windowTop) * level)); };
    auto centre = [&](int64_t px, int64_t py) { return at(px, py) + QPoint(half, half); };
    const QPen markLine(kColors.mark, 1), markSquare(kColors.mark, 2), selectedSquare(kColors.selected, 2);
    QPen pen = markSquare;
    QPainter painter(&picture);
    painter.setBrush(Qt::NoBrush);
    if (overlay.dataSets) {
        const std::vector<DataPoint>& points = overlay.dataSets->Current().points;
        for (size_t i = 0; i < points.size(); ++i) {
            const DataPoint& p = points[i];
            if (!clip.Inside(p.px, p.py, g)) continue;
            if (overlay.connect) {
                painter.setPen(markLine);
                if (i + 1 < points.size()) painter.drawLine(centre(p.px, p.py), centre(points[i + 1].px, points[i + 1].py));
                if (i > 0 && !clip.Inside(points[i - 1].px, points[i - 1].py, g))
                    painter.drawLine(centre(points[i - 1].px, points[i - 1].py), centre(p.px, p.py));
            }
            pen = overlay.dataSets->IsSelected(int(i)) ? selectedSquare : markSquare;
            painter.setPen(pen);
            const QPoint d = at(p.px, p.py);
            painter.drawRect(d.x(), d.y(), s1, s1);
        }
    }
    if (overlay.traceMode) {
        if (overlay.tracePath) {
            if (overlay.connect) pen = markLine;
            const TracePath& path = *overlay.tracePath;
            for (size_t i = 0; i < path.size(); ++i) {
                if (!clip.Inside(path[i].x, path[i].y, g)) continue;
                if (overlay.connect && i + 1 < path.size()) {
                    painter.setPen(markLine);
                    painter.drawLine(centre(path[i].x, path[i].y), centre(path[i + 1].x, path[i + 1].y));
                }
                painter.setPen(pen);
                const QPoint d = at(path[i].x, path[i].y);
                painter.drawLine(d, d + QPoint(s1, s1));
                painter.drawLine(d + QPoint(s1, 0), d + QPoint(0, s1));
            }
        }
        if (overlay.anchors)
            for (const TracePoint& a : *overlay.anchors) {
                if (!clip.Inside(a.px, a.py, g)) continue;
                painter.setPen(a.selected ? selectedSquare : markSquare);
                const QPoint d = at(a.px, a.py);
                painter.drawRect(d.x(), d.y(), s1, s1);
            }
    }
    if (scanWindow > 0) {
        const int side = level * scanWindow;
        painter.setPen(selectedSquare);
        painter.drawRect(QRect(QPoint(g.crossX - side, g.crossY - side), QPoint(g.crossX + side, g.crossY + side)));
    }
    painter.setPen(QPen(kColors.mark, 1));
    painter.drawLine(g.crossX, 0, g.crossX, picture.height() - 1);
    painter.drawLine(0, g.crossY, picture.width() - 1, g.crossY);
    return picture;
}

// Points on every pixel of a rectangle, row by row turning at each end (so no line runs back
// over an earlier mark); from `selectedFrom` on they are selected.
DataSets Serpentine(QRect cells, int selectedFrom)
{
    DataSets sets;
    std::vector<DataPoint>& points = sets.EditCurrent().points;
    for (int y = cells.top(); y <= cells.bottom(); ++y)
        for (int i = 0; i < cells.width(); ++i)
            points.emplace_back((y - cells.top()) % 2 ? cells.right() - i : cells.left() + i, y, 0, 0);
    sets.Normalize();
    for (int i = selectedFrom; i < int(points.size()); ++i) sets.Select(i);
    return sets;
}

// Seeded points two pixels apart or more (their marks never overlap), in any order, a third
// selected, some outside the image and one far outside.
DataSets Apart(int count, unsigned seed)
{
    DataSets sets;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> cell(-5, 55);
    std::vector<DataPoint>& points = sets.EditCurrent().points;
    std::set<std::pair<int, int>> taken;
    while (int(points.size()) < count) {
        const int x = cell(random) * 2, y = cell(random) * 2;
        if (taken.insert({x, y}).second) points.emplace_back(x, y, 0, 0);
    }
    points.emplace_back(INT_MIN, INT_MAX, 0, 0);
    sets.Normalize();
    for (int i = 0; i < count; i += 3) sets.Select(i);
    return sets;
}

}  // namespace

TEST_F(ZoomViewTest, MarksAsCoveredPixelsShowWhatTheStrokedSquaresShowed)
{
    const Shown shown(Gradient());
    const BitmapDisplay& image = shown.display;
    TracePath path;
    for (int x = 20; x < 80; ++x) path.push_back({x, 40 + (x % 7) - 3});
    std::vector<TracePoint> anchors(3);
    anchors[0].px = 30, anchors[0].py = 38;
    anchors[1].px = 50, anchors[1].py = 42, anchors[1].selected = true;
    anchors[2].px = 99, anchors[2].py = 0;
    struct Case {
        const char* name;
        DataSets sets;
        bool connect = false, trace = false;
    };
    const Case cases[] = {
        {"dense, the later points selected", Serpentine(QRect(30, 25, 41, 31), 700), true},
        {"dense across the image's edges", Serpentine(QRect(-3, -4, 110, 90), 4000), true},
        {"dense, unconnected", Serpentine(QRect(35, 30, 30, 20), 0)},
        {"apart, any order", Apart(400, 1)},
        {"apart, the traced curve", Apart(200, 2), false, true},
        {"dense, connected, the traced curve", Serpentine(QRect(45, 35, 12, 9), 50), true, true},
        {"one point at the corner", Serpentine(QRect(0, 0, 1, 1), 0)},
    };
    const QPoint cursors[] = {{50, 40}, {0, 0}, {99, 79}, {97, 2}};
    // One mark layer and one index over every picture, as a pane and a window keep them.
    MarkLayer marks;
    ZoomPointFinder index;
    for (const int level : {1, 2, 4, CZoomView::kSmall, CZoomView::kMedium, CZoomView::kLarge}) {
        const ZoomGeometry g = ComputeZoomGeometry(238, 200, level);
        QImage picture(g.bitmapWidth, g.bitmapHeight, QImage::Format_RGB32);
        for (const Case& c : cases)
            for (const QPoint cursor : cursors) {
                SCOPED_TRACE(testing::Message() << c.name << " level " << level << " at " << cursor.x() << "," << cursor.y());
                ZoomOverlay overlay;
                overlay.dataSets = &c.sets;
                overlay.connect = c.connect;
                overlay.traceMode = c.trace;
                overlay.tracePath = &path;
                overlay.anchors = &anchors;
                overlay.pointIndex = &index;
                const int scan = c.trace ? 3 : 0;
                RenderZoomPicture(picture, g, scan, image, cursor.x(), cursor.y(), overlay, kColors, marks);
                EXPECT_EQ(DifferingPixels(picture, StrokedPicture(g, scan, image, cursor.x(), cursor.y(), overlay)), 0);
            }
    }
}

// Where marks overlap, the magnifier draws as the window does: every line under the marks, a
// selected mark over a plain one whatever their order.
TEST_F(ZoomViewTest, SelectedMarksShowOverPlainOnesAndLinesUnderMarks)
{
    const ZoomGeometry g = ComputeZoomGeometry(238, 238, 5);
    QImage picture(g.bitmapWidth, g.bitmapHeight, QImage::Format_RGB32);
    DataSets sets;
    sets.EditCurrent().points = {{44, 34, 0, 0}, {45, 34, 0, 0}, {43, 35, 0, 0}, {47, 34, 0, 0}};
    sets.Normalize();
    sets.Select(0);
    ZoomOverlay overlay;
    overlay.dataSets = &sets;
    overlay.connect = true;
    const Shown shown(Gradient());
    MarkLayer marks;
    RenderZoomPicture(picture, g, 0, shown.display, 50, 40, overlay, kColors, marks);
    const int left = 50 - g.columns / 2, top = 40 - g.rows / 2;
    const QPoint first((44 - left) * 5, (34 - top) * 5);
    // The first mark's whole ring (its left outer corners open), where the later plain marks
    // overlap it and the line from the second point to the third crosses it.
    for (int y = -1; y <= 4; ++y)
        for (int x = -1; x <= 4; ++x)
            if ((x < 1 || x > 2 || y < 1 || y > 2) && !(x == -1 && (y == -1 || y == 4))) {
                EXPECT_EQ(picture.pixelColor(first + QPoint(x, y)), kColors.selected) << x << "," << y;
            }
    EXPECT_GT(DifferingPixels(picture, StrokedPicture(g, 0, shown.display, 50, 40, overlay)), 0);
}

// The magnifier keeps its index of the current set from move to move. After any write of the
// sets, even one that keeps the point count, it finds what a scan of the points finds.
TEST(ZoomPointFinder, FindsWhatAScanFindsAfterEveryWriteOfTheSets)
{
    auto grid = [](int left, int top) {
        std::vector<DataPoint> points;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x) points.emplace_back(left + x, top + y, 0, 0);
        return points;
    };
    DataSets sets;
    sets.EditCurrent().points = grid(0, 0);
    sets.AddSet();
    sets.EditCurrent().points = grid(30, 20);
    sets.SetCurrent(0);
    ASSERT_GE(sets.Current().points.size(), PointPixelIndex::kLeastIndexed);
    const ZoomGeometry g = ComputeZoomGeometry(238, 200, 4);
    const ZoomClip clip = SourceClip(g, 50, 40, 100, 80);
    const PixelWindow window{clip.windowLeft, clip.windowTop, clip.windowLeft + g.columns, clip.windowTop + g.rows};
    // Each write keeps the count of the current set's points.
    const std::pair<const char*, std::function<void()>> writes[] = {
        {"unchanged", [] {}},
        {"reversed", [&] { std::reverse(sets.EditCurrent().points.begin(), sets.EditCurrent().points.end()); }},
        {"moved", [&] { for (DataPoint& p : sets.EditCurrent().points) p.px += 37; }},
        {"another set", [&] { sets.SetCurrent(1); }},
        {"the sets assigned", [&] { sets.Assign({DataSet(3)}, 0, {}); sets.EditCurrent().points = grid(-20, 10); }},
        {"a copy", [&] { sets = DataSets(sets); }},
    };
    ZoomPointFinder finder;
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        write();
        const std::vector<size_t> found = finder.Inside(sets, clip, g);
        EXPECT_EQ(found, ScanPointsInside(sets.Current().points, window));
        EXPECT_FALSE(found.empty());
    }
}
