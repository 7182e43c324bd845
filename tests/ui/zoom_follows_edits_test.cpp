// The magnifier keeps an index of the current set between mouse moves: after every road that
// changes the points it must show what a picture drawn from scratch shows.

#include "ui/dialogs/input_dlg.h"
#include "ui/document/koptra_doc.h"
#include "ui/shell/zoom_view.h"
#include "pick_fixture.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

constexpr PixelPoint kCursor{150, 100};
constexpr PixelPoint kHole{157, 105};  // no point near it: a click there picks

class ZoomFollowsEdits : public PickFixture {
protected:
    // Every other column of a 180 x 70 patch around the cursor but for a hole: more points
    // than are scanned, and free pixels between them.
    void PatchAroundCursor()
    {
        std::vector<DataPoint> patch;
        // Rows 65 to 134 and even columns 60 to 238. A point is left out only when both |x - 157|
        // <= 8 and |y - 105| <= 8, which leaves a free 17 x 17 square around kHole.
        for (int y = kCursor.y - 35; y < kCursor.y + 35; ++y)
            for (int x = kCursor.x - 90; x < kCursor.x + 90; x += 2)
                if (std::abs(x - kHole.x) > 8 || std::abs(y - kHole.y) > 8) patch.emplace_back(x, y, x, y);
        DataSets& sets = View()->data.dataSets;
        sets.AddPoints(patch);
        sets.DeselectAll();
        // Every seventh line is selected, so the window shows selected and plain marks side by
        // side.
        for (int i = 0; i < sets.Current().Count(); i += 7) sets.Select(i);
        View()->DataSetsChanged();
    }
    // The lines of the current set's points inside a few pixels of the cursor.
    std::vector<int> LinesNearCursor() const
    {
        std::vector<int> lines;
        const std::vector<DataPoint>& points = View()->data.dataSets.Current().points;
        for (int i = 0; i < static_cast<int>(points.size()); ++i)
            if (std::abs(points[i].px - kCursor.x) < 4 && std::abs(points[i].py - kCursor.y) < 3) lines.push_back(i);
        return lines;
    }
    void SelectLines(const std::vector<int>& lines)
    {
        DataSets& sets = View()->data.dataSets;
        sets.DeselectAll();
        for (int i : lines) sets.Select(i);
        View()->SelectionChanged();
    }
    QPoint ClientOf(PixelPoint p) const
    {
        // p is a copy, converted in place from image to client coordinates.
        View()->ImageToClient(p);
        return {p.x, p.y};
    }
    void Pick(PixelPoint p) const
    {
        const QPointF q(ClientOf(p));
        // The left button is reported held only on the press, as a real click does.
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
            QMouseEvent event(type, q, View()->mapToGlobal(q), Qt::LeftButton, held, Qt::NoModifier);
            QCoreApplication::sendEvent(View(), &event);
        }
    }
    QImage Magnified() const
    {
        const QPoint q = ClientOf(kCursor);
        View()->UpdateZoomView(&q);
        // copy() detaches the picture, so the next render cannot change an image already taken.
        return Frame()->zoomView()->Picture().copy();
    }
    // The same sets as a content of their own, so nothing kept for them is used.
    QImage MagnifiedFromScratch() const
    {
        DataSets& sets = View()->data.dataSets;
        // After this self-copy the magnifier has nothing kept from before to reuse, so its picture
        // comes from the points alone and serves as the reference.
        sets = DataSets(sets);
        return Magnified();
    }
};

TEST_F(ZoomFollowsEdits, EveryRoadThatChangesThePointsShowsInTheNextMove)
{
    CKoptraView* view = Open();
    view->Controls()->snapBox->setChecked(false);
    // With lines drawn, a road that only reorders points, such as the sort, still changes pixels
    // in the window.
    view->data.connect = 1;
    PatchAroundCursor();
    // Only the input dialog is answered, with 2000; every other dialog is cancelled.
    otherDialogs = [](QDialog& d) {
        auto* input = dynamic_cast<CInputDlg*>(&d);
        if (!input) return IDCANCEL;
        input->Edit()->setText(QStringLiteral("2000"));
        input->accept();
        return IDOK;
    };
    const QString saved = files.filePath(QStringLiteral("saved.kpd")), copy = files.filePath(QStringLiteral("copy.kpd"));
    // The roads run in this order on one document, each from the state the last one left: the undo
    // reverts the delete and the crop's undo reverts the crop.
    const std::pair<const char*, std::function<void()>> roads[] = {
        {"a pick", [&] { Pick(kHole); }},
        {"a batch of points",
         [&] {
             View()->data.dataSets.AddPoints({{kCursor.x - 3, kCursor.y, 0, 0}, {kCursor.x + 5, kCursor.y - 2, 0, 0}});
             View()->DataSetsChanged();
         }},
        {"a nudge",
         [&] {
             SelectLines(LinesNearCursor());
             Run(ID_MOVE_LEFT);
         }},
        {"a delete",
         [&] {
             SelectLines(LinesNearCursor());
             Run(ID_CLEAR_SELECTED);
         }},
        {"its undo", [&] { Run(ID_EDIT_UNDO); }},
        {"a sort", [&] { Run(ID_SORT_X_DESCENDING); }},
        {"a resample", [&] { Run(ID_RESAMPLE); }},
        {"a crop", [&] { Doc()->Crop({7, 5}, {290, 190}); }},
        {"the crop's undo", [&] { Run(ID_EDIT_UNDO); }},
        {"a new set", [&] { Run(ID_NEW_SET); }},
        {"a switch of set", [&] { Pane()->SetList()->setCurrentRow(0); }},
        {"a clear",
         [&] {
             Run(ID_CLEAR_CURRENT_SET);
             PatchAroundCursor();
             // Rendering here lets the magnifier take in the refilled set first, so the shift
             // below, which keeps every point count, must be seen from the write alone.
             Magnified();
             for (DataSet& set : View()->data.dataSets.EditSets()) set.ShiftPoints(1, 1);  // the window moves
             View()->DataSetsChanged();
         }},
        {"a document opened",
         [&] {
             ASSERT_TRUE(Doc()->OnSaveDocument(saved));
             View()->data.dataSets.DeselectAll();
             // The set is emptied and rendered empty before the saved copy is opened, so the
             // points must return through the opened document.
             Run(ID_CLEAR_CURRENT_SET);
             Magnified();
             ASSERT_TRUE(QFile::copy(saved, copy));
             ASSERT_TRUE(app->OpenDocumentFile(copy));
             // The zoom-view tests show points with the magnifier in ManualPick, so the opened
             // document's view is set to that mode.
             View()->SetMode(ManualPick);
         }},
    };
    for (const auto& [name, edit] : roads) {
        SCOPED_TRACE(name);
        const QImage before = Magnified();
        const uint64_t revision = View()->data.dataSets.Revision();
        edit();
        // Every road must count as a write of the sets.
        EXPECT_NE(View()->data.dataSets.Revision(), revision);
        const QImage after = Magnified();
        EXPECT_NE(after, before) << "the road changes nothing in the window";
        // A cached result that went stale would make this differ from the picture drawn from
        // scratch.
        EXPECT_EQ(after, MagnifiedFromScratch());
    }
}

}  // namespace
