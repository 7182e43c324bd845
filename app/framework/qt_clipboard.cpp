/*
 * Connects the Qt application clipboard to the image layer's DIB clipboard interface, and adds an
 * image check and a text setter. Each entry point first asks Clipboard(). With no GUI application
 * it returns false, an empty DIB or no image. An incoming DIB goes through ImageBitmap into a
 * QImage, and an outgoing QImage comes back as an uncompressed BI_RGB DIB.
 */
#include "app/framework/qt_clipboard.h"

#include "app/framework/image_convert.h"
#include "imagelayer/packed_dib.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {
// Null unless the core application is a QGuiApplication, so code running without a GUI gets a
// failure instead of a clipboard call.
QClipboard* Clipboard() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr; }
}  // namespace

bool QtBitmapClipboard::PutDib(std::vector<uint8_t> dib)
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard) return false;
    // A DIB that converts to a null image is rejected, and the clipboard is left as it was.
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

bool ClipboardHasImage()
{
    QClipboard* clipboard = Clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    return data && data->hasImage();
}

bool PutClipboardText(const QString& text)
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard) return false;
    clipboard->setText(text);
    return true;
}
