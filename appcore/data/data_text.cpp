#include "appcore/data/data_text.h"

#include "base/files/save_file.h"
#include "base/system_reason.h"
#include "base/utf8.h"

#include <algorithm>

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

// Gathers text in a buffer that is used again and again and hands it on in pieces of whole
// points: a million points never stand whole in memory on their way to the clipboard, and no
// growing string copies them into fresh memory as it moves.
class PieceWriter {
public:
    PieceWriter(TextPieces& take, size_t points) : take_(take), points_(points) { text_.reserve(kPiece + kPiece / 4); }
    ~PieceWriter() { Flush(); }
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;

    std::string& Text() { return text_; }
    void EndOfPoint()
    {
        ++written_;
        if (text_.size() >= kPiece) Flush();
    }

private:
    static constexpr size_t kPiece = 1 << 16;

    void Flush()
    {
        if (text_.empty()) return;
        if (first_) {
            // The rest as long as the first points, an eighth more for longer numbers.
            const double perPoint = static_cast<double>(text_.size()) / static_cast<double>(std::max<size_t>(written_, 1));
            const double rest = perPoint * static_cast<double>(points_ > written_ ? points_ - written_ : 0);
            take_.Expect(text_.size() + static_cast<size_t>(rest * 1.125));
            first_ = false;
        }
        take_.Take(text_);
        text_.clear();
    }

    TextPieces& take_;
    size_t points_, written_ = 0;
    bool first_ = true;
    std::string text_;
};

void WriteLine(PieceWriter& out, const DataPoint& p, const PointFormatter& format)
{
    format.AppendUtf8To(out.Text(), p.dx, p.dy);
    out.Text() += "\r\n";
    out.EndOfPoint();
}

}  // namespace

int WriteSelectedPointsText(const DataSets& sets, const PointFormatter& format, TextPieces& take)
{
    int count = 0;
    PieceWriter out(take, static_cast<size_t>(std::max(sets.SelectedCount(), 0)));
    const std::vector<DataPoint>& points = sets.Current().points;
    for (size_t i = 0; i < points.size(); ++i) {
        if (sets.IsSelected(static_cast<int>(i))) {
            WriteLine(out, points[i], format);
            ++count;
        }
    }
    return count;
}

void WriteSetText(const DataSet& set, const PointFormatter& format, TextPieces& take)
{
    PieceWriter out(take, set.points.size());
    for (const DataPoint& p : set.points)
        WriteLine(out, p, format);
}

void WriteAllSetsText(const std::vector<DataSet>& sets, const PointFormatter& format, TextPieces& take)
{
    size_t rows = 0;
    for (const DataSet& set : sets)
        rows = std::max(rows, set.points.size());
    PieceWriter out(take, rows);  // a row stands for a point here
    std::string& text = out.Text();
    for (size_t r = 0; r < rows; ++r) {
        for (size_t k = 0; k < sets.size(); ++k) {
            if (k > 0)
                text += '\t';
            if (r < sets[k].points.size())
                format.AppendUtf8To(text, sets[k].points[r].dx, sets[k].points[r].dy);
            else
                text += '\t';
        }
        text += "\r\n";
        out.EndOfPoint();
    }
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
