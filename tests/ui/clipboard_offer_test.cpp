// New from Clipboard Image learns whether the clipboard offers a picture without waiting on the
// program that holds it, and a paste waits for that program a bounded time. The X11 rows run
// the real watch against owners on an Xvfb display of their own.

#include "document_fixture.h"

#include "x_clipboard_owner.h"

#include "ui/framework/clipboard_offer.h"
#include "ui/framework/paste_bound.h"
#include "ui/framework/xcb_clipboard_watch.h"
#include "tests/support/allocation_watch.h"

#include <QImage>
#include <QTimer>

#include <set>

namespace {

using namespace std::chrono_literals;

// The rows show that order in the offered list does not decide: image/png is taken even behind
// image/bmp, an unknown image type is passed over for image/jpeg, and a list with only text
// targets, only application/x-qt-image, or nothing at all yields an empty string.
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
    // The offered targets, joined by spaces, name the row that failed.
    for (const auto& row : rows) EXPECT_EQ(PastableImageFormat(row.offered), row.taken) << row.offered.join(u' ').toStdString();
}

TEST(ClipboardOfferRules, TargetsAnswerIsAListOfAtoms)
{
    // kTargets is the atom the reply is read against, so a reply typed as that atom is read like
    // one typed ATOM.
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
            // The third atom coming back as 302 shows the list keeps its order and values.
            EXPECT_EQ(read[2], 302u);
        }
    }
}

// A PNG's signature and IHDR declaring `width` x `height`, without the rest.
QByteArray PngHeader(uint32_t width, uint32_t height)
{
    // The first 33 bytes of an encoded PNG are the 8-byte signature and the whole IHDR chunk
    // (length, type, 13 data bytes, CRC); the 1 x 1 size inside it is overwritten below.
    QByteArray bytes = Encoded(QImage(1, 1, QImage::Format_RGB32)).left(33);
    for (int i = 0; i < 4; ++i) {
        // Width sits at bytes 16 to 19 and height at 20 to 23, most significant byte first: for
        // width 4, i = 0..3 writes 0, 0, 0, 4.
        bytes[16 + i] = static_cast<char>(width >> (24 - 8 * i));
        bytes[20 + i] = static_cast<char>(height >> (24 - 8 * i));
    }
    return bytes;
}

// Look judges the bytes received so far. 1 or 20 PNG bytes stop short of the height's last byte at
// 23, so NeedMore, and the full 33 give Bounded. A first byte that cannot start the signature is
// NotPicture at once, as is a zero width. A truncated BMP needs more, a whole one is bounded, and
// 200 'x' bytes are no BMP.
TEST(PasteBoundRules, APicturesHeaderBoundsItsBytesAsSoonAsItArrives)
{
    using V = PasteBound::Verdict;
    const QByteArray png = PngHeader(4, 4);
    const QByteArray bmp = Encoded(QImage(6, 5, QImage::Format_RGB32), "BMP");
    const struct {
        const char* format;
        QByteArray head;
        V verdict;
    } rows[] = {
        {"image/png", png.left(1), V::NeedMore},
        {"image/png", png.left(20), V::NeedMore},
        {"image/png", png, V::Bounded},
        {"image/png", QByteArray("G"), V::NotPicture},  // at the first byte
        {"image/png", QByteArray("GIF89a"), V::NotPicture},
        {"image/png", PngHeader(0, 4), V::NotPicture},
        {"image/png", PngHeader(100000, 100000), V::TooManyPixels},
        {"image/bmp", bmp.left(10), V::NeedMore},
        {"image/bmp", bmp, V::Bounded},
        {"image/bmp", QByteArray(200, 'x'), V::NotPicture},
    };
    for (const auto& row : rows) {
        PasteBound bound = PasteBound::Picture(QString::fromLatin1(row.format));
        EXPECT_EQ(bound.Look(row.head), row.verdict) << row.format << " " << row.head.size();
    }

    PasteBound small = PasteBound::Picture(QStringLiteral("image/png"));
    ASSERT_EQ(small.Look(png), V::Bounded);
    // Allowance is the byte bound the header sets; for 4 x 4 pixels it stays within 1024 bytes of
    // kPictureExtraBytes, and the too-many-bytes text names those dimensions.
    EXPECT_LT(small.Allowance(), kPictureExtraBytes + 1024) << "a 4 x 4 picture allows little beyond the extra room";
    EXPECT_EQ(small.TooManyBytes(), L"the program holding the clipboard sent more bytes than a picture of 4 x 4 pixels can take");

    PasteBound huge = PasteBound::Picture(QStringLiteral("image/png"));
    ASSERT_EQ(huge.Look(PngHeader(100000, 100000)), V::TooManyPixels);
    // A picture over the pixel cap stops with the same text BeyondBitmapCap gives for its size at
    // 32 bits.
    EXPECT_EQ(huge.StopReason(V::TooManyPixels), BeyondBitmapCap(100000, 100000, 32));
    PasteBound large = PasteBound::Picture(QStringLiteral("image/png"));
    ASSERT_EQ(large.Look(PngHeader(5000, 5000)), V::Bounded);
    // 5000 * 5000 * 8 = 200,000,000 bytes, eight bytes per pixel.
    EXPECT_GE(large.Allowance(), size_t{5000} * 5000 * 8) << "room for 16-bit samples stored raw";
    PasteBound largest = PasteBound::Picture(QStringLiteral("image/png"));
    ASSERT_EQ(largest.Look(PngHeader(20000, 20000)), V::Bounded);
    // At 20000 x 20000 the allowance equals kMaxPictureBytes rather than growing with the pixels.
    EXPECT_EQ(largest.Allowance(), kMaxPictureBytes);

    // Bytes that end before their header leave the decoder to say what is wrong.
    PasteBound cut = PasteBound::Picture(QStringLiteral("image/png"));
    ASSERT_EQ(cut.Look(png.left(20)), V::NeedMore);
    EXPECT_EQ(cut.AtEnd(png.left(20)), V::Bounded);
}

// An offer whose owner answers when the test says so.
class FakeOffer : public ClipboardOffer {
public:
    // OffersImage reports `answered`, so the test decides when the owner has answered; FetchImage
    // hands back an empty picture and copies `pasteFails` into the reason, which is how a failed
    // paste looks here.
    bool answered = false;
    std::wstring pasteFails;
    bool OffersImage() override { return answered; }
    bool OffersText() override { return false; }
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
        // The offers are locals of the test bodies, so the global offer is unset before the
        // document fixture tears down.
        SetClipboardOffer(nullptr);
        DocumentFixture::TearDown();
    }
};

TEST_F(ClipboardOfferTest, TheUpdateAsksTheOfferAndThePasteTellsWhyItFailed)
{
    FakeOffer offer;
    SetClipboardOffer(&offer);
    // The menu state asks the offer each time it is checked, so it follows `answered` with nothing
    // else to notify it.
    EXPECT_FALSE(State(ID_FILE_NEW_FROM_CLIPBOARD).IsEnabled()) << "not before the owner answered";
    offer.answered = true;
    ASSERT_TRUE(State(ID_FILE_NEW_FROM_CLIPBOARD).IsEnabled());

    offer.pasteFails = L"the program holding the clipboard did not answer";
    // ExecuteCommand still returns true when the paste fails; the failure shows as one message box
    // holding the fixed text, a blank line and the offer's reason, plus a status message and no
    // new window.
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_NEW_FROM_CLIPBOARD));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes.back().text, QStringLiteral("Failed to copy bitmap from the clipboard to new bitmap.\n\n"
                                                   "the program holding the clipboard did not answer"));
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Image from clipboard failed"));
    EXPECT_EQ(WindowCount(), 0);
}

// --- X11 -----------------------------------------------------------------------------------

class X11ClipboardTest : public ClipboardOfferTest {
protected:
    // kDeadline is the whole-paste limit that a later reason reports as 1.5 s; both durations go
    // to the watch's constructor.
    static constexpr auto kWait = 400ms;
    static constexpr auto kDeadline = 1500ms;
    std::unique_ptr<XcbClipboardWatch> watch;

    void SetUp() override
    {
        // Skipping here, before the fixture's own SetUp, leaves `watch` null, which TearDown takes
        // as a sign to skip the fixture's teardown too.
        if (!SharedXvfb().Running()) GTEST_SKIP() << "Xvfb cannot be started here";
        ClipboardOfferTest::SetUp();
        watch = std::make_unique<XcbClipboardWatch>(SharedXvfb().Display().c_str(), kWait, kDeadline);
        ASSERT_TRUE(watch->Connected()) << SharedXvfb().Display();
        SetClipboardOffer(watch.get());
    }
    void TearDown() override
    {
        if (!watch) return;
        // The base TearDown unsets the global offer before the watch it points to is destroyed.
        ClipboardOfferTest::TearDown();
        watch.reset();
    }
    // `piece` sets the size of the pieces the owner hands over; 1 MiB keeps the test pictures in
    // one piece, and the INCR test also passes 4096.
    std::unique_ptr<XOwner> Owner(std::map<std::string, QByteArray> formats, size_t piece = size_t{1} << 20)
    {
        return std::make_unique<XOwner>(SharedXvfb().Display(), std::move(formats), piece);
    }
    bool Enabled() { return State(ID_FILE_NEW_FROM_CLIPBOARD).IsEnabled(); }
    // The watch has taken in every answer `owner` gave until now.
    void TakeAnswers(const XOwner& owner, int answers)
    {
        // Waiting on the owner's count is not enough by itself; Sync then brings the watch up to
        // what has arrived, so the checks after it see the answer.
        ASSERT_TRUE(WaitFor([&] { return owner.Answered() >= answers; })) << "the owner did not answer";
        watch->Sync();
    }
    ErrorText Paste()
    {
        ErrorText reason;
        const std::optional<EncodedPicture> picture = watch->FetchImage(reason);
        // A failed fetch is expected as a present but empty picture with the reason filled in,
        // like FakeOffer's.
        EXPECT_TRUE(picture && picture->bytes.isEmpty());
        return reason;
    }
};

TEST_F(X11ClipboardTest, AHungOwnerNeverHoldsTheWindowAndAnAnsweringOneEnablesThePaste)
{
    const QByteArray png = Encoded(QImage(4, 4, QImage::Format_RGB32));
    auto hung = Owner({{"image/png", png}});
    hung->Take();
    // Hold makes the owner take requests without answering; Asking stays true while the watch
    // waits on it, and the item stays disabled instead of the window waiting.
    hung->Serve(XOwner::Mode::Hold);
    ASSERT_TRUE(WaitFor([&] { return hung->Requests() > 0; }));
    watch->Sync();
    EXPECT_TRUE(watch->Asking());
    EXPECT_FALSE(Enabled()) << "not enabled before the owner answered";

    // A second owner taking the selection replaces the hung one, and its answer listing image/png
    // enables the paste.
    auto answering = Owner({{"text/plain", "words"}, {"image/png", png}});
    answering->Take();
    answering->Serve(XOwner::Mode::Answer);
    EXPECT_TRUE(WaitFor([&] { return Enabled(); }));

    // Text alone does not enable it; an owner that quits leaves nothing to paste.
    auto text = Owner({{"text/plain", "words"}});
    text->Take();
    text->Serve(XOwner::Mode::Answer);
    // Once the text-only answer is in, nothing is outstanding, the image paste is off and text is
    // still offered.
    TakeAnswers(*text, 1);
    EXPECT_FALSE(watch->Asking());
    EXPECT_FALSE(Enabled());
    EXPECT_TRUE(watch->OffersText());
    // The earlier image owner taking again is asked anew; destroying it afterwards leaves no
    // owner, so the item goes off.
    answering->Take();
    EXPECT_TRUE(WaitFor([&] { return Enabled(); }));
    answering.reset();
    EXPECT_TRUE(WaitFor([&] { return !Enabled(); }));
}

// A new owner makes an outstanding answer of the one before it stale, however late it comes.
TEST_F(X11ClipboardTest, ALateAnswerOfAnEarlierOwnerIsDropped)
{
    auto earlier = Owner({{"text/plain", "words"}});
    earlier->Take();
    earlier->Serve(XOwner::Mode::Hold);
    ASSERT_TRUE(WaitFor([&] { return earlier->Requests() > 0; }));

    auto now = Owner({{"image/png", Encoded(QImage(4, 4, QImage::Format_RGB32))}});
    now->Take();
    now->Serve(XOwner::Mode::Answer);
    ASSERT_TRUE(WaitFor([&] { return Enabled(); }));
    // The earlier owner answers only after the current one has, and with text only; TakeAnswers
    // makes sure the watch has seen it before the check.
    earlier->Serve(XOwner::Mode::Answer);
    TakeAnswers(*earlier, 1);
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
        auto owner = Owner({{"image/png", Encoded(QImage(4, 4, QImage::Format_RGB32))}});
        owner->Take();
        // Each row first answers TARGETS alone so the item is enabled. The Hold row then stops
        // answering altogether, while the TargetsOnly row keeps answering TARGETS but never hands
        // over image/png; each gives its own reason.
        owner->Serve(XOwner::Mode::TargetsOnly);
        ASSERT_TRUE(WaitFor([&] { return Enabled(); }));
        if (row.mode == XOwner::Mode::Hold) owner->Serve(XOwner::Mode::Hold);
        ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_NEW_FROM_CLIPBOARD));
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
    const QByteArray png = Encoded(picture);
    // More than 3 * 4096 bytes makes the 4096-byte run take at least four pieces, while 1 MiB
    // sends it in one.
    ASSERT_GT(png.size(), 3 * 4096);
    for (size_t piece : {size_t{1} << 20, size_t{4096}}) {
        auto owner = Owner({{"image/png", png}}, piece);
        owner->Take();
        owner->Serve(XOwner::Mode::Answer);
        ASSERT_TRUE(WaitFor([&] { return Enabled(); }));
        ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_NEW_FROM_CLIPBOARD));
        ASSERT_TRUE(ui.boxes.empty()) << ui.boxes.back().text.toStdString();
        ASSERT_NE(Doc(), nullptr);
        EXPECT_EQ(Doc()->model.width, 300);
        // Pixel 250,150 is 214, 158, 124: 1750, 1950 and 37500 each masked to their low byte.
        EXPECT_EQ(GetPixelColor(Doc()->model.Image(), 250, 150), MakeRgbQuad((250 * 7) & 255, (150 * 13) & 255, (250 * 150) & 255));
    }
    // Each of the two pastes opened its own window.
    EXPECT_EQ(WindowCount(), 2);
}

// One deadline holds the whole paste however promptly each piece comes, and the picture's header
// bounds the bytes taken: an owner that keeps sending is stopped at what its picture could need,
// one whose bytes are no such picture at once.
TEST_F(X11ClipboardTest, APasteIsBoundedAsAWholeAndByThePicturesHeader)
{
    if (!AllocationWatch::Supported()) GTEST_SKIP() << "needs the sanitizer's allocation hooks";
    const QByteArray smallHeader = PngHeader(4, 4);
    // A 256 KiB filler piece; (kPictureExtraBytes + 1024) / 262144 of them fit the small picture's
    // bound, which sets the flood row's piece counts.
    const QByteArray flood(256 << 10, 'x');
    const struct {
        const char* what;
        XOwner::Pieces pieces;
        std::wstring reason;
        size_t mostPieces;
        size_t leastPieces;
    } rows[] = {
        {"one byte a piece for ever after a small picture's header",
         [&](size_t i) { return i == 0 ? smallHeader : QByteArray(1, 'x'); },
         L"the program holding the clipboard did not hand everything over within 1.5 s", SIZE_MAX, 10},
        {"a flood of large pieces after a small picture's header",
         [&](size_t i) { return i == 0 ? smallHeader : flood; },
         L"the program holding the clipboard sent more bytes than a picture of 4 x 4 pixels can take",
         // the header, the floods up to the bound and one past it, and one more the owner may have
         // sent already: the read that finds the bound passed has taken its piece, asking for the next
         3 + (kPictureExtraBytes + 1024) / flood.size(), (kPictureExtraBytes + 1024) / flood.size()},
        {"a picture of more pixels than a paste may hold", [&](size_t) { return PngHeader(100000, 100000); },
         BeyondBitmapCap(100000, 100000, 32), 2, 1},
        {"bytes of another kind", [&](size_t) { return QByteArray("GIF89a") + flood; },
         L"what the program holding the clipboard sent as image/png is not such a picture", 2, 1},
    };
    for (const auto& row : rows) {
        auto owner = Owner({{"image/png", {}}});
        // The owner's own image/png bytes are empty, and every piece comes from the row's
        // function, called with the piece's index.
        owner->SetPieces(UINT32_MAX, row.pieces);
        owner->Take();
        owner->Serve(XOwner::Mode::Answer);
        ASSERT_TRUE(WaitFor([&] { return Enabled(); })) << row.what;
        // Measuring starts after the item is enabled, so only the paste's allocations count
        // against the 8 MiB allowed beyond kPictureExtraBytes.
        AllocationWatch memory;
        EXPECT_EQ(Paste(), row.reason) << row.what;
        // The piece counts show where the paste stopped: the slow owner sent at least 10 one-byte
        // pieces before the deadline, while a header over the cap or a GIF signature ends it
        // within two pieces.
        EXPECT_LE(owner->PiecesSent(), row.mostPieces) << row.what;
        EXPECT_GE(owner->PiecesSent(), row.leastPieces) << row.what;
        EXPECT_LT(memory.PeakBytes(), kPictureExtraBytes + (size_t{8} << 20)) << row.what;
    }
}

// The names of the targets an owner offers are never asked: thousands of new ones at every take
// leave the program's memory as it was.
TEST_F(X11ClipboardTest, ThousandsOfNewTargetNamesOnEveryTakeLeaveMemoryFlat)
{
    if (!AllocationWatch::Supported()) GTEST_SKIP() << "needs the sanitizer's allocation hooks";
    const QByteArray png = Encoded(QImage(4, 4, QImage::Format_RGB32));
    std::unique_ptr<XOwner> owners[] = {Owner({{"image/png", png}}), Owner({{"image/png", png}})};
    for (auto& owner : owners) {
        // Each answer lists 3000 target names never seen before, and the two owners alternate
        // taking the selection.
        owner->SetNewTargetsPerAnswer(3000);
        owner->Serve(XOwner::Mode::Answer);
    }
    std::optional<AllocationWatch> memory;
    for (int take = 0; take < 16; ++take) {
        if (take == 4) memory.emplace();  // after whatever a first take leaves for good
        XOwner& owner = *owners[take % 2];
        owner.Take();
        // Each owner answers once per take, so at take t it has given t / 2 + 1 answers: take 5 is
        // owner 1's third.
        TakeAnswers(owner, take / 2 + 1);
        ASSERT_FALSE(watch->Asking());
        ASSERT_TRUE(Enabled()) << take;
    }
    // Takes 4 to 15 are twelve takes of 3000 names each.
    EXPECT_LT(memory->LiveBytes(), 256 << 10) << "36,000 names, had they been kept";
}

// The windows' exposures are painted while a paste waits; nothing queued runs meanwhile.
TEST_F(X11ClipboardTest, APasteKeepsTheWindowsPaintedAndRunsNothingQueued)
{
    // The test's own connection makes a mapped 64 x 48 window for the exposure to land on.
    xcb_connection_t* c = xcb_connect(SharedXvfb().Display().c_str(), nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t shown = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, shown, screen->root, 0, 0, 64, 48, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0,
                      nullptr);
    xcb_map_window(c, shown);
    // Waiting for the focus reply is a round trip, so the window exists and is mapped at the
    // server before the owner is set up; the reply itself is only freed.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    bool queuedRan = false;
    // It records each window it is asked to paint and whether the queued callback had already run
    // at that moment.
    struct Painter : WaitPainter {
        xcb_window_t shown;
        const bool* queuedRan;
        std::set<uint32_t> painted;
        bool ranBeforePaint = false;
        std::vector<uint32_t> Windows() override { return {shown}; }
        void Paint(uint32_t window, const QRect&) override
        {
            painted.insert(window);
            ranBeforePaint |= *queuedRan;
        }
    } painter;
    painter.shown = shown;
    painter.queuedRan = &queuedRan;
    watch->SetWaitPainter(&painter);

    auto owner = Owner({{"image/png", Encoded(QImage(4, 4, QImage::Format_RGB32))}});
    // The owner is set to expose `shown` when a request reaches it, so the exposure arrives during
    // the paste's wait.
    owner->ExposeOnRequest(shown);
    owner->Take();
    owner->Serve(XOwner::Mode::TargetsOnly);
    ASSERT_TRUE(WaitFor([&] { return Enabled(); }));
    // TARGETS has already enabled the item; Hold leaves the picture request unanswered until the
    // deadline.
    owner->Serve(XOwner::Mode::Hold);
    // A zero-delay callback is queued before the paste; the paste must return first, yet still
    // paint the exposure while it waits.
    QTimer::singleShot(0, [&] { queuedRan = true; });
    EXPECT_EQ(Paste(), L"the program holding the clipboard did not answer");
    EXPECT_EQ(painter.painted, std::set<uint32_t>{shown}) << "the exposure came while the paste waited";
    EXPECT_FALSE(painter.ranBeforePaint);
    EXPECT_FALSE(queuedRan);
    // Back in the event loop, the queued callback runs.
    EXPECT_TRUE(WaitFor([&] { return queuedRan; }));
    watch->SetWaitPainter(nullptr);
    xcb_disconnect(c);
}

}  // namespace
