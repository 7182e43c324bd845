/*
 * Tracks bytes of a paste as they arrive and settles the most they may take: until a verdict the
 * allowance is kPasteHeaderBytes, then what a picture of the header's size could need. PNG headers
 * are read directly, other formats through QImageReader on a copy of the bytes. Decide turns a
 * width and height into a byte bound or a too-many-pixels refusal, and the first verdict other
 * than NeedMore is kept by every later Look. AtEnd settles a still undecided picture once all
 * bytes are in, and StopReason builds the message.
 */
#include "ui/framework/paste_bound.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR";
constexpr size_t kPngPrefix = sizeof kPngSignature - 1;  // signature, IHDR's length and type
constexpr size_t kPngHeader = kPngPrefix + 8;             // and its width and height
// Qt's readers are first asked once this much has come.
constexpr qsizetype kQtFirstLook = 64;

uint32_t BigEndian32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    // Four bytes, most significant first: 00 00 01 00 gives 256.
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

}  // namespace

PasteBound PasteBound::Picture(QString format)
{
    PasteBound bound;
    bound.format_ = std::move(format);
    return bound;
}

PasteBound PasteBound::Fixed(size_t bytes)
{
    PasteBound bound;
    // Bounded from the start, so Look and AtEnd return it unchanged.
    bound.verdict_ = Verdict::Bounded;
    bound.bytes_ = bytes;
    return bound;
}

PasteBound::Verdict PasteBound::Look(const QByteArray& head)
{
    if (verdict_ != Verdict::NeedMore) return verdict_;
    if (format_ == QLatin1String("image/png")) return verdict_ = LookAtPng(head);
    // Qt is first asked at 64 bytes, then only once the bytes have doubled: tried at 70, the next
    // try comes at 140; at kPasteHeaderBytes it is asked regardless.
    if (head.size() < std::max(kQtFirstLook, 2 * triedAt_) && static_cast<size_t>(head.size()) < kPasteHeaderBytes) return verdict_;
    triedAt_ = head.size();
    verdict_ = LookWithQt(head);
    // Still no size after a whole header's worth of bytes: taken as not a picture.
    if (verdict_ == Verdict::NeedMore && static_cast<size_t>(head.size()) >= kPasteHeaderBytes) verdict_ = Verdict::NotPicture;
    return verdict_;
}

PasteBound::Verdict PasteBound::AtEnd(const QByteArray& whole)
{
    if (verdict_ == Verdict::NeedMore && !format_.isEmpty()) {
        triedAt_ = 0;
        if (format_ != QLatin1String("image/png")) verdict_ = LookWithQt(whole);
        // Too short for its header: what the reader says of it is the clearer reason.
        if (verdict_ == Verdict::NeedMore) return Verdict::Bounded;
    }
    return verdict_;
}

PasteBound::Verdict PasteBound::LookAtPng(const QByteArray& head)
{
    const size_t have = std::min(static_cast<size_t>(head.size()), kPngPrefix);
    // Only the bytes received so far are compared, so a wrong first byte rejects at once while a
    // right partial prefix waits for more.
    if (std::memcmp(head.constData(), kPngSignature, have) != 0) return Verdict::NotPicture;
    if (static_cast<size_t>(head.size()) < kPngHeader) return Verdict::NeedMore;
    const uint32_t width = BigEndian32(head.constData() + kPngPrefix), height = BigEndian32(head.constData() + kPngPrefix + 4);
    // Zero and sizes beyond INT32_MAX are refused before the casts to int.
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return Verdict::NotPicture;
    // At most 16 bits for each of four samples, and a filter byte each row of up to seven
    // interlace passes.
    return Decide(static_cast<int>(width), static_cast<int>(height), 8);
}

PasteBound::Verdict PasteBound::LookWithQt(const QByteArray& head)
{
    QByteArray bytes = head;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QList<QByteArray> names = QImageReader::imageFormatsForMimeType(format_.toLatin1());
    QImageReader reader(&buffer, names.isEmpty() ? QByteArray() : names.front());
    // The reader takes the format of the MIME type instead of guessing, so bytes of another format
    // fail canRead.
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead()) return Verdict::NotPicture;
    const QSize size = reader.size();
    // Partial bytes that do not yet give a size wait for more.
    if (!size.isValid() || size.isEmpty()) return Verdict::NeedMore;
    // Uncompressed samples of up to 32 bits for each of four channels.
    return Decide(size.width(), size.height(), 16);
}

PasteBound::Verdict PasteBound::Decide(int width, int height, size_t bytesPerPixel)
{
    width_ = width;
    height_ = height;
    pixelsReason_ = BeyondBitmapCap(width, height, 32);
    if (!pixelsReason_.empty()) return Verdict::TooManyPixels;
    // Within the cap, so no product below overflows.
    const size_t rows = 2 * static_cast<size_t>(height);
    const size_t raw = static_cast<size_t>(width) * static_cast<size_t>(height) * bytesPerPixel + rows;
    // A 1000 x 1000 PNG at 8 bytes a pixel: raw is 8,000,000 plus 2,000 row bytes, 8,002,000; a
    // quarter more makes 10,002,500, plus 16 MB of extra room, capped at kMaxPictureBytes.
    bytes_ = std::min(raw + raw / 4 + kPictureExtraBytes, kMaxPictureBytes);
    return Verdict::Bounded;
}

ErrorText PasteBound::StopReason(Verdict verdict) const
{
    switch (verdict) {
    case Verdict::NotPicture:
        return L"what the program holding the clipboard sent as " + format_.toStdWString() + L" is not such a picture";
    case Verdict::TooManyPixels:
        return pixelsReason_;
    default:
        return TooManyBytes();
    }
}

ErrorText PasteBound::TooManyBytes() const
{
    // No size known, as for a Fixed bound: the bound in whole megabytes, rounded down by the
    // shift, 16 MB for 16 << 20 bytes.
    if (width_ == 0) return L"the program holding the clipboard sent more than " + std::to_wstring(bytes_ >> 20) + L" MB";
    return L"the program holding the clipboard sent more bytes than a picture of " + std::to_wstring(width_) + L" x " +
           std::to_wstring(height_) + L" pixels can take";
}
