#pragma once
// A window on a document: its own calibration, mode and (later) data, the image area with two
// scroll bars, and the conversions between client positions, image pixels and graph values.

#include "app/framework/view.h"
#include "app/data/view_data.h"
#include "app/view/view_geometry.h"
#include "app/view_status.h"

#include <QImage>

class AcceptAxesDialog;
class CKoptraDoc;
class QFrame;
class QScrollBar;

class CKoptraView : public CView, public ViewStatusSource {
    Q_OBJECT
public:
    CKoptraView();
    ~CKoptraView() override;

    CKoptraDoc* GetDocument() const;

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, long hint) override;
    void OnActivateView(bool active) override;
    QString GetPointCountText() const override;

    // Places frame, bars and image area and sets the scroll ranges.
    void UpdateLayout();
    const ViewLayout& Layout() const { return layout_; }
    ScrollPosition Scroll() const;

    bool ClientToImage(PixelPoint& p) const;
    void ImageToClient(PixelPoint& p) const;
    bool PixelToGraph(double& X, double& Y, PixelPoint pixel) const;
    bool GraphToPixel(double X, double Y, int& px, int& py) const;
    void AlignToMarker(PixelPoint& p) const;
    AxisExtent GetAxisPixelExtent() const;
    // Runs the acceptance dialog while the axes are not accepted.
    void AcceptAxes(AcceptAxesDialog& dialog);

    // Moves every pixel position of this window by -(dx, dy) after the image moved under it.
    void ShiftPixelPositions(int dx, int dy);
    void ClearTraceAnchors() { data.tracePoints.clear(); }
    void OnEditUndo();

    // How often the document image was converted for display (once per change, never per paint).
    int DisplayConversions() const { return conversions_; }

    // The window's mode, calibration, formats, data sets and trace anchors.
    ViewData data;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RegisterCommands();
    void RefreshDisplayImage();
    void UpdateUndoCommand(CCmdUI& ui) const;

    QFrame* frame_;
    QScrollBar* hbar_;
    QScrollBar* vbar_;
    ViewLayout layout_;
    QImage display_;
    unsigned displayGeneration_ = 0;
    bool displayValid_ = false;
    int conversions_ = 0;
};
