#pragma once
// A window on a document: its own mode, calibration, formats and data (ViewData), the mode
// panel, the image area with two scroll bars, the conversions between client positions, image
// pixels and graph values, and the mouse work of cropping and placing axis markers.

#include "ui/framework/view.h"
#include "appcore/data/output_format.h"
#include "appcore/data/point_preview.h"
#include "appcore/data/view_data.h"
#include "appcore/scanning/symbol_match.h"
#include "appcore/geometry/overlay_clip.h"
#include "appcore/geometry/view_geometry.h"
#include "ui/framework/bitmap_display.h"
#include "ui/shell/view_status.h"

#include <QImage>
#include <QPoint>
#include <QRegion>

#include <functional>
#include <memory>
#include <optional>

class AcceptAxesDialog;
class CKoptraDoc;
class CPickDlg;
class CUserControls;
class FilterSession;
class BusyScope;
class MarkLayer;
class ZoomPointFinder;
class PreviewCoalescer;
struct FilterValues;
class QFrame;
class QPainter;
class QScrollArea;
class QScrollBar;
class QTimer;
class TraceLink;
class TracePane;

class CKoptraView : public CView, public ViewStatusSource, public PointPreviewHost {
    Q_OBJECT
public:
    CKoptraView();
    ~CKoptraView() override;

    CKoptraDoc* GetDocument() const;

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, long hint) override;
    void OnActivateView(bool active) override;
    QString GetPointCountText() const override;

    // Places panel, frame, bars and image area and sets the scroll ranges.
    void UpdateLayout();
    const ViewLayout& Layout() const { return layout_; }
    ScrollPosition Scroll() const;
    QScrollBar* HorizontalBar() const { return hbar_; }
    QScrollBar* VerticalBar() const { return vbar_; }
    CUserControls* Controls() const { return controls_; }
    // The data-set pane of the mode panel (null before the panel exists).
    CPickDlg* DataPane() const;

    bool ClientToImage(PixelPoint& p) const;
    void ImageToClient(PixelPoint& p) const;
    bool PixelToGraph(double& X, double& Y, PixelPoint pixel) const;
    bool GraphToPixel(double X, double Y, int& px, int& py) const;
    void AlignToMarker(PixelPoint& p) const;
    AxisExtent GetAxisPixelExtent() const;
    // Runs the acceptance dialog while the axes are not accepted.
    void AcceptAxes(AcceptAxesDialog& dialog);
    void AcceptAxes();

    void SetMode(int mode);
    // Draws the window again: the paint composes the image and every overlay in one pass.
    // Repaints, and the magnifier follows when the cursor is over this view.
    void Redraw()
    {
        UpdateImageArea();
        UpdateZoomViewAtCursor();
    }
    // The same for a part of the window.
    void Redraw(const QRegion& changed)
    {
        update(changed);
        UpdateZoomViewAtCursor();
    }
    // The client rectangle the image is shown in, between the frame and the scroll bars.
    QRect ShownArea() const
    {
        return QRect(layout_.imageOrigin.x, layout_.imageOrigin.y, layout_.shownWidth, layout_.shownHeight);
    }
    // Repaints the shown image area alone. The panel and the scroll bars paint themselves when
    // they change; at a large window, painting them with every change of the marks cost more
    // than the marks.
    void UpdateImageArea();
    // The client pixels a mark at an image pixel may cover, within the shown image; with `to`,
    // everything from that mark to the one at `to` (a connect line between them).
    QRect MarkRect(PixelPoint at, std::optional<PixelPoint> to = std::nullopt) const;
    // The magnifier (view_zoom.cpp): the neighbourhood of a client position, or the empty
    // picture without one; at the cursor when it is over this view.
    void UpdateZoomView(const QPoint* client);
    void UpdateZoomViewAtCursor();

    // The data sets, the current set, its points or the selection changed: the data-set pane
    // refills from `data` and the window redraws. Whoever changes `data.dataSets` calls it.
    void DataSetsChanged();
    // The same when nothing outside `changed` (client pixels) looks different.
    void DataSetsChanged(const QRegion& changed);
    // Only the selection flags of the current set changed: the pane keeps its lines (laying out
    // a million of them again is what a refill costs) and shows the flags.
    void SelectionChanged();
    void SelectionChanged(const QRegion& changed);

    // Tracing (view_tracing.cpp): restarts the tracer in TraceCurve, stops a running worker,
    // refreshes the trace pane, and draws the anchors and the traced path in image pixels.
    void StartTrace();
    void RestartTrace() { StartTrace(); }
    void StopTrace();
    void RefreshTracePane();
    void DrawTraceOverlay(QPainter& painter) const;
    // The end of a left click in TraceCurve at an image pixel: snaps it onto the line and adds
    // an anchor. Ctrl+arrows in TraceCurve move the selected anchors.
    void LeftUpTraceCurve(PixelPoint pixel);
    void MoveTraceSelection(int stepX, int stepY);
    // The mode panel's trace pane (null before the panel exists).
    TracePane* GetTracePane() const;
    // A trace was started whose report has not arrived: no path is drawn, Accept is off.
    bool TraceWorkerBusy() const;

    // Symbol scanning (view_scanning.cpp): scans for copies of the symbol around an image pixel,
    // and draws the matches within the threshold in image pixels. Inside the window the mode is
    // spelled ViewMode::ScanForSymbols, since this method takes the plain name.
    void ScanForSymbols(int x, int y, int windowSize);
    void DrawSymbolMatches(QPainter& painter, const PixelBox& area) const;
    // The matches of the scan in progress, drawn while their score is at most matchThreshold
    // (-1: none); both are meaningful only while the tolerance dialog is open.
    std::vector<SymbolMatch> matches;
    int matchThreshold = -1;

    // While a copy-as-table dialog is open, the curves it previews replace the window's own
    // points, markers and bands (not owned).
    IPointPreview* pointPreview = nullptr;
    void SetPointPreview(IPointPreview* preview) override;
    void InvalidatePreview() override { Redraw(); }

    // Data commands (view_data_commands.cpp). The data-set pane shows in the picking modes
    // that collect points; most data commands are enabled only then.
    bool DataPaneShown() const;
    // The mode, or while the background colour is picked the mode the pick returns to: what the
    // window's records hold, and what the data-set pane follows.
    int SettledMode() const { return data.mode == PickBackgroundColor ? previousMode : data.mode; }
    // Puts text on the clipboard under `busy` (the scope the text was made under), which ends
    // before the box: "Data copied to clipboard", or a box and "Error copying data to clipboard".
    bool CopyTextToClipboard(const QString& text, BusyScope& busy);
    void OnToggleConnect();
    void OnSignificants();
    void OnOutputFormat() { EditPrintfFormat(false); }
    void OnScreenFormat() { EditPrintfFormat(true); }
    void OnCopyAsTable();

    void SetHelpText(const QString& text);
    // Digits from the calibrated pixel extents, then the formats.
    void UpdateSignificants();
    // Both printf formats from the user formats of the settings and the digits.
    void RebuildFormats();
    std::wstring FormatScreenPoint(double X, double Y) const;
    std::wstring FormatOutputPoint(double X, double Y) const;
    // Makes the state before an action the document's undo record, owned by this window, and
    // marks the document modified.
    void PushUndoSnapshot(const std::wstring& name);
    // The one call by which every change that a save keeps marks the document modified, with
    // or without an undo record.
    void MarkModified();
    // The scan-window size of the mode panel, read without writing into the box: what window
    // records store.
    int ScanWindowSize() const;
    // The document's automatic scan-window size, which a box without a size falls back to.
    int AutomaticWindowSize() const;
    // The size a snap, a trace or a scan works with: the panel's GetWindowSize, which puts the
    // automatic size into a box that holds no size.
    int WindowSizeForAction();
    // The cursor read-out: "no axes", the graph value under `client`, or empty.
    void ShowCursorCoordinates(const QPoint* client);
    void OnAxisInfo();
    void OnClearAxisInfo();

    // Moves every pixel position of this window by -(dx, dy) after the image moved under it.
    void ShiftPixelPositions(int dx, int dy);
    // Empties the trace anchors; the path they gave goes too, and the trace pane follows.
    void ClearTraceAnchors();
    void OnEditUndo();

    // The crop band: drawing it a second time with the same corners removes it.
    void DrawCropRectangle(PixelPoint a, PixelPoint b);
    bool CropBandShown() const { return cropBand_; }
    // The band's rectangle in client positions, normalised and cut to the image area.
    QRect CropBandRect() const;

    // A drag ends without effect when another window takes the mouse.
    void OnCaptureChanged();
    bool Dragging() const { return leftDrag_; }
    bool Banding() const { return leftBand_; }
    // 0 no right-button action, 1 pressed, 2 rubber band.
    int RightState() const { return rightState_; }
    PixelPoint DragStart() const { return dragStart_; }
    PixelPoint DragEnd() const { return dragEnd_; }

    // Selects the point (the anchor while tracing) nearest to the drag's end within `radius`;
    // `keep` (Ctrl) keeps the selection there is. False with nothing changed when none is hit.
    bool SelectNearestPoint(int radius, bool keep);
    // Selects the points (anchors) inside the drag's rectangle and says how many lie inside.
    void SelectInRectangle(bool keep);
    bool CanMoveSelection() const;
    // The keyboard's mouse work: nudging the selection by a pixel, the scan window and snap.
    void OnMoveSelection(int stepX, int stepY);
    void OnGrowScanWindow();
    void OnShrinkScanWindow();
    void OnToggleSnap();
    // Enters the background colour pick: the next left click in the window reads the colour.
    void BeginPickBackgroundColor();
    // Beeps for a refused action (counted for tests).
    void Beep();
    int BeepCount() const { return beeps_; }
    // One tick of the auto-scroll timer.
    void OnTimer();
    bool ScrollTimerRunning() const;
    // Where the cursor is, in client positions (tests script it).
    std::function<QPoint()> cursorPosition;
    // Makes the acceptance dialog (tests replace it).
    std::function<std::unique_ptr<AcceptAxesDialog>()> makeAcceptDialog;
    // Called by a filter dialog whenever a slider's value changes; previews once the UI is idle.
    void PreviewFilter(int kind, int p1, int p2);
    void OnBackgroundColor();

    // How many tiles of the document image were converted for display: none for the depths the
    // display wraps; for the others each tile once as it comes into sight, never per paint.
    int DisplayConversions() const { return display_.TilesConverted(); }
    // The bytes the display holds besides the document's bitmap.
    size_t DisplayBytes() const { return display_.TileBytes(); }

    // The window's mode, calibration, formats, data sets and trace anchors.
    ViewData data;
    int previousMode = SetAxes;  // the mode to return to after picking the background colour

signals:
    // Emitted by DataSetsChanged; the data-set pane listens.
    void dataSetsChanged();
    // Emitted by SelectionChanged; the data-set pane listens.
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct CachedFormatter {
        std::wstring format;
        PointFormatter formatter;
        bool valid = false;
    };
    const PointFormatter& FormatterFor(const std::wstring& format, CachedFormatter& cache) const;

    void RegisterCommands();
    void RegisterMouseCommands();
    void RegisterFilterCommands();
    void RegisterDataCommands();
    void EditPrintfFormat(bool screen);
    // Point deletions, selection, and the data leaving as text (view_data_output.cpp).
    void RegisterDataOutputCommands();
    // Runs a filter dialog: saves the image, previews the start values, and keeps or restores
    // the image by the dialog's result.
    void RunFilterDialog(QDialog& dialog, int kind, const wchar_t* undoName, FilterValues start,
                         const QString& applied, const QString& canceled);
    void RunPreview(int kind, FilterValues values);
    void RefreshDisplayImage();
    void UpdateUndoCommand(CCmdUI& ui) const;
    void RegisterModeCommand(int id, int mode);
    // Overlays drawn over the image in image-area coordinates.
    void DrawMarkerOverlay(QPainter& painter) const;
    // `area`: the image pixels the paint shows.
    void DrawPointOverlay(QPainter& painter, const PixelBox& area) const;
    void DrawRubberBand(QPainter& painter) const;
    void DrawPointPreview(QPainter& painter, const PixelBox& area) const;
    void DrawCropBand(QPainter& painter) const;
    int SymbolSize() const;
    PixelPoint ToImage(const QPoint& client) const;
    void StartScrollTimer();
    void StopScrollTimer();
    void EndDrag();

    void LeftDownCrop(const QPoint& q);
    void LeftDownSetAxes(const QPoint& q, bool ctrl);
    void ModifyMarker(int index);
    void LeftUpSetAxes(const QPoint& q, bool ctrl);
    void ClearAxesByClick();
    // The data modes: picking, trace anchors and the symbol scan.
    void LeftDownData(const QPoint& q, Qt::KeyboardModifiers modifiers);
    void LeftUpManualPick(const QPoint& q);
    void LeftUpScan(const QPoint& q);
    void LeftDownPickBackground(const QPoint& q);
    void RightDown(const QPoint& q);
    void RightUp(const QPoint& q, bool ctrl);
    // Clears the selection of the mode's list: the anchors while tracing, else the current set.
    void DeselectModeList();
    // The same at the press that starts placing a point, repainting only what changes.
    void DeselectForPlacing();
    // Whether the mode's list has points to select.
    bool HasSelectionCandidates() const;
    void StepScanWindow(int step);
    // Whether the mode works with the scan window: tracing, scanning, or picking with snap.
    bool UsesScanWindow() const;

    QFrame* frame_;
    QScrollBar* hbar_;
    QScrollBar* vbar_;
    QScrollArea* panelArea_ = nullptr;  // holds the mode panel
    CUserControls* controls_ = nullptr;
    QTimer* scrollTimer_;
    ViewLayout layout_;
    BitmapDisplay display_;  // the document's rows as the window shows them
    const uint8_t* displayBits_ = nullptr;  // the pixels display_ was made from
    std::optional<unsigned> displayVersion_;  // the image version display_ shows; none before the first
    std::unique_ptr<MarkLayer> marks_;  // the buffers the paint draws many marks with
    std::unique_ptr<ZoomPointFinder> zoomPoints_;  // the magnifier's index of this window's current set

    mutable CachedFormatter screenFormatter_;
    mutable CachedFormatter outputFormatter_;
    bool leftDrag_ = false;
    bool leftBand_ = false;  // the left drag is a Shift rubber band
    int rightState_ = 0;
    int beeps_ = 0;
    PixelPoint dragStart_;
    PixelPoint dragEnd_;
    bool cropBand_ = false;
    PixelPoint cropA_;
    PixelPoint cropB_;
    std::unique_ptr<FilterSession> filterSession_;      // while a filter dialog is open
    std::unique_ptr<PreviewCoalescer> filterPreviews_;  // likewise

    // The tracer's worker, its report and the trace pane (view_tracing.cpp).
    struct TraceLinkDeleter {
        void operator()(TraceLink* link) const;
    };
    void SetUpTracing();
    std::unique_ptr<TraceLink, TraceLinkDeleter> trace_;
};
