#include "ui/framework/xcb_clipboard_watch.h"

#include "base/checked_size.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xfixes.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>

namespace {

constexpr size_t kPropertyCount = 8;
// An encoded picture beyond this cannot make a bitmap within the cap.
constexpr size_t kMaxPictureBytes = checked::kMaxBitmapBytes + (size_t{1} << 20);

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

constexpr const wchar_t* kNoAnswer = L"the program holding the clipboard did not answer";
constexpr const wchar_t* kTooLarge = L"the picture on the clipboard is too large";

uint8_t EventType(const xcb_generic_event_t* event) { return event->response_type & 0x7F; }

}  // namespace

std::vector<uint32_t> TargetAtoms(uint32_t type, uint32_t targetsAtom, uint8_t format, const void* value, size_t bytes)
{
    if ((type != XCB_ATOM_ATOM && type != targetsAtom) || format != 32 || bytes % 4 != 0) return {};
    std::vector<uint32_t> atoms(bytes / 4);
    if (bytes) std::memcpy(atoms.data(), value, bytes);
    return atoms;
}

XcbClipboardWatch::XcbClipboardWatch(const char* display, std::chrono::milliseconds answerWait) : answerWait_(answerWait)
{
    connection_ = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(connection_)) return;
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection_, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) return;
    xfixesEvent_ = xfixes->first_event;
    Reply<xcb_xfixes_query_version_reply_t>(xcb_xfixes_query_version_reply(connection_, xcb_xfixes_query_version(connection_, 1, 0), nullptr));

    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const xcb_window_t window = xcb_generate_id(connection_);
    // Property changes carry the pieces of a large picture (INCR).
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    clipboard_ = Intern("CLIPBOARD");
    targets_ = Intern("TARGETS");
    incr_ = Intern("INCR");
    for (size_t i = 0; i < kPropertyCount; ++i) properties_.push_back(Intern(("KOPTRA_CLIPBOARD_" + std::to_string(i)).c_str()));
    xcb_xfixes_select_selection_input(connection_, window, clipboard_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    const Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr));
    if (!owner) return;
    window_ = window;

    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { HandlePendingEvents(); });
    OnOwnerChanged(owner->owner, XCB_CURRENT_TIME);
    HandlePendingEvents();
}

XcbClipboardWatch::~XcbClipboardWatch()
{
    notifier_.reset();
    xcb_disconnect(connection_);
}

uint32_t XcbClipboardWatch::Intern(const char* name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : uint32_t{XCB_ATOM_NONE};
}

uint32_t XcbClipboardWatch::NextProperty()
{
    const uint32_t property = properties_[nextProperty_++ % properties_.size()];
    xcb_delete_property(connection_, window_, property);
    return property;
}

void XcbClipboardWatch::HandlePendingEvents()
{
    if (!Connected()) return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        Handle(event);
        std::free(event);
    }
    // A server that went away leaves the command as it was last known.
    if (xcb_connection_has_error(connection_)) notifier_->setEnabled(false);
}

void XcbClipboardWatch::Handle(xcb_generic_event_t* event)
{
    const uint8_t type = EventType(event);
    if (type == xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection == clipboard_) OnOwnerChanged(notify->owner, notify->timestamp);
    } else if (type == XCB_SELECTION_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
        if (notify->requestor != window_ || notify->target != targets_) return;
        const bool current = pendingProperty_ != 0 && (notify->property == pendingProperty_ ||
                                                       (notify->property == XCB_ATOM_NONE && notify->time == pendingTime_));
        if (current) TakeTargets(notify->property);
        // An answer to an older owner is dropped with its data.
        else if (notify->property != XCB_ATOM_NONE && notify->property != pendingProperty_)
            xcb_delete_property(connection_, window_, notify->property);
    }
}

void XcbClipboardWatch::OnOwnerChanged(uint32_t owner, uint32_t time)
{
    offersImage_ = false;
    offered_.clear();
    pendingProperty_ = 0;
    if (owner != XCB_WINDOW_NONE) AskTargets(time);
    xcb_flush(connection_);
}

void XcbClipboardWatch::AskTargets(uint32_t time)
{
    pendingProperty_ = NextProperty();
    pendingTime_ = time;
    xcb_convert_selection(connection_, window_, clipboard_, targets_, pendingProperty_, time);
}

void XcbClipboardWatch::TakeTargets(uint32_t property)
{
    pendingProperty_ = 0;
    if (property == XCB_ATOM_NONE) return;  // the owner refused: nothing to paste
    const Property answer = ReadProperty(property, 64 * 1024);
    offered_ = AtomNames(TargetAtoms(answer.type, targets_, answer.format, answer.value.constData(), static_cast<size_t>(answer.value.size())));
    offersImage_ = !PastableImageFormat(offered_).isEmpty();
}

QStringList XcbClipboardWatch::AtomNames(const std::vector<uint32_t>& atoms)
{
    // Names not yet known are asked for together: one round trip to the server.
    std::vector<std::pair<uint32_t, xcb_get_atom_name_cookie_t>> asked;
    for (uint32_t atom : atoms)
        if (atom != XCB_ATOM_NONE && !atomNames_.count(atom)) asked.emplace_back(atom, xcb_get_atom_name(connection_, atom));
    for (const auto& [atom, cookie] : asked) {
        const Reply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(connection_, cookie, nullptr));
        atomNames_[atom] = reply ? QString::fromLatin1(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()))
                                 : QString();
    }
    QStringList names;
    for (uint32_t atom : atoms)
        if (const auto name = atomNames_.find(atom); name != atomNames_.end() && !name->second.isEmpty()) names.append(name->second);
    return names;
}

XcbClipboardWatch::Property XcbClipboardWatch::ReadProperty(uint32_t property, size_t maxBytes)
{
    Property read;
    const auto longs = static_cast<uint32_t>(maxBytes / 4 + 1);
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_, xcb_get_property(connection_, 1, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs), nullptr));
    if (!reply) return read;
    read.type = reply->type;
    read.format = reply->format;
    const auto length = static_cast<size_t>(xcb_get_property_value_length(reply.get()));
    // The server deletes the property only when it was read whole.
    if (length > maxBytes || reply->bytes_after > 0) {
        read.tooLarge = true;
        xcb_delete_property(connection_, window_, property);
        return read;
    }
    read.value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), static_cast<qsizetype>(length));
    return read;
}

template <typename Match>
xcb_generic_event_t* XcbClipboardWatch::WaitFor(Clock::time_point deadline, Match match)
{
    xcb_flush(connection_);
    while (!xcb_connection_has_error(connection_)) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if (match(event)) return event;
            Handle(event);
            std::free(event);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return nullptr;
        pollfd socket{xcb_get_file_descriptor(connection_), POLLIN, 0};
        poll(&socket, 1, static_cast<int>(left));
    }
    return nullptr;
}

bool XcbClipboardWatch::WaitForTargets(Clock::time_point deadline)
{
    while (pendingProperty_ != 0) {
        xcb_generic_event_t* event = WaitFor(deadline, [](xcb_generic_event_t* e) { return EventType(e) == XCB_SELECTION_NOTIFY; });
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
    if (!Connected() || xcb_connection_has_error(connection_)) {
        reason = L"the clipboard cannot be reached";
        return EncodedPicture{};
    }
    HandlePendingEvents();
    if (!WaitForTargets(Clock::now() + answerWait_)) {
        reason = kNoAnswer;
        return EncodedPicture{};
    }
    EncodedPicture picture{PastableImageFormat(offered_), {}};
    if (picture.format.isEmpty()) return picture;
    const std::optional<QByteArray> bytes = Convert(Intern(picture.format.toLatin1().constData()), reason);
    if (bytes) picture.bytes = *bytes;
    return picture;
}

std::optional<QByteArray> XcbClipboardWatch::Convert(uint32_t target, ErrorText& reason)
{
    const uint32_t property = NextProperty();
    xcb_convert_selection(connection_, window_, clipboard_, target, property, XCB_CURRENT_TIME);
    xcb_generic_event_t* event = WaitFor(Clock::now() + answerWait_, [&](xcb_generic_event_t* e) {
        if (EventType(e) != XCB_SELECTION_NOTIFY) return false;
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
        return notify->requestor == window_ && notify->target == target &&
               (notify->property == property || notify->property == XCB_ATOM_NONE);
    });
    if (!event) {
        reason = kNoAnswer;
        return std::nullopt;
    }
    const bool refused = reinterpret_cast<const xcb_selection_notify_event_t*>(event)->property == XCB_ATOM_NONE;
    std::free(event);
    if (refused) {
        reason = L"the program holding the clipboard did not hand over the picture";
        return std::nullopt;
    }
    const Property answer = ReadProperty(property, kMaxPictureBytes);
    if (answer.type == incr_ && !answer.tooLarge) return ReadIncrementally(property, reason);
    if (answer.tooLarge) {
        reason = kTooLarge;
        return std::nullopt;
    }
    return answer.value;
}

// A large picture comes in pieces: each time we delete the property, the owner writes the next
// one; an empty piece ends it. Each piece is waited for as long as the first answer.
std::optional<QByteArray> XcbClipboardWatch::ReadIncrementally(uint32_t property, ErrorText& reason)
{
    QByteArray bytes;
    while (true) {
        xcb_generic_event_t* event = WaitFor(Clock::now() + answerWait_, [&](xcb_generic_event_t* e) {
            if (EventType(e) != XCB_PROPERTY_NOTIFY) return false;
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            return notify->window == window_ && notify->atom == property && notify->state == XCB_PROPERTY_NEW_VALUE;
        });
        if (!event) {
            reason = kNoAnswer;
            return std::nullopt;
        }
        std::free(event);
        const Property piece = ReadProperty(property, kMaxPictureBytes - static_cast<size_t>(bytes.size()));
        if (piece.tooLarge) {
            reason = kTooLarge;
            return std::nullopt;
        }
        if (piece.value.isEmpty()) return bytes;
        bytes.append(piece.value);
    }
}

XcbClipboardWatch* DesktopXcbClipboardOffer()
{
    static QPointer<XcbClipboardWatch> watch;
    static bool tried = false;
    if (watch || tried) return watch;
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    tried = true;
    // The display Qt connected to (its -display option or $DISPLAY).
    const auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    auto made = std::make_unique<XcbClipboardWatch>(display ? DisplayString(display) : nullptr);
    if (!made->Connected()) return nullptr;
    // Gone with the clipboard, before the event loop it listens on.
    made->setParent(QGuiApplication::clipboard());
    watch = made.release();
    return watch;
}
