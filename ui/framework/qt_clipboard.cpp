#include "ui/framework/qt_clipboard.h"

#include "ui/framework/clipboard_offer.h"
#include "ui/framework/image_convert.h"
#include "imagelayer/packed_dib.h"

#include "base/checked_size.h"
#include "base/huge_pages.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QPointer>

#include <algorithm>
#include <cstdint>


namespace {

class DesktopTextClipboard : public TextClipboard {
public:
    bool PutText(const QString& text) override { return PutClipboardText(text); }
};

DesktopTextClipboard desktopText;
TextClipboard* installedText = nullptr;

QClipboard* Clipboard() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr; }

// Qt's reader refuses images beyond its own allocation limit (128 or 256 MB by default), far
// below the bitmap cap; while a clipboard image is read the limit is the cap's, with room for
// Qt's 64-bit pixels.
class CapAllocationLimit {
public:
    CapAllocationLimit() : old_(QImageReader::allocationLimit())
    {
        // 0 means no limit, which stays.
        const int capMegabytes = static_cast<int>(2 * (checked::kMaxBitmapBytes >> 20) + 2);
        if (old_ != 0) QImageReader::setAllocationLimit(std::max(capMegabytes, old_));
    }
    ~CapAllocationLimit() { QImageReader::setAllocationLimit(old_); }
    CapAllocationLimit(const CapAllocationLimit&) = delete;
    CapAllocationLimit& operator=(const CapAllocationLimit&) = delete;

private:
    int old_;
};

// The image in `bytes`; null with the reason when it is too large for a bitmap or cannot be read.
QImage ReadEncodedImage(QByteArray bytes, ErrorText& reason)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Refused before its pixels are decoded; the clipboard's bitmap holds 32 bits a pixel.
    if (const QSize size = reader.size(); size.isValid()) {
        reason = BeyondBitmapCap(size.width(), size.height(), 32);
        if (!reason.empty()) return {};
    }
    QImage image;
    {
        CapAllocationLimit limit;
        image = reader.read();
    }
    if (image.isNull()) reason = L"the image cannot be read: " + reader.errorString().toStdWString();
    return image;
}

// The clipboard's bitmap of `image`; empty when the image is (its reason already told) or memory
// runs out.
ImageBitmap BitmapFromQImage(const QImage& image, ErrorText& reason)
{
    if (image.isNull()) return {};
    ImageBitmap bitmap = QImageToClipboardBitmap(image);
    if (bitmap.IsEmpty()) reason = L"out of memory";
    return bitmap;
}

// The bitmap of a picture in the encoded `format`.
ImageBitmap BitmapFromEncoded(const QString& format, const QByteArray& bytes, ErrorText& reason)
{
    if (format == QStringLiteral("image/png"))
        return ClipboardBitmapFromPng(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()), reason);
    return BitmapFromQImage(ReadEncodedImage(bytes, reason), reason);
}

}  // namespace

TextClipboard& ClipboardForText() { return installedText ? *installedText : desktopText; }
void SetTextClipboard(TextClipboard* clipboard) { installedText = clipboard; }

bool QtBitmapClipboard::PutDib(std::vector<uint8_t> dib)
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard) return false;
    const QImage image = ImageBitmapToQImage(DibToBitmap(dib.data(), dib.size()));
    if (image.isNull()) return false;
    clipboard->setImage(image);
    return true;
}

ImageBitmap QtBitmapClipboard::GetBitmap(ErrorText& reason)
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard) return {};
    // Another program's picture is read by the offer where Qt's clipboard would wait on the
    // owner without a bound; our own is in memory.
    if (!clipboard->ownsClipboard()) {
        if (std::optional<EncodedPicture> picture = CurrentClipboardOffer().FetchImage(reason)) {
            if (picture->bytes.isEmpty()) return {};
            return BitmapFromEncoded(picture->format, picture->bytes, reason);
        }
    }
    const QMimeData* data = clipboard->mimeData();
    if (!data) return {};
    const QString format = PastableImageFormat(data->formats());
    if (!format.isEmpty()) return BitmapFromEncoded(format, data->data(format), reason);
    return BitmapFromQImage(qvariant_cast<QImage>(data->imageData()), reason);
}

bool ClipboardHasImage() { return CurrentClipboardOffer().OffersImage(); }

bool ClipboardHasText()
{
    QClipboard* clipboard = Clipboard();
    // Ours is in memory; the offer learns of it only through Qt's answer.
    if (clipboard && clipboard->ownsClipboard()) return !clipboard->text().isEmpty();
    return CurrentClipboardOffer().OffersText();
}

QString PasteText(QClipboard::Mode mode, ErrorText& reason)
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard) return {};
    const bool ours = mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
    if (!ours)
        if (std::optional<QString> text = CurrentClipboardOffer().FetchText(mode, reason)) return *text;
    return clipboard->text(mode);
}

bool PutClipboardText(const QString& text)
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard) return false;
    clipboard->setText(text);
    return true;
}

void Utf8PieceText::Expect(size_t bytes)
{
    // A UTF-8 byte makes at most one UTF-16 unit.
    text_.reserve(text_.size() + static_cast<qsizetype>(bytes));
    AdviseHugePages(text_.data(), static_cast<size_t>(text_.capacity()) * sizeof(QChar));
}

void Utf8PieceText::Take(std::string_view piece)
{
    unsigned char high = 0;
    for (char c : piece) high |= static_cast<unsigned char>(c);
    const auto size = static_cast<qsizetype>(piece.size());
    if (high < 0x80) text_.append(QLatin1StringView(piece.data(), size));
    else text_.append(QString::fromUtf8(piece.data(), size));
}
