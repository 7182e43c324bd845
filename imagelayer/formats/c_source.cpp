/*
 * Turns the C source of XBM and XPM files into tokens over two byte sources. FileBytes reads a
 * FILE with getc and ungetc, so the file position ends right after each token. BufferedBytes reads
 * through a CTokenStream's own buffer and takes runs of plain bytes a buffer at a time. Tokenizer
 * holds the token rules once for either source, using only Get, Unget and TakeWhile, and writes
 * kind, text, value and define name through references to the caller's storage. Window and Consume
 * let a reader scan that same buffer directly, and Next then continues after the consumed bytes.
 */
#include "imagelayer/formats/c_source.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Character classes on the raw byte: bytes of 128 and above are never letters or digits, and
// the C library's tests (whose answer depends on the locale) are never asked.
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsIdentifierStart(int c) { return IsLetter(c) || c == '_' || c == '#'; }
bool IsIdentifierChar(int c) { return IsIdentifierStart(c) || IsDigit(c) || c == '.'; }
// Signs and 'f' count as number bytes, so "1e-5f" is one token. So is "1-2", which is read as a
// RealNumber because it holds a byte that is not a digit.
bool IsNumberChar(int c)
{
    return IsDigit(c) || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e' || c == 'f';
}
bool IsStringPlain(int c) { return c != '"' && c != '\\'; }

int HexDigitValue(int c)
{
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A byte as the tokenizer reports it: the file's characters are signed 8-bit values.
int SignedByte(int c) { return static_cast<signed char>(static_cast<unsigned char>(c)); }

// Byte source over a FILE, keeping the file position exact: the byte that ends a token is
// pushed back.
class FileBytes {
public:
    explicit FileBytes(FILE* file) : file_(file) {}
    int Get() { return std::getc(file_); }
    void Unget(int c) { std::ungetc(c, file_); }

    // Consumes the bytes that satisfy `keep`, appending them to `out` when given.
    template <class Keep>
    void TakeWhile(std::string* out, Keep keep)
    {
        for (int c = Get(); c != EOF; c = Get()) {
            if (!keep(c)) {
                Unget(c);
                return;
            }
            if (out) out->push_back(static_cast<char>(c));
        }
    }

private:
    FILE* file_;
};

}  // namespace

// Byte source over the stream's own buffer: runs of plain bytes are taken a buffer at a time.
class BufferedBytes {
public:
    static constexpr size_t kSize = 1 << 16;

    explicit BufferedBytes(CTokenStream& s) : s_(s) {}
    int Get()
    {
        if (s_.pos_ == s_.end_ && !Refill()) return EOF;
        return s_.buffer_[s_.pos_++];
    }
    // Only the byte just read is ever pushed back, and it is still in the buffer.
    void Unget(int) { --s_.pos_; }

    template <class Keep>
    void TakeWhile(std::string* out, Keep keep)
    {
        for (;;) {
            // A run of kept bytes can span several buffers, so scanning resumes after each refill.
            // Each buffer's share is appended in one call rather than a byte at a time.
            if (s_.pos_ == s_.end_ && !Refill()) return;
            const uint8_t* begin = s_.buffer_.get() + s_.pos_;
            const uint8_t* end = s_.buffer_.get() + s_.end_;
            const uint8_t* p = begin;
            while (p != end && keep(*p)) ++p;
            if (out) out->append(reinterpret_cast<const char*>(begin), static_cast<size_t>(p - begin));
            s_.pos_ += static_cast<size_t>(p - begin);
            if (p != end) return;
        }
    }

private:
    bool Refill()
    {
        if (s_.atEnd_) return false;
        // Refill is reached only once the buffer is used up, so the whole old buffer lies behind.
        // Adding end_ keeps Position(), bufferStart_ + pos_, at the true file offset. A fread
        // shorter than capacity marks the end, so a 100000-byte file with a 65536-byte buffer
        // takes two reads and no third.
        s_.bufferStart_ += s_.end_;
        s_.pos_ = 0;
        s_.end_ = std::fread(s_.buffer_.get(), 1, s_.capacity_, s_.file_);
        s_.atEnd_ = s_.end_ < s_.capacity_;
        return s_.end_ != 0;
    }

    CTokenStream& s_;
};

namespace {

// The token rules, written once for both byte sources.
template <class Bytes>
class Tokenizer {
public:
    Tokenizer(Bytes& in, CTokenKind& kind, std::string* defineName, std::string& text, int& value)
        : in_(in), kind_(kind), defineName_(defineName), text_(text), value_(value) {}

    bool Next()
    {
        for (;;) {
            // Blanks and comments loop back here. A '/' that starts neither comment is returned as
            // punctuation after its second byte is pushed back.
            in_.TakeWhile(nullptr, IsCBlank);
            const int c = in_.Get();
            if (c == EOF) return false;
            if (IsIdentifierStart(c)) return Identifier(c);
            if (IsDigit(c) || c == '.') return Number(c);
            if (c == '"') return String();
            if (c == '\'') return CharacterLiteral();
            if (c == '/') {
                const int n = in_.Get();
                if (n == '*') {
                    SkipBlockComment();
                    continue;
                }
                if (n == '/') {
                    in_.TakeWhile(nullptr, [](int b) { return b != '\n'; });
                    in_.Get();
                    continue;
                }
                if (n != EOF) in_.Unget(n);
            }
            return Punctuation(c);
        }
    }

private:
    // Error also returns true, so the caller still receives a token and sees its kind.
    bool Set(CTokenKind kind)
    {
        kind_ = kind;
        return true;
    }

    bool Punctuation(int c)
    {
        text_.assign(1, static_cast<char>(c));
        value_ = SignedByte(c);
        return Set(CTokenKind::Punctuation);
    }

    bool Identifier(int c)
    {
        text_.assign(1, static_cast<char>(c));
        in_.TakeWhile(&text_, IsIdentifierChar);
        // Only the exact identifier "#define" opens a define line. "#include" or "#defined" stays
        // a plain Identifier, and so does "#define" at the very end of the file.
        if (text_ == "#define") {
            const int n = in_.Get();
            if (n != EOF) return Define(n);
        }
        return Set(CTokenKind::Identifier);
    }

    // `c` is the byte that ended "#define".
    bool Define(int c)
    {
        if (IsCBlank(c)) {
            in_.TakeWhile(nullptr, IsCBlank);
            c = in_.Get();
        }
        // The byte that ended "#define" is never an identifier byte, so a define with no blank
        // after it, as in "#define(", is an Error.
        if (!IsIdentifierStart(c)) return Set(CTokenKind::Error);
        std::string name(1, static_cast<char>(c));
        in_.TakeWhile(&name, IsIdentifierChar);
        if (!IsCBlank(in_.Get())) return Set(CTokenKind::Error);
        in_.TakeWhile(nullptr, IsCBlank);
        std::string line;
        // The value runs to the newline with '\r' dropped, so CRLF files give the same text. A
        // define line with no newline before the end of the file is an Error.
        for (c = in_.Get(); c != '\n'; c = in_.Get()) {
            if (c == EOF) return Set(CTokenKind::Error);
            if (c != '\r') line.push_back(static_cast<char>(c));
        }
        if (defineName_) *defineName_ = std::move(name);
        text_ = std::move(line);
        return Set(CTokenKind::Define);
    }

    void SkipBlockComment()
    {
        for (int previous = 0, c = in_.Get(); c != EOF; previous = c, c = in_.Get())
            if (previous == '*' && c == '/') return;
    }

    bool String()
    {
        text_.clear();
        for (;;) {
            in_.TakeWhile(&text_, IsStringPlain);
            const int c = in_.Get();
            if (c == EOF) return Set(CTokenKind::Error);
            if (c == '"') return Set(CTokenKind::String);
            // Escaped bytes other than t, n, r, x and digits stand for themselves, so a backslash
            // before a quote adds the quote.
            const int e = in_.Get();  // after a backslash
            switch (e) {
            case EOF: return Set(CTokenKind::Error);
            case 't': text_.push_back('\t'); break;
            case 'n': text_.push_back('\n'); break;
            case 'r': text_.push_back('\r'); break;
            case 'x': text_.push_back(static_cast<char>(EscapeValue(16, HexDigitValue))); break;
            default:
                if (IsDigit(e)) {
                    // The first digit is pushed back for EscapeValue to read, so "\101" becomes
                    // 65.
                    in_.Unget(e);
                    text_.push_back(static_cast<char>(EscapeValue(8, [](int d) { return IsDigit(d) ? d - '0' : -1; })));
                } else {
                    text_.push_back(static_cast<char>(e));
                }
            }
        }
    }

    // The digits of a numeric escape; only the low 8 bits of the value are kept, so any number
    // of digits is fine.
    template <class DigitValue>
    unsigned EscapeValue(unsigned base, DigitValue digitValue)
    {
        unsigned v = 0;
        for (int c = in_.Get(); c != EOF; c = in_.Get()) {
            const int d = digitValue(c);
            if (d < 0) {
                in_.Unget(c);
                break;
            }
            // Masking at each step keeps only the last two hex digits: "\x141" goes 0x1, 0x14,
            // then 0x141 & 0xFF = 0x41.
            v = (v * base + static_cast<unsigned>(d)) & 0xFF;
        }
        return v;
    }

    bool Number(int c)
    {
        text_.assign(1, static_cast<char>(c));
        CTokenKind kind = IsDigit(c) ? CTokenKind::Integer : CTokenKind::RealNumber;
        int n = in_.Get();
        if (n == EOF) {
            if (kind == CTokenKind::Integer) value_ = c - '0';
            return Set(kind);
        }
        // Only a lone leading 0 may be followed by 'x'. "1x" is an Error, while "10x" stops at the
        // 'x' as Integer 10, since 'x' is not a number byte.
        if (n == 'x' || n == 'X') return c == '0' ? Hexadecimal() : Set(CTokenKind::Error);
        for (; n != EOF && IsNumberChar(n); n = in_.Get()) {
            text_.push_back(static_cast<char>(n));
            if (!IsDigit(n)) kind = CTokenKind::RealNumber;
        }
        if (n != EOF) in_.Unget(n);
        // The value is ScanCInt's "%i" reading of the digits, so "010" is 8. A number too large
        // for an int, such as "9999999999", becomes a RealNumber.
        if (kind == CTokenKind::Integer && !ScanCInt(text_.c_str(), value_)) kind = CTokenKind::RealNumber;
        return Set(kind);
    }

    bool Hexadecimal()
    {
        text_.clear();
        uint32_t v = 0;  // "%x" keeps the low 32 bits
        int c = in_.Get();
        for (; c != EOF; c = in_.Get()) {
            const int d = HexDigitValue(c);
            if (d < 0) break;
            text_.push_back(static_cast<char>(c));
            v = v * 16 + static_cast<uint32_t>(d);
        }
        if (c != EOF) {
            // A letter, '_' or '#' right after the digits, as in "0x1g", makes the whole token an
            // Error rather than two tokens.
            if (IsIdentifierStart(c)) return Set(CTokenKind::Error);
            in_.Unget(c);
        }
        if (text_.empty()) return Set(CTokenKind::Error);
        // The low 32 bits are reinterpreted as an int, so "0xFFFFFFFF" gives -1.
        value_ = static_cast<int>(v);
        return Set(CTokenKind::Integer);
    }

    // No grammar accepts a character literal; it reads as a RealNumber carrying the code.
    bool CharacterLiteral()
    {
        int c = in_.Get();
        // An empty literal '' is an Error. Of the escapes, only \t and \n are translated; any
        // other escaped byte stands for itself.
        if (c == EOF || c == '\'') return Set(CTokenKind::Error);
        if (c == '\\') {
            c = in_.Get();
            if (c == EOF) return Set(CTokenKind::Error);
            if (c == 't') c = '\t';
            else if (c == 'n') c = '\n';
        }
        if (in_.Get() != '\'') return Set(CTokenKind::Error);
        text_.assign(1, static_cast<char>(c));
        value_ = SignedByte(c);
        return Set(CTokenKind::RealNumber);
    }

    Bytes& in_;
    CTokenKind& kind_;
    std::string* defineName_;
    std::string& text_;
    int& value_;
};

}  // namespace

int NextCToken(FILE* file, CTokenKind* kind, std::string* defineName, std::string* text, int* value)
{
    if (!file || !kind || !text || !value) return 0;
    // A fresh source and tokenizer are built per call, so nothing carries over between calls
    // except the FILE's own position and pushed-back byte.
    FileBytes bytes(file);
    return Tokenizer<FileBytes>(bytes, *kind, defineName, *text, *value).Next() ? 1 : 0;
}

CTokenStream::CTokenStream(FILE* file)
    : file_(file), buffer_(new (std::nothrow) uint8_t[BufferedBytes::kSize])
{
    // When the allocation fails, capacity_ stays 0. Next then reports the end of the file, and
    // Window returns an empty view.
    if (buffer_) capacity_ = BufferedBytes::kSize;
}

CTokenStream::~CTokenStream() = default;

bool CTokenStream::Next(CToken& token)
{
    if (!file_ || !buffer_) return false;
    // BufferedBytes holds only a reference. The buffer and its positions live in the stream,
    // shared with Window and Consume.
    BufferedBytes bytes(*this);
    return Tokenizer<BufferedBytes>(bytes, token.kind, &token.defineName, token.text, token.value).Next();
}

namespace {
// One counter serves all streams. Relaxed order is enough because nothing else is synchronised
// through it.
std::atomic<uint64_t> bytesMoved{0};
}

uint64_t CTokenStream::TotalBytesMoved() { return bytesMoved.load(std::memory_order_relaxed); }

std::string_view CTokenStream::Window(size_t want)
{
    const size_t have = end_ - pos_;
    if (have < want && !atEnd_ && file_ && buffer_) {
        // Twice the window, so that the unread tail moves only after at least a window's worth
        // of bytes was consumed.
        if (want > capacity_ / 2 && want <= SIZE_MAX / 2) {
            const size_t capacity = 2 * want;
            std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[capacity]);
            if (grown) {
                std::memcpy(grown.get(), buffer_.get() + pos_, have);
                bytesMoved.fetch_add(have, std::memory_order_relaxed);
                buffer_ = std::move(grown);
                capacity_ = capacity;
                bufferStart_ += pos_;
                pos_ = 0;
                end_ = have;
            }
        }
        // The buffer stays full until the file ends, so the unread bytes fall short of `want`
        // only once the read position has passed the buffer's middle: a byte moves at most
        // once for every half buffer consumed.
        if (pos_ != 0) {
            std::memmove(buffer_.get(), buffer_.get() + pos_, have);
            bytesMoved.fetch_add(have, std::memory_order_relaxed);
            bufferStart_ += pos_;
            pos_ = 0;
            end_ = have;
        }
        // Fills until the buffer is full. Here only a read of zero bytes marks the end, unlike
        // Refill, which stops at a short read.
        while (end_ < capacity_) {
            const size_t got = std::fread(buffer_.get() + end_, 1, capacity_ - end_, file_);
            if (got == 0) {
                atEnd_ = true;
                break;
            }
            end_ += got;
        }
    }
    // The view points into the buffer, so it lasts only until the next Window or Next call moves
    // or overwrites those bytes.
    return {reinterpret_cast<const char*>(buffer_.get()) + pos_, end_ - pos_};
}

const char* SkipCComments(const char* p, const char* end)
{
    for (;;) {
        while (p != end && IsCBlank(*p)) ++p;
        if (end - p < 2 || p[0] != '/') return p;
        const char* close;
        if (p[1] == '*') {
            // Past "/*" a '*' and a '/' close the comment; "/*/" does not.
            close = p + 2;
            for (;;) {
                close = static_cast<const char*>(std::memchr(close, '/', static_cast<size_t>(end - close)));
                if (!close) return p;
                if (close - p >= 3 && close[-1] == '*') break;
                ++close;
            }
        } else if (p[1] == '/') {
            // A line comment needs its newline inside the range; p then moves past that newline.
            close = static_cast<const char*>(std::memchr(p + 2, '\n', static_cast<size_t>(end - p - 2)));
            if (!close) return p;
        } else {
            return p;
        }
        p = close + 1;
    }
}

bool ScanCInt(const char* text, int& value, const char** end)
{
    if (!text) return false;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int base = 10;
    // "0x" switches to base 16 only when a hex digit follows, so "0xg" reads as 0 with end at the
    // 'x'.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigitValue(static_cast<unsigned char>(p[2])) >= 0) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        base = 8;
    }
    const char* digits = p;
    long long magnitude = 0;
    for (;; ++p) {
        const int d = HexDigitValue(static_cast<unsigned char>(*p));
        if (d < 0 || d >= base) break;
        magnitude = magnitude * base + d;
        // Stopping at INT_MAX + 1 keeps the long long from overflowing. With a 32-bit int it still
        // admits "-2147483648" as INT_MIN, while "2147483648" fails below.
        if (magnitude > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (p == digits) return false;
    if (!negative && magnitude > INT_MAX) return false;
    value = static_cast<int>(negative ? -magnitude : magnitude);
    if (end) *end = p;
    return true;
}

std::wstring MakeArrayName(const wchar_t* path, ArrayNameFormat format)
{
    std::wstring rest = path ? path : L"";
    // Both '/' and '\\' end a directory, and the name stops at its first '.', so
    // "icons/app.small.xpm" gives "app".
    const size_t slash = rest.find_last_of(L"\\/");
    if (slash != std::wstring::npos) rest.erase(0, slash + 1);
    const size_t dot = rest.find(L'.');
    if (dot != std::wstring::npos) rest.erase(dot);

    std::wstring name;
    // The test c >= 0 matters where wchar_t is signed. Non-ASCII characters and punctuation such
    // as '-' are dropped, so "my-icon" gives "myicon".
    for (wchar_t c : rest)
        if (c >= 0 && c < 128 && (IsIdentifierStart(static_cast<int>(c)) || IsDigit(static_cast<int>(c))))
            name.push_back(c);
    if (name.empty()) return format == ArrayNameFormat::Xbm ? L"XBM" : L"XPM";
    // An identifier must not start with a digit, or our own readers would not take it.
    if (IsDigit(static_cast<int>(name[0]))) name.insert(name.begin(), L'_');
    return name;
}
