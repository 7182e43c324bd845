#pragma once
// The clipboard tests' own X11: an Xvfb server started for the tests, and owners of CLIPBOARD on it
// that answer as other programs do (or never, or for ever).

#include <QByteArray>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// An X server of the test's own; Running() is false where Xvfb cannot be started.
class XvfbServer {
public:
    XvfbServer()
    {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // The server goes with the test program, even one killed before its destructors ran.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(ready[0]);
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "320x240x24", nullptr);
            _exit(127);
        }
        close(ready[1]);
        // Xvfb writes its display number once it accepts connections, the newline in a write of
        // its own: closing the pipe before that one kills the server.
        std::string number;
        for (char c = 0; pid_ > 0 && c != '\n';) {
            pollfd wait{ready[0], POLLIN, 0};
            if (poll(&wait, 1, 10000) != 1 || read(ready[0], &c, 1) != 1) break;
            number += c;
        }
        if (!number.empty() && number.back() == '\n') display_ = ":" + std::to_string(std::atoi(number.c_str()));
        close(ready[0]);
    }
    ~XvfbServer()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    bool Running() const { return !display_.empty(); }
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

inline XvfbServer& SharedXvfb()
{
    static XvfbServer server;
    return server;
}

inline xcb_atom_t Atom(xcb_connection_t* c, const std::string& name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// Another program on the display that takes CLIPBOARD. Until Serve() it reads nothing, as a hung
// program; serving, it answers TARGETS with its formats and each format with its bytes (in
// pieces of `piece` bytes, INCR, when longer), or only TARGETS. Held, it keeps the requests and
// answers them when released. Set before Serve(): pieces of its own making instead of the
// formats' bytes, new target names in every TARGETS answer, a window it exposes at each request.
class XOwner {
public:
    enum class Mode { Answer, TargetsOnly, Hold };
    // The index-th piece of an INCR answer; empty ends it.
    using Pieces = std::function<QByteArray(size_t index)>;

    XOwner(const std::string& display, std::map<std::string, QByteArray> formats, size_t piece = size_t{1} << 20)
        : formats_(std::move(formats)), piece_(piece)
    {
        c_ = xcb_connect(display.c_str(), nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        clipboard_ = Atom(c_, "CLIPBOARD");
        targets_ = Atom(c_, "TARGETS");
        incr_ = Atom(c_, "INCR");
        for (const auto& format : formats_) atoms_[Atom(c_, format.first)] = format.first;
    }
    ~XOwner()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        xcb_disconnect(c_);
    }

    void Take()
    {
        xcb_set_selection_owner(c_, window_, clipboard_, XCB_CURRENT_TIME);
        std::free(xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr));
    }
    void SetPieces(uint32_t announced, Pieces pieces)
    {
        announced_ = announced;
        pieces_ = std::move(pieces);
    }
    void SetNewTargetsPerAnswer(int count) { newTargets_ = count; }
    void ExposeOnRequest(xcb_window_t window) { expose_ = window; }
    // Starts answering, or changes how.
    void Serve(Mode mode)
    {
        mode_ = mode;
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    int Requests() const { return requests_; }
    // Answers the server has taken in (and sent on) so far.
    int Answered() const { return answered_; }
    size_t PiecesSent() const { return piecesSent_; }

private:
    struct Transfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        xcb_atom_t type;
        QByteArray bytes;
        qsizetype sent = 0;
        size_t index = 0;
    };

    void Run()
    {
        std::vector<xcb_selection_request_event_t> held;
        while (!stop_) {
            pollfd socket{xcb_get_file_descriptor(c_), POLLIN, 0};
            poll(&socket, 1, 20);
            while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
                const uint8_t type = event->response_type & 0x7F;
                if (type == XCB_SELECTION_REQUEST) {
                    ++requests_;
                    const auto& request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
                    if (expose_ && request.target != targets_) xcb_clear_area(c_, 1, expose_, 0, 0, 0, 0);
                    held.push_back(request);
                } else if (type == XCB_PROPERTY_NOTIFY) {
                    SendNextPiece(*reinterpret_cast<xcb_property_notify_event_t*>(event));
                }
                std::free(event);
            }
            const bool answering = mode_ != Mode::Hold && !held.empty();
            if (answering) {
                for (const auto& request : held) Answer(request);
                held.clear();
            }
            xcb_flush(c_);
            if (answering) {
                // Taken in by the server before it is counted.
                std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
                ++answered_;
            }
        }
    }

    std::vector<xcb_atom_t> NewTargets()
    {
        std::vector<xcb_intern_atom_cookie_t> cookies;
        for (int i = 0; i < newTargets_; ++i) {
            const std::string name = "KOPTRA_TEST_TARGET_" + std::to_string(serial_++);
            cookies.push_back(xcb_intern_atom(c_, 0, static_cast<uint16_t>(name.size()), name.c_str()));
        }
        std::vector<xcb_atom_t> atoms;
        for (const auto& cookie : cookies) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c_, cookie, nullptr);
            if (reply) atoms.push_back(reply->atom);
            std::free(reply);
        }
        return atoms;
    }

    void Answer(const xcb_selection_request_event_t& request)
    {
        xcb_atom_t property = request.property;
        const auto format = atoms_.find(request.target);
        if (request.target == targets_) {
            std::vector<xcb_atom_t> offered = NewTargets();
            offered.push_back(targets_);
            for (const auto& atom : atoms_) offered.push_back(atom.first);
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                static_cast<uint32_t>(offered.size()), offered.data());
        } else if (format != atoms_.end() && mode_ != Mode::TargetsOnly) {
            const QByteArray& bytes = formats_[format->second];
            if (pieces_ || static_cast<size_t>(bytes.size()) > piece_) {
                const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(c_, request.requestor, XCB_CW_EVENT_MASK, &events);
                const auto size = pieces_ ? announced_ : static_cast<uint32_t>(bytes.size());
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, incr_, 32, 1, &size);
                transfers_.push_back({request.requestor, property, request.target, bytes});
            } else {
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                                    static_cast<uint32_t>(bytes.size()), bytes.constData());
            }
        } else {
            property = XCB_ATOM_NONE;
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        xcb_send_event(c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    }

    // The requestor deleted the property: the next piece, and an empty one at the end.
    void SendNextPiece(const xcb_property_notify_event_t& notify)
    {
        if (notify.state != XCB_PROPERTY_DELETE) return;
        for (auto transfer = transfers_.begin(); transfer != transfers_.end(); ++transfer) {
            if (transfer->requestor != notify.window || transfer->property != notify.atom) continue;
            QByteArray piece;
            if (pieces_) {
                piece = pieces_(transfer->index++);
            } else {
                const qsizetype length = std::min<qsizetype>(static_cast<qsizetype>(piece_), transfer->bytes.size() - transfer->sent);
                piece = transfer->bytes.mid(transfer->sent, length);
                transfer->sent += length;
            }
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, transfer->requestor, transfer->property, transfer->type, 8,
                                static_cast<uint32_t>(piece.size()), piece.constData());
            ++piecesSent_;
            if (piece.isEmpty()) transfers_.erase(transfer);
            return;
        }
    }

    std::map<std::string, QByteArray> formats_;
    std::map<xcb_atom_t, std::string> atoms_;
    size_t piece_;
    Pieces pieces_;
    uint32_t announced_ = 0;
    int newTargets_ = 0;
    static inline std::atomic<size_t> serial_{0};  // names new on the whole server
    std::atomic<xcb_window_t> expose_{0};
    xcb_connection_t* c_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t clipboard_ = 0, targets_ = 0, incr_ = 0;
    std::vector<Transfer> transfers_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<Mode> mode_{Mode::Answer};
    std::atomic<int> requests_{0};
    std::atomic<int> answered_{0};
    std::atomic<size_t> piecesSent_{0};
};
