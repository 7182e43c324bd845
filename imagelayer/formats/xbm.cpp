#include "imagelayer/formats/xbm.h"
#include "imagelayer/formats/picture_read.h"

#include "base/checked_size.h"
#include "base/files/file_access.h"
#include "imagelayer/formats/c_source.h"
#include "base/file_bytes.h"
#include "base/parallel_ranges.h"
#include "base/utf8.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// XBM stores the leftmost pixel in bit 0, a bitmap row in bit 7.
constexpr std::array<uint8_t, 256> kReversedBits = [] {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (i & (1 << bit)) r |= 0x80 >> bit;
        table[static_cast<size_t>(i)] = static_cast<uint8_t>(r);
    }
    return table;
}();

constexpr std::array<int8_t, 256> kHexDigit = [] {
    std::array<int8_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[static_cast<size_t>(i)] = static_cast<int8_t>(i >= '0' && i <= '9' ? i - '0'
                                                            : i >= 'a' && i <= 'f' ? i - 'a' + 10
                                                            : i >= 'A' && i <= 'F' ? i - 'A' + 10 : -1);
    return table;
}();

std::atomic<uint64_t> bytesScannedAhead{0};

const std::vector<RgbQuad> kWhiteBlack = {MakeRgbQuad(255, 255, 255), MakeRgbQuad(0, 0, 0)};

bool EndsWith(const std::string& s, const char* suffix, bool ignoreCase)
{
    const size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char a = s[s.size() - n + i];
        if (ignoreCase && a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != suffix[i]) return false;
    }
    return true;
}

enum class Element { Unknown, Char, Short };

// The array body's fast path takes its values in chunks, each ending right after a comma: one
// of about kFirstChunk bytes in order, then, when that one held nothing else, the rest of a
// window of kParallelWindow bytes in chunks of about kChunk bytes in parallel. The first is
// smaller, as the calling thread scans it alone.
constexpr size_t kFirstChunk = size_t{16} << 10;
constexpr size_t kChunk = size_t{64} << 10;
constexpr size_t kParallelWindow = size_t{2} << 20;
// How far past a chunk's nominal end the comma that ends it is looked for.
constexpr size_t kCommaReach = 64;

// The grammar of an XBM file, run either to read the pixels or only to describe the file.
// The reader keeps its pixels in the result bitmap itself: a row of the file's array is the
// start of a bitmap row once its bits are reversed.
class XbmGrammar {
public:
    enum class Mode { Read, Describe };

    explicit XbmGrammar(Mode mode) : mode_(mode) {}

    // Runs to the end of the file or an Error token; in Describe mode also to the '{' that
    // opens the array (then ArrayOpened() is true).
    void Run(CTokenStream& tokens)
    {
        CToken token;
        while (!stop_) {
            if (InArrayBody() && FastValues(tokens)) continue;
            if (!tokens.Next(token) || token.kind == CTokenKind::Error) break;
            if (state_ == State::Outside) Outside(token);
            else Declaration(token);
        }
    }

    bool ArrayOpened() const { return arrayOpened_; }
    bool Failed() const { return failed_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    Element ElementType() const { return element_; }
    ImageBitmap& Pixels() { return pixels_; }
    const std::string& WidthName() const { return widthName_; }
    const std::string& HeightName() const { return heightName_; }
    const std::string& DataName() const { return dataName_; }

private:
    enum class State { Outside, D0, D1, D2, D3, D4, D5, D6 };

    bool InArrayBody() const { return (state_ == State::D5 || state_ == State::D6) && !pixels_.IsEmpty(); }

    // The array body, values, signs, commas and comments, taken straight from the stream's
    // buffer with the effect their tokens would have. Stops before anything else (stray
    // punctuation, the closing brace), which the tokens then take. False when nothing was taken.
    // This runs before every token of the array, so what it looks at beyond what it takes stays
    // small: a chunk is fanned out only after the chunk before it was taken whole in order, and
    // never again before the read position has passed the chunks a fan-out declined.
    bool FastValues(CTokenStream& tokens)
    {
        bool progressed = false;
        for (;;) {
            // The window holds kParallelWindow bytes unless the file ends within it, so only the
            // file's end can cut a value at the window's end.
            const std::string_view window = tokens.Window(kParallelWindow);
            const char* begin = window.data();
            const char* end = begin + window.size();
            const char* chunkEnd = end;
            if (window.size() > kFirstChunk) {
                const void* comma = std::memchr(begin + kFirstChunk, ',', std::min(kCommaReach, window.size() - kFirstChunk));
                chunkEnd = comma ? static_cast<const char*>(comma) + 1 : begin + kFirstChunk;
            }
            const char* next = FastRun(begin, chunkEnd);
            size_t taken = static_cast<size_t>(next - begin);
            // Taken whole, a chunk ends right after a comma, so the next one starts as a chunk of
            // the fan-out does.
            const bool whole = next == chunkEnd && chunkEnd != end && InArrayBody();
            if (whole && tokens.Position() + taken >= noFanOutBefore_)
                taken += ParallelRun(tokens.Position() + taken, std::string_view(next, static_cast<size_t>(end - next)));
            tokens.Consume(taken);
            progressed |= taken > 0;
            if (!whole || !InArrayBody()) return progressed;
        }
    }

    // A value token taken from [q, end) as the tokenizer reads it, with the value its "%i" or
    // "%x" gives. Null where the tokens must decide: no digit, a value that may go on past
    // `end`, a decimal or octal value beyond int (which is no Integer token), anything but a
    // blank, ',', '}' or a comment after it.
    static const char* ScanValue(const char* q, const char* end, uint32_t& value)
    {
        if (end - q < 2 || !IsDigitByte(q[0])) return nullptr;
        if (q[0] == '0' && (q[1] | 0x20) == 'x') {
            q += 2;
            const char* digits = q;
            value = 0;  // the token keeps the low 32 bits
            if (end - q >= 3) {
                // Most files write two digits: taken without the loop when no third follows.
                const int high = kHexDigit[static_cast<uint8_t>(q[0])], low = kHexDigit[static_cast<uint8_t>(q[1])];
                if ((high | low) >= 0 && kHexDigit[static_cast<uint8_t>(q[2])] < 0) {
                    value = static_cast<uint32_t>(high << 4 | low);
                    q += 2;
                }
            }
            for (int d; q != end && (d = kHexDigit[static_cast<uint8_t>(*q)]) >= 0; ++q)
                value = value * 16 + static_cast<uint32_t>(d);
            if (q == digits) return nullptr;
        } else {
            // A leading 0 makes an octal value, which ends at a digit 8 or 9; the digits after
            // it still belong to the token.
            const uint32_t base = q[0] == '0' ? 8 : 10;
            uint64_t number = 0;
            for (uint32_t d; q != end && (d = static_cast<uint32_t>(*q - '0')) < base; ++q) {
                number = number * base + d;
                if (number > INT_MAX) return nullptr;
            }
            while (q != end && IsDigitByte(*q)) ++q;
            value = static_cast<uint32_t>(number);
        }
        if (q == end) return nullptr;
        if (*q == ',' || *q == '}' || IsCBlank(*q)) return q;
        // A comment may follow a value directly.
        return *q == '/' && end - q >= 2 && (q[1] == '*' || q[1] == '/') ? q : nullptr;
    }

    static bool IsDigitByte(char c) { return c >= '0' && c <= '9'; }

    // Values and commas from p on, as far as they go in [p, end), starting in `state` (D5 or
    // D6); put(value) takes each value and returns false to stop after it. Returns where it
    // stopped.
    template <typename Put>
    static const char* ScanValues(const char* p, const char* end, State& state, Put put)
    {
        for (;;) {
            const char* q = SkipCBlanksAndComments(p, end);
            if (state == State::D6) {
                if (q == end || *q != ',') break;
                p = q + 1;
                state = State::D5;
                q = SkipCBlanksAndComments(p, end);
            }
            // A sign is punctuation the tokens pass over: "-1" is the value 1.
            while (q != end && (*q == '-' || *q == '+')) q = SkipCBlanksAndComments(q + 1, end);
            uint32_t value;
            q = ScanValue(q, end, value);
            if (!q) break;
            p = q;
            state = State::D6;
            if (!put(value)) break;
        }
        return p;
    }

    // ScanValues storing into the rows. The grammar's state is kept in locals meanwhile: the
    // stores into the rows could alias it.
    const char* FastRun(const char* p, const char* end)
    {
        State state = state_;
        int row = row_;
        int column = column_;
        uint8_t* bits = rowBits_;
        const bool shorts = element_ != Element::Char;
        const int bytesPerRow = bytesPerRow_;
        const int height = height_;
        p = ScanValues(p, end, state, [&](uint32_t value) {
            if (column == 0) bits = pixels_.Row(row);
            bits[column++] = kReversedBits[value & 0xFF];
            if (shorts) bits[column++] = kReversedBits[(value >> 8) & 0xFF];
            if (column < bytesPerRow) return true;
            column = 0;
            if (++row < height) return true;
            state = State::Outside;  // complete
            return false;
        });
        state_ = state;
        row_ = row;
        column_ = column;
        rowBits_ = bits;
        return p;
    }

    // Scans `text`, which starts right after a comma at `position` in the file, in chunks of
    // about kChunk bytes, each ending right after a comma, one task per chunk; then stores the
    // values of whole chunks in order. Stops before the first chunk that holds anything else or
    // would complete the array, which the scan in order then takes. Returns the bytes taken.
    size_t ParallelRun(uint64_t position, std::string_view text)
    {
        const char* base = text.data();
        std::vector<size_t> ends;  // of the chunks, from base
        for (size_t at = kChunk; at < text.size();) {
            const void* comma = std::memchr(base + at, ',', text.size() - at);
            if (!comma) break;
            ends.push_back(static_cast<size_t>(static_cast<const char*>(comma) - base) + 1);
            at = ends.back() + kChunk;
        }
        // Each chunk's values go to a stretch of one buffer, written only as far as it fills
        // it: a value and its comma take at least two bytes of text ("0,").
        const size_t bytesPerValue = element_ == Element::Char ? 1 : 2;
        std::vector<size_t> stretch(ends.size() + 1, 0);
        for (size_t k = 0; k < ends.size(); ++k)
            stretch[k + 1] = stretch[k] + ((ends[k] - (k == 0 ? 0 : ends[k - 1])) / 2 + 1) * bytesPerValue;
        if (ends.empty() || !ReserveScanned(stretch.back())) return 0;
        struct Scan {
            size_t bytes = 0;
            bool whole = false;  // scanned to its end
        };
        std::vector<Scan> scans(ends.size());
        ParallelFor(ends.size(), [&](size_t k) {
            const char* from = base + (k == 0 ? 0 : ends[k - 1]);
            const char* to = base + ends[k];
            uint8_t* const first = scanned_.get() + stretch[k];
            uint8_t* out = first;
            State state = State::D5;
            const char* stop = ScanValues(from, to, state, [&](uint32_t value) {
                *out++ = kReversedBits[value & 0xFF];
                if (bytesPerValue == 2) *out++ = kReversedBits[(value >> 8) & 0xFF];
                return true;
            });
            scans[k] = {static_cast<size_t>(out - first), stop == to};
            bytesScannedAhead.fetch_add(static_cast<uint64_t>(stop - from), std::memory_order_relaxed);
        });
        size_t taken = 0;
        for (size_t k = 0; k < ends.size() && scans[k].whole; ++k) {
            const size_t left = static_cast<size_t>(height_ - row_) * static_cast<size_t>(bytesPerRow_) -
                                static_cast<size_t>(column_);
            if (scans[k].bytes >= left) break;
            const uint8_t* bytes = scanned_.get() + stretch[k];
            for (size_t at = 0; at < scans[k].bytes;) {
                if (column_ == 0) rowBits_ = pixels_.Row(row_);
                const size_t part = std::min(scans[k].bytes - at, static_cast<size_t>(bytesPerRow_ - column_));
                std::memcpy(rowBits_ + column_, bytes + at, part);
                at += part;
                column_ += static_cast<int>(part);
                if (column_ == bytesPerRow_) {
                    column_ = 0;
                    ++row_;
                }
            }
            taken = ends[k];
        }
        // The chunks from a declined one on were scanned in vain: the scan in order takes them,
        // and no fan-out scans them ahead again.
        if (taken != ends.back()) noFanOutBefore_ = position + ends.back();
        return taken;
    }

    // Room for `bytes` in the chunks' buffer, kept from one fan-out to the next. False when
    // memory runs out: the scan in order then goes on alone.
    bool ReserveScanned(size_t bytes)
    {
        if (bytes <= scannedCapacity_) return true;
        scanned_.reset(new (std::nothrow) uint8_t[bytes]);
        scannedCapacity_ = scanned_ ? bytes : 0;
        return scanned_ != nullptr;
    }

    void Outside(const CToken& token)
    {
        if (token.kind == CTokenKind::Define) {
            SizeDefine(token, "_width", width_, widthName_);
            SizeDefine(token, "_height", height_, heightName_);
        } else if ((token.IsIdentifier("static") || token.IsIdentifier("unsigned")) && width_ && height_) {
            state_ = State::D0;
        }
    }

    static void SizeDefine(const CToken& token, const char* suffix, int& size, std::string& name)
    {
        if (size != 0 || token.defineName.size() <= std::strlen(suffix)) return;
        if (!EndsWith(token.defineName, suffix, true)) return;
        int value;
        if (ScanCInt(token.text.c_str(), value) && value >= 1) {
            size = value;
            name = token.defineName;
        }
    }

    void Declaration(const CToken& token)
    {
        switch (token.kind) {
        case CTokenKind::Identifier:
            if (state_ == State::D0) TypeOrName(token.text);
            else state_ = State::Outside;
            break;
        case CTokenKind::Punctuation:
            if (state_ == State::D0) Drop();
            else Punctuation(static_cast<char>(token.value));
            break;
        case CTokenKind::Integer:
            if (state_ == State::D5) Store(static_cast<uint32_t>(token.value));
            else if (!pixels_.IsEmpty()) Abandon();
            else Ignore();
            break;
        default:  // RealNumber, String, Define
            Drop();
        }
    }

    void TypeOrName(const std::string& word)
    {
        if (word == "unsigned") return;
        if (word == "char" || word == "short") {
            if (element_ != Element::Unknown) return Abandon();
            element_ = word == "char" ? Element::Char : Element::Short;
        } else if (word == "int") {
            if (element_ != Element::Short) Abandon();
        } else if (word.size() > 5 && EndsWith(word, "_bits", false)) {
            dataName_ = word;
            state_ = State::D1;
        } else {
            Abandon();
        }
    }

    void Punctuation(char c)
    {
        const struct { State from; char c; State to; } kSteps[] = {
            {State::D1, '[', State::D2}, {State::D2, ']', State::D3}, {State::D3, '=', State::D4},
            {State::D4, '{', State::D5}, {State::D6, ',', State::D5},
        };
        for (const auto& step : kSteps) {
            if (state_ == step.from && c == step.c) {
                state_ = step.to;
                if (c == '{') OpenArray();
                return;
            }
        }
        if (c != '\0' && std::strchr("[]={,", c)) Abandon();
        else Ignore();
    }

    void OpenArray()
    {
        arrayOpened_ = true;
        if (mode_ == Mode::Describe) {
            stop_ = true;
            return;
        }
        const long long width = width_;
        const long long bytesPerRow = element_ == Element::Char ? (width + 7) / 8 : 2 * ((width + 15) / 16);
        // The file states the size; nothing is allocated for a size above the cap.
        size_t bytes;
        if (!checked::Mul(static_cast<size_t>(height_), static_cast<size_t>(bytesPerRow), bytes) ||
            bytes > checked::kMaxBitmapBytes) {
            failed_ = stop_ = true;
            return;
        }
        bytesPerRow_ = static_cast<int>(bytesPerRow);
        // A later array replaces an earlier one.
        pixels_ = ImageBitmap::Create(width_, height_, 1, true, kWhiteBlack);
        if (pixels_.IsEmpty()) {
            failed_ = stop_ = true;
            return;
        }
        row_ = 0;
        column_ = 0;
    }

    void Store(uint32_t value)
    {
        if (pixels_.IsEmpty()) {  // the array lost its buffer: values have nowhere to go
            state_ = State::D6;
            return;
        }
        if (column_ == 0) rowBits_ = pixels_.Row(row_);
        rowBits_[column_++] = kReversedBits[value & 0xFF];
        if (element_ != Element::Char) rowBits_[column_++] = kReversedBits[(value >> 8) & 0xFF];
        if (column_ == bytesPerRow_) {
            column_ = 0;
            if (++row_ == height_) {
                state_ = State::Outside;  // complete
                return;
            }
        }
        state_ = State::D6;
    }

    // Tokens the reader passes over; a report starts the declaration again.
    void Ignore()
    {
        if (mode_ == Mode::Describe) state_ = State::D0;
    }

    void Drop()
    {
        pixels_.Reset();
        Ignore();
    }

    void Abandon()
    {
        pixels_.Reset();
        state_ = State::Outside;
    }

    const Mode mode_;
    State state_ = State::Outside;
    bool stop_ = false;
    bool failed_ = false;
    bool arrayOpened_ = false;
    int width_ = 0;
    int height_ = 0;
    Element element_ = Element::Unknown;
    std::string widthName_, heightName_, dataName_;
    ImageBitmap pixels_;
    int bytesPerRow_ = 0;
    uint8_t* rowBits_ = nullptr;
    int row_ = 0;
    int column_ = 0;
    uint64_t noFanOutBefore_ = 0;  // a file position
    std::unique_ptr<uint8_t[]> scanned_;
    size_t scannedCapacity_ = 0;
};

// "0x%02X" without printf.
void WriteHexByte(CheckedFileWriter& out, unsigned byte)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const char text[4] = {'0', 'x', kDigits[(byte >> 4) & 15], kDigits[byte & 15]};
    out.Write(std::string_view(text, 4));
}

std::string AsciiName(const wchar_t* path)
{
    const std::wstring name = MakeArrayName(path, ArrayNameFormat::Xbm);
    return std::string(name.begin(), name.end());  // ASCII by construction
}

}  // namespace

int ReadXbmImageFrom(int fd, const wchar_t* path, ImageBitmap& image, ErrorText& error)
{
    image.Reset();
    error.clear();
    FilePtr file = ReadStreamOn(fd);
    if (!file) {
        error = L"failed to open " + std::wstring(path ? path : L"") + L" for reading";
        return 0;
    }
    XbmGrammar grammar(XbmGrammar::Mode::Read);
    CTokenStream tokens(file.get());
    grammar.Run(tokens);
    file.reset();

    if (grammar.Failed() || grammar.ElementType() == Element::Unknown || grammar.Pixels().IsEmpty()) {
        if (error.empty()) error = L"an error occurred while reading " + std::wstring(path);
        return 0;
    }
    image = std::move(grammar.Pixels());
    return 1;
}

int WriteXbmImageTo(int fd, const wchar_t* path, const ImageBitmap& image, ErrorText& error)
{
    const std::wstring where = path ? path : L"";
    if (image.BitCount() != 1) {
        error = L"too many colours for XPM (black and white only). Image file " + where + L" is not saved";
        return 0;
    }
    const int width = image.Width();
    const int height = image.Height();
    std::vector<RgbQuad> table;
    const std::vector<uint8_t> bits = GetDibBits(image, 1, true, &table);
    if (bits.empty()) {
        error = L"an error occurred while writing to " + where + L". Image is not saved";
        return 0;
    }
    auto brightness = [&table](size_t i) { return QuadRed(table[i]) + QuadGreen(table[i]) + QuadBlue(table[i]); };
    // Set bits read back black. Of two entries the darker is set (the later when equal). An index
    // the table lacks shows black, so it is set; a table's only entry is set when it lies nearer
    // black than white, so a one-colour image keeps its look.
    bool set[2] = {true, true};
    if (table.size() >= 2) {
        set[0] = brightness(1) > brightness(0);
        set[1] = !set[0];
    } else if (table.size() == 1) {
        set[0] = 2 * brightness(0) < 3 * 255;
    }
    const uint8_t whereOne = set[1] ? 0xFF : 0x00, whereZero = set[0] ? 0xFF : 0x00;

    CheckedFileWriter out(fd, path);
    if (!out.IsOpen()) {
        error = out.Failure(L"failed to open " + where + L" for writing; image is not saved");
        return 0;
    }
    const std::string name = AsciiName(path);
    out.Write("#define ");
    out.Write(name);
    out.Write("_width ");
    out.Write(std::to_string(width));
    out.Write("\n#define ");
    out.Write(name);
    out.Write("_height ");
    out.Write(std::to_string(height));
    out.Write("\nstatic unsigned char ");
    out.Write(name);
    out.Write("_bits[] = {\n ");

    const size_t stride = bits.size() / static_cast<size_t>(height);
    const size_t bytesPerRow = static_cast<size_t>(width + 7) / 8;
    const size_t total = bytesPerRow * static_cast<size_t>(height);
    size_t written = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = bits.data() + static_cast<size_t>(y) * stride;
        for (size_t x = 0; x < bytesPerRow; ++x) {
            const uint8_t stored = kReversedBits[row[x]];
            WriteHexByte(out, static_cast<uint8_t>((stored & whereOne) | (~stored & whereZero)));
            if (++written == total) break;
            out.Write(written % 10 == 0 ? ", \n " : ", ");
        }
    }
    out.Write("\n};\n");
    if (!out.Commit()) {
        error = out.Failure(L"an error occurred while writing to " + where + L". Image is not saved");
        return 0;
    }
    return 1;
}

std::wstring DescribeXbmFileFrom(int fd, const wchar_t*)
{
    FilePtr file = ReadStreamOn(fd);
    if (!file) return L"failed to open file\r\n";
    XbmGrammar grammar(XbmGrammar::Mode::Describe);
    CTokenStream tokens(file.get());
    grammar.Run(tokens);
    file.reset();
    if (!grammar.ArrayOpened()) return L"error in image\r\n";

    return L"width x height: " + std::to_wstring(grammar.Width()) + L" x " + std::to_wstring(grammar.Height()) +
           L"\r\nwidth variable: " + Utf8ToWide(grammar.WidthName()) +
           L"\r\nheight variable: " + Utf8ToWide(grammar.HeightName()) +
           L"\r\ndata variable: " + Utf8ToWide(grammar.DataName()) +
           L"\r\nversion: " + (grammar.ElementType() == Element::Char ? L"X11" : L"X10") +
           L"\r\ncolors: BW\r\n";
}

uint64_t XbmBytesScannedAhead() { return bytesScannedAhead.load(std::memory_order_relaxed); }

int ReadXbmImage(const wchar_t* path, ImageBitmap& image, ErrorText& error)
{
    return ReadPictureFile(path, image, nullptr, error, [&](int fd) { return ReadXbmImageFrom(fd, path, image, error); });
}

std::wstring DescribeXbmFile(const wchar_t* path)
{
    return DescribePictureFile(path, [path](int fd) { return DescribeXbmFileFrom(fd, path); });
}
