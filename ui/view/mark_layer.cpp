#include "ui/view/mark_layer.h"

#include <algorithm>
#include <array>

namespace {

// For each byte of coverage, the eight pixel masks it selects (bit i: pixel i).
constexpr std::array<std::array<QRgb, 8>, 256> kByteMasks = [] {
    std::array<std::array<QRgb, 8>, 256> masks{};
    for (int byte = 0; byte < 256; ++byte)
        for (int i = 0; i < 8; ++i) masks[byte][i] = (byte >> i) & 1 ? ~QRgb{0} : QRgb{0};
    return masks;
}();

}  // namespace

void MarkLayer::Begin(const PixelBox& area, const MarkRing& ring, int colours)
{
    area_ = area;
    // Never shrunk: a paint that draws in fewer colours between two that draw in more must not
    // free and fault in again the buffers of the others.
    colours_ = static_cast<size_t>(std::max(colours, 0));
    if (coverages_.size() < colours_) coverages_.resize(colours_);
    for (size_t c = 0; c < colours_; ++c) coverages_[c].Reset(area, ring);
}

void MarkLayer::Draw(QPainter& painter, const std::vector<QColor>& colours)
{
    const size_t count = std::min(colours_, colours.size());
    if (count == 0) return;
    std::vector<const BitPlane*> planes;
    std::vector<QRgb> rgbs;
    for (size_t c = 0; c < count; ++c) {
        planes.push_back(&coverages_[c].Covered());
        rgbs.push_back(qPremultiply(colours[c].rgba()));
    }
    const int width = planes[0]->width, height = planes[0]->height, words = planes[0]->words;
    auto anyCovered = [&](int y) {
        for (const BitPlane* plane : planes) {
            const uint64_t* row = plane->Row(y);
            if (std::any_of(row, row + words, [](uint64_t w) { return w != 0; })) return true;
        }
        return false;
    };
    // Only the rows some mark covers are painted and drawn.
    int top = 0, bottom = height - 1;
    while (top <= bottom && !anyCovered(top)) ++top;
    while (bottom >= top && !anyCovered(bottom)) --bottom;
    if (top > bottom) return;
    // Kept at the largest size asked for: a small repaint between two large ones must not make
    // the next large one fault in fresh pages.
    if (picture_.width() < width || picture_.height() < height)
        picture_ = QImage(std::max(width, picture_.width()), std::max(height, picture_.height()),
                          QImage::Format_ARGB32_Premultiplied);
    // Each pixel written once: transparent, or the last colour whose marks cover it; eight
    // pixels at a time through the masks of a byte of coverage.
    for (int y = top; y <= bottom; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(picture_.scanLine(y));
        for (int x = 0; x < width; x += 8) {
            QRgb eight[8] = {};
            for (size_t c = 0; c < count; ++c) {
                // No test for an empty byte: on dense marks the branch costs more than the masks.
                const uint8_t byte = static_cast<uint8_t>(planes[c]->Row(y)[x >> 6] >> (x & 63));
                const std::array<QRgb, 8>& mask = kByteMasks[byte];
                for (int i = 0; i < 8; ++i) eight[i] = (eight[i] & ~mask[i]) | (rgbs[c] & mask[i]);
            }
            std::copy_n(eight, std::min(8, width - x), line + x);
        }
    }
    painter.drawImage(QPoint(area_.left, area_.top + top), picture_, QRect(0, top, width, bottom - top + 1));
}
