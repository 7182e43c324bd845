#pragma once
// The data-set pane's text outputs: points as lines of the view's output format, each ending in
// "\r\n", and the writing of a set to a text file (UTF-8 without byte-order mark, the "\r\n" kept).

#include "appcore/data/data_sets.h"
#include "appcore/data/output_format.h"

#include <string>
#include <string_view>
#include <vector>

// Receives a copy's text: once, before the first piece, about how many bytes the whole will take
// (from the first points' text), then pieces of UTF-8 as they are made, each whole points (so
// whole characters). The clipboard's text is built from them at once, without the whole text
// standing in memory a second time.
class TextPieces {
public:
    virtual void Expect(size_t bytes) = 0;
    virtual void Take(std::string_view piece) = 0;

protected:
    ~TextPieces() = default;
};
// The copies format this many points (or rows of about as many) as one block, a window of
// kCopyWindowBlocks blocks at once on the cores while the window before is handed on, and hand
// each block on as a piece. Expect and Take are called on the copy's own thread.
inline constexpr size_t kCopyBlockPoints = 2048;
inline constexpr size_t kCopyWindowBlocks = 32;
// The selected points of the current set in list order; returns how many.
int WriteSelectedPointsText(const DataSets& sets, const PointFormatter& format, TextPieces& take);
// Every point of one set.
void WriteSetText(const DataSet& set, const PointFormatter& format, TextPieces& take);
// All sets side by side, one line per point index; a set without a point at that index leaves
// one tab in its place.
void WriteAllSetsText(const std::vector<DataSet>& sets, const PointFormatter& format, TextPieces& take);
// The report: "Data summary", then per set its name and its lines, or "<empty>".
std::wstring ReportText(const std::vector<DataSet>& sets, const PointFormatter& format);

// "%i selected data point" + "s" when more than one + "  copied to clipboard".
std::wstring CopiedSelectionStatus(int count);
inline constexpr const wchar_t* kCopiedSetStatus = L"All data of current set copied to clipboard";
inline constexpr const wchar_t* kCopiedAllSetsStatus = L"All data in all data sets copied to clipboard";
inline constexpr const wchar_t* kDataNotSavedStatus = L"Data not saved";
inline constexpr const wchar_t* kSaveErrorCaption = L"Error:";

// NotPutInPlace: every byte was written, but the last step (the sync, or putting the file in
// place) failed or was refused; the reason says what refused it.
enum class TextFileOutcome { Saved, OpenFailed, WriteFailed, NotPutInPlace };

// "<what> could not be saved as "<path>".": the head of the box for NotPutInPlace, over the
// reason.
std::wstring NotPutInPlaceText(const std::wstring& what, const std::wstring& path);

struct SaveSetResult {
    TextFileOutcome outcome = TextFileOutcome::Saved;
    // The error box text (caption kSaveErrorCaption); when saved, the warning of what the save
    // could not keep of the old file (SavedWithNotice), or empty.
    std::wstring message;
    std::wstring status;
};

// "\"<path>\" was saved.\n\n<notice>": the warning after a save that could not keep all of the
// old file (its set-ID bits).
std::wstring SavedWithNotice(const std::wstring& path, const std::wstring& notice);

// Saves every point of the set as a line to `path` (named as it stands in the texts). The file
// is replaced only when every line is written: a failure leaves the old file as it was. A path
// that is no regular file (nor a link to one) is refused before anything is written.
SaveSetResult SaveSetAsText(const std::wstring& path, const DataSet& set, const PointFormatter& format);

// Replaces `path` with a whole text as UTF-8, as SaveSetAsText does; `reason`, when given, gets
// the system's reason for a failure, or after a save what it could not keep of the old file
// (empty when all was kept). The error texts end with that reason on a line of its own.
TextFileOutcome WriteTextFile(const std::wstring& path, const std::wstring& text, std::wstring* reason = nullptr);
