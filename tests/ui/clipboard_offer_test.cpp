// New from Clipboard Image learns whether the clipboard offers a picture without waiting on the
// program that holds it, and a paste waits for that program a bounded time. The X11 rows run
// the real watch against owners on an Xvfb display of their own.

#include "document_fixture.h"

#include "ui/framework/clipboard_offer.h"
#include "ui/framework/xcb_clipboard_watch.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>

#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

TEST(ClipboardOfferRules, APasteTakesPngFirstElseAFormatQtReads)
{
    const struct {
        QStringList offered;
        QString taken;
    } rows[] = {
        {{"TARGETS", "TIMESTAMP", "text/plain", "UTF8_STRING"}, ""},
        {{"image/bmp", "image/png"}, "image/png"},
        {{"TARGETS", "image/bmp"}, "image/bmp"},
        {{"image/x-never-heard-of", "image/jpeg"}, "image/jpeg"},
        {{"image/x-never-heard-of", "application/x-qt-image"}, ""},
        {{}, ""},
    };
    for (const auto& row : rows) EXPECT_EQ(PastableImageFormat(row.offered), row.taken) << row.offered.join(u' ').toStdString();
}

TEST(ClipboardOfferRules, TargetsAnswerIsAListOfAtoms)
{
    constexpr uint32_t kTargets = 300;
    const uint32_t atoms[] = {kTargets, 301, 302};
    const struct {
        uint32_t type;
        uint8_t format;
        size_t bytes;
        size_t count;
    } rows[] = {
        {XCB_ATOM_ATOM, 32, sizeof atoms, 3},
        {kTargets, 32, sizeof atoms, 3},  // as some owners write it
        {XCB_ATOM_ATOM, 32, 0, 0},
        {XCB_ATOM_ATOM, 8, sizeof atoms, 0},
        {XCB_ATOM_STRING, 32, sizeof atoms, 0},
        {XCB_ATOM_ATOM, 32, 5, 0},
    };
    for (const auto& row : rows) {
        const std::vector<uint32_t> read = TargetAtoms(row.type, kTargets, row.format, atoms, row.bytes);
        ASSERT_EQ(read.size(), row.count) << row.type << " " << int{row.format} << " " << row.bytes;
        if (row.count) {
            EXPECT_EQ(read[2], 302u);
        }
    }
}

// An offer whose owner answers when the test says so.
class FakeOffer : public ClipboardOffer {
public:
    bool answered = false;
    std::wstring pasteFails;
    bool OffersImage() override { return answered; }
    std::optional<EncodedPicture> FetchImage(ErrorText& reason) override
    {
        reason = pasteFails;
        return EncodedPicture{};
    }
};

class ClipboardOfferTest : public DocumentFixture {
protected:
    void TearDown() override
    {
        SetClipboardOffer(nullptr);
        DocumentFixture::TearDown();
    }
};

TEST_F(ClipboardOfferTest, TheUpdateAsksTheOfferAndThePasteTellsWhyItFailed)
{
    FakeOffer offer;
    SetClipboardOffer(&offer);
    EXPECT_FALSE(State(ID_FILE_NEW_FROM_CLIPBOARD).IsEnabled()) << "not before the owner answered";
    offer.answered = true;
    ASSERT_TRUE(State(ID_FILE_NEW_FROM_CLIPBOARD).IsEnabled());

    offer.pasteFails = L"the program holding the clipboard did not answer";
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_NEW_FROM_CLIPBOARD));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes.back().text, QStringLiteral("Failed to copy bitmap from the clipboard to new bitmap.\n\n"
                                                   "the program holding the clipboard did not answer"));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Image from clipboard failed"));
    EXPECT_EQ(WindowCount(), 0);
}

// --- X11 -----------------------------------------------------------------------------------

// An X server of the test's own; Running() is false where Xvfb cannot be started.
class XvfbServer {
public:
    XvfbServer()
    {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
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

XvfbServer& SharedXvfb()
{
    static XvfbServer server;
    return server;
}

xcb_atom_t Atom(xcb_connection_t* c, const std::string& name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// Another program on the display that takes CLIPBOARD. Until Serve() it reads nothing, as a hung
// program; serving, it answers TARGETS with its formats and each format with its bytes (in
// pieces of `piece` bytes, INCR, when longer), or only TARGETS. Held, it keeps the requests and
// answers them when released.
class XOwner {
public:
    enum class Mode { Answer, TargetsOnly, Hold };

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
    // Starts answering, or changes how.
    void Serve(Mode mode)
    {
        mode_ = mode;
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    int Requests() const { return requests_; }

private:
    struct Transfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        QByteArray bytes;
        qsizetype sent = 0;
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
                    held.push_back(*reinterpret_cast<xcb_selection_request_event_t*>(event));
                } else if (type == XCB_PROPERTY_NOTIFY) {
                    SendNextPiece(*reinterpret_cast<xcb_property_notify_event_t*>(event));
                }
                std::free(event);
            }
            if (mode_ != Mode::Hold) {
                for (const auto& request : held) Answer(request);
                held.clear();
            }
            xcb_flush(c_);
        }
    }

    void Answer(const xcb_selection_request_event_t& request)
    {
        xcb_atom_t property = request.property;
        const auto format = atoms_.find(request.target);
        if (request.target == targets_) {
            std::vector<xcb_atom_t> offered{targets_};
            for (const auto& atom : atoms_) offered.push_back(atom.first);
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                static_cast<uint32_t>(offered.size()), offered.data());
        } else if (format != atoms_.end() && mode_ != Mode::TargetsOnly) {
            const QByteArray& bytes = formats_[format->second];
            if (static_cast<size_t>(bytes.size()) > piece_) {
                const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(c_, request.requestor, XCB_CW_EVENT_MASK, &events);
                const auto size = static_cast<uint32_t>(bytes.size());
                xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, property, incr_, 32, 1, &size);
                transfers_.push_back({request.requestor, property, bytes});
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
            const qsizetype length = std::min<qsizetype>(static_cast<qsizetype>(piece_), transfer->bytes.size() - transfer->sent);
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, transfer->requestor, transfer->property, XCB_ATOM_STRING, 8,
                                static_cast<uint32_t>(length), transfer->bytes.constData() + transfer->sent);
            transfer->sent += length;
            if (length == 0) transfers_.erase(transfer);
            return;
        }
    }

    std::map<std::string, QByteArray> formats_;
    std::map<xcb_atom_t, std::string> atoms_;
    size_t piece_;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t clipboard_ = 0, targets_ = 0, incr_ = 0;
    std::vector<Transfer> transfers_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<Mode> mode_{Mode::Answer};
    std::atomic<int> requests_{0};
};

template <typename Condition>
bool PumpUntil(Condition condition, std::chrono::milliseconds limit = 5s)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limit.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void Pump(std::chrono::milliseconds time)
{
    PumpUntil([] { return false; }, time);
}

QByteArray PngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class X11ClipboardTest : public ClipboardOfferTest {
protected:
    static constexpr auto kWait = 400ms;
    std::unique_ptr<XcbClipboardWatch> watch;

    void SetUp() override
    {
        if (!SharedXvfb().Running()) GTEST_SKIP() << "Xvfb cannot be started here";
        ClipboardOfferTest::SetUp();
        watch = std::make_unique<XcbClipboardWatch>(SharedXvfb().Display().c_str(), kWait);
        ASSERT_TRUE(watch->Connected()) << SharedXvfb().Display();
        SetClipboardOffer(watch.get());
    }
    void TearDown() override
    {
        if (!watch) return;
        ClipboardOfferTest::TearDown();
        watch.reset();
    }
    std::unique_ptr<XOwner> Owner(std::map<std::string, QByteArray> formats, size_t piece = size_t{1} << 20)
    {
        return std::make_unique<XOwner>(SharedXvfb().Display(), std::move(formats), piece);
    }
    // How long the window's update of the command takes.
    std::chrono::milliseconds UpdateTime()
    {
        QElapsedTimer timer;
        timer.start();
        State(ID_FILE_NEW_FROM_CLIPBOARD);
        QCoreApplication::processEvents();
        return std::chrono::milliseconds(timer.elapsed());
    }
    bool Enabled() { return State(ID_FILE_NEW_FROM_CLIPBOARD).IsEnabled(); }
};

TEST_F(X11ClipboardTest, AHungOwnerNeverHoldsTheWindowAndAnAnsweringOneEnablesThePaste)
{
    const QByteArray png = PngOf(QImage(4, 4, QImage::Format_RGB32));
    auto hung = Owner({{"image/png", png}});
    hung->Take();
    Pump(200ms);
    for (int pass = 0; pass < 5; ++pass) {
        EXPECT_LT(UpdateTime(), 300ms);
        EXPECT_FALSE(Enabled()) << "not enabled before the owner answered";
    }

    auto answering = Owner({{"text/plain", "words"}, {"image/png", png}});
    answering->Take();
    answering->Serve(XOwner::Mode::Answer);
    EXPECT_TRUE(PumpUntil([&] { return Enabled(); }));

    // Text alone does not enable it; an owner that quits leaves nothing to paste.
    auto text = Owner({{"text/plain", "words"}});
    text->Take();
    text->Serve(XOwner::Mode::Answer);
    EXPECT_TRUE(PumpUntil([&] { return text->Requests() > 0; }));
    Pump(100ms);
    EXPECT_FALSE(Enabled());
    answering->Take();
    EXPECT_TRUE(PumpUntil([&] { return Enabled(); }));
    answering.reset();
    EXPECT_TRUE(PumpUntil([&] { return !Enabled(); }));
}

// A new owner makes an outstanding answer of the one before it stale, however late it comes.
TEST_F(X11ClipboardTest, ALateAnswerOfAnEarlierOwnerIsDropped)
{
    auto earlier = Owner({{"text/plain", "words"}});
    earlier->Take();
    earlier->Serve(XOwner::Mode::Hold);
    ASSERT_TRUE(PumpUntil([&] { return earlier->Requests() > 0; }));

    auto now = Owner({{"image/png", PngOf(QImage(4, 4, QImage::Format_RGB32))}});
    now->Take();
    now->Serve(XOwner::Mode::Answer);
    ASSERT_TRUE(PumpUntil([&] { return Enabled(); }));
    earlier->Serve(XOwner::Mode::Answer);
    Pump(300ms);
    EXPECT_TRUE(Enabled()) << "the earlier owner's text-only answer came after the current one";
}

TEST_F(X11ClipboardTest, APasteWaitsABoundedTimeForAnOwnerThatDoesNotHandOverThePicture)
{
    const struct {
        XOwner::Mode mode;
        const char* reason;
    } rows[] = {
        {XOwner::Mode::Hold, "the program holding the clipboard did not answer"},
        {XOwner::Mode::TargetsOnly, "the program holding the clipboard did not hand over the picture"},
    };
    for (const auto& row : rows) {
        ui.boxes.clear();
        auto owner = Owner({{"image/png", PngOf(QImage(4, 4, QImage::Format_RGB32))}});
        owner->Take();
        owner->Serve(XOwner::Mode::TargetsOnly);
        ASSERT_TRUE(PumpUntil([&] { return Enabled(); }));
        if (row.mode == XOwner::Mode::Hold) owner->Serve(XOwner::Mode::Hold);
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_NEW_FROM_CLIPBOARD));
        EXPECT_LT(timer.elapsed(), (kWait + 1s).count());
        ASSERT_EQ(ui.boxes.size(), 1u) << row.reason;
        EXPECT_EQ(ui.boxes.back().text.toStdString(), std::string("Failed to copy bitmap from the clipboard to new bitmap.\n\n") + row.reason);
        EXPECT_EQ(WindowCount(), 0);
    }
}

// A picture larger than one property comes in pieces (INCR).
TEST_F(X11ClipboardTest, AnotherProgramsPictureIsPastedWholeInOneOrManyPieces)
{
    QImage picture(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb((x * 7) & 255, (y * 13) & 255, (x * y) & 255));
    const QByteArray png = PngOf(picture);
    ASSERT_GT(png.size(), 3 * 4096);
    for (size_t piece : {size_t{1} << 20, size_t{4096}}) {
        auto owner = Owner({{"image/png", png}}, piece);
        owner->Take();
        owner->Serve(XOwner::Mode::Answer);
        ASSERT_TRUE(PumpUntil([&] { return Enabled(); }));
        ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_NEW_FROM_CLIPBOARD));
        ASSERT_TRUE(ui.boxes.empty()) << ui.boxes.back().text.toStdString();
        ASSERT_NE(Doc(), nullptr);
        EXPECT_EQ(Doc()->model.width, 300);
        EXPECT_EQ(GetPixelColor(Doc()->model.Image(), 250, 150), MakeRgbQuad((250 * 7) & 255, (150 * 13) & 255, (250 * 150) & 255));
    }
    EXPECT_EQ(WindowCount(), 2);
}

}  // namespace
