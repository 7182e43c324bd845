/*
 * Builds the text forms of data points for the clipboard, reports and files, and writes such text
 * to disk as UTF-8. Every point becomes one line through PointFormatter, ended by CRLF. TextFile
 * holds one FILE opened in binary mode, so the CRLF endings reach the file unchanged.
 * SaveSetAsText tells an open failure apart from a write failure, and it counts a failed flush or
 * close as a write failure.
 */
#include "app/data/data_text.h"

#include "imagelayer/utf8.h"

#include <algorithm>
#include <cstdio>

namespace {

void AppendLine(std::wstring& out, const DataPoint& p, const PointFormatter& format)
{
    format.AppendTo(out, p.dx, p.dy);
    out += L"\r\n";
}

class TextFile {
public:
    // "wb" truncates an existing file. When fopen fails, file_ is null and callers must check
    // IsOpen before Write or Close.
    explicit TextFile(const std::wstring& path) : file_(std::fopen(WideToUtf8(path).c_str(), "wb")) {}
    ~TextFile()
    {
        // Close nulls file_, so a closed file is not closed again here.
        if (file_)
            std::fclose(file_);
    }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    bool Write(const std::wstring& text)
    {
        const std::string bytes = WideToUtf8(text);
        // True only when every byte went out; a short write, as on a full disk, gives false.
        return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
    }
    // Flushes and closes; false when either fails (the data may not be on disk).
    bool Close()
    {
        const bool flushed = std::fflush(file_) == 0;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        return flushed && closed;
    }

private:
    FILE* file_;
};

}  // namespace

// Positions in the current set are passed to IsSelected, so selection indices count points of
// Current(); `count` ends as the number of lines written.
std::wstring SelectedPointsText(const DataSets& sets, const PointFormatter& format, int& count)
{
    std::wstring text;
    count = 0;
    const std::vector<DataPoint>& points = sets.Current().points;
    for (size_t i = 0; i < points.size(); ++i) {
        if (sets.IsSelected(static_cast<int>(i))) {
            AppendLine(text, points[i], format);
            ++count;
        }
    }
    return text;
}

std::wstring SetText(const DataSet& set, const PointFormatter& format)
{
    std::wstring text;
    for (const DataPoint& p : set.points)
        AppendLine(text, p, format);
    return text;
}

std::wstring AllSetsText(const std::vector<DataSet>& sets, const PointFormatter& format)
{
    size_t rows = 0;
    for (const DataSet& set : sets)
        rows = std::max(rows, set.points.size());
    std::wstring text;
    // One row per index up to the longest set, one column per set. With sets of 3 and 1 points,
    // rows 1 and 2 end in two tabs: the separator and the filler for the missing point.
    for (size_t r = 0; r < rows; ++r) {
        for (size_t k = 0; k < sets.size(); ++k) {
            if (k > 0)
                text += L'\t';
            if (r < sets[k].points.size())
                format.AppendTo(text, sets[k].points[r].dx, sets[k].points[r].dy);
            else
                text += L'\t';
        }
        text += L"\r\n";
    }
    return text;
}

std::wstring ReportText(const std::vector<DataSet>& sets, const PointFormatter& format)
{
    // Each set gets a blank line, its name and another blank line, then its points or "<empty>".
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

std::wstring CopiedSelectionStatus(int count)
{
    // A count of 1 gives "point"; 0 or more than 1 gives "points".
    return std::to_wstring(count) + L" selected data point" + (count > 1 ? L"s" : L"") + L"  copied to clipboard";
}

SaveSetResult SaveSetAsText(const std::wstring& path, const DataSet& set, const PointFormatter& format)
{
    SaveSetResult result;
    TextFile file(path);
    if (!file.IsOpen()) {
        result.outcome = TextFileOutcome::OpenFailed;
        result.message = L"Failed to open file \"" + path + L"\" for writing data points as text. Unable to save.";
        result.status = kDataNotSavedStatus;
        return result;
    }
    bool written = true;
    std::wstring line;
    // One line buffer is reused, and the loop stops at the first write that fails.
    for (const DataPoint& p : set.points) {
        line.clear();
        AppendLine(line, p, format);
        if (!file.Write(line)) {
            written = false;
            break;
        }
    }
    // A full disk often shows only at the flush or the close.
    if (!file.Close())
        written = false;
    // Close has already run even after a failed write, so the file is always closed before the
    // error is reported.
    if (!written) {
        result.outcome = TextFileOutcome::WriteFailed;
        result.message = L"Failed to write to file \"" + path + L"\". Unable to continue saving.";
        result.status = kDataNotSavedStatus;
        return result;
    }
    result.status = std::to_wstring(set.Count()) + L" data points saved to \"" + path + L"\".";
    return result;
}

TextFileOutcome WriteTextFile(const std::wstring& path, const std::wstring& text)
{
    TextFile file(path);
    if (!file.IsOpen())
        return TextFileOutcome::OpenFailed;
    // Close runs even when Write failed, so the file is released; only both succeeding gives
    // Saved.
    const bool written = file.Write(text);
    const bool closed = file.Close();
    return written && closed ? TextFileOutcome::Saved : TextFileOutcome::WriteFailed;
}
