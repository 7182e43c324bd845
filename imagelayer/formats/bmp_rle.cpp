#include "imagelayer/formats/bmp_rle.h"

#include <algorithm>

namespace {

// Escape codes that follow a zero count.
constexpr uint8_t kEndOfLine = 0;
constexpr uint8_t kEndOfBitmap = 1;
constexpr uint8_t kDelta = 2;

// The write position of the expansion. x is clamped to the width: once a row is full, further
// pixels of that row are dropped.
template <int Bits>
class RleCanvas {
public:
    explicit RleCanvas(ImageBitmap& image)
        : bits_(image.Bits()), stride_(image.Stride()), width_(image.Width()), height_(image.Height())
    {
    }

    bool PastLastRow() const { return y_ >= height_; }
    void EndLine() { x_ = 0; ++y_; }
    void Move(int dx, int dy)
    {
        x_ = std::min(x_ + dx, width_);
        y_ += dy;
    }
    void Put(unsigned index)
    {
        if (x_ >= width_) return;
        uint8_t* row = bits_ + static_cast<size_t>(y_) * stride_;
        if constexpr (Bits == 8) {
            row[x_] = static_cast<uint8_t>(index);
        } else {
            uint8_t& byte = row[x_ >> 1];
            byte = (x_ & 1) ? static_cast<uint8_t>((byte & 0xF0) | (index & 0x0F))
                            : static_cast<uint8_t>((byte & 0x0F) | (index & 0x0F) << 4);
        }
        ++x_;
    }

private:
    uint8_t* bits_;
    size_t stride_;
    int width_;
    int height_;
    int x_ = 0;
    int y_ = 0;
};

// The i-th pixel of an encoded run: the byte itself, or at 4 bits its two nibbles in turn.
template <int Bits>
unsigned RunPixel(uint8_t code, size_t i)
{
    if constexpr (Bits == 8) return code;
    else return (i & 1) ? code & 0x0F : code >> 4;
}

// The i-th pixel of an absolute run starting at `data`.
template <int Bits>
unsigned PixelOf(const uint8_t* data, size_t i)
{
    if constexpr (Bits == 8) return data[i];
    else return (i & 1) ? data[i >> 1] & 0x0F : data[i >> 1] >> 4;
}

template <int Bits>
void Expand(const uint8_t* stream, size_t size, ImageBitmap& image)
{
    RleCanvas<Bits> canvas(image);
    size_t pos = 0;
    while (size - pos >= 2 && !canvas.PastLastRow()) {
        const uint8_t count = stream[pos];
        const uint8_t code = stream[pos + 1];
        pos += 2;
        if (count > 0) {
            for (size_t i = 0; i < count; ++i) canvas.Put(RunPixel<Bits>(code, i));
            continue;
        }
        if (code == kEndOfLine) {
            canvas.EndLine();
        } else if (code == kEndOfBitmap) {
            return;
        } else if (code == kDelta) {
            if (size - pos < 2) return;
            canvas.Move(stream[pos], stream[pos + 1]);
            pos += 2;
        } else {
            // An absolute run of `code` pixels, padded to a 16-bit boundary.
            const size_t bytes = Bits == 8 ? code : (code + 1u) / 2;
            const size_t padded = (bytes + 1) & ~size_t{1};
            if (size - pos < padded) return;
            for (size_t i = 0; i < code; ++i) canvas.Put(PixelOf<Bits>(stream + pos, i));
            pos += padded;
        }
    }
}

}  // namespace

void ExpandBmpRle(const uint8_t* stream, size_t size, ImageBitmap& image)
{
    if (image.BitCount() == 8) Expand<8>(stream, size, image);
    else if (image.BitCount() == 4) Expand<4>(stream, size, image);
}
