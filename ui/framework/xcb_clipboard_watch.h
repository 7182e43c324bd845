#pragma once
// The X11 CLIPBOARD watched on a connection of our own, so no request of ours waits in Qt's
// event queue and no answer is waited for on the window's thread: XFixes tells when the owner
// changes, the owner is asked for its TARGETS, and the answer is taken when it comes. The
// targets are compared as atoms with the formats a paste takes, interned once; no other name is
// ever asked. A paste asks for the data and waits for the owner within one deadline for the
// whole transfer, taking no more bytes than the picture's own header allows; meanwhile the
// windows' exposed parts are painted and nothing else runs.

#include "ui/framework/clipboard_offer.h"
#include "ui/framework/paste_bound.h"

#include <QObject>
#include <QRect>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <xcb/xcb.h>

class QSocketNotifier;

// The atoms of a TARGETS answer (a property of type ATOM, or TARGETS as some owners write it,
// 32 bits an item); empty for anything else.
std::vector<uint32_t> TargetAtoms(uint32_t type, uint32_t targetsAtom, uint8_t format, const void* value, size_t bytes);

// The windows a paste keeps painted while it waits (on the watch's display): each exposed part is
// painted at once, without running the event loop.
class WaitPainter {
public:
    virtual ~WaitPainter() = default;
    virtual std::vector<uint32_t> Windows() = 0;
    virtual void Paint(uint32_t window, const QRect& exposed) = 0;
};

class XcbClipboardWatch : public QObject, public ClipboardOffer {
public:
    // Opens its connection to `display` (null: $DISPLAY). `answerWait` bounds each wait of a
    // paste for the owner, `pasteDeadline` the whole paste.
    explicit XcbClipboardWatch(const char* display, std::chrono::milliseconds answerWait = kClipboardAnswerWait,
                               std::chrono::milliseconds pasteDeadline = kClipboardPasteDeadline);
    ~XcbClipboardWatch() override;
    XcbClipboardWatch(const XcbClipboardWatch&) = delete;
    XcbClipboardWatch& operator=(const XcbClipboardWatch&) = delete;

    bool Connected() const { return window_ != 0; }
    bool OffersImage() override { return picture_ != nullptr; }
    bool OffersText() override { return offersText_; }
    std::optional<EncodedPicture> FetchImage(ErrorText& reason) override;
    std::optional<QString> FetchText(QClipboard::Mode mode, ErrorText& reason) override;
    // True while the owner's TARGETS answer is outstanding.
    bool Asking() const { return pendingProperty_ != 0; }
    // Handles every event the server sent before now: one round trip.
    void Sync();
    // Not owned; null paints nothing.
    void SetWaitPainter(WaitPainter* painter) { painter_ = painter; }

private:
    struct Format {
        uint32_t atom;
        QString name;
    };
    using Clock = std::chrono::steady_clock;
    class PaintingWhileWaiting;
    struct PropertyHead {
        uint32_t type = 0;
        uint8_t format = 0;
        QByteArray value;
        size_t after = 0;  // bytes left behind the value
        bool read = false;
    };

    // Handles what the server has sent; the socket notifier calls it.
    void HandlePendingEvents();
    std::vector<uint32_t> InternAll(const std::vector<QByteArray>& names);
    uint32_t NextProperty();
    void Handle(xcb_generic_event_t* event);
    void OnOwnerChanged(uint32_t owner, uint32_t time);
    void AskTargets(uint32_t time);
    void TakeTargets(uint32_t property);
    // Waits until `match` accepts an event or `until` passes (null); other events are handled.
    template <typename Match>
    xcb_generic_event_t* WaitFor(Clock::time_point until, Match match);
    // The end of the wait for one answer within a paste ending at `end`.
    Clock::time_point AnswerBy(Clock::time_point end) const;
    ErrorText NoAnswer(Clock::time_point end) const;
    bool WaitForTargets(Clock::time_point end);
    EncodedPicture Fetch(ErrorText& reason);
    std::optional<QByteArray> Convert(uint32_t selection, uint32_t target, PasteBound& bound, Clock::time_point end, ErrorText& reason);
    // Reads up to `maxBytes` of the property; deletes it when read whole and `take` is set.
    PropertyHead ReadProperty(uint32_t property, size_t maxBytes, bool take);
    std::optional<QByteArray> ReadWhole(uint32_t property, PasteBound& bound, ErrorText& reason);
    std::optional<QByteArray> ReadIncrementally(uint32_t property, size_t sizeHint, PasteBound& bound, Clock::time_point end,
                                                ErrorText& reason);
    void DropProperty(uint32_t property);

    xcb_connection_t* connection_ = nullptr;
    uint32_t window_ = 0;
    uint8_t xfixesEvent_ = 0;
    uint32_t clipboard_ = 0, primary_ = 0, targets_ = 0, incr_ = 0, utf8_ = 0;
    // What a paste takes: pictures (PNG first) and text, interned once.
    std::vector<Format> pictureFormats_;
    std::vector<uint32_t> textFormats_;
    // Each request names its own property, so a late answer to an older one cannot be taken
    // for the current one.
    std::vector<uint32_t> properties_;
    size_t nextProperty_ = 0;
    std::chrono::milliseconds answerWait_, pasteDeadline_;
    std::unique_ptr<QSocketNotifier> notifier_;
    WaitPainter* painter_ = nullptr;

    uint32_t pendingProperty_ = 0;  // the outstanding TARGETS request, 0 when none
    uint32_t pendingTime_ = 0;      // and its time, which a refusal (no property) echoes
    const Format* picture_ = nullptr;  // the picture format the owner's last TARGETS offered
    bool offersText_ = false;
};

// The watch on the display Qt's xcb platform uses, made on first use, painting the program's
// windows while a paste waits; null on other platforms or without a connection.
XcbClipboardWatch* DesktopXcbClipboardOffer();
