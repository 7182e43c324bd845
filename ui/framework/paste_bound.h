#pragma once
// How many bytes a paste may take. A picture's own header bounds it as soon as it arrives: an
// owner that keeps sending is stopped at what a picture of the declared size could need, and one
// whose bytes are not the picture it named is stopped at once.

#include "base/checked_size.h"
#include "imagelayer/bitmap.h"

#include <QByteArray>
#include <QString>

#include <cstddef>

// How far into the bytes a header is looked for.
inline constexpr size_t kPasteHeaderBytes = size_t{1} << 20;
// Room beside the pixels for what a picture may carry (colour profiles, text, thumbnails).
inline constexpr size_t kPictureExtraBytes = size_t{16} << 20;
// No encoded picture beyond this can make a bitmap within the cap.
inline constexpr size_t kMaxPictureBytes = checked::kMaxBitmapBytes + (size_t{1} << 20);
// The most text a paste into a text field takes.
inline constexpr size_t kMaxPasteTextBytes = size_t{16} << 20;

class PasteBound {
public:
    enum class Verdict { NeedMore, Bounded, NotPicture, TooManyPixels };

    // A picture of the MIME type `format` (image/png or one Qt's reader reads).
    static PasteBound Picture(QString format);
    // Bytes of no header, at most `bytes`.
    static PasteBound Fixed(size_t bytes);

    // Looks at the bytes received so far (all of them, from the first). Qt's readers are asked
    // again only once the bytes have doubled, so a trickle of pieces costs linear time.
    Verdict Look(const QByteArray& head);
    // Complete bytes whose header is still undecided: too short to be the picture.
    Verdict AtEnd(const QByteArray& whole);

    Verdict Current() const { return verdict_; }
    // The most bytes the paste may take now: the header's bound once decided, else how far a
    // header is looked for.
    size_t Allowance() const { return verdict_ == Verdict::Bounded ? bytes_ : kPasteHeaderBytes; }
    // Why the paste stopped, for NotPicture, TooManyPixels and bytes past the allowance.
    ErrorText StopReason(Verdict verdict) const;
    ErrorText TooManyBytes() const;

private:
    PasteBound() = default;
    Verdict Decide(int width, int height, size_t bytesPerPixel);
    Verdict LookAtPng(const QByteArray& head);
    Verdict LookWithQt(const QByteArray& head);

    QString format_;
    Verdict verdict_ = Verdict::NeedMore;
    size_t bytes_ = 0;
    int width_ = 0, height_ = 0;
    qsizetype triedAt_ = 0;
    ErrorText pixelsReason_;
};
