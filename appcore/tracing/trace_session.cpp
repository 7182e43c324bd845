#include "appcore/tracing/trace_session.h"

TraceSession::TraceSession(std::vector<TracePoint>& anchors, TracePath& path, TraceSessionHost& host,
                           TraceWorker::TraceFunction trace, TraceWorker::ThreadLauncher launch)
    : anchors_(anchors), path_(path), host_(host),
      worker_([&host](TraceReport report) { host.PostReport(std::move(report)); }, std::move(trace), std::move(launch))
{
}

void TraceSession::StartTrace()
{
    StopTrace();
    if (!host_.InTraceMode()) return;
    if (anchors_.size() >= 2) {
        host_.SetStatusText("Scanning for points");
        // Asking for the size may start a trace of its own; the Start below stops that one first.
        const int windowSize = host_.GetWindowSize();
        const TraceDirection direction = host_.GetDirection();
        std::vector<PixelPoint> pixels;
        pixels.reserve(anchors_.size());
        for (const TracePoint& p : anchors_) pixels.push_back({p.px, p.py});
        worker_.Stop();
        TraceInput input;
        input.pixels = worker_.TakeSparePixels();
        const ImageBitmap& image = host_.Image();
        if (image.IsEmpty()) {
            // Nothing to trace on.
        } else if (!CaptureTraceInput(image, host_.ImageVersion(), host_.Background(), std::move(pixels), windowSize,
                                      direction, input)) {
            path_.clear();
            host_.SetStatusText("Out of memory...");
        } else if (!worker_.Start(std::move(input))) {
            path_.clear();
            host_.SetStatusText("Failed to start tracing");
        }
    } else {
        path_.clear();
        host_.SetStatusText("Click for a second point on the curve");
    }
    host_.InvalidateAll();
    host_.SetHelpText(TraceHelpText(anchors_.size()));
}

void TraceSession::StopTrace()
{
    worker_.Stop();
}

void TraceSession::OnReport(const TraceReport& report)
{
    if (!worker_.Accept(report)) return;
    // A worker out of memory leaves no path, as a capture out of memory does: the old one belongs
    // to other anchors, and Accept would take it.
    if (report.outOfMemory) path_.clear();
    else if (report.searched) path_ = report.path;
    host_.UpdateTraceButtons();
    const std::string text = TraceStatusText(report.code, report.outOfMemory);
    if (!text.empty()) host_.SetStatusText(text);
    host_.Redraw();
}

const char* TraceHelpText(size_t anchorCount)
{
    if (anchorCount == 0) return "Click on a curve to start tracing....";
    if (anchorCount == 1) return "Click to add a second point on the curve....";
    return "Click on parts of the curve that are not found to correct the trace, or click accept to return";
}
