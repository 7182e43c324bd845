#pragma once
// The window record of a legacy document: fixed binary fields (int32 and doubles,
// little-endian, unpadded), the data sets with their points and the current set's selection
// flags, then two format texts. Names and texts are Windows-1252.

#include "appcore/model/state_snapshot.h"

class CheckedFileReader;
class CheckedFileWriter;

// The fixed part of a record before its data sets, and the smallest whole record (one empty
// set with an empty name, empty formats).
inline constexpr uint64_t kLegacyRecordHead = 176;
inline constexpr uint64_t kSmallestLegacyRecord = kLegacyRecordHead + 8 + 8 + 16;

// ReadViewSnapshot: one record from the reader's position into `record` (which starts as the
// default record). False when a read falls short or a count or length is negative or larger
// than the rest of the file could hold; the record then holds no sets. Values are stored as
// read: restoring a record clamps them. A record without sets is refused as well.
bool ReadViewSnapshot(CheckedFileReader& file, ViewSnapshot& record);

// WriteViewSnapshot: the record at the writer's position; false at the first failed write.
// Characters Windows-1252 lacks are written as '?'.
bool WriteViewSnapshot(CheckedFileWriter& file, const ViewSnapshot& record);
