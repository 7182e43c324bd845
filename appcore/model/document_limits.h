#pragma once
// What one document may hold. The document reader refuses more, the writer refuses to write
// more before it touches the file, and the commands that make many points or another window at
// once look first: so every document the program writes opens again, and opening one takes
// memory in proportion to what it holds.

#include <cstddef>
#include <string>
#include <vector>

struct ViewSnapshot;

inline constexpr size_t kMaxDocumentViews = 256;            // windows: every record opens one
inline constexpr size_t kMostDocumentPoints = 1'000'000;    // points of all sets of all windows
inline constexpr size_t kMostDocumentSets = 65'536;         // data sets of all windows
inline constexpr size_t kMostSetNameLength = 32'767;        // characters: what the name's line edit holds
inline constexpr size_t kMostDocumentNameLength = 1 << 20;  // characters of all set names together

// The points of every set of `views` together.
size_t DocumentPoints(const std::vector<const ViewSnapshot*>& views);

// Why `views` cannot be written as one document, as the save's error box says it; empty when
// they fit.
std::wstring DocumentBeyondLimits(const std::vector<const ViewSnapshot*>& views);

// The refusal of a command that would make the document hold `points` points, and its status.
std::wstring TooManyPointsText(size_t points);
inline constexpr wchar_t kTooManyPointsStatus[] = L"Too many points";

// New Window's refusal when the document has the most windows already.
std::wstring TooManyWindowsText();
