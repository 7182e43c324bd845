#include "appcore/data/data_text.h"

#include "base/files/save_file.h"
#include "base/parallel_ranges.h"
#include "base/system_reason.h"
#include "base/utf8.h"

#include <algorithm>
#include <functional>

namespace {

void AppendLine(std::wstring& out, const DataPoint& p, const PointFormatter& format)
{
    format.AppendTo(out, p.dx, p.dy);
    out += L"\r\n";
}

// A text file that replaces `path` only when it is whole: nothing of it is in place before
// Commit. Text is gathered and written in large pieces.
class TextFile {
public:
    explicit TextFile(const std::wstring& path) : open_(file_.Create(WideToUtf8(path))) {}

    bool IsOpen() const { return open_; }
    // Why the file could not be made, written or put in place.
    std::wstring Reason() const { return Utf8ToWide(file_.Reason()); }
    // What a committed save could not keep of the old file.
    std::wstring Notice() const { return Utf8ToWide(file_.Notice()); }
    bool Write(const std::wstring& text) { return Write(std::string_view(WideToUtf8(text))); }
    bool Write(std::string_view utf8)
    {
        pending_ += utf8;
        return pending_.size() < kPiece || Flush();
    }
    // Writes what is gathered; false when a write failed.
    bool Flush()
    {
        const bool written = file_.Write(pending_.data(), pending_.size());
        pending_.clear();
        return written;
    }
    // Puts the written file in place; false when the sync or the replacement failed or was
    // refused (the old file then stays as it was, or the reason says where its copy is).
    bool Commit() { return file_.Commit(); }

private:
    static constexpr size_t kPiece = 1 << 16;

    SaveFile file_;
    bool open_;
    std::string pending_;
};

}  // namespace

namespace {

// The text of a window's blocks, one buffer each, used again for a later window; and how many
// lines each block made.
struct Window {
    std::vector<std::string> text;
    std::vector<size_t> lines;
};

// Makes `lines` lines from `items` items, write(first, end, text) appending the lines of items
// [first, end) and returning how many, and hands them on in order, a block a piece. The blocks
// of a window are formatted at once on the cores while the window before is handed on, so the
// text never stands whole in memory here. The size estimate comes from the first window with
// text. Returns the lines written.
size_t WriteInBlocks(TextPieces& take, size_t items, size_t itemsPerBlock, size_t lines,
                     const std::function<size_t(size_t, size_t, std::string&)>& write)
{
    const size_t blocks = (items + itemsPerBlock - 1) / itemsPerBlock;
    const size_t windows = (blocks + kCopyWindowBlocks - 1) / kCopyWindowBlocks;
    Window made[2];
    const auto format = [&](Window& w, size_t window) {
        const size_t firstBlock = window * kCopyWindowBlocks;
        const size_t count = std::min(kCopyWindowBlocks, blocks - firstBlock);
        w.text.resize(count);
        w.lines.resize(count);
        const auto block = [&](size_t b) {
            const size_t first = (firstBlock + b) * itemsPerBlock;
            w.text[b].clear();
            w.lines[b] = write(first, std::min(items, first + itemsPerBlock), w.text[b]);
        };
        // A few points are not worth a thread.
        if (count == 1) block(0);
        else ParallelFor(count, block);
    };
    BackgroundTask next;  // declared after `made`: it has ended before they go
    size_t written = 0;
    bool first = true;
    if (windows > 0) format(made[0], 0);
    for (size_t window = 0; window < windows; ++window) {
        const Window& w = made[window % 2];
        if (window + 1 < windows) next.Run([&, window] { format(made[(window + 1) % 2], window + 1); });
        size_t bytes = 0;
        for (size_t b = 0; b < w.text.size(); ++b) {
            bytes += w.text[b].size();
            written += w.lines[b];
        }
        if (bytes > 0 && first) {
            // The rest as long as the lines so far, an eighth more for longer numbers.
            const double perLine = static_cast<double>(bytes) / static_cast<double>(std::max<size_t>(written, 1));
            const double rest = perLine * static_cast<double>(lines > written ? lines - written : 0);
            take.Expect(bytes + static_cast<size_t>(rest * 1.125));
            first = false;
        }
        for (const std::string& piece : w.text)
            if (!piece.empty()) take.Take(piece);
        next.Wait();
    }
    return written;
}

void AppendLine(std::string& out, const DataPoint& p, const PointFormatter& format)
{
    format.AppendUtf8To(out, p.dx, p.dy);
    out += "\r\n";
}

}  // namespace

int WriteSelectedPointsText(const DataSets& sets, const PointFormatter& format, TextPieces& take)
{
    const std::vector<DataPoint>& points = sets.Current().points;
    const size_t selected = static_cast<size_t>(std::max(sets.SelectedCount(), 0));
    return static_cast<int>(
        WriteInBlocks(take, points.size(), kCopyBlockPoints, selected, [&](size_t first, size_t end, std::string& text) {
            size_t count = 0;
            for (size_t i = first; i < end; ++i)
                if (sets.IsSelected(static_cast<int>(i))) {
                    AppendLine(text, points[i], format);
                    ++count;
                }
            return count;
        }));
}

void WriteSetText(const DataSet& set, const PointFormatter& format, TextPieces& take)
{
    const size_t n = set.points.size();
    WriteInBlocks(take, n, kCopyBlockPoints, n, [&](size_t first, size_t end, std::string& text) {
        for (size_t i = first; i < end; ++i) AppendLine(text, set.points[i], format);
        return end - first;
    });
}

void WriteAllSetsText(const std::vector<DataSet>& sets, const PointFormatter& format, TextPieces& take)
{
    size_t rows = 0;
    for (const DataSet& set : sets)
        rows = std::max(rows, set.points.size());
    // A block holds about as many points as a set's block, whatever the number of sets.
    const size_t rowsPerBlock = std::max<size_t>(1, kCopyBlockPoints / std::max<size_t>(1, sets.size()));
    WriteInBlocks(take, rows, rowsPerBlock, rows, [&](size_t first, size_t end, std::string& text) {
        for (size_t r = first; r < end; ++r) {
            for (size_t k = 0; k < sets.size(); ++k) {
                if (k > 0)
                    text += '\t';
                if (r < sets[k].points.size())
                    format.AppendUtf8To(text, sets[k].points[r].dx, sets[k].points[r].dy);
                else
                    text += '\t';
            }
            text += "\r\n";
        }
        return end - first;
    });
}

std::wstring ReportText(const std::vector<DataSet>& sets, const PointFormatter& format)
{
    std::wstring text = L"Data summary\r\n\r\n";
    for (const DataSet& set : sets) {
        text += L"\r\n" + set.name + L"\r\n\r\n";
        if (set.points.empty())
            text += L"<empty>\r\n";
        else
            for (const DataPoint& p : set.points)
                AppendLine(text, p, format);
    }
    return text;
}

std::wstring SavedWithNotice(const std::wstring& path, const std::wstring& notice)
{
    return L"\"" + path + L"\" was saved.\n\n" + notice;
}

std::wstring NotPutInPlaceText(const std::wstring& what, const std::wstring& path)
{
    return what + L" could not be saved as \"" + path + L"\".";
}

std::wstring CopiedSelectionStatus(int count)
{
    return std::to_wstring(count) + L" selected data point" + (count > 1 ? L"s" : L"") + L"  copied to clipboard";
}

SaveSetResult SaveSetAsText(const std::wstring& path, const DataSet& set, const PointFormatter& format)
{
    SaveSetResult result;
    TextFile file(path);
    if (!file.IsOpen()) {
        result.outcome = TextFileOutcome::OpenFailed;
        result.message = WithSystemReason(
            L"Failed to open file \"" + path + L"\" for writing data points as text. Unable to save.", path, file.Reason());
        result.status = kDataNotSavedStatus;
        return result;
    }
    // The copy's writer makes the lines; after a failed write the rest is not written.
    struct ToFile : TextPieces {
        explicit ToFile(TextFile& f) : file(f) {}
        void Expect(size_t) override {}
        void Take(std::string_view piece) override { written = written && file.Write(piece); }
        TextFile& file;
        bool written = true;
    } toFile(file);
    WriteSetText(set, format, toFile);
    if (!toFile.written || !file.Flush()) {
        result.outcome = TextFileOutcome::WriteFailed;
        result.message =
            WithSystemReason(L"Failed to write to file \"" + path + L"\". Unable to continue saving.", path, file.Reason());
        result.status = kDataNotSavedStatus;
        return result;
    }
    if (!file.Commit()) {
        // Every line was written: what stopped the save is the last step, and the reason says what.
        result.outcome = TextFileOutcome::NotPutInPlace;
        result.message = WithSystemReason(NotPutInPlaceText(L"The data points", path), path, file.Reason());
        result.status = kDataNotSavedStatus;
        return result;
    }
    result.status = std::to_wstring(set.Count()) + L" data points saved to \"" + path + L"\".";
    if (!file.Notice().empty()) result.message = SavedWithNotice(path, file.Notice());
    return result;
}

TextFileOutcome WriteTextFile(const std::wstring& path, const std::wstring& text, std::wstring* reason)
{
    TextFile file(path);
    TextFileOutcome outcome = TextFileOutcome::Saved;
    if (!file.IsOpen()) outcome = TextFileOutcome::OpenFailed;
    else if (!file.Write(text) || !file.Flush()) outcome = TextFileOutcome::WriteFailed;
    else if (!file.Commit()) outcome = TextFileOutcome::NotPutInPlace;
    if (reason) *reason = outcome == TextFileOutcome::Saved ? file.Notice() : file.Reason();
    return outcome;
}
