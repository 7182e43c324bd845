/*
 * Watches the X clipboard over its own XCB connection, so callers can learn whether the owner
 * offers a picture or text and fetch either within a deadline. The constructor interns every atom,
 * creates a hidden input-only window and subscribes through XFixes to owner changes. Each change
 * clears the cached offer and sends a TARGETS request; TakeTargets turns the answer into picture_
 * and offersText_, with pendingProperty_ marking the request still open. A paste waits on the
 * socket itself while the WaitPainter repaints exposed windows. It then reads the answer whole or
 * in INCR pieces under a PasteBound and reports failure through an ErrorText.
 */
#include "ui/framework/xcb_clipboard_watch.h"

#include <QApplication>
#include <QClipboard>
#include <QImageReader>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xfixes.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>

namespace {

// Requests rotate over this many property names, so a late answer to an earlier request lands in a
// different property from the one being read. With 8, the ninth request reuses the first.
constexpr size_t kPropertyCount = 8;
// A TARGETS answer longer than this (65,536 targets) offers nothing.
constexpr size_t kMaxTargetsBytes = size_t{256} << 10;

// XCB replies are allocated with malloc, so they are released with free.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

constexpr const wchar_t* kNoAnswer = L"the program holding the clipboard did not answer";

// The top bit marks events sent by another client; masking it lets such events match the same
// type.
uint8_t EventType(const xcb_generic_event_t* event) { return event->response_type & 0x7F; }

// The targets that name text, best first.
const char* const kTextTargets[] = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT", "text/plain", "COMPOUND_TEXT"};

}  // namespace

// Accepts a TARGETS answer only as 32-bit items of type ATOM or TARGETS, in whole 4-byte units;
// anything else yields an empty list, meaning nothing is offered. For example, 12 bytes give three
// atoms and 10 bytes give none.
std::vector<uint32_t> TargetAtoms(uint32_t type, uint32_t targetsAtom, uint8_t format, const void* value, size_t bytes)
{
    if ((type != XCB_ATOM_ATOM && type != targetsAtom) || format != 32 || bytes % 4 != 0) return {};
    std::vector<uint32_t> atoms(bytes / 4);
    if (bytes) std::memcpy(atoms.data(), value, bytes);
    return atoms;
}

// While a paste waits, the painter's windows send their exposures to the watch's connection too.
class XcbClipboardWatch::PaintingWhileWaiting {
public:
    explicit PaintingWhileWaiting(XcbClipboardWatch& watch) : watch_(watch)
    {
        // The window list is taken once; a window shown during the wait gets no exposure
        // selection.
        if (watch_.painter_) windows_ = watch_.painter_->Windows();
        Select(XCB_EVENT_MASK_EXPOSURE);
    }
    ~PaintingWhileWaiting()
    {
        // Flushed at once because nothing else may be sent before the next paste, which would
        // leave the mask change queued.
        Select(XCB_EVENT_MASK_NO_EVENT);
        xcb_flush(watch_.connection_);
    }
    PaintingWhileWaiting(const PaintingWhileWaiting&) = delete;
    PaintingWhileWaiting& operator=(const PaintingWhileWaiting&) = delete;

private:
    // Our own selection on each window; the toolkit's is its own and stays.
    void Select(uint32_t events)
    {
        for (uint32_t window : windows_) xcb_change_window_attributes(watch_.connection_, window, XCB_CW_EVENT_MASK, &events);
    }
    XcbClipboardWatch& watch_;
    std::vector<uint32_t> windows_;
};

XcbClipboardWatch::XcbClipboardWatch(const char* display, std::chrono::milliseconds answerWait, std::chrono::milliseconds pasteDeadline)
    : answerWait_(answerWait), pasteDeadline_(pasteDeadline)
{
    connection_ = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(connection_)) return;
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection_, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) return;
    xfixesEvent_ = xfixes->first_event;
    // The XFixes version must be negotiated before its requests are accepted; the reply is freed
    // at once.
    Reply<xcb_xfixes_query_version_reply_t>(xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 1, 0), nullptr));

    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const xcb_window_t window = xcb_generate_id(connection_);
    // Property changes carry the pieces of a large answer (INCR).
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);

    // Every name the watch will ever compare, interned in one round trip.
    std::vector<QByteArray> names{"CLIPBOARD", "PRIMARY", "TARGETS", "INCR"};
    // The rotating property names used by NextProperty.
    for (size_t i = 0; i < kPropertyCount; ++i) names.push_back("KOPTRA_CLIPBOARD_" + QByteArray::number(static_cast<qulonglong>(i)));
    for (const char* text : kTextTargets) names.push_back(text);
    QStringList pictures{QStringLiteral("image/png")};
    // PNG stays first, and every other image type Qt's reader knows follows once, in the reader's
    // order.
    for (const QByteArray& type : QImageReader::supportedMimeTypes())
        if (type.startsWith("image/") && !pictures.contains(QString::fromLatin1(type))) pictures.append(QString::fromLatin1(type));
    for (const QString& picture : pictures) names.push_back(picture.toLatin1());
    const std::vector<uint32_t> atoms = InternAll(names);
    // If the server would not intern any one of the names, setup stops here.
    if (std::find(atoms.begin(), atoms.end(), uint32_t{XCB_ATOM_NONE}) != atoms.end()) return;
    // Atoms come back in the order the names were pushed: four fixed names, the properties, the
    // text targets, then the pictures.
    auto atom = atoms.begin();
    clipboard_ = *atom++;
    primary_ = *atom++;
    targets_ = *atom++;
    incr_ = *atom++;
    properties_.assign(atom, atom + kPropertyCount);
    atom += kPropertyCount;
    textFormats_.assign(atom, atom + std::size(kTextTargets));
    atom += std::size(kTextTargets);
    // UTF8_STRING is first in kTextTargets.
    utf8_ = textFormats_.front();
    for (const QString& picture : pictures) pictureFormats_.push_back({*atom++, picture});

    // Only CLIPBOARD ownership is watched; PRIMARY is read only on request by FetchText.
    xcb_xfixes_select_selection_input(connection_, window, clipboard_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    // The current owner is asked for once, so the offer is known before any change arrives. A
    // failed round trip ends setup.
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr));
    if (!owner) return;
    // window_ is assigned only once every step above has succeeded.
    window_ = window;

    // In normal running the notifier drains events as they arrive; during a paste the waits read
    // the socket themselves.
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { HandlePendingEvents(); });
    // XCB_CURRENT_TIME, because the owner already in place came with no event timestamp.
    OnOwnerChanged(owner->owner, XCB_CURRENT_TIME);
    HandlePendingEvents();
}

XcbClipboardWatch::~XcbClipboardWatch()
{
    // The notifier goes first, while the descriptor it watches is still open.
    notifier_.reset();
    xcb_disconnect(connection_);
}

// Every request is sent before any reply is awaited, so all the names cost one round trip. A
// failed reply puts XCB_ATOM_NONE in its place.
std::vector<uint32_t> XcbClipboardWatch::InternAll(const std::vector<QByteArray>& names)
{
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const QByteArray& name : names) cookies.push_back(xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.constData()));
    std::vector<uint32_t> atoms;
    for (const xcb_intern_atom_cookie_t& cookie : cookies) {
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, nullptr));
        atoms.push_back(reply ? reply->atom : uint32_t{XCB_ATOM_NONE});
    }
    return atoms;
}

// Deleting first keeps a leftover value from an earlier, dropped answer from being read as the new
// one.
uint32_t XcbClipboardWatch::NextProperty()
{
    const uint32_t property = properties_[nextProperty_++ % properties_.size()];
    xcb_delete_property(connection_, window_, property);
    return property;
}

void XcbClipboardWatch::HandlePendingEvents()
{
    if (!Connected()) return;
    // Each polled event is owned here and freed after Handle.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        Handle(event);
        std::free(event);
    }
    // A server that went away leaves the command as it was last known.
    if (xcb_connection_has_error(connection_)) notifier_->setEnabled(false);
}

// The request itself is unimportant; only the arrival of its reply matters, and the reply is
// discarded.
void XcbClipboardWatch::Sync()
{
    if (!Connected()) return;
    // Events come before the reply to a request sent after them.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    HandlePendingEvents();
}

void XcbClipboardWatch::Handle(xcb_generic_event_t* event)
{
    const uint8_t type = EventType(event);
    // XFixes event codes are offsets from the extension's first_event, so the type is compared
    // with their sum.
    if (type == xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection == clipboard_) OnOwnerChanged(notify->owner, notify->timestamp);
    } else if (type == XCB_SELECTION_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
        // Only answers to this window's TARGETS requests count here. A paste's own conversions are
        // matched in WaitFor before they reach Handle.
        if (notify->requestor != window_ || notify->target != targets_) return;
        // An answer is current when it names the property last asked for, or when it is a refusal
        // (property None) carrying the time of the last request. A refusal from another time is
        // ignored.
        const bool current = pendingProperty_ != 0 && (notify->property == pendingProperty_ ||
                                                       (notify->property == XCB_ATOM_NONE && notify->time == pendingTime_));
        if (current) TakeTargets(notify->property);
        // An answer to an older owner is dropped with its data.
        else if (notify->property != XCB_ATOM_NONE && notify->property != pendingProperty_)
            xcb_delete_property(connection_, window_, notify->property);
    } else if (type == XCB_EXPOSE && painter_) {
        // Only a paste's wait selects exposures.
        const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
        // Expose coordinates are in device pixels; the painter converts them.
        painter_->Paint(expose->window, QRect(expose->x, expose->y, expose->width, expose->height));
    }
}

void XcbClipboardWatch::OnOwnerChanged(uint32_t owner, uint32_t time)
{
    // Any owner change forgets the old offer first, so a stale picture is never reported. Zeroing
    // pendingProperty_ makes an answer still on its way count as old. With no owner, nothing is
    // asked and the offer stays empty.
    picture_ = nullptr;
    offersText_ = false;
    pendingProperty_ = 0;
    if (owner != XCB_WINDOW_NONE) AskTargets(time);
    // Flushed so the request leaves now, not with the next unrelated one.
    xcb_flush(connection_);
}

void XcbClipboardWatch::AskTargets(uint32_t time)
{
    // A new request replaces any pending one, and pendingTime_ lets a refusal be tied to it.
    pendingProperty_ = NextProperty();
    pendingTime_ = time;
    xcb_convert_selection(connection_, window_, clipboard_, targets_, pendingProperty_, time);
}

void XcbClipboardWatch::TakeTargets(uint32_t property)
{
    // Cleared first, so WaitForTargets stops even on a refusal or a bad answer.
    pendingProperty_ = 0;
    if (property == XCB_ATOM_NONE) return;  // the owner refused: nothing to paste
    // With delete set, the server removes the property only when all of it was read. An oversize
    // answer is therefore dropped by hand and counts as offering nothing.
    const PropertyHead answer = ReadProperty(property, kMaxTargetsBytes, true);
    if (answer.after > 0) DropProperty(property);
    const std::vector<uint32_t> offered =
        answer.after > 0 ? std::vector<uint32_t>{}
                         : TargetAtoms(answer.type, targets_, answer.format, answer.value.constData(), static_cast<size_t>(answer.value.size()));
    auto offers = [&](uint32_t atom) { return std::find(offered.begin(), offered.end(), atom) != offered.end(); };
    // PNG first, else the first offered picture Qt's reader reads.
    if (offers(pictureFormats_.front().atom)) picture_ = &pictureFormats_.front();
    // Without PNG, the owner's own order decides: the first offered atom that matches any known
    // picture format wins.
    for (auto atom = offered.begin(); !picture_ && atom != offered.end(); ++atom)
        for (const Format& format : pictureFormats_)
            if (format.atom == *atom) picture_ = &format;
    // Text counts as offered if any of the six text names appears.
    offersText_ = std::any_of(textFormats_.begin(), textFormats_.end(), offers);
}

XcbClipboardWatch::PropertyHead XcbClipboardWatch::ReadProperty(uint32_t property, size_t maxBytes, bool take)
{
    PropertyHead read;
    // Length is counted in 32-bit units, rounded up and clamped to the field: 64 bytes ask for 16
    // units, 65 bytes for 17. The value comes back with bytes_after, what remains unread; read
    // stays false when the request failed.
    const auto longs = static_cast<uint32_t>(std::min<size_t>(maxBytes / 4 + (maxBytes % 4 != 0), UINT32_MAX));
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_, xcb_get_property(connection_, take, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs), nullptr));
    if (!reply) return read;
    read.read = true;
    read.type = reply->type;
    read.format = reply->format;
    read.after = reply->bytes_after;
    const auto length = static_cast<size_t>(xcb_get_property_value_length(reply.get()));
    read.value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), static_cast<qsizetype>(length));
    return read;
}

void XcbClipboardWatch::DropProperty(uint32_t property) { xcb_delete_property(connection_, window_, property); }

template <typename Match>
xcb_generic_event_t* XcbClipboardWatch::WaitFor(Clock::time_point until, Match match)
{
    // The socket is read here instead of going back to the event loop. Events that do not match
    // are handled at once, so owner changes and exposures still take effect. The first match is
    // returned unfreed for the caller to free.
    xcb_flush(connection_);
    while (!xcb_connection_has_error(connection_)) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if (match(event)) return event;
            Handle(event);
            std::free(event);
        }
        // Returns only once `until` has passed, so the reason can tell the deadline.
        const Clock::duration left = until - Clock::now();
        if (left <= Clock::duration::zero()) return nullptr;
        // Sleeps until the socket is readable or the time left runs out, at most 60 s per poll.
        // Time is rounded up: 1.2 ms left polls for 2 ms, so the wait never wakes just short of
        // the deadline.
        pollfd socket{xcb_get_file_descriptor(connection_), POLLIN, 0};
        poll(&socket, 1, static_cast<int>(std::min<long long>(std::chrono::ceil<std::chrono::milliseconds>(left).count(), 60000)));
    }
    // A broken connection ends the wait like a timeout.
    return nullptr;
}

// Each single answer gets answerWait_, but never past the paste's overall end. With 1 s per answer
// and 0.4 s of the deadline left, this is 0.4 s.
XcbClipboardWatch::Clock::time_point XcbClipboardWatch::AnswerBy(Clock::time_point end) const { return std::min(end, Clock::now() + answerWait_); }

ErrorText XcbClipboardWatch::NoAnswer(Clock::time_point end) const
{
    // Before the overall end, only the shorter per-answer wait ran out. After it, the message
    // names the whole deadline: 2500 ms shows as 2.5 s.
    if (Clock::now() < end) return kNoAnswer;
    const auto seconds = std::chrono::duration<double>(pasteDeadline_).count();
    return L"the program holding the clipboard did not hand everything over within " + QString::number(seconds).toStdWString() +
           L" s";
}

bool XcbClipboardWatch::WaitForTargets(Clock::time_point end)
{
    // Loops because an owner change during the wait starts a fresh TARGETS request. It returns
    // true only once no request is pending.
    while (pendingProperty_ != 0) {
        xcb_generic_event_t* event = WaitFor(AnswerBy(end), [](xcb_generic_event_t* e) { return EventType(e) == XCB_SELECTION_NOTIFY; });
        if (!event) return false;
        Handle(event);
        std::free(event);
    }
    return true;
}

std::optional<EncodedPicture> XcbClipboardWatch::FetchImage(ErrorText& reason)
{
    EncodedPicture picture = Fetch(reason);
    // Events the waits read into the connection's queue leave no data on its socket.
    HandlePendingEvents();
    return picture;
}

EncodedPicture XcbClipboardWatch::Fetch(ErrorText& reason)
{
    // Three empty outcomes: no connection or no answer (reason set), no picture offered (reason
    // untouched), or a failed conversion, which keeps the format name but has no bytes.
    if (!Connected() || xcb_connection_has_error(connection_)) {
        reason = L"the clipboard cannot be reached";
        return EncodedPicture{};
    }
    const Clock::time_point end = Clock::now() + pasteDeadline_;
    // The exposure selection lasts for the whole paste, and the guard removes it on every return.
    PaintingWhileWaiting painting(*this);
    // Events already waiting are taken first, so an owner change just made is seen before the
    // targets are awaited.
    HandlePendingEvents();
    if (!WaitForTargets(end)) {
        reason = NoAnswer(end);
        return EncodedPicture{};
    }
    if (!picture_) return EncodedPicture{};
    EncodedPicture picture{picture_->name, {}};
    PasteBound bound = PasteBound::Picture(picture.format);
    if (std::optional<QByteArray> bytes = Convert(clipboard_, picture_->atom, bound, end, reason)) picture.bytes = std::move(*bytes);
    return picture;
}

std::optional<QString> XcbClipboardWatch::FetchText(QClipboard::Mode mode, ErrorText& reason)
{
    // Other modes return nullopt. Every other failure returns an empty string with reason set.
    if (mode != QClipboard::Clipboard && mode != QClipboard::Selection) return std::nullopt;
    if (!Connected() || xcb_connection_has_error(connection_)) {
        reason = L"the clipboard cannot be reached";
        return QString();
    }
    const Clock::time_point end = Clock::now() + pasteDeadline_;
    std::optional<QString> text;
    {
        PaintingWhileWaiting painting(*this);
        const uint32_t selection = mode == QClipboard::Selection ? primary_ : clipboard_;
        // UTF-8 where the owner gives it, else Latin-1 (STRING); nothing else is asked.
        for (const uint32_t target : {utf8_, uint32_t{XCB_ATOM_STRING}}) {
            PasteBound bound = PasteBound::Fixed(kMaxPasteTextBytes);
            ErrorText failed;
            if (const std::optional<QByteArray> bytes = Convert(selection, target, bound, end, failed)) {
                text = target == utf8_ ? QString::fromUtf8(*bytes) : QString::fromLatin1(*bytes);
                break;
            }
            reason = failed;
            // STRING is tried only after UTF-8 was refused or its bytes were rejected. An owner
            // that did not answer, or a passed deadline, ends the loop, and reason keeps the last
            // failure.
            if (Clock::now() >= end || failed == kNoAnswer) break;
        }
    }
    HandlePendingEvents();
    return text ? *text : QString();
}

std::optional<QByteArray> XcbClipboardWatch::Convert(uint32_t selection, uint32_t target, PasteBound& bound, Clock::time_point end,
                                                     ErrorText& reason)
{
    const uint32_t property = NextProperty();
    // CURRENT_TIME asks for whatever the owner holds now.
    xcb_convert_selection(connection_, window_, selection, target, property, XCB_CURRENT_TIME);
    // Matches on window, selection, target and either this property or a refusal. A late answer to
    // an earlier conversion, in another rotating property, is handled and passed over.
    xcb_generic_event_t* event = WaitFor(AnswerBy(end), [&](xcb_generic_event_t* e) {
        if (EventType(e) != XCB_SELECTION_NOTIFY) return false;
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
        return notify->requestor == window_ && notify->selection == selection && notify->target == target &&
               (notify->property == property || notify->property == XCB_ATOM_NONE);
    });
    if (!event) {
        reason = NoAnswer(end);
        return std::nullopt;
    }
    const bool refused = reinterpret_cast<const xcb_selection_notify_event_t*>(event)->property == XCB_ATOM_NONE;
    std::free(event);
    if (refused) {
        reason = L"the program holding the clipboard did not hand over the " + std::wstring(target == utf8_ || target == XCB_ATOM_STRING ? L"text" : L"picture");
        return std::nullopt;
    }
    // The start alone first: an INCR notice, or the header that bounds the rest.
    const PropertyHead head = ReadProperty(property, 64, false);
    // An INCR notice is one 32-bit item holding the owner's size hint.
    if (head.read && head.type == incr_ && head.format == 32 && head.value.size() == 4) {
        uint32_t hint = 0;
        std::memcpy(&hint, head.value.constData(), 4);
        DropProperty(property);  // which asks for the first piece
        return ReadIncrementally(property, hint, bound, end, reason);
    }
    return ReadWhole(property, bound, reason);
}

// An answer in one property: its start decides the bound before the rest is read.
std::optional<QByteArray> XcbClipboardWatch::ReadWhole(uint32_t property, PasteBound& bound, ErrorText& reason)
{
    // At most the header size is read first. total is what was read plus bytes_after, the
    // property's full length.
    PropertyHead head = ReadProperty(property, std::min(bound.Allowance(), kPasteHeaderBytes), false);
    const size_t total = static_cast<size_t>(head.value.size()) + head.after;
    PasteBound::Verdict verdict = bound.Look(head.value);
    // A value already complete is judged whole, instead of waiting for bytes that will never come.
    if (verdict == PasteBound::Verdict::NeedMore && head.after == 0) verdict = bound.AtEnd(head.value);
    // Anything short of Bounded, or a total above the allowance, drops the property. The reason is
    // the size when the header passed, otherwise the bound's own verdict.
    if (verdict != PasteBound::Verdict::Bounded || total > bound.Allowance()) {
        DropProperty(property);
        reason = verdict == PasteBound::Verdict::Bounded ? bound.TooManyBytes() : bound.StopReason(verdict);
        return std::nullopt;
    }
    if (head.after == 0) {
        DropProperty(property);
        return std::move(head.value);
    }
    // The second read takes everything with delete. If the owner grew the property in between,
    // bytes remain and the answer is refused.
    PropertyHead whole = ReadProperty(property, total, true);
    if (!whole.read || whole.after > 0) {  // changed meanwhile
        DropProperty(property);
        reason = bound.TooManyBytes();
        return std::nullopt;
    }
    return std::move(whole.value);
}

// A large answer comes in pieces: each time we delete the property, the owner writes the next
// one; an empty piece ends it. The bytes are held to the bound: the header's once it came, how
// far a header is looked for before. The buffer takes the owner's announced size (or the bound,
// if smaller) at once and grows at most to the bound, never by doubling past it.
std::optional<QByteArray> XcbClipboardWatch::ReadIncrementally(uint32_t property, size_t sizeHint, PasteBound& bound, Clock::time_point end,
                                                               ErrorText& reason)
{
    QByteArray bytes;
    // A hint of 0 reserves 4096 bytes. A hint of 10 MB with an allowance of 2 MB reserves 2 MB.
    bytes.reserve(static_cast<qsizetype>(std::min(std::max<size_t>(sizeHint, 4096), bound.Allowance())));
    while (true) {
        // Only a new value on this property counts; the delete notices that the reads cause are
        // handled and passed over.
        xcb_generic_event_t* event = WaitFor(AnswerBy(end), [&](xcb_generic_event_t* e) {
            if (EventType(e) != XCB_PROPERTY_NOTIFY) return false;
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            return notify->window == window_ && notify->atom == property && notify->state == XCB_PROPERTY_NEW_VALUE;
        });
        if (!event) {
            reason = NoAnswer(end);
            return std::nullopt;
        }
        std::free(event);
        // The allowance may shrink once Look has found a header, which is why the total is checked
        // again below.
        const size_t room = bound.Allowance() - static_cast<size_t>(bytes.size());
        // One byte past the room tells a piece too large without reading more of it.
        const PropertyHead piece = ReadProperty(property, room + 1, true);
        if (!piece.read) {
            reason = kNoAnswer;
            return std::nullopt;
        }
        // A piece longer than room + 1 bytes leaves bytes_after; a piece of exactly room + 1 is
        // one byte too many. With room 10, an 11-byte piece stops here.
        if (piece.after > 0 || static_cast<size_t>(piece.value.size()) > room) {
            DropProperty(property);
            reason = bound.TooManyBytes();
            return std::nullopt;
        }
        // The empty piece ends the transfer, and only then can AtEnd judge data whose header was
        // never complete.
        if (piece.value.isEmpty()) {
            const PasteBound::Verdict verdict = bound.AtEnd(bytes);
            if (verdict == PasteBound::Verdict::Bounded) return bytes;
            reason = bound.StopReason(verdict);
            return std::nullopt;
        }
        // When the reserve runs out, the buffer jumps straight to the allowance instead of growing
        // by doubling.
        if (bytes.capacity() - bytes.size() < piece.value.size()) bytes.reserve(static_cast<qsizetype>(bound.Allowance()));
        bytes.append(piece.value);
        // Look runs only until it reaches a verdict. After Bounded, later pieces are held to room
        // alone.
        if (bound.Current() == PasteBound::Verdict::NeedMore) {
            const PasteBound::Verdict verdict = bound.Look(bytes);
            if (verdict != PasteBound::Verdict::NeedMore && verdict != PasteBound::Verdict::Bounded) {
                reason = bound.StopReason(verdict);
                return std::nullopt;
            }
            if (static_cast<size_t>(bytes.size()) > bound.Allowance()) {
                reason = bound.TooManyBytes();
                return std::nullopt;
            }
        }
    }
}

namespace {

// The program's visible top-level windows, painted synchronously where exposed.
class TopLevelPainter : public WaitPainter {
public:
    std::vector<uint32_t> Windows() override
    {
        std::vector<uint32_t> windows;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget->windowHandle()) windows.push_back(static_cast<uint32_t>(widget->windowHandle()->winId()));
        return windows;
    }
    void Paint(uint32_t window, const QRect& exposed) override
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible() || !widget->windowHandle() || widget->windowHandle()->winId() != window) continue;
            // Device pixels become logical ones, with right and bottom taken one past the edge so
            // a partly exposed logical pixel is covered. At ratio 2, an exposure from 3 to 6
            // becomes 1 to 3.
            const qreal ratio = widget->devicePixelRatioF();
            const QRect area(QPoint(int(exposed.left() / ratio), int(exposed.top() / ratio)),
                             QPoint(int((exposed.right() + 1) / ratio), int((exposed.bottom() + 1) / ratio)));
            // repaint paints at once instead of queuing, because the event loop does not run while
            // a paste waits.
            widget->repaint(area);
        }
    }
};

}  // namespace

// Makes the watch at most once per run, and only on the xcb platform. A failed attempt is not
// retried, and a watch later deleted with the clipboard is not made again.
XcbClipboardWatch* DesktopXcbClipboardOffer()
{
    static QPointer<XcbClipboardWatch> watch;
    static TopLevelPainter painter;
    static bool tried = false;
    if (watch || tried) return watch;
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    tried = true;
    // The display Qt connected to (its -display option or $DISPLAY).
    const auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    // The same display string Qt used, so both connections reach one server; with none, XCB falls
    // back to DISPLAY.
    auto made = std::make_unique<XcbClipboardWatch>(display ? DisplayString(display) : nullptr);
    if (!made->Connected()) return nullptr;
    // Only a widget application has widgets to repaint; a plain QGuiApplication gets no painter.
    if (qobject_cast<QApplication*>(application)) made->SetWaitPainter(&painter);
    // Gone with the clipboard, before the event loop it listens on.
    made->setParent(QGuiApplication::clipboard());
    // The QPointer forgets the watch once the clipboard deletes it.
    watch = made.release();
    return watch;
}
