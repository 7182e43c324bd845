#pragma once
// The curve tracer's worker thread for one window. The window hands it a captured input; the
// thread traces and delivers one report through the sink, which the window turns into a queued
// call on its own thread. Start, Stop and Accept belong to the window's thread.
//
// Every Stop (and so every Start) begins a new epoch: a report of an older epoch is
// stale and Accept refuses it, so a stopped worker's outcome never reaches the window.

#include "appcore/tracing/curve_tracer.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

struct TraceReport {
    unsigned epoch = 0;
    TraceCode code = TraceCode::Stopped;
    bool outOfMemory = false;
    bool searched = false;  // the path replaces the window's path
    std::vector<PixelPoint> path;
};

class TraceWorker {
public:
    using TraceFunction =
        std::function<TraceResult(const TraceInput&, const std::atomic<bool>& stop, TraceScratch& scratch)>;
    // Called once per worker on the worker's thread, as its last act.
    using ReportSink = std::function<void(TraceReport report)>;
    // Creates the thread that runs the body; throws std::system_error when none can be had, as
    // std::thread does (tests put a failing one in).
    using ThreadLauncher = std::function<std::thread(std::function<void()> body)>;

    explicit TraceWorker(ReportSink sink, TraceFunction trace = {}, ThreadLauncher launch = {});
    ~TraceWorker();  // stops and joins
    TraceWorker(const TraceWorker&) = delete;
    TraceWorker& operator=(const TraceWorker&) = delete;

    // Stops any worker, then starts one on `input`. False when no thread could be created.
    bool Start(TraceInput input);
    // Asks the worker to stop, joins it and makes every report not yet accepted stale.
    void Stop();
    // Takes a delivered report: true when it is the current worker's, which has then ended.
    bool Accept(const TraceReport& report);

    // The pixel buffer of the last trace, for the next capture to fill; empty while a thread
    // has not been joined.
    TracePixels TakeSparePixels();
    // Gives back the memory kept for the next trace (when tracing ends for now).
    void ReleaseMemory();

    // A worker was started and its report has not been accepted yet.
    bool Busy() const { return busy_; }
    // The epoch a report must carry to be accepted.
    unsigned Epoch() const { return epoch_; }

private:
    ReportSink sink_;
    TraceFunction trace_;
    ThreadLauncher launch_;
    std::thread thread_;
    // Used by the thread while it runs, by this thread only once it is joined.
    TraceScratch scratch_;
    TracePixels spare_;
    std::atomic<bool> stop_{false};
    unsigned epoch_ = 0;
    bool busy_ = false;
};

// The status text of a current report; empty when it shows none.
const char* TraceStatusText(TraceCode code, bool outOfMemory);
