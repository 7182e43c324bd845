/*
 * Tests a worker that runs a trace function on a background thread and hands the result back as a
 * TraceReport through a sink callback. The test thread takes reports from ReportQueue and passes
 * each one to Accept, which takes a report only once and only while its epoch is still the
 * worker's current one; both Start and Stop move the epoch on. BlockingTrace replaces the real
 * trace with one that spins until its stop flag is set, so a restart, a Stop and a destruction can
 * be watched while a trace is still running.
 */
#include "appcore/tracing/trace_worker.h"
#include "tests/appcore/trace_image.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Stands in for the window's queued calls: the worker posts, the test thread takes.
class ReportQueue {
public:
    TraceWorker::ReportSink Sink()
    {
        // The lambda keeps a raw this, so the queue has to outlive every worker holding the sink;
        // each test ensures this by declaring the queue first. The lock is needed because the
        // worker posts from its own thread.
        return [this](TraceReport report) {
            std::lock_guard lock(mutex_);
            reports_.push_back(std::move(report));
            ready_.notify_all();
        };
    }
    std::optional<TraceReport> Take(std::chrono::milliseconds wait = 60s)
    {
        std::unique_lock lock(mutex_);
        // wait_for with a predicate returns false only if the deque is still empty when the wait
        // runs out, so a report that never comes becomes nullopt and a failed ASSERT, not a hung
        // test.
        if (!ready_.wait_for(lock, wait, [&] { return !reports_.empty(); })) return std::nullopt;
        TraceReport report = std::move(reports_.front());
        reports_.pop_front();
        return report;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<TraceReport> reports_;
};

// A trace that runs until it is stopped, counting how many run at once.
struct BlockingTrace {
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    std::atomic<int> started{0};
    std::atomic<int> finished{0};

    TraceWorker::TraceFunction Function()
    {
        return [this](const TraceInput& input, const std::atomic<bool>& stop, TraceScratch&) {
            const int now = ++running;
            int most = mostAtOnce.load();
            // Raises mostAtOnce to now unless a larger value is already there: a failed exchange
            // reloads most, so with most 1 and now 2 the loop retries until 2 is stored, and with
            // most 2 and now 1 it ends at once.
            while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
            }
            ++started;
            while (!stop.load()) std::this_thread::sleep_for(1ms);
            TraceResult result;
            result.code = TraceCode::NoConnection;
            result.searched = true;
            // Echoing the anchors lets a test tell which Start a report came from.
            result.path = input.anchors;
            --running;
            ++finished;
            return result;
        };
    }
    void WaitStarted(int count)
    {
        while (started.load() < count) std::this_thread::sleep_for(1ms);
    }
};

TraceInput SmallTrace()
{
    TraceImage image(60, 40);
    image.Row(20);
    return image.Input({{5, 20}, {50, 20}}, 5);
}

TEST(TraceWorker, DeliversTheCurrentReport)
{
    ReportQueue queue;
    TraceWorker worker(queue.Sink());
    ASSERT_TRUE(worker.Start(SmallTrace()));
    EXPECT_TRUE(worker.Busy());
    const auto report = queue.Take();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->epoch, worker.Epoch());
    EXPECT_TRUE(worker.Accept(*report));
    EXPECT_FALSE(worker.Busy());
    EXPECT_EQ(report->code, TraceCode::ThinLine);
    EXPECT_TRUE(report->searched);
    EXPECT_EQ(report->path.back(), (PixelPoint{50, 20}));
    // A report is taken once.
    EXPECT_FALSE(worker.Accept(*report));

    // The next capture gets the last trace's pixel buffer back, and the result stays the same.
    TracePixels spare = worker.TakeSparePixels();
    // One entry per image pixel: 60 × 40 = 2400.
    EXPECT_EQ(spare.size(), 60u * 40u);
    TraceInput again = SmallTrace();
    ASSERT_TRUE(worker.Start(std::move(again)));
    const auto second = queue.Take();
    ASSERT_TRUE(second && worker.Accept(*second));
    EXPECT_EQ(second->path, report->path);
    // After ReleaseMemory no spare buffer is held, so the next take comes back empty.
    worker.ReleaseMemory();
    EXPECT_EQ(worker.TakeSparePixels().size(), 0u);
}

TEST(TraceWorker, ARestartLeavesOneWorkerAndStaleReportsChangeNothing)
{
    ReportQueue queue;
    BlockingTrace trace;
    TraceWorker worker(queue.Sink(), trace.Function());
    ASSERT_TRUE(worker.Start(SmallTrace()));
    trace.WaitStarted(1);
    TraceInput second = SmallTrace();
    second.anchors = {{1, 1}, {2, 2}};
    const std::vector<PixelPoint> secondAnchors = second.anchors;
    ASSERT_TRUE(worker.Start(std::move(second)));
    trace.WaitStarted(2);
    // Both traces have started, yet at most one was ever inside the function at a time, so the
    // first had returned before the second began.
    EXPECT_EQ(trace.mostAtOnce.load(), 1);

    // The first worker reported as it stopped; its report is stale.
    const auto old = queue.Take();
    ASSERT_TRUE(old);
    // The restart moved the epoch on, so the first trace's report is refused while the second
    // trace keeps the worker busy.
    EXPECT_FALSE(worker.Accept(*old));
    EXPECT_TRUE(worker.Busy());

    // Stop sets the running trace's stop flag; that trace still reports, and a path equal to the
    // second input's anchors ties the report to the second Start.
    worker.Stop();
    const auto stopped = queue.Take();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->path, secondAnchors);
    EXPECT_FALSE(worker.Accept(*stopped));
    EXPECT_FALSE(worker.Busy());
    EXPECT_EQ(trace.running.load(), 0);
}

TEST(TraceWorker, DestructionMidTraceJoinsTheWorker)
{
    ReportQueue queue;
    BlockingTrace trace;
    {
        TraceWorker worker(queue.Sink(), trace.Function());
        ASSERT_TRUE(worker.Start(SmallTrace()));
        trace.WaitStarted(1);
    }
    // Leaving the block destroyed the worker, which had to stop the trace and wait for it: one
    // trace finished and none is running.
    EXPECT_EQ(trace.finished.load(), 1);
    EXPECT_EQ(trace.running.load(), 0);
}

TEST(TraceWorker, StopWithoutAWorkerStillMakesReportsStale)
{
    ReportQueue queue;
    TraceWorker worker(queue.Sink());
    const unsigned before = worker.Epoch();
    worker.Stop();
    EXPECT_NE(worker.Epoch(), before);
    TraceReport report;
    report.epoch = worker.Epoch();
    EXPECT_FALSE(worker.Accept(report));  // nothing was started
}

TEST(TraceWorker, RunsOutOfMemoryAsAReportWithItsText)
{
    ReportQueue queue;
    // allowAllocation refuses every size, so TraceCurvePath cannot allocate. The report comes back
    // flagged outOfMemory, with code Stopped and no search done, and its status text follows the
    // flag rather than the code.
    TraceWorker worker(queue.Sink(), [](const TraceInput& input, const std::atomic<bool>& stop, TraceScratch& scratch) {
        TraceHooks hooks;
        hooks.allowAllocation = [](size_t) { return false; };
        return TraceCurvePath(input, stop, hooks, &scratch);
    });
    ASSERT_TRUE(worker.Start(SmallTrace()));
    const auto report = queue.Take();
    ASSERT_TRUE(report);
    EXPECT_TRUE(worker.Accept(*report));
    EXPECT_TRUE(report->outOfMemory);
    EXPECT_EQ(report->code, TraceCode::Stopped);
    EXPECT_FALSE(report->searched);
    EXPECT_STREQ(TraceStatusText(report->code, report->outOfMemory), "Out of memory...");
}

TEST(TraceWorker, StatusTexts)
{
    EXPECT_STREQ(TraceStatusText(TraceCode::Stopped, false), "");
    EXPECT_STREQ(TraceStatusText(TraceCode::ThinLine, false),
                 "Line is thin compared to window size; perhaps decreasing the window size may help...");
    EXPECT_STREQ(TraceStatusText(TraceCode::NoConnection, false),
                 "No connecting line found; try increasing the window size?");
    EXPECT_STREQ(TraceStatusText(TraceCode::Traced, false), "Add additional points to correct line, or click accept...");
}

}  // namespace
