#pragma once
// The marks of many points drawn over the shown image in one composite: the marks of each
// colour become one coverage (mark_coverage.h), the coverages are painted in order into one
// transparent picture, a later colour over an earlier one, and the picture is drawn once.
// The buffers stay from paint to paint.

#include "ui/view/mark_coverage.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <vector>

class MarkLayer {
public:
    // Starts marks of half-size S and pen width T in `colours` colours over `area`.
    void Begin(const PixelBox& area, int S, int T, int colours) { Begin(area, MarkRing::Square(S, T), colours); }
    // The same for marks of any ring.
    void Begin(const PixelBox& area, const MarkRing& ring, int colours);
    void Add(int colour, PixelPoint centre) { coverages_[colour].Add(centre); }
    // Draws the covered pixels, colour i in colours[i], on a painter in image pixels.
    void Draw(QPainter& painter, const std::vector<QColor>& colours);

private:
    PixelBox area_;
    size_t colours_ = 0;  // the coverages in use since Begin
    std::vector<MarkCoverage> coverages_;
    QImage picture_;
};
