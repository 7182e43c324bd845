/*
 * Builds a plain-text report on a GIF file. It reads the signature, the logical screen size and
 * the packed flags, then walks every block up to the trailer, counting images and noting
 * interlacing, transparency, frame delays, application extensions and comment text. Image data is
 * never turned into pixels: SkipGifImageData runs the LZW decoder over it only to move the reader
 * past it and to catch broken data. ReadBlocks fills a GifFacts that DescribeGifFileFrom turns
 * into CRLF lines. On any failure the report keeps the lines already written and ends with one
 * error line.
 */
#include "imagelayer/formats/gif.h"
#include "imagelayer/formats/picture_read.h"

#include "base/file_bytes.h"
#include "imagelayer/formats/gif_blocks.h"
#include "imagelayer/formats/gif_lzw.h"
#include "base/utf8.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

// Moves the reader past one image's LZW data by decoding it into a throwaway buffer. It reports
// failure only through error, so callers must test error afterwards.
void SkipGifImageData(CheckedFileReader& file, ErrorText& error)
{
    // The tables are allocated without throwing, so a failed allocation becomes an error message
    // instead of an exception.
    std::unique_ptr<LzwDecoderTables> tables(new (std::nothrow) LzwDecoderTables);
    if (!tables) {
        error = L"out of memory";
        return;
    }
    int zeroBlockSeen = 0;
    uint8_t minCodeSize;
    if (!file.U8(minCodeSize)) {
        error = L"read error / unexpected end of file";
        return;
    }
    // A negative result from this first decode ends the skip, leaving error as the decoder set it.
    if (LzwDecode(*tables, file, 1, minCodeSize, &zeroBlockSeen, error) < 0) return;
    uint8_t scratch[4096];
    int end = 0;
    // Each run fills up to 4096 bytes, and a run shorter than a full buffer means the data has
    // stopped.
    while (LzwDecodeRun(*tables, file, scratch, 4096, &zeroBlockSeen, error, end) == 4096) {
    }
    // Codes that run out after the terminator end the image, as the reader takes them.
    if (LzwEndedEarly(*tables, end)) error.clear();
}

namespace {

struct GifFacts {
    int images = 0;
    bool interlaced = false;
    bool transparency = false;
    bool animated = false;
    bool applicationExtension = false;
    std::wstring comments;
};

// Appends the text of one comment extension. Each sub-block is cut at its first zero byte and read
// as UTF-8, and successive comments are joined by " / ". ok is true only when the sub-block reader
// returned 0 rather than a negative error.
void AppendComment(CheckedFileReader& file, GifFacts& facts, ErrorText& error, bool& ok)
{
    if (!facts.comments.empty()) facts.comments += L" / ";
    uint8_t block[256];
    int zeroBlockSeen = 0;
    int n;
    while ((n = ReadDataSubBlock(file, block, &zeroBlockSeen, error)) > 0) {
        const void* zero = std::memchr(block, 0, static_cast<size_t>(n));
        const size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - block)
                                   : static_cast<size_t>(n);
        facts.comments += Utf8ToWide(std::string_view(reinterpret_cast<const char*>(block), length));
    }
    ok = n == 0;
}

// Walks the blocks up to the trailer. False with error set (or empty for the generic message).
bool ReadBlocks(CheckedFileReader& file, GifFacts& facts, ErrorText& error)
{
    for (;;) {
        uint8_t block;
        // A short read returns with error still empty, so the caller falls back to its generic
        // message.
        if (!file.U8(block)) return false;
        if (block == gif::kTrailer) {
            // A trailer before any image descriptor counts as a failure, not as an empty report.
            if (facts.images == 0) {
                error = L"file does not contain an image";
                return false;
            }
            return true;
        }
        if (block == gif::kImageSeparator) {
            gif::ImageDescriptor d;
            if (!gif::ReadImageDescriptor(file, d)) return false;
            // This is assigned, not combined, so the report shows the interlace flag of the last
            // image only.
            facts.interlaced = d.Interlaced();
            // A local colour table holds three bytes per entry and is skipped unread.
            if (d.HasLocalTable() && !file.Skip(3ull * static_cast<unsigned>(gif::TableEntries(d.packed))))
                return false;
            // SkipGifImageData has no return value, so a non-empty error is its only failure
            // signal.
            SkipGifImageData(file, error);
            if (!error.empty()) return false;
            ++facts.images;
        } else if (block == gif::kExtension) {
            uint8_t label;
            if (!file.U8(label)) return false;
            bool ok = true;
            if (label == gif::kGraphicControl) {
                gif::GraphicControl control;
                if (!gif::ReadGraphicControl(file, control)) return false;
                // Any graphic control extension with the transparent flag or a nonzero delay sets
                // these flags for the whole file.
                facts.transparency |= control.transparent;
                facts.animated |= control.delay != 0;
            } else if (label == gif::kComment) {
                AppendComment(file, facts, error, ok);
            } else {
                if (label == gif::kApplication) facts.applicationExtension = true;
                // The sub-blocks of application extensions and of every other label are skipped.
                ok = gif::SkipSubBlocks(file, error);
            }
            if (!ok) return false;
        } else {
            // Any byte other than an image separator, an extension introducer or the trailer stops
            // the walk.
            error = L"unknown command byte";
            return false;
        }
    }
}

// Formats one int with a format string supplied by the caller.
std::wstring Format(const wchar_t* format, int value)
{
    wchar_t buffer[256];
    std::swprintf(buffer, 256, format, value);
    return buffer;
}

const wchar_t* YesNo(bool value) { return value ? L"yes" : L"no"; }

}  // namespace

// Reads from an already open descriptor. path is used only in the generic error message.
std::wstring DescribeGifFileFrom(int fd, const wchar_t* path)
{
    std::wstring text;
    ErrorText error;
    GifFacts facts;
    bool complete = false;
    CheckedFileReader file(fd);
    if (!file.IsOpen()) {
        error = L"failed to open file for reading";
    } else {
        CheckedFileReader& f = file;
        char signature[7];
        uint16_t width, height;
        uint8_t more[3];
        if (gif::ReadSignature(f, signature)) {
            text += L"GIF version: " + Utf8ToWide(signature) + L"\r\n";
            if (f.U16LE(width) && f.U16LE(height)) {
                wchar_t line[256];
                std::swprintf(line, 256, L"width x height: %i x %i\r\n", width, height);
                text += line;
                // The three bytes after the size are the packed flags, the background colour index
                // and the pixel aspect ratio; only the flags are used.
                if (f.Read(more, 3)) {
                    // This is the low three bits plus one; for example, flags 0xF7 give 7 + 1 = 8.
                    text += Format(L"bits per pixel: %i\r\n", (more[0] & 7) + 1);
                    text += std::wstring(L"global color table: ") + YesNo(more[0] & 0x80) + L"\r\n";
                    // The global table, at 3 bytes per entry, is skipped only when flag bit 0x80
                    // is set.
                    const bool tableRead = !(more[0] & 0x80) ||
                        f.Skip(3ull * static_cast<unsigned>(gif::TableEntries(more[0])));
                    complete = tableRead && ReadBlocks(f, facts, error);
                }
            }
        }
    }
    if (!complete) {
        // A failure without its own message names the path instead.
        if (error.empty()) error = std::wstring(L"an error occurred while reading ") + path;
        return text + L"error: " + error + L"\r\n";
    }
    text += Format(L"number of images: %i\r\n", facts.images);
    text += std::wstring(L"interlaced: ") + YesNo(facts.interlaced);
    text += std::wstring(L"\r\ntransparency: ") + YesNo(facts.transparency);
    text += std::wstring(L"\r\nanimated: ") + YesNo(facts.animated) + L"\r\n";
    if (facts.applicationExtension)
        text += L"note: image file contains one or more application extensions\r\n";
    if (!facts.comments.empty()) text += L"comments: " + facts.comments + L"\r\n";
    return text;
}

std::wstring DescribeGifFile(const wchar_t* path)
{
    return DescribePictureFile(path, [path](int fd) { return DescribeGifFileFrom(fd, path); });
}
