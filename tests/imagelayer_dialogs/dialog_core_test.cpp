// The dialog framework's dispatch, driven through a fake window without any toolkit.

#include "imagelayer/dialogs/dialog_core.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps the user-data pointer that the dispatcher attaches and records each EndDialog result in
// order, so tests can check which results ended the dialog without a real window.
class FakeWindow : public DialogWindow {
public:
    void* data = nullptr;
    std::vector<int> ended;
    void* UserData() const override { return data; }
    void SetUserData(void* d) override { data = d; }
    void EndDialog(int result) override { ended.push_back(result); }
};

// Each override and handler appends a tag to calls, so a test can compare the exact order in which
// the dispatcher reached them; okAnswer and cancelAnswer set what OnOK and OnCancel return, and
// messageResult sets what Message returns.
class Probe : public Dialog<Probe> {
public:
    std::vector<std::string> calls;
    bool okAnswer = true;
    bool cancelAnswer = true;
    INT_PTR messageResult = 0;

    Probe() : Dialog(4242) {}
    bool OnInitDialog() override { calls.push_back("init"); return true; }
    void OnDestroy() override { calls.push_back("destroy"); }
    void OnPaint() override { calls.push_back("paint"); }
    void OnSize(UINT type) override { calls.push_back("size" + std::to_string(type)); }
    bool OnOK() override { calls.push_back("ok"); return okAnswer; }
    bool OnCancel() override { calls.push_back("cancel"); return cancelAnswer; }

    void Any() { calls.push_back("any"); }
    void Changed() { calls.push_back("changed"); }
    void WithId(int id) { calls.push_back("id" + std::to_string(id)); }
    // Notify returns 77, NotifyWithId 88 and Other 5, so a test can tell from the dispatcher's
    // result which entry answered.
    INT_PTR Notify(NMHDR* h) { calls.push_back("notify" + std::to_string(h->code)); return 77; }
    INT_PTR NotifyWithId(int id, NMHDR*) { calls.push_back("notifyid" + std::to_string(id)); return 88; }
    INT_PTR Message(WPARAM w, LPARAM) { calls.push_back("msg" + std::to_string(w)); return messageResult; }
    INT_PTR Other(WPARAM, LPARAM) { calls.push_back("other"); return 5; }

    using Dialog::AddCommandHandler;
    using Dialog::AddMessageHandler;
};

// Goes through the static DialogProc, the same entry point a window uses, and hands back its
// result.
INT_PTR Send(FakeWindow& w, UINT message, WPARAM wp = 0, LPARAM lp = 0) { return Probe::DialogProc(&w, message, wp, lp); }

struct Started {
    FakeWindow window;
    Probe probe;
    // WM_INITDIALOG with the probe's address in LPARAM links window and object; clearing calls
    // afterwards removes the "init" tag, so later checks see only their own traffic.
    Started() { Probe::DialogProc(&window, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&probe)); probe.calls.clear(); }
};

}  // namespace

// Before WM_INITDIALOG the window holds no user data, so even a registered handler is not reached
// and every message answers 0.
TEST(DialogCore, InitialisationLinksWindowAndObjectAndMessagesBeforeItReachNothing)
{
    FakeWindow window;
    Probe probe;
    probe.AddMessageHandler(WM_SETFONT, &Probe::Message);
    EXPECT_EQ(Send(window, WM_SETFONT, 3), 0);
    EXPECT_EQ(Send(window, WM_PAINT), 0);
    EXPECT_TRUE(probe.calls.empty());
    EXPECT_FALSE(probe.Initialised());

    probe.AddMessageHandler(WM_INITDIALOG, &Probe::Other);  // never consulted for WM_INITDIALOG
    // Initialisation answers 1, points hwnd at the window, stores the probe as the window's data
    // and runs OnInitDialog once.
    EXPECT_EQ(Send(window, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&probe)), 1);
    EXPECT_EQ(probe.hwnd, &window);
    EXPECT_EQ(window.data, &probe);
    EXPECT_TRUE(probe.Initialised());
    EXPECT_EQ(probe.calls, std::vector<std::string>{"init"});
}

// For WM_COMMAND, entries for the id run in registration order. Code 0 matches any code and a
// nonzero code matches only itself. The second argument picks the handler's form: 0 takes nothing,
// 1 receives the id and 2 is a notification form. After the entries, the WM_COMMAND message
// handler runs and its 5 is the result.
TEST(DialogCore, CommandEntriesRunInRegistrationOrderFilteredByCode)
{
    Started s;
    s.probe.AddCommandHandler(300, 0, 0, &Probe::Any);
    s.probe.AddCommandHandler(300, 0, EN_CHANGE, &Probe::Changed);
    s.probe.AddCommandHandler(300, 1, 0, &Probe::WithId);
    s.probe.AddCommandHandler(300, 2, EN_CHANGE, &Probe::Notify);  // a notification entry: skipped
    s.probe.AddMessageHandler(WM_COMMAND, &Probe::Other);
    EXPECT_EQ(Send(s.window, WM_COMMAND, MakeWParam(300, EN_CHANGE)), 5);
    EXPECT_EQ(s.probe.calls, (std::vector<std::string>{"any", "changed", "id300", "other"}));

    s.probe.calls.clear();
    // EN_KILLFOCUS skips Changed because its code differs, while the code-0 entries still run.
    Send(s.window, WM_COMMAND, MakeWParam(300, EN_KILLFOCUS));
    EXPECT_EQ(s.probe.calls, (std::vector<std::string>{"any", "id300", "other"}));

    s.probe.calls.clear();
    Send(s.window, WM_COMMAND, MakeWParam(999, 0));  // unknown id
    EXPECT_EQ(s.probe.calls, std::vector<std::string>{"other"});
}

// WM_NOTIFY considers only notification entries (forms 2 and 3). The first matching one answers
// and stops dispatch, so the 400/3/7 entry, registered before 400/2/7, returns 88 and Other is not
// called.
TEST(DialogCore, NotifyCallsTheFirstMatchingNotificationEntryAndReturnsItsResult)
{
    Started s;
    s.probe.AddCommandHandler(400, 0, 7, &Probe::Any);  // a command entry: passed over
    s.probe.AddCommandHandler(400, 1, 7, &Probe::WithId);
    s.probe.AddCommandHandler(400, 3, 7, &Probe::NotifyWithId);
    s.probe.AddCommandHandler(400, 2, 7, &Probe::Notify);
    s.probe.AddCommandHandler(400, 2, 0, &Probe::Notify);
    s.probe.AddMessageHandler(WM_NOTIFY, &Probe::Other);

    // The fields are hwndFrom, idFrom and code.
    NMHDR header{nullptr, 400, 7};
    EXPECT_EQ(Send(s.window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header)), 88);
    EXPECT_EQ(s.probe.calls, std::vector<std::string>{"notifyid400"});

    // Code 0 matches only a code-0 notification.
    s.probe.calls.clear();
    header.code = 0;
    // The code-7 entries no longer match, leaving only the 400/2/0 entry, whose Notify returns 77.
    EXPECT_EQ(Send(s.window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header)), 77);
    EXPECT_EQ(s.probe.calls, std::vector<std::string>{"notify0"});

    // No matching entry, or no entry at all: the message handler answers.
    for (uintptr_t id : {uintptr_t(400), uintptr_t(401)}) {
        s.probe.calls.clear();
        // Code 9 matches no entry for 400, and 401 has none at all; both fall through to Other's
        // 5.
        NMHDR other{nullptr, id, 9};
        EXPECT_EQ(Send(s.window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&other)), 5);
        EXPECT_EQ(s.probe.calls, std::vector<std::string>{"other"});
    }
}

// Ids 1 and 2 go to OnOK and OnCancel instead of the command entries. When the answer is true, the
// dialog ends with that id as its result, WM_COMMAND returns 0 and the message handler is skipped.
TEST(DialogCore, OkAndCancelEndTheDialogOrFallThroughToTheMessageHandler)
{
    Started s;
    s.probe.AddCommandHandler(1, 0, 0, &Probe::Any);  // never consulted for ids 1 and 2
    s.probe.AddCommandHandler(2, 0, 0, &Probe::Any);
    s.probe.AddMessageHandler(WM_COMMAND, &Probe::Other);

    EXPECT_EQ(Send(s.window, WM_COMMAND, MakeWParam(1, 0)), 0);
    EXPECT_EQ(Send(s.window, WM_COMMAND, MakeWParam(2, 0)), 0);
    EXPECT_EQ(s.window.ended, (std::vector<int>{1, 2}));
    EXPECT_EQ(s.probe.calls, (std::vector<std::string>{"ok", "cancel"}));

    s.probe.calls.clear();
    // With both answers false, nothing ends and each command falls through to Other, which returns
    // 5.
    s.probe.okAnswer = s.probe.cancelAnswer = false;
    EXPECT_EQ(Send(s.window, WM_COMMAND, MakeWParam(1, 0)), 5);
    EXPECT_EQ(Send(s.window, WM_COMMAND, MakeWParam(2, 0)), 5);
    EXPECT_EQ(s.window.ended.size(), 2u);
    EXPECT_EQ(s.probe.calls, (std::vector<std::string>{"ok", "other", "cancel", "other"}));
}

// WM_CLOSE runs OnCancel and ends with result 2 only when it accepts; either way it answers 1 and
// never reaches the WM_CLOSE handler.
TEST(DialogCore, CloseReturnsOneWhetherOrNotCancelAccepts)
{
    Started s;
    s.probe.AddMessageHandler(WM_CLOSE, &Probe::Other);
    s.probe.cancelAnswer = false;
    EXPECT_EQ(Send(s.window, WM_CLOSE), 1);
    EXPECT_TRUE(s.window.ended.empty());
    s.probe.cancelAnswer = true;
    EXPECT_EQ(Send(s.window, WM_CLOSE), 1);
    EXPECT_EQ(s.window.ended, std::vector<int>{2});
    EXPECT_EQ(s.probe.calls, (std::vector<std::string>{"cancel", "cancel"}));
}

TEST(DialogCore, SizePaintAndDestroyCallTheirOperationsThenTheMessageHandler)
{
    FakeWindow window;
    Probe probe;
    probe.AddMessageHandler(WM_SIZE, &Probe::Message);
    probe.AddMessageHandler(WM_PAINT, &Probe::Message);
    probe.AddMessageHandler(WM_DESTROY, &Probe::Message);
    probe.messageResult = 9;

    // Before initialisation nothing reaches the dialog, not even a handler.
    EXPECT_EQ(Send(window, WM_PAINT), 0);
    // The handler is now reached and returns 9, but OnPaint does not run because Initialised is
    // still false.
    window.data = &probe;  // the object is known but not initialised yet
    EXPECT_EQ(Send(window, WM_PAINT, 1), 9);
    EXPECT_EQ(probe.calls, std::vector<std::string>{"msg1"});

    probe.calls.clear();
    Send(window, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&probe));
    // SIZE_MINIMIZED skips OnSize but still reaches Message. Any other type runs OnSize first,
    // then Message; paint and destroy follow the same order.
    EXPECT_EQ(Send(window, WM_SIZE, SIZE_MINIMIZED), 9);
    EXPECT_EQ(Send(window, WM_SIZE, 2), 9);
    EXPECT_EQ(Send(window, WM_PAINT, 3), 9);
    EXPECT_EQ(Send(window, WM_DESTROY, 4), 9);
    EXPECT_EQ(probe.calls,
              (std::vector<std::string>{"init", "msg1", "size2", "msg2", "paint", "msg3", "destroy", "msg4"}));

    // A null handler leaves WM_DESTROY answering 0.
    probe.AddMessageHandler(WM_DESTROY, nullptr);
    EXPECT_EQ(Send(window, WM_DESTROY), 0);
}

TEST(DialogCore, ReRegisteringAMessageReplacesItsHandler)
{
    Started s;
    // Re-registering replaces the handler, so Other answers 5 and Message is never called; an
    // unregistered message answers 0.
    s.probe.AddMessageHandler(0x500, &Probe::Message);
    s.probe.AddMessageHandler(0x500, &Probe::Other);
    EXPECT_EQ(Send(s.window, 0x500), 5);
    EXPECT_EQ(s.probe.calls, std::vector<std::string>{"other"});
    EXPECT_EQ(Send(s.window, 0x501), 0);  // unknown message
}

TEST(DialogCore, PointsTravelAsSigned16BitCoordinates)
{
    // Coordinates are read back as signed 16-bit values: 40000 does not fit and returns as 40000 -
    // 65536 = -25536.
    const LPARAM l = MakePointLParam(-5, 40000);
    EXPECT_EQ(PointX(l), -5);
    EXPECT_EQ(PointY(l), 40000 - 65536);
}

TEST(DialogCore, DoModalWithoutAnApplicationIsMinusOne)
{
    // DoModal needs a Qt application object; without one it returns -1 before any override runs.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    Probe probe;
    EXPECT_EQ(probe.DoModal(nullptr), -1);
    EXPECT_TRUE(probe.calls.empty());
}
