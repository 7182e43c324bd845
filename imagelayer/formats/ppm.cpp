/*
 * Reads binary (P6) and text (P3) PPM pictures into 32-bit bitmaps, writes binary PPM with three
 * bytes a pixel, and reports a file's header. The reader parses the magic and the three header
 * numbers through SkipPpmSpace, ReadPpmToken and ParseTokenNumber. It then checks the size against
 * the bitmap cap and against the bytes left in the file, all before allocating. Pixels follow row
 * by row, each sample scaled from 0..maxValue to 0..255 and stored blue, green, red. The
 * path-taking functions hand a descriptor to the descriptor-taking ones through the shared
 * picture-file helpers.
 */
#include "imagelayer/formats/ppm.h"
#include "imagelayer/formats/picture_read.h"

#include "base/checked_size.h"
#include "base/utf8.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace {

// Upper bound on the header's maximum value; with it, a 16-bit sample times 255 stays far inside
// int64.
constexpr int kMaxSampleValue = 65535;

// Every byte from 0 to 32 separates tokens; the negative end-of-file value does not.
bool IsPpmSpace(int c) { return c >= 0 && c <= 32; }

// 99 marks a non-digit: it is not below any base used (8, 10, 16), so every `< base` test rejects
// it.
int DigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// An integer at the start of `token`, C-style: optional sign, then hexadecimal behind 0x,
// octal behind a leading 0, else decimal; the rest of the token is ignored. Saturates at the
// int64 range so that a huge value stays huge.
std::optional<int64_t> ParseTokenNumber(const std::string& token)
{
    // Examples: "0x1F" gives 31, "017" gives 15, "09" gives 0 and stops at '9', and "0x" or "0xg"
    // read as a plain 0 in base 8.
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    int base = 10;
    if (i < token.size() && token[i] == '0') {
        base = 8;
        if (i + 2 < token.size() && (token[i + 1] == 'x' || token[i + 1] == 'X') &&
            DigitValue(token[i + 2]) < 16) {
            base = 16;
            i += 2;
        }
    }
    // A token with no leading digit of its base, such as "abc" or "-", yields nullopt.
    if (i >= token.size() || DigitValue(token[i]) >= base) return std::nullopt;
    int64_t value = 0;
    for (; i < token.size() && DigitValue(token[i]) < base; ++i) {
        // The test keeps value * base + 15 within int64 before it is computed; once saturated, the
        // value stays at the maximum for the rest of the digits.
        if (value > (std::numeric_limits<int64_t>::max() - 15) / base)
            value = std::numeric_limits<int64_t>::max();
        else
            value = value * base + DigitValue(token[i]);
    }
    return negative ? -value : value;
}

// Nullopt at end of file (SkipPpmSpace gives 0) or for a non-numeric token; terminator receives
// the byte that ended the token.
std::optional<int64_t> ReadHeaderNumber(CheckedFileReader& file, int* terminator)
{
    const int first = SkipPpmSpace(file);
    if (first == 0) return std::nullopt;
    return ParseTokenNumber(ReadPpmToken(first, file, terminator));
}

// Truncating division maps 0..maxValue onto 0..255, and anything above maxValue clamps to 255.
// Example: maxValue 1023 and sample 512 give 512*255/1023 = 127.
uint8_t ScaleSample(int64_t sample, int64_t maxValue)
{
    return static_cast<uint8_t>(std::min<int64_t>(sample * 255 / maxValue, 255));
}

struct PpmHeader {
    bool binary = false;
    int64_t width = 0, height = 0, maxValue = 0;
    int terminator = -1;  // the byte behind the maximum value
};

enum class HeaderResult { Ok, BadMagic, MissingNumber };

// BadMagic when the first two bytes are not P3 or P6; numbersRead counts how many of width, height
// and maxValue were read before a failure.
HeaderResult ReadPpmHeader(CheckedFileReader& file, PpmHeader& header, int* numbersRead)
{
    *numbersRead = 0;
    uint8_t magic[2];
    if (!file.Read(magic, 2) || magic[0] != 'P' || (magic[1] != '3' && magic[1] != '6'))
        return HeaderResult::BadMagic;
    header.binary = magic[1] == '6';
    int64_t* fields[] = {&header.width, &header.height, &header.maxValue};
    for (int64_t* field : fields) {
        const auto value = ReadHeaderNumber(file, &header.terminator);
        if (!value) return HeaderResult::MissingNumber;
        *field = *value;
        ++*numbersRead;
    }
    return HeaderResult::Ok;
}

// Binary samples, one row at a time into the 32-bit pixels.
bool ReadBinaryPixels(CheckedFileReader& file, ImageBitmap& image, int64_t maxValue)
{
    const int width = image.Width();
    // Samples above 8 bits take two bytes each, most significant byte first.
    const size_t sampleBytes = maxValue > 255 ? 2 : 1;
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3 * sampleBytes);
    // One-byte samples are 0..255, so a table of all 256 scalings saves a division per sample;
    // when maxValue is below 255, bytes above it clamp to 255.
    uint8_t lut[256];
    for (int s = 0; s < 256; ++s) lut[s] = ScaleSample(s, maxValue);
    for (int y = 0; y < image.Height(); ++y) {
        if (!file.Read(row.data(), row.size())) return false;
        uint8_t* out = image.Row(y);
        if (sampleBytes == 1) {
            for (int x = 0; x < width; ++x, out += 4) {
                // File order is R, G, B; the bitmap keeps B, G, R in bytes 0..2, and the fourth
                // byte is not written.
                out[2] = lut[row[3 * x]];
                out[1] = lut[row[3 * x + 1]];
                out[0] = lut[row[3 * x + 2]];
            }
        } else {
            auto sample = [&](size_t i) {
                // The shift promotes to int, so values up to 65535 reach ScaleSample intact.
                return ScaleSample(row[2 * i] << 8 | row[2 * i + 1], maxValue);
            };
            for (int x = 0; x < width; ++x, out += 4) {
                out[2] = sample(3 * x);
                out[1] = sample(3 * x + 1);
                out[0] = sample(3 * x + 2);
            }
        }
    }
    return true;
}

// Channels run from 2 down to 0, so the file's R, G, B land as B, G, R; any missing or
// out-of-range value fails the whole read.
bool ReadTextPixels(CheckedFileReader& file, ImageBitmap& image, int maxValue)
{
    for (int y = 0; y < image.Height(); ++y) {
        uint8_t* out = image.Row(y);
        for (int x = 0; x < image.Width(); ++x, out += 4) {
            for (int channel = 2; channel >= 0; --channel) {
                const int value = ReadPpmNumber(file, maxValue);
                if (value < 0) return false;
                out[channel] = static_cast<uint8_t>(value);
            }
        }
    }
    return true;
}

}  // namespace

// Returns the first byte that is not space, or 0 at end of file. A '#' starts a comment only where
// a token would begin, and the comment runs to '\n'; inside a token, ReadPpmToken keeps '#' as a
// character.
int SkipPpmSpace(CheckedFileReader& file)
{
    for (;;) {
        int c = file.Get();
        if (c < 0) return 0;
        if (c == '#') {
            while (c != '\n') {
                c = file.Get();
                if (c < 0) return 0;
            }
            continue;
        }
        if (!IsPpmSpace(c)) return c;
    }
}

// The token runs from `first` to a space byte or end of file, and that byte or the negative end
// value goes to terminator. A token longer than kMaxPpmToken comes back empty, which
// ParseTokenNumber rejects.
std::string ReadPpmToken(int first, CheckedFileReader& file, int* terminator)
{
    std::string token(1, static_cast<char>(first));
    for (;;) {
        const int c = file.Get();
        if (c < 0 || IsPpmSpace(c)) {
            *terminator = c;
            return token;
        }
        if (token.size() == kMaxPpmToken) {
            *terminator = c;
            return {};
        }
        token.push_back(static_cast<char>(c));
    }
}

// The next sample scaled to 0..255, or -1 at end of file, on a bad token, or on a value outside
// 0..maxValue. Example: maxValue 15 and token "15" give 255.
int ReadPpmNumber(CheckedFileReader& file, int maxValue)
{
    const int first = SkipPpmSpace(file);
    if (first == 0 || maxValue <= 0) return -1;
    int terminator;
    const auto value = ParseTokenNumber(ReadPpmToken(first, file, &terminator));
    if (!value || *value < 0 || *value > maxValue) return -1;
    return ScaleSample(*value, maxValue);
}

int ReadPpmImageFrom(int fd, const wchar_t* path, ImageBitmap& image, ErrorText& error)
{
    image.Reset();
    CheckedFileReader file(fd);
    if (!file.IsOpen()) {
        error = L"file " + std::wstring(path) + L" could not be opened for reading";
        return 0;
    }
    error.clear();

    PpmHeader header;
    int numbersRead;
    bool valid = ReadPpmHeader(file, header, &numbersRead) == HeaderResult::Ok &&
                 header.width >= 1 && header.height >= 1 && header.maxValue >= 1 &&
                 header.maxValue <= kMaxSampleValue;
    if (valid) {
        size_t pixelBytes;
        // The bitmap takes 4 bytes a pixel; Mul3 must succeed and the byte count stay within
        // kMaxBitmapBytes, which also bounds the uint64 product below.
        const bool fitsCap = header.width <= INT32_MAX && header.height <= INT32_MAX &&
                             checked::Mul3(header.width, header.height, 4, pixelBytes) &&
                             pixelBytes <= checked::kMaxBitmapBytes;
        if (!fitsCap) {
            error = L"failed to create bitmap in memory";
            valid = false;
        } else {
            // Every sample needs at least one byte of the file (two in 16-bit binary files).
            const uint64_t sampleBytes = header.binary && header.maxValue > 255 ? 2 : 1;
            // Example: a 1000 x 1000 P6 with maxValue 255 needs 3,000,000 bytes left, so a short
            // file is refused before allocation.
            const uint64_t needed = static_cast<uint64_t>(header.width) * header.height * 3 * sampleBytes;
            valid = needed <= file.Remaining();
        }
    }
    if (valid) {
        // The cap check has already held width and height to the int range.
        image = ImageBitmap::Create(static_cast<int>(header.width), static_cast<int>(header.height), 32, true);
        if (image.IsEmpty()) {
            error = L"failed to create bitmap in memory";
            valid = false;
        }
    }
    if (valid && header.binary) {
        // A CR behind the maximum value may be followed by the LF of a CR LF line end.
        if (header.terminator == '\r') {
            const uint64_t at = file.Position();
            if (file.Get() != '\n') file.Seek(at);
        }
        // A negative terminator means the file ended right after the maximum value.
        valid = header.terminator >= 0 && ReadBinaryPixels(file, image, header.maxValue);
    } else if (valid) {
        // maxValue is at most 65535 here, so the int cast keeps it.
        valid = ReadTextPixels(file, image, static_cast<int>(header.maxValue));
    }
    if (valid) return 1;

    // No partial picture is returned, and an error set earlier (cap or allocation) wins over the
    // generic message.
    image.Reset();
    if (error.empty())
        error = L"an error occurred while reading from " + std::wstring(path) + L". File is not a valid PPM file";
    return 0;
}

int WritePpmImageTo(int fd, const wchar_t* path, const ImageBitmap& image, ErrorText& error, const wchar_t* comment)
{
    if (image.Width() == 0 || image.Height() == 0) {
        error = L"unable to save PPM file " + std::wstring(path) + L": invalid bitmap..";
        return 0;
    }
    const std::wstring openError = L"error opening " + std::wstring(path) + L" for writing. Unable to save .ppm file";
    // The loop below reads these as rows of width * 4 bytes.
    const std::vector<uint8_t> pixels = GetDibBits(image, 32, true);
    if (pixels.empty()) {
        error = openError;
        return 0;
    }
    CheckedFileWriter file(fd, path);
    if (!file.IsOpen()) {
        error = file.Failure(openError);
        return 0;
    }
    // After 255 comes a single '\n', the one whitespace byte that precedes the binary samples.
    std::string header = "P6\r\n";
    if (comment) header.append("#").append(WideToUtf8(comment)).append("\r\n");
    header += std::to_string(image.Width()) + " " + std::to_string(image.Height()) + "\r\n255\n";
    file.Write(header.data(), header.size());

    const size_t width = static_cast<size_t>(image.Width());
    std::vector<uint8_t> row(width * 3);
    // Writing stops at the first failed write, and Close then reports the failure.
    for (int y = 0; y < image.Height() && !file.Failed(); ++y) {
        const uint8_t* in = pixels.data() + static_cast<size_t>(y) * width * 4;
        for (size_t x = 0; x < width; ++x, in += 4) {
            // Bitmap B, G, R becomes the file's R, G, B, and the fourth byte is dropped.
            row[3 * x] = in[2];
            row[3 * x + 1] = in[1];
            row[3 * x + 2] = in[0];
        }
        file.Write(row.data(), row.size());
    }
    if (!file.Close()) {
        // The part written so far stays, as it did before.
        error = file.Failure(L"an error occurred when writing to " + std::wstring(path) + L". Unable to save PPM file");
        return 0;
    }
    return 1;
}

// The mode line is reported even when a later header number is missing, and values are clamped to
// int, so a huge width shows as 2147483647.
std::wstring DescribePpmFileFrom(int fd, const wchar_t*)
{
    CheckedFileReader file(fd);
    if (!file.IsOpen()) return L"failed to open file\r\n";
    PpmHeader header;
    int numbersRead;
    const HeaderResult result = ReadPpmHeader(file, header, &numbersRead);
    // A bad magic gives no mode line, since binary is known only from a valid magic.
    if (result == HeaderResult::BadMagic) return L"an error occurred reading the file\r\n";
    std::wstring text = header.binary ? L"mode: binary\r\n" : L"mode: text\r\n";
    if (result != HeaderResult::Ok) return text + L"an error occurred reading the file\r\n";
    auto asInt = [](int64_t v) {
        return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    text += L"width x height; " + std::to_wstring(asInt(header.width)) + L" x " +
            std::to_wstring(asInt(header.height)) + L"\r\nmaximum color value: " +
            std::to_wstring(asInt(header.maxValue)) + L"\r\n";
    return text;
}

// ReadPictureFile opens the path and calls the descriptor reader with it.
int ReadPpmImage(const wchar_t* path, ImageBitmap& image, ErrorText& error)
{
    return ReadPictureFile(path, image, nullptr, error, [&](int fd) { return ReadPpmImageFrom(fd, path, image, error); });
}

std::wstring DescribePpmFile(const wchar_t* path)
{
    return DescribePictureFile(path, [path](int fd) { return DescribePpmFileFrom(fd, path); });
}
