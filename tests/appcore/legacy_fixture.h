#pragma once
// Legacy documents made with the program's own writers of their parts (the bitmap block and the
// window records), for the tests of the legacy reader and of document reads.

#include "appcore/files/document_file.h"
#include "appcore/files/legacy_bitmap.h"
#include "appcore/files/legacy_view_record.h"
#include "base/file_bytes.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

inline std::vector<uint8_t> BitmapBlock(const ImageBitmap& image)
{
    TempFolder folder;
    const std::wstring path = folder.WidePath("block");
    CheckedFileWriter writer(path.c_str());
    std::wstring error;
    EXPECT_EQ(WriteCompressedBitmap(writer, image, error), 1) << error;
    EXPECT_TRUE(writer.Close());
    return ReadBytes(folder.Path("block"));
}

inline std::vector<uint8_t> RecordBytes(const ViewSnapshot& record)
{
    TempFolder folder;
    const std::wstring path = folder.WidePath("record");
    CheckedFileWriter writer(path.c_str());
    EXPECT_TRUE(WriteViewSnapshot(writer, record));
    EXPECT_TRUE(writer.Close());
    return ReadBytes(folder.Path("record"));
}

inline void Append(std::vector<uint8_t>& bytes, const std::vector<uint8_t>& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
}

inline void AppendInt(std::vector<uint8_t>& bytes, int32_t v)
{
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// A legacy document made with the writers: header, bitmap block, the five document fields,
// the record count (given or the true one) and the records.
inline std::vector<uint8_t> LegacyFile(const ImageBitmap& image, const std::vector<const ViewSnapshot*>& records,
                                       int count = -1)
{
    std::vector<uint8_t> bytes(kLegacyHeader, kLegacyHeader + kLegacyHeaderSize);
    Append(bytes, BitmapBlock(image));
    for (int32_t field : {image.Width(), image.Height(), 0x00336699, 4, 3}) AppendInt(bytes, field);
    AppendInt(bytes, count < 0 ? static_cast<int32_t>(records.size()) : count);
    for (const ViewSnapshot* r : records) Append(bytes, RecordBytes(*r));
    return bytes;
}
