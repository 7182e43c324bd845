#include "appcore/filters/preview_coalescer.h"

void PreviewCoalescer::RunNow(FilterValues values)
{
    pending_.reset();
    Preview(values);
}

void PreviewCoalescer::Request(FilterValues values)
{
    pending_ = values;
    if (scheduled_ || running_) return;  // a running preview asks again when it ends
    scheduled_ = true;
    schedule_();
}

void PreviewCoalescer::RunPending()
{
    scheduled_ = false;
    if (running_ || !pending_) return;
    const FilterValues values = *pending_;
    pending_.reset();
    if (last_ && *last_ == values) return;
    Preview(values);
}

void PreviewCoalescer::Preview(FilterValues values)
{
    running_ = true;
    last_ = values;
    ++runs_;
    run_(values);
    running_ = false;
    // Values that came in while this one ran wait for the next idle moment.
    if (pending_ && !scheduled_) {
        scheduled_ = true;
        schedule_();
    }
}
