#pragma once
// The X11 CLIPBOARD watched on a connection of our own, so no request of ours waits in Qt's
// event queue and no answer is waited for on the window's thread: XFixes tells when the owner
// changes, the owner is asked for its TARGETS, and the answer is taken when it comes. A paste
// asks for the picture and waits a bounded time for each answer.

#include "ui/framework/clipboard_offer.h"

#include <QObject>
#include <QStringList>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <xcb/xcb.h>

class QSocketNotifier;

// The atoms of a TARGETS answer (a property of type ATOM, or TARGETS as some owners write it,
// 32 bits an item); empty for anything else.
std::vector<uint32_t> TargetAtoms(uint32_t type, uint32_t targetsAtom, uint8_t format, const void* value, size_t bytes);

class XcbClipboardWatch : public QObject, public ClipboardOffer {
public:
    // Opens its connection to `display` (null: $DISPLAY); `answerWait` bounds each wait of a
    // paste for the owner.
    explicit XcbClipboardWatch(const char* display, std::chrono::milliseconds answerWait = kClipboardAnswerWait);
    ~XcbClipboardWatch() override;
    XcbClipboardWatch(const XcbClipboardWatch&) = delete;
    XcbClipboardWatch& operator=(const XcbClipboardWatch&) = delete;

    bool Connected() const { return window_ != 0; }
    bool OffersImage() override { return offersImage_; }
    std::optional<EncodedPicture> FetchImage(ErrorText& reason) override;

private:
    struct Property {
        uint32_t type = 0;
        uint8_t format = 0;
        QByteArray value;
        bool tooLarge = false;
    };
    using Clock = std::chrono::steady_clock;

    // Handles what the server has sent; the socket notifier calls it.
    void HandlePendingEvents();
    uint32_t Intern(const char* name);
    uint32_t NextProperty();
    void Handle(xcb_generic_event_t* event);
    void OnOwnerChanged(uint32_t owner, uint32_t time);
    void AskTargets(uint32_t time);
    void TakeTargets(uint32_t property);
    QStringList AtomNames(const std::vector<uint32_t>& atoms);
    Property ReadProperty(uint32_t property, size_t maxBytes);
    // Waits until `match` accepts an event or `deadline` passes (null); other events are handled.
    template <typename Match>
    xcb_generic_event_t* WaitFor(Clock::time_point deadline, Match match);
    bool WaitForTargets(Clock::time_point deadline);
    EncodedPicture Fetch(ErrorText& reason);
    std::optional<QByteArray> Convert(uint32_t target, ErrorText& reason);
    std::optional<QByteArray> ReadIncrementally(uint32_t property, ErrorText& reason);

    xcb_connection_t* connection_ = nullptr;
    uint32_t window_ = 0;
    uint8_t xfixesEvent_ = 0;
    uint32_t clipboard_ = 0, targets_ = 0, incr_ = 0;
    // Each request names its own property, so a late answer to an older one cannot be taken
    // for the current one.
    std::vector<uint32_t> properties_;
    size_t nextProperty_ = 0;
    std::chrono::milliseconds answerWait_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unordered_map<uint32_t, QString> atomNames_;

    uint32_t pendingProperty_ = 0;  // the outstanding TARGETS request, 0 when none
    uint32_t pendingTime_ = 0;      // and its time, which a refusal (no property) echoes
    QStringList offered_;           // the owner's last TARGETS answer
    bool offersImage_ = false;
};

// The watch on the display Qt's xcb platform uses, made on first use; null on other platforms
// or without a connection.
XcbClipboardWatch* DesktopXcbClipboardOffer();
