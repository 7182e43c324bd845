/*
 * Reads and writes the window record of a legacy document, one field at a time, through small
 * reader and writer helpers over checked files. RecordReader and RecordWriter mirror each other:
 * ints are 4 little-endian bytes, reals are the 8 little-endian bytes of a double, and texts are
 * an int length followed by Windows-1252 bytes. ReadRecord reads fields in exactly the order
 * WriteViewSnapshot writes them, so a change to one order must be made in the other. Every count
 * is checked against the bytes left before anything is allocated.
 */
#include "appcore/files/legacy_view_record.h"

#include "appcore/files/windows1252.h"
#include "base/file_bytes.h"

#include <bit>
#include <cstring>
#include <new>

namespace {

class RecordReader {
public:
    explicit RecordReader(CheckedFileReader& file) : file_(file) {}

    bool Int(int& value)
    {
        uint32_t v;
        if (!file_.U32LE(v)) return false;
        value = static_cast<int>(v);
        return true;
    }
    bool Real(double& value)
    {
        uint8_t b[8];
        if (!file_.Read(b, 8)) return false;
        uint64_t bits = 0;
        // b[7] is shifted in first, so b[0] ends up least significant; for example, the bytes 00
        // 00 00 00 00 00 F0 3F give 0x3FF0000000000000, which is 1.0.
        for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
        value = std::bit_cast<double>(bits);
        return true;
    }
    // A count of items of `itemSize` bytes each: not negative and within the rest of the file.
    bool Count(int& count, uint64_t itemSize)
    {
        // A stored value with its top bit set reads as negative and is refused (0xFFFFFFFF gives
        // -1). The product cannot overflow, because count is below 2^31 and item sizes here are at
        // most 24.
        return Int(count) && count >= 0 && static_cast<uint64_t>(count) * itemSize <= file_.Remaining();
    }
    // A length-prefixed Windows-1252 text, cut at its first zero byte.
    bool Text(std::wstring& text)
    {
        int length;
        // With an item size of 1, the length is bounded by the bytes left, so a forged length
        // cannot make the string below allocate past the file.
        if (!Count(length, 1)) return false;
        std::string bytes(static_cast<size_t>(length), '\0');
        if (!file_.Read(bytes.data(), bytes.size())) return false;
        // The text stops at the first zero byte: five bytes "ab\0cd" give "ab". A text with no
        // zero keeps all its bytes.
        bytes.resize(std::strlen(bytes.c_str()));
        text = Windows1252ToWide(bytes);
        return true;
    }

private:
    CheckedFileReader& file_;
};

class RecordWriter {
public:
    explicit RecordWriter(CheckedFileWriter& file) : file_(file) {}

    bool Int(int value)
    {
        // A negative value is written in two's complement, so -1 becomes FF FF FF FF and Int reads
        // it back as -1.
        const auto v = static_cast<uint32_t>(value);
        const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
        return file_.Write(b, 4);
    }
    bool Real(double value)
    {
        const auto bits = std::bit_cast<uint64_t>(value);
        uint8_t b[8];
        for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(bits >> (8 * i));
        return file_.Write(b, 8);
    }
    bool Text(const std::wstring& text)
    {
        const std::string bytes = WideToWindows1252(text);
        return Int(static_cast<int>(bytes.size())) && file_.Write(bytes.data(), bytes.size());
    }

private:
    CheckedFileWriter& file_;
};

bool ReadRecord(RecordReader& in, ViewSnapshot& r)
{
    int setCount = 0;
    bool ok = in.Int(r.axisSet) && in.Int(r.markers.useSepAxes) && in.Int(r.markers.axisCount);
    for (int i = 0; ok && i < 4; ++i)
        ok = in.Int(r.markers.pixX[i]) && in.Int(r.markers.pixY[i]) && in.Real(r.markers.valX[i]) &&
             in.Real(r.markers.valY[i]);
    AxisTransformation& t = r.transform;
    ok = ok && in.Real(t.A1) && in.Real(t.A2) && in.Real(t.A3) && in.Real(t.A4) && in.Real(t.B1) && in.Real(t.B2) &&
         in.Int(t.logX) && in.Int(t.logY) && in.Int(r.mode) && in.Count(setCount, 8) && in.Int(r.currentSet);
    if (!ok) return false;

    std::vector<DataSet> sets;
    sets.reserve(static_cast<size_t>(setCount));
    for (int s = 0; s < setCount; ++s) {
        sets.emplace_back(0);
        DataSet& set = sets.back();
        int pointCount = 0;
        // Each point takes 24 bytes: two ints and two doubles.
        if (!in.Count(pointCount, 24) || !in.Text(set.name)) return false;
        set.points.resize(static_cast<size_t>(pointCount));
        for (DataPoint& p : set.points)
            if (!in.Int(p.px) || !in.Int(p.py) || !in.Real(p.dx) || !in.Real(p.dy)) return false;
        // Selection flags are stored only for the current set, one int per point, and none when
        // that set is empty. If currentSet names no set, no flags are read and selected keeps its
        // prior value.
        if (s == r.currentSet && pointCount > 0) {
            r.selected.assign(static_cast<size_t>(pointCount), 0);
            for (uint8_t& flag : r.selected) {
                int value;
                if (!in.Int(value)) return false;
                flag = value != 0;
            }
        }
    }
    if (!in.Text(r.screenFormat) || !in.Text(r.outputFormat) || !in.Int(r.numsigx) || !in.Int(r.numsigy) ||
        !in.Int(r.connect) || !in.Int(r.windowSize))
        return false;
    // The sets are moved in last, after the trailing fields have been read.
    r.sets = std::move(sets);  // only a complete record has sets
    return true;
}

}  // namespace

bool ReadViewSnapshot(CheckedFileReader& file, ViewSnapshot& record)
{
    RecordReader in(file);
    bool ok;
    // The count checks bound allocations by the file size, but reserve and resize can still fail;
    // that failure counts as a failed read.
    try {
        ok = ReadRecord(in, record);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        record.sets.clear();
        record.selected.clear();
    }
    // A record that read completely but has no sets is still refused.
    return ok && !record.sets.empty();
}

bool WriteViewSnapshot(CheckedFileWriter& file, const ViewSnapshot& r)
{
    RecordWriter out(file);
    bool ok = out.Int(r.axisSet) && out.Int(r.markers.useSepAxes) && out.Int(r.markers.axisCount);
    for (int i = 0; ok && i < 4; ++i)
        ok = out.Int(r.markers.pixX[i]) && out.Int(r.markers.pixY[i]) && out.Real(r.markers.valX[i]) &&
             out.Real(r.markers.valY[i]);
    const AxisTransformation& t = r.transform;
    ok = ok && out.Real(t.A1) && out.Real(t.A2) && out.Real(t.A3) && out.Real(t.A4) && out.Real(t.B1) &&
         out.Real(t.B2) && out.Int(t.logX) && out.Int(t.logY) && out.Int(r.mode) &&
         out.Int(static_cast<int>(r.sets.size())) && out.Int(r.currentSet);
    for (size_t s = 0; ok && s < r.sets.size(); ++s) {
        const DataSet& set = r.sets[s];
        ok = out.Int(set.Count()) && out.Text(set.name);
        for (const DataPoint& p : set.points)
            ok = ok && out.Int(p.px) && out.Int(p.py) && out.Real(p.dx) && out.Real(p.dy);
        if (static_cast<int>(s) == r.currentSet)
            for (size_t i = 0; i < set.points.size(); ++i)
                ok = ok && out.Int(i < r.selected.size() && r.selected[i] ? 1 : 0);
    }
    return ok && out.Text(r.screenFormat) && out.Text(r.outputFormat) && out.Int(r.numsigx) && out.Int(r.numsigy) &&
           out.Int(r.connect) && out.Int(r.windowSize);
}
