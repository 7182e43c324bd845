#include "ui/framework/clipboard_offer.h"

#include "ui/framework/xcb_clipboard_watch.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QPointer>

namespace {

// Where the platform hands the formats over with the offer, Qt's clipboard answers from memory:
// offscreen and the other in-process clipboards hold the data themselves, and on Wayland the
// offer lists its MIME types before any data is asked for. The answer is kept until the
// clipboard says its content changed.
class QtClipboardOffer : public ClipboardOffer {
public:
    bool OffersImage() override { return Learn() && offersImage_; }
    bool OffersText() override { return Learn() && offersText_; }

private:
    bool Learn()
    {
        QClipboard* clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
        if (!clipboard) return false;
        if (watched_ != clipboard) {
            watched_ = clipboard;
            known_ = false;
            QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [this] { known_ = false; });
        }
        if (!known_) {
            const QMimeData* data = clipboard->mimeData();
            offersImage_ = data && (data->hasImage() || !PastableImageFormat(data->formats()).isEmpty());
            offersText_ = data && data->hasText();
            known_ = true;
        }
        return true;
    }

    QPointer<QClipboard> watched_;
    bool known_ = false;
    bool offersImage_ = false;
    bool offersText_ = false;
};

// An X11 clipboard the watch could not reach: asking Qt would wait on the owner, so the command
// stays enabled and the paste says when there is no picture.
class UnwatchedOffer : public ClipboardOffer {
public:
    bool OffersImage() override { return true; }
    bool OffersText() override { return true; }
};

QtClipboardOffer qtOffer;
UnwatchedOffer unwatchedOffer;
ClipboardOffer* installedOffer = nullptr;

}  // namespace

QString PastableImageFormat(const QStringList& offered)
{
    const QString png = QStringLiteral("image/png");
    if (offered.contains(png)) return png;
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    for (const QString& format : offered)
        if (format.startsWith(QLatin1String("image/")) && readable.contains(format.toLatin1())) return format;
    return {};
}

ClipboardOffer& CurrentClipboardOffer()
{
    if (installedOffer) return *installedOffer;
    if (ClipboardOffer* x11 = DesktopXcbClipboardOffer()) return *x11;
    return QGuiApplication::platformName() == QLatin1String("xcb") ? static_cast<ClipboardOffer&>(unwatchedOffer) : qtOffer;
}

void SetClipboardOffer(ClipboardOffer* offer) { installedOffer = offer; }
