#pragma once
// XBM and XPM images are fragments of C source. This is the small tokenizer their readers and
// reports share, the "%i" number scan they apply to define lines and value strings, and the
// array name their writers derive from the file name.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

enum class CTokenKind : int {
    Identifier = 0,   // letter, '_' or '#', then letters, digits, '_', '#', '.'
    Integer = 1,      // decimal, octal or hexadecimal; text holds the digits
    RealNumber = 2,   // any other number-like token, and a character literal
    String = 3,       // double-quoted; text holds the contents with escapes resolved
    Error = 4,        // a malformed token: readers stop here
    Punctuation = 5,  // any other single byte; value is its code as a signed char
    Define = 6,       // a whole #define line: defineName and the rest of the line
};

// Reads the next token from `file` (opened "rb"). Returns 0 at the end of the file before a
// token begins, else stores the kind and returns 1 (also for Error). The file is left directly
// after the token. Read errors count as the end of the file.
int NextCToken(FILE* file, CTokenKind* kind, std::string* defineName, std::string* text, int* value);

struct CToken {
    CTokenKind kind = CTokenKind::Error;
    std::string defineName;
    std::string text;
    int value = 0;

    bool IsPunctuation(char c) const { return kind == CTokenKind::Punctuation && value == c; }
    bool IsIdentifier(const char* name) const { return kind == CTokenKind::Identifier && text == name; }
};

// The same tokens as NextCToken, read through a buffer of its own: for the readers, which
// never look at the file position. The file stays the caller's.
class CTokenStream {
public:
    explicit CTokenStream(FILE* file);
    ~CTokenStream();
    CTokenStream(const CTokenStream&) = delete;
    CTokenStream& operator=(const CTokenStream&) = delete;

    // False at the end of the file, as NextCToken's 0.
    bool Next(CToken& token);

    // For a reader's fast path over plain stretches of its format: the unread bytes, at least
    // `want` of them unless the file ends first (the buffer grows to hold them; when memory
    // runs out, fewer). Consume(n) takes n of them; Next() goes on after what was consumed.
    // Asking again near the end of the file costs nothing: the unread bytes move to the
    // buffer's front only once the read position has passed its middle, and never after the
    // file has ended, so a whole read moves no more bytes than it consumes.
    std::string_view Window(size_t want);
    void Consume(size_t n) { pos_ += n; }
    // How far into the file the stream has read: the bytes consumed as tokens or by Consume.
    uint64_t Position() const { return bufferStart_ + pos_; }

    // The bytes every stream has moved within its buffer so far: for tests and benchmarks that
    // check the moves stay proportional to the files read.
    static uint64_t TotalBytesMoved();

private:
    friend class BufferedBytes;
    FILE* file_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t capacity_ = 0;
    uint64_t bufferStart_ = 0;  // the file position of buffer_[0]
    size_t pos_ = 0;
    size_t end_ = 0;
    bool atEnd_ = false;  // a read found the end of the file (or an error)
};

// The blanks between tokens, on the raw byte (never the locale's).
inline bool IsCBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// For the readers' fast paths: skips blanks and the comments that end within [p, end), as the
// tokenizer would. Returns where the next token starts, or the start of a comment (or of a
// '/') that the range cuts, which the caller leaves to the tokens. Inline for the blanks, as
// it runs between every two values; comments go out of line.
const char* SkipCComments(const char* p, const char* end);
inline const char* SkipCBlanksAndComments(const char* p, const char* end)
{
    while (p != end && IsCBlank(*p)) ++p;
    return p != end && *p == '/' ? SkipCComments(p, end) : p;
}

// C's "%i": skips white space, takes a sign and a number in base 16 ("0x"), 8 (leading 0) or
// 10. False when no number starts there or it does not fit an int (where "%i" is undefined).
// On success `end` (when given) points after the number.
bool ScanCInt(const char* text, int& value, const char** end = nullptr);

enum class ArrayNameFormat { Xbm, Xpm };

// The identifier a writer prints for `path`: the file name up to its first '.', reduced to
// ASCII letters, digits, '_' and '#', "XBM" or "XPM" when nothing remains, and '_' in front
// when it starts with a digit.
std::wstring MakeArrayName(const wchar_t* path, ArrayNameFormat format);
