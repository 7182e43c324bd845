// The XPM reader and report: one grammar over the C tokens, run to the end of the pixel rows
// (reader) or to the first of them (report).

#include "imagelayer/formats/xpm.h"
#include "imagelayer/formats/picture_read.h"

#include "base/checked_size.h"
#include "base/file_bytes.h"
#include "base/files/file_access.h"
#include "imagelayer/formats/c_source.h"
#include "imagelayer/formats/xpm_decode.h"
#include "base/utf8.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include <sys/stat.h>

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int HexPair(const char* p)
{
    return HexValue(p[0]) * 16 + HexValue(p[1]);
}

bool EqualsNoCase(const char* text, const char* lowerName)
{
    for (; *text && *lowerName; ++text, ++lowerName) {
        char c = *text;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != *lowerName) return false;
    }
    return *text == *lowerName;
}

size_t FileSize(FILE* file)
{
    struct stat info {};
    return fstat(fileno(file), &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// How much of the file the fast path looks at once.
constexpr size_t kBatchBytes = size_t{1} << 21;
// How far the fast path looks before it asks for a batch.
constexpr size_t kLookahead = 64;

// The colour of one colour string after its code: key and value pairs, where 'c' decides and
// ends the scan, and 'm' holds until a later 'c'.
struct ColorSpec {
    int color = 0;
    bool interpreted = false;  // false also when neither key is present
};

ColorSpec ParseColorKeys(std::string_view keys)
{
    ColorSpec spec;
    size_t i = 0;
    auto skipBlanks = [&] { while (i < keys.size() && IsBlank(keys[i])) ++i; };
    for (;;) {
        skipBlanks();
        if (i == keys.size()) break;
        const char key = keys[i++];
        skipBlanks();
        const size_t start = i;
        while (i < keys.size() && !IsBlank(keys[i])) ++i;
        if (key != 'c' && key != 'm') continue;
        int interpreted;
        spec.color = ParseXpmColor(std::string(keys.substr(start, i - start)).c_str(), &interpreted);
        spec.interpreted = interpreted != 0;
        if (key == 'c') break;
    }
    return spec;
}

// The grammar of an XPM file, run either to read it or only to describe it.
class XpmGrammar {
public:
    enum class Mode { Read, Describe };

    XpmGrammar(Mode mode, size_t fileSize) : mode_(mode), fileSize_(fileSize) {}

    // Runs to the end of the file, an Error token, a failure, or the last row (in Describe
    // mode the first row).
    void Run(CTokenStream& tokens)
    {
        CToken token;
        while (!stop_) {
            if (mode_ == Mode::Read && (state_ == 11 || state_ == 12) && FastRows(tokens)) continue;
            if (!tokens.Next(token) || token.kind == CTokenKind::Error) break;
            Step(token);
        }
    }

    // After the last row: the decoded image and mask.
    bool Finish(ImageBitmap& image, MaskBitmap& mask) { return decoder_.Finish(image, mask); }

    bool Failed() const { return failed_; }
    bool Complete() const { return complete_; }
    bool RowSeen() const { return rowSeen_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int ColorCount() const { return colorCount_; }
    int CharsPerPixel() const { return charsPerPixel_; }
    int Uninterpreted() const { return uninterpreted_; }
    const std::string& ArrayName() const { return arrayName_; }

private:
    void Step(const CToken& token)
    {
        if (token.IsIdentifier("char") && state_ != 2) {
            state_ = 1;
            return;
        }
        switch (state_) {
        case 1: if (token.IsPunctuation('*')) return Go(2); break;
        case 2:
            if (token.kind == CTokenKind::Identifier) {
                arrayName_ = token.text;
                uninterpreted_ = 0;
                return Go(4);
            }
            break;
        case 4: if (token.IsPunctuation('[')) return Go(5); break;
        case 5: if (token.IsPunctuation(']')) return Go(6); break;
        case 6: if (token.IsPunctuation('=')) return Go(7); break;
        case 7: if (token.IsPunctuation('{')) return Go(8); break;
        case 8: if (token.kind == CTokenKind::String) return Go(Values(token.text) ? 9 : 0); break;
        case 9: if (token.IsPunctuation(',')) return Go(10); break;
        case 10: if (token.kind == CTokenKind::String) return ColorEntry(token.text); break;
        case 11: if (token.IsPunctuation(',')) return Go(12); break;
        case 12: if (token.kind == CTokenKind::String) return Row(token.text); break;
        }
        if (token.IsPunctuation(',') && state_ != 9 && state_ != 11) return;
        state_ = 0;
    }

    void Go(int state) { state_ = state; }

    void Fail()
    {
        failed_ = stop_ = true;
    }

    bool Values(const std::string& text)
    {
        int v[4];
        const char* p = text.c_str();
        for (int& value : v)
            if (!ScanCInt(p, value, &p) || value < 1) return false;
        width_ = v[0];
        height_ = v[1];
        colorCount_ = v[2];
        charsPerPixel_ = v[3];
        FreeXpmLists(lists_);
        decoder_.Reset();
        colorsRead_ = rowsRead_ = 0;
        if (mode_ == Mode::Read && !SizesFit()) Fail();
        return true;
    }

    // Every buffer the sizes will ask for stays within the cap.
    bool SizesFit()
    {
        size_t rowBytes, pixels, allRows;
        return checked::Mul(static_cast<size_t>(width_), static_cast<size_t>(charsPerPixel_), rowBytes) &&
               checked::Mul(static_cast<size_t>(width_), static_cast<size_t>(height_), pixels) &&
               checked::Mul(rowBytes, static_cast<size_t>(height_), allRows) &&
               rowBytes <= checked::kMaxBitmapBytes && pixels <= checked::kMaxBitmapBytes &&
               allRows <= checked::kMaxBitmapBytes;
    }

    void ColorEntry(const std::string& text)
    {
        ++colorsRead_;
        const size_t codeLength = static_cast<size_t>(charsPerPixel_);
        if (text.size() < codeLength) return Fail();
        const ColorSpec spec = ParseColorKeys(std::string_view(text).substr(codeLength));
        if (mode_ == Mode::Describe) {
            if (!spec.interpreted) ++uninterpreted_;
        } else {
            lists_.colors.push_back({spec.color, text.substr(0, codeLength)});
        }
        Go(colorsRead_ == colorCount_ ? 11 : 9);
    }

    // A row's codes decode at once, or with the next batch when `batched` (the fast path,
    // whose rows stay in the stream's buffer until it flushes them).
    void Row(std::string_view text, bool batched = false)
    {
        if (mode_ == Mode::Describe) {
            rowSeen_ = stop_ = true;
            return;
        }
        const size_t rowBytes = RowBytes();
        if (text.size() < rowBytes) return Fail();
        // The bitmap is made at the first row, and only when the file could hold every row,
        // whatever the values string claims: otherwise the rows can never all arrive.
        if (rowsRead_ == 0 && rowBytes * static_cast<size_t>(height_) <= fileSize_ &&  // checked by SizesFit
            !decoder_.Start(lists_.colors, width_, height_, charsPerPixel_))
            return Fail();
        if (batched) {
            pending_.push_back(text.data());
        } else {
            const char* codes = text.data();
            decoder_.Rows(&codes, 1);
        }
        if (++rowsRead_ == height_) complete_ = stop_ = true;
        else Go(11);
    }

    size_t RowBytes() const { return static_cast<size_t>(width_) * static_cast<size_t>(charsPerPixel_); }

    // The rows as most files write them, '"' + codes + '"' apart by ',', blanks and comments,
    // taken straight from the stream's buffer with the effect their tokens would have. Stops
    // before anything else (escapes, a row longer than its codes), which the tokens then take.
    // False when nothing was taken.
    bool FastRows(CTokenStream& tokens)
    {
        const size_t rowBytes = RowBytes();
        if (rowBytes > fileSize_) return false;  // the buffer grows to a row only as far as the file goes
        const size_t want = rowBytes + 64;        // a row, its quotes and the blanks around them
        // A cheap look before the large window, as this runs before every token among the rows
        // (an escape, a long comment): the next byte must be the one the fast path takes.
        const std::string_view ahead = tokens.Window(kLookahead);
        const char* next = SkipCBlanksAndComments(ahead.data(), ahead.data() + ahead.size());
        if (next != ahead.data() + ahead.size() && *next != (state_ == 11 ? ',' : '"')) return false;
        // A batch of rows at a time, for the decoder to spread over threads.
        const size_t batch = std::max(want, std::min(kBatchBytes, fileSize_));
        std::string_view window = tokens.Window(batch);
        bool atEnd = window.size() < batch;  // the file (or memory) gives no more
        const char* p = window.data();
        const char* end = p + window.size();
        bool progressed = false;
        for (;;) {
            const char* next = state_ == 11 ? FastComma(p, end) : FastRow(p, end);
            if (next) {
                p = next;
                progressed = true;
                if (stop_ || (state_ != 11 && state_ != 12)) break;
                continue;
            }
            if (static_cast<size_t>(end - p) >= want || atEnd) break;
            FlushRows();
            tokens.Consume(static_cast<size_t>(p - window.data()));
            window = tokens.Window(batch);
            atEnd = window.size() < batch;
            p = window.data();
            end = p + window.size();
        }
        FlushRows();
        tokens.Consume(static_cast<size_t>(p - window.data()));
        return progressed;
    }

    const char* FastComma(const char* p, const char* end)
    {
        p = SkipCBlanksAndComments(p, end);
        if (p == end || *p != ',') return nullptr;
        Go(12);
        return p + 1;
    }

    const char* FastRow(const char* p, const char* end)
    {
        p = SkipCBlanksAndComments(p, end);
        if (p == end || *p != '"') return nullptr;
        ++p;
        const char* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
        if (!quote || std::memchr(p, '\\', static_cast<size_t>(quote - p))) return nullptr;
        Row(std::string_view(p, static_cast<size_t>(quote - p)), true);
        return quote + 1;
    }

    void FlushRows()
    {
        decoder_.Rows(pending_.data(), pending_.size());
        pending_.clear();
    }

    const Mode mode_;
    size_t fileSize_ = 0;
    int state_ = 0;
    bool stop_ = false;
    bool failed_ = false;
    bool complete_ = false;
    bool rowSeen_ = false;
    int width_ = 0, height_ = 0, colorCount_ = 0, charsPerPixel_ = 0;
    int colorsRead_ = 0, rowsRead_ = 0;
    int uninterpreted_ = 0;
    std::string arrayName_;
    XpmLists lists_;
    XpmPixelDecoder decoder_;
    std::vector<const char*> pending_;  // rows of the fast path not yet decoded
};

}  // namespace

int ParseXpmColor(const char* text, int* interpreted)
{
    if (interpreted) *interpreted = 0;
    if (!text) return 0;
    if (text[0] == '#') {
        size_t digits = 0;
        while (HexValue(text[1 + digits]) >= 0) ++digits;
        int r, g, b;
        if (digits == 12 && text[13] == '\0') {  // 16 bits per channel: keep each high byte
            r = HexPair(text + 1), g = HexPair(text + 5), b = HexPair(text + 9);
        } else if (digits >= 6) {
            r = HexPair(text + 1), g = HexPair(text + 3), b = HexPair(text + 5);
        } else {
            return 0;
        }
        if (interpreted) *interpreted = 1;
        return r << 16 | g << 8 | b;
    }
    static const struct { const char* name; int color; } kNames[] = {
        {"red", 0xFF0000}, {"green", 0x00FF00}, {"blue", 0x0000FF},
        {"white", 0xFFFFFF}, {"yellow", 0xFFFF00}, {"cyan", 0x00FFFF},
        {"magenta", 0xFF00FF}, {"gray", 0x808080}, {"none", XpmNoneColor},
    };
    for (const auto& known : kNames) {
        if (EqualsNoCase(text, known.name)) {
            if (interpreted) *interpreted = 1;
            return known.color;
        }
    }
    return 0;
}

void FreeXpmLists(XpmLists& lists)
{
    std::vector<XpmColorEntry>().swap(lists.colors);
}

int ReadXpmImageFrom(int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error)
{
    image.Reset();
    mask.Reset();
    error.clear();
    const std::wstring where = path ? path : L"";
    FilePtr file = ReadStreamOn(fd);
    if (!file) {
        error = L"failed to open " + where + L" for reading";
        return 0;
    }
    XpmGrammar grammar(XpmGrammar::Mode::Read, FileSize(file.get()));
    CTokenStream tokens(file.get());
    grammar.Run(tokens);
    file.reset();

    if (grammar.Failed() || !grammar.Complete() || !grammar.Finish(image, mask)) {
        image.Reset();
        mask.Reset();
        if (error.empty()) error = L"an error occurred while reading " + where;
        return 0;
    }
    return 1;
}

std::wstring DescribeXpmFileFrom(int fd, const wchar_t*)
{
    FilePtr file = ReadStreamOn(fd);
    if (!file) return L"failed to open file\r\n";
    XpmGrammar grammar(XpmGrammar::Mode::Describe, 0);
    CTokenStream tokens(file.get());
    grammar.Run(tokens);
    file.reset();
    if (!grammar.RowSeen()) return L"image not detected in file: parse failed or corrupt file\r\n";

    std::wstring report = L"array name: " + Utf8ToWide(grammar.ArrayName()) +
                          L"\r\nwidth x height: " + std::to_wstring(grammar.Width()) + L" x " +
                          std::to_wstring(grammar.Height()) +
                          L"\r\nnumber of colors: " + std::to_wstring(grammar.ColorCount()) +
                          L"\r\nbytes per pixel: " + std::to_wstring(grammar.CharsPerPixel()) + L"\r\n";
    if (grammar.Uninterpreted() > 0)
        report += L"number of uninterpreted colors: " + std::to_wstring(grammar.Uninterpreted()) + L"\r\n";
    return report;
}

int ReadXpmImage(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error)
{
    return ReadPictureFile(path, image, &mask, error, [&](int fd) { return ReadXpmImageFrom(fd, path, image, mask, error); });
}

std::wstring DescribeXpmFile(const wchar_t* path)
{
    return DescribePictureFile(path, [path](int fd) { return DescribeXpmFileFrom(fd, path); });
}
