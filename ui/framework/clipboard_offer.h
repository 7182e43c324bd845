#pragma once
// What the desktop clipboard offers, learned without waiting on the program that holds it: the
// idle update asks every 200 ms, and a hung owner must not freeze the window.

#include "imagelayer/bitmap.h"

#include <QByteArray>
#include <QClipboard>
#include <QStringList>

#include <chrono>
#include <optional>

// The format a paste takes among the MIME types `offered`: PNG first (the image layer decodes
// it), else the first one Qt's image reader reads; empty when none is a picture.
QString PastableImageFormat(const QStringList& offered);

// How long a paste waits for each answer of the program holding the clipboard, and for the
// whole transfer (the formats, the data and every piece of it).
inline constexpr std::chrono::milliseconds kClipboardAnswerWait{3000};
inline constexpr std::chrono::milliseconds kClipboardPasteDeadline{10000};

// An encoded picture read from the clipboard: its MIME type and bytes.
struct EncodedPicture {
    QString format;
    QByteArray bytes;
};

class ClipboardOffer {
public:
    virtual ~ClipboardOffer() = default;
    // True once the clipboard's owner has said it offers a picture; false while its answer is
    // outstanding. Never waits for the owner.
    virtual bool OffersImage() = 0;
    // The picture read by the offer itself, waiting a bounded time for the owner: empty bytes
    // when there is none, with the reason when one is known ("... did not answer"). nullopt
    // when Qt's clipboard reads it (its platform hands the data over without a hung wait).
    virtual std::optional<EncodedPicture> FetchImage(ErrorText& reason)
    {
        (void)reason;
        return std::nullopt;
    }
    // True when the owner is known to offer text (a text field's Paste); never waits.
    virtual bool OffersText() = 0;
    // The text of the clipboard or the selection read by the offer itself within the same
    // bounds as a picture: empty with the reason when it cannot be had; nullopt when Qt's
    // clipboard reads it.
    virtual std::optional<QString> FetchText(QClipboard::Mode mode, ErrorText& reason)
    {
        (void)mode;
        (void)reason;
        return std::nullopt;
    }
};

// The offer the program asks: the one a test installed, else the platform's (on X11 the
// XcbClipboardWatch, elsewhere the formats Qt's clipboard holds).
ClipboardOffer& CurrentClipboardOffer();
// Installs `offer` (not owned; null restores the platform's).
void SetClipboardOffer(ClipboardOffer* offer);
