#pragma once
// Keeps a filter dialog's slider responsive: a slider change only records the newest wanted
// values, at most one preview runs at a time, and once the UI is idle the newest values are
// previewed while the ones in between are skipped. Toolkit-free: the caller supplies the
// preview and the "call me back when idle" request.

#include <functional>
#include <optional>

struct FilterValues {
    int p1 = 0;
    int p2 = 0;
    bool operator==(const FilterValues&) const = default;
};

class PreviewCoalescer {
public:
    using Run = std::function<void(FilterValues)>;
    using Schedule = std::function<void()>;  // must lead to one RunPending() call later

    PreviewCoalescer(Run run, Schedule schedule) : run_(std::move(run)), schedule_(std::move(schedule)) {}

    // Previews at once (the dialog's start state).
    void RunNow(FilterValues values);
    // The slider moved: remember the values and ask for an idle call unless one is asked for.
    void Request(FilterValues values);
    // The idle call: previews the newest wanted values unless they are the ones last previewed.
    void RunPending();
    // OK: a pending preview runs now, so the image holds the final values.
    void Flush() { RunPending(); }
    // Cancel: a pending preview is dropped.
    void Drop() { pending_.reset(); }

    int Runs() const { return runs_; }
    bool Running() const { return running_; }

private:
    void Preview(FilterValues values);

    Run run_;
    Schedule schedule_;
    std::optional<FilterValues> pending_;
    std::optional<FilterValues> last_;
    bool scheduled_ = false;
    bool running_ = false;
    int runs_ = 0;
};
