#include "ui/framework/qt_clipboard.h"

#include "ui/framework/image_convert.h"
#include "imagelayer/packed_dib.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

namespace {

class DesktopTextClipboard : public TextClipboard {
public:
    bool PutText(const QString& text) override { return PutClipboardText(text); }
};

DesktopTextClipboard desktopText;
TextClipboard* installedText = nullptr;

QClipboard* Clipboard() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr; }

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

std::vector<uint8_t> QtBitmapClipboard::GetDib()
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard) return {};
    const QImage image = clipboard->image();
    if (image.isNull()) return {};
    return BitmapToDib(QImageToImageBitmap(image), BI_RGB);
}

// The idle update pass asks this every 200 ms, and asking the desktop clipboard for its data
// can take a round trip to the owning program each time: the answer is kept until the clipboard
// says its content changed.
bool ClipboardHasImage()
{
    static QPointer<QClipboard> watched;
    static bool known = false;
    static bool hasImage = false;
    QClipboard* clipboard = Clipboard();
    if (!clipboard) return false;
    if (watched != clipboard) {
        watched = clipboard;
        known = false;
        QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [] { known = false; });
    }
    if (!known) {
        const QMimeData* data = clipboard->mimeData();
        hasImage = data && data->hasImage();
        known = true;
    }
    return hasImage;
}

bool PutClipboardText(const QString& text)
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard) return false;
    clipboard->setText(text);
    return true;
}
