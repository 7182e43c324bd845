/*
 * Tests the trace session, which runs the curve tracer on a worker thread. A fake host supplies a
 * 60 × 40 image with a black row 20, records statuses and counters, and queues each posted report
 * under a mutex. Deliver plays the window's thread: it waits for a report and passes it to
 * OnReport, so a test starts a trace, delivers, then checks path, status and redraws. Injected
 * trace functions and thread launchers let tests block the worker, watch its input, run out of
 * memory, or fail to get a thread.
 */
#include "appcore/tracing/trace_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A window: a 60 x 40 white image with a black row 20, its statuses, and its queued calls.
class SessionHost : public TraceSessionHost {
public:
    SessionHost() : image(ImageBitmap::Create(60, 40, 24, false))
    {
        // Three bytes per pixel: every byte of row 20 is 0 and every other byte is 255.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                for (int c = 0; c < 3; ++c) image.Row(y)[3 * x + c] = y == 20 ? 0 : 255;
    }

    bool InTraceMode() const override { return traceMode; }
    // Runs the test's hook each time the session asks for the window size, which is always 5.
    int GetWindowSize() override
    {
        if (onWindowSize) onWindowSize();
        return 5;
    }
    TraceDirection GetDirection() const override { return TraceDirection::IncreasingX; }
    const ImageBitmap& Image() const override { return image; }
    // Tests raise version to make a restart read the image again.
    unsigned ImageVersion() const override { return version; }
    Colorref Background() const override { return kWhite; }
    void SetStatusText(const std::string& text) override { statuses.push_back(text); }
    void SetHelpText(const std::string& text) override { help = text; }
    void InvalidateAll() override { ++invalidated; }
    void UpdateTraceButtons() override { ++buttonUpdates; }
    void Redraw() override { ++redraws; }
    // Called from the worker's thread: it appends under the mutex and wakes a waiting Deliver.
    void PostReport(TraceReport report) override
    {
        std::lock_guard lock(mutex);
        posted.push_back(std::move(report));
        ready.notify_all();
    }

    // The window's thread takes the next queued call (generous: sanitizer builds on a busy
    // machine are slow).
    bool Deliver(TraceSession& session)
    {
        std::unique_lock lock(mutex);
        // Waits up to 60 seconds for a report; false means none arrived, and the tests assert
        // against it.
        if (!ready.wait_for(lock, 60s, [&] { return !posted.empty(); })) return false;
        TraceReport report = std::move(posted.front());
        posted.pop_front();
        // Released before OnReport so the session's handling does not run under the queue's mutex.
        lock.unlock();
        session.OnReport(report);
        return true;
    }

    ImageBitmap image;
    unsigned version = 0;
    bool traceMode = true;
    std::function<void()> onWindowSize;
    std::vector<std::string> statuses;
    std::string help;
    int invalidated = 0, buttonUpdates = 0, redraws = 0;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<TraceReport> posted;
};

std::vector<TracePoint> Anchors(std::vector<std::pair<int, int>> pixels)
{
    std::vector<TracePoint> anchors;
    // Graph coordinates are left at 0; these tests use the pixel positions.
    for (auto [x, y] : pixels) anchors.push_back({0, 0, x, y, 0});
    return anchors;
}

TEST(TraceSession, FewerThanTwoAnchorsClearThePathAndAsk)
{
    // With 0 or 1 anchors, StartTrace clears the path, starts no worker and asks for a second
    // click. The status is the same for both counts; only the help text differs.
    for (size_t count : {0u, 1u}) {
        SessionHost host;
        auto anchors = Anchors({{5, 20}});
        anchors.resize(count);
        TracePath path = {{1, 1}};
        TraceSession session(anchors, path, host);
        session.StartTrace();
        EXPECT_FALSE(session.WorkerBusy());
        EXPECT_TRUE(path.empty());
        EXPECT_EQ(host.statuses, std::vector<std::string>{"Click for a second point on the curve"});
        EXPECT_EQ(host.help, count ? "Click to add a second point on the curve...." : "Click on a curve to start tracing....");
        EXPECT_EQ(host.invalidated, 1);
    }
}

TEST(TraceSession, AReportSetsPathStatusButtonsAndRedraw)
{
    SessionHost host;
    auto anchors = Anchors({{5, 20}, {50, 20}});
    TracePath path;
    TraceSession session(anchors, path, host);
    // Two anchors on the black row start a worker with the default trace function.
    session.StartTrace();
    EXPECT_TRUE(session.WorkerBusy());
    EXPECT_EQ(host.statuses, std::vector<std::string>{"Scanning for points"});
    EXPECT_EQ(host.help, "Click on parts of the curve that are not found to correct the trace, or click accept to return");
    ASSERT_TRUE(host.Deliver(session));
    EXPECT_FALSE(session.WorkerBusy());
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), (PixelPoint{50, 20}));
    // Window 5 on a one-pixel row gives the thin-line status.
    EXPECT_EQ(host.statuses.back(), "Line is thin compared to window size; perhaps decreasing the window size may help...");
    EXPECT_EQ(host.buttonUpdates, 1);
    EXPECT_EQ(host.redraws, 1);
}

// A trace that waits for its stop and then reports a path of its anchors.
TraceWorker::TraceFunction BlockingTrace(std::atomic<int>& started)
{
    // Counts each start, then spins until stop is set, so the worker stays busy until StopTrace or
    // the session's end; it then returns the anchors as a NoConnection path.
    return [&started](const TraceInput& input, const std::atomic<bool>& stop, TraceScratch&) {
        ++started;
        while (!stop.load()) std::this_thread::sleep_for(1ms);
        TraceResult result;
        result.code = TraceCode::NoConnection;
        result.searched = true;
        result.path = input.anchors;
        return result;
    };
}

TEST(TraceSession, ARestartOrANestedStartLeavesOneWorkerAndStaleReportsChangeNothing)
{
    SessionHost host;
    auto anchors = Anchors({{5, 20}, {50, 20}});
    TracePath path = {{7, 7}};
    std::atomic<int> started{0};
    TraceSession session(anchors, path, host, BlockingTrace(started));
    // Asking for the window size restarts the trace once more (the panel corrects its field).
    bool nested = false;
    // The guard lets only the first size request start a nested trace, so it cannot recurse.
    host.onWindowSize = [&] {
        if (nested) return;
        nested = true;
        session.StartTrace();
    };
    session.StartTrace();
    EXPECT_TRUE(session.WorkerBusy());
    host.onWindowSize = nullptr;
    session.StartTrace();  // a restart while the worker runs
    session.StopTrace();
    // WorkerBusy is false at once, though each started worker's report may still be on its way.
    EXPECT_FALSE(session.WorkerBusy());

    // Every report is stale now: nothing changes.
    const auto statuses = host.statuses;
    // One report per started worker, each from a superseded trace, so OnReport must leave path,
    // statuses, buttons and redraws as they were.
    for (int i = 0; i < started.load(); ++i) ASSERT_TRUE(host.Deliver(session));
    EXPECT_EQ(path, (TracePath{{7, 7}}));
    EXPECT_EQ(host.statuses, statuses);
    EXPECT_EQ(host.buttonUpdates, 0);
    EXPECT_EQ(host.redraws, 0);
}

TEST(TraceSession, NoThreadMeansNoWorkerAndTheOldPathGoes)
{
    SessionHost host;
    auto anchors = Anchors({{5, 20}, {50, 20}});
    TracePath path;
    bool threadsLeft = true;
    // Once threadsLeft is false, this throws the error std::thread reports when no thread can be
    // had.
    auto launch = [&threadsLeft](std::function<void()> body) {
        if (!threadsLeft) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    };
    // An empty trace function here still traces the image, as the checks on the path below show.
    TraceSession session(anchors, path, host, {}, launch);
    // A first trace leaves its pixel buffer for the next; the failed start takes it along.
    session.StartTrace();
    ASSERT_TRUE(host.Deliver(session));
    ASSERT_FALSE(path.empty());
    host.statuses.clear();
    threadsLeft = false;
    // The failed start still shows Scanning for points first, then reports the failure, empties
    // the path and leaves no worker.
    session.StartTrace();
    EXPECT_FALSE(session.WorkerBusy());
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(host.statuses, (std::vector<std::string>{"Scanning for points", "Failed to start tracing"}));
    EXPECT_EQ(host.help, "Click on parts of the curve that are not found to correct the trace, or click accept to return");

    // The next start, with threads to be had, reads the image into a buffer of its own and
    // traces as usual.
    threadsLeft = true;
    session.StartTrace();
    EXPECT_TRUE(session.WorkerBusy());
    ASSERT_TRUE(host.Deliver(session));
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), (PixelPoint{50, 20}));
    // Four statuses are expected: the two from the failed start, the new Scanning one, and the
    // report's; on failure the message prints the third.
    EXPECT_EQ(host.statuses.size(), 4u) << host.statuses[2];
}

TEST(TraceSession, ARestartReadsTheImageAgainOnlyWhenItsVersionOrSizeMoved)
{
    SessionHost host;
    auto anchors = Anchors({{5, 20}, {50, 20}});
    TracePath path;
    std::vector<uint32_t> seen;  // the top-left pixel of each trace's copy
    TraceSession session(anchors, path, host, [&seen](const TraceInput& input, const std::atomic<bool>&, TraceScratch&) {
        // Masked to the low 24 bits so only the colour is compared.
        seen.push_back(input.pixels.data()[0] & 0xFFFFFF);
        return TraceResult();
    });
    auto restart = [&] {
        session.StartTrace();
        return host.Deliver(session);
    };
    // Sets all three bytes of column x to grey in every row.
    auto paintColumn = [&](int x, uint8_t grey) {
        for (int y = 0; y < host.image.Height(); ++y) std::fill_n(host.image.Row(y) + 3 * x, 3, grey);
    };
    // Expected in seen: white first. Painting column 0 black without a version change reuses the
    // old copy, so white again. A new version reads black. A 61-wide white image on that version
    // is read again for its size.
    ASSERT_TRUE(restart());
    paintColumn(0, 0);
    ASSERT_TRUE(restart());  // the same version: the copy of the first trace
    ++host.version;
    ASSERT_TRUE(restart());
    host.image = ImageBitmap::Create(61, 40, 24, false);  // another size on the same version
    for (int x = 0; x < 61; ++x) paintColumn(x, 255);
    ASSERT_TRUE(restart());
    EXPECT_EQ(seen, (std::vector<uint32_t>{0xFFFFFF, 0xFFFFFF, 0, 0xFFFFFF}));
}

TEST(TraceSession, AWorkerOutOfMemoryClearsTheOldPath)
{
    SessionHost host;
    auto anchors = Anchors({{5, 20}, {50, 20}});
    TracePath path = {{7, 7}};
    // Runs the real tracer with the session's scratch and an allocation hook that refuses every
    // request.
    auto outOfMemory = [](const TraceInput& input, const std::atomic<bool>& stop, TraceScratch& scratch) {
        TraceHooks hooks;
        hooks.allowAllocation = [](size_t) { return false; };
        return TraceCurvePath(input, stop, hooks, &scratch);
    };
    TraceSession session(anchors, path, host, outOfMemory);
    session.StartTrace();
    ASSERT_TRUE(host.Deliver(session));
    EXPECT_FALSE(session.WorkerBusy());
    EXPECT_TRUE(path.empty()) << "the old path belongs to other anchors";
    EXPECT_EQ(host.statuses.back(), "Out of memory...");
}

TEST(TraceSession, OutsideTraceCurveItOnlyStops)
{
    SessionHost host;
    auto anchors = Anchors({{5, 20}, {50, 20}});
    TracePath path = {{7, 7}};
    std::atomic<int> started{0};
    {
        // The first start leaves a blocking worker. With trace mode off, the next start only stops
        // it and keeps the path. The third start begins a second worker.
        TraceSession session(anchors, path, host, BlockingTrace(started));
        session.StartTrace();
        host.traceMode = false;
        session.StartTrace();
        EXPECT_FALSE(session.WorkerBusy());
        EXPECT_EQ(path, (TracePath{{7, 7}}));
        host.traceMode = true;
        session.StartTrace();
    }  // closing the window mid-trace joins the worker
    // Only two starts reached the trace function; the call made with trace mode off started none.
    EXPECT_EQ(started.load(), 2);
}

}  // namespace
