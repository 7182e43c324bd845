/*
 * Runs each trace on a thread of its own and hands the outcome back through the sink as one
 * report, stamped with the epoch current at Start. Stop raises the stop flag, joins the thread and
 * moves the epoch on, so Accept can tell the current report from stale ones. Start always stops
 * first, so at most one thread runs at a time. The thread writes scratch_ and spare_, which the
 * owning thread touches only after a join.
 */
#include "appcore/tracing/trace_worker.h"

#include <memory>
#include <system_error>
#include <utility>

TraceWorker::TraceWorker(ReportSink sink, TraceFunction trace, ThreadLauncher launch)
    : sink_(std::move(sink)), trace_(std::move(trace)), launch_(std::move(launch))
{
    // The default launcher is a plain std::thread, whose constructor throws std::system_error when
    // no thread can be created.
    if (!launch_) launch_ = [](std::function<void()> body) { return std::thread(std::move(body)); };
    if (!trace_)
        trace_ = [](const TraceInput& input, const std::atomic<bool>& stop, TraceScratch& scratch) {
            return TraceCurvePath(input, stop, {}, &scratch);
        };
}

TraceWorker::~TraceWorker()
{
    Stop();
}

bool TraceWorker::Start(TraceInput input)
{
    Stop();
    // Cleared only after Stop has joined the previous thread, so only the new thread sees the flag
    // down.
    stop_.store(false);
    // The epoch is copied into the body by value because epoch_ may move on while the thread runs.
    const unsigned epoch = epoch_;
    try {
        // The body is a std::function, which must be copyable: the input moves in through a
        // shared holder.
        auto held = std::make_shared<TraceInput>(std::move(input));
        thread_ = launch_([this, epoch, held] {
            TraceInput& input = *held;
            TraceResult result;
            try {
                result = trace_(input, stop_, scratch_);
            } catch (...) {
                // Nothing may escape a thread; an unexpected failure reports like a stop.
                result = TraceResult();
            }
            TraceReport report;
            report.epoch = epoch;
            report.code = result.code;
            report.outOfMemory = result.outOfMemory;
            report.searched = result.searched;
            report.path = std::move(result.path);
            // The input's pixel buffer is kept so TakeSparePixels can hand it to the next capture
            // to reuse.
            spare_ = std::move(input.pixels);
            sink_(std::move(report));
        });
    } catch (const std::system_error&) {
        // Without a thread busy_ stays false, so WorkerBusy reports no worker.
        return false;
    }
    busy_ = true;
    return true;
}

void TraceWorker::Stop()
{
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    // Incremented even when no thread ran, so any report already queued becomes stale.
    ++epoch_;
    busy_ = false;
}

bool TraceWorker::Accept(const TraceReport& report)
{
    // A report from a stopped worker carries an older epoch, and once a report is accepted busy_
    // is false, so the same report is refused a second time.
    if (!busy_ || report.epoch != epoch_) return false;
    // The report is the thread's last act: the join waits at most for its return.
    if (thread_.joinable()) thread_.join();
    busy_ = false;
    return true;
}

TracePixels TraceWorker::TakeSparePixels()
{
    // While the thread is not joined it may still write spare_, so an empty buffer is returned
    // instead.
    if (thread_.joinable()) return TracePixels();
    return std::move(spare_);
}

void TraceWorker::ReleaseMemory()
{
    // The scratch and spare buffers may still be in use by an unjoined thread, so nothing is
    // released then.
    if (thread_.joinable()) return;
    scratch_.Release();
    spare_ = TracePixels();
}

const char* TraceStatusText(TraceCode code, bool outOfMemory)
{
    if (outOfMemory) return "Out of memory...";
    switch (code) {
    case TraceCode::ThinLine: return "Line is thin compared to window size; perhaps decreasing the window size may help...";
    case TraceCode::NoConnection: return "No connecting line found; try increasing the window size?";
    case TraceCode::Traced: return "Add additional points to correct line, or click accept...";
    case TraceCode::Stopped: break;
    }
    // Stopped has no text, so the caller leaves the status line as it is.
    return "";
}
