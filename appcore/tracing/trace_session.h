#pragma once
// A window's side of curve tracing: starting and stopping its worker from the current anchors,
// and taking the worker's report. The window provides the rest through TraceSessionHost.

#include "appcore/data/trace_point.h"
#include "appcore/tracing/trace_capture.h"
#include "appcore/tracing/trace_worker.h"

#include <string>
#include <vector>

class TraceSessionHost {
public:
    virtual ~TraceSessionHost() = default;
    virtual bool InTraceMode() const = 0;
    // The mode panel's window size; asking may itself restart the trace.
    virtual int GetWindowSize() = 0;
    virtual TraceDirection GetDirection() const = 0;
    virtual const ImageBitmap& Image() const = 0;
    // The document's content version, which every change of the image moves on.
    virtual unsigned ImageVersion() const = 0;
    virtual Colorref Background() const = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetHelpText(const std::string& text) = 0;
    virtual void InvalidateAll() = 0;
    virtual void UpdateTraceButtons() = 0;
    virtual void Redraw() = 0;
    // Called on the worker thread: the window posts OnReport to its own thread.
    virtual void PostReport(TraceReport report) = 0;
};

class TraceSession {
public:
    TraceSession(std::vector<TracePoint>& anchors, TracePath& path, TraceSessionHost& host,
                 TraceWorker::TraceFunction trace = {}, TraceWorker::ThreadLauncher launch = {});

    // Stops any worker; in Trace curve starts one from the anchors (two or more), else clears
    // the path; then asks for a repaint and sets the help text by the number of anchors. When
    // no worker can start, the old path goes too: it belongs to other anchors.
    void StartTrace();
    // Stops and joins the worker; its report, should it still arrive, changes nothing.
    void StopTrace();
    // A report taken on the window's thread; stale ones are ignored.
    void OnReport(const TraceReport& report);
    // A worker was started whose report has not been taken: no path is drawn, Accept is off.
    bool WorkerBusy() const { return worker_.Busy(); }
    // When tracing ends for now: the buffers kept for the next restart go.
    void ReleaseMemory() { worker_.ReleaseMemory(); }

private:
    std::vector<TracePoint>& anchors_;
    TracePath& path_;
    TraceSessionHost& host_;
    TraceWorker worker_;
};

// The mode panel's help text in Trace curve for a number of anchors.
const char* TraceHelpText(size_t anchorCount);
