#include "imagelayer/formats/jpeg_codec.h"
#include "imagelayer/formats/picture_read.h"

#include "imagelayer/color_models.h"
#include "base/files/file_access.h"
#include "imagelayer/formats/codec_support.h"
#include "base/utf8.h"

#include <cstdio>  // jpeglib.h needs FILE first
#include <jpeglib.h>
#include <jerror.h>

#include <new>
#include <vector>

// Every operation owns its error manager: the library's message goes into that operation's
// ErrorText and a fatal error jumps back into the step that made the call (RunLibraryStep).

namespace {

struct JpegErrorManager {
    jpeg_error_mgr library;  // first, so the library's pointer is the manager's address
    std::jmp_buf jump;  // armed by RunLibraryStep
    ErrorText* error;
};

JpegErrorManager& ManagerOf(j_common_ptr cinfo)
{
    return *reinterpret_cast<JpegErrorManager*>(cinfo->err);
}

// The running operation's text becomes "JPG error: " + message (assigned: the latest wins).
void ReportJpegMessage(ErrorText& error, const char* message) noexcept
{
    try {
        error = L"JPG error: " + Utf8ToWide(message);
    } catch (const std::bad_alloc&) {
    }
}

// The library keeps its own warning policy: only the first warning of an operation arrives here.
void OutputJpegMessage(j_common_ptr cinfo)
{
    char message[JMSG_LENGTH_MAX] = {};
    cinfo->err->format_message(cinfo, message);
    ReportJpegMessage(*ManagerOf(cinfo).error, message);
}

[[noreturn]] void ExitJpegOperation(j_common_ptr cinfo)
{
    cinfo->err->output_message(cinfo);
    jpeg_destroy(cinfo);
    std::longjmp(ManagerOf(cinfo).jump, 1);
}

void InstallErrorManager(JpegErrorManager& manager, ErrorText& error)
{
    jpeg_std_error(&manager.library);
    manager.library.error_exit = ExitJpegOperation;
    manager.library.output_message = OutputJpegMessage;
    manager.error = &error;
}

std::wstring ComponentMessage(int count, const wchar_t* model)
{
    return L"unknown amount of color components (" + std::to_wstring(count) + L") for " + model +
           L" model in JPEG file";
}

// ---------------------------------------------------------------------------------------------
// Reading

struct JpegReader {
    JpegErrorManager manager;
    jpeg_decompress_struct cinfo;
    FILE* file = nullptr;
    ImageBitmap image;
    std::vector<JSAMPLE> cmykRow;
    std::vector<JSAMPROW> rows;

    JpegReader(FILE* f, ErrorText& error) : cinfo{}, file(f)
    {
        InstallErrorManager(manager, error);
        cinfo.err = &manager.library;
    }
    // Safe after the library destroyed the object itself: a second destroy does nothing.
    ~JpegReader() { jpeg_destroy_decompress(&cinfo); }
    ErrorText& Error() { return *manager.error; }
};

// Chooses the output form and makes the bitmap, before the library allocates for the whole
// image, so a header claiming a huge size fails here.
bool PrepareImage(JpegReader& r)
{
    const int width = static_cast<int>(r.cinfo.image_width), height = static_cast<int>(r.cinfo.image_height);
    switch (r.cinfo.out_color_space) {
    case JCS_GRAYSCALE:
        r.image = ImageBitmap::Create(width, height, 8, true, GreyColorTable(256));
        break;
    case JCS_RGB:
        r.cinfo.out_color_space = JCS_EXT_BGR;  // the order a 24-bit bitmap keeps
        r.image = ImageBitmap::Create(width, height, 24, true);
        break;
    case JCS_CMYK:
        r.image = ImageBitmap::Create(width, height, 24, true);
        break;
    default:
        r.Error() = L"unknown or unsupported colour space in JPG file";
        return false;
    }
    if (!r.image) {
        r.Error() = L"failed to create bitmap in memory";
        return false;
    }
    try {
        r.rows.resize(static_cast<size_t>(height));
        for (int y = 0; y < height; ++y) r.rows[static_cast<size_t>(y)] = r.image.Row(y);
        if (r.cinfo.out_color_space == JCS_CMYK) r.cmykRow.resize(static_cast<size_t>(width) * 4);
    } catch (const std::bad_alloc&) {
        r.Error() = L"failed to create bitmap in memory";
        return false;
    }
    return true;
}

bool CheckComponents(JpegReader& r)
{
    const int count = r.cinfo.output_components;
    switch (r.cinfo.out_color_space) {
    case JCS_CMYK:
        if (count == 4) return true;
        r.Error() = ComponentMessage(count, L"CMYK");
        return false;
    case JCS_GRAYSCALE:
        if (count == 1) return true;
        r.Error() = ComponentMessage(count, L"grayscale");
        return false;
    default:
        if (count == 3) return true;
        r.Error() = ComponentMessage(count, L"RGB");
        return false;
    }
}

// Adobe CMYK files store inverted inks.
void ConvertCmykRow(const JSAMPLE* in, uint8_t* out, JDIMENSION width)
{
    for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3)
        CmykToRgb(255 - in[0], 255 - in[1], 255 - in[2], 255 - in[3], &out[2], &out[1], &out[0]);
}

void ReadRows(JpegReader& r)
{
    const bool cmyk = r.cinfo.out_color_space == JCS_CMYK;
    while (r.cinfo.output_scanline < r.cinfo.output_height) {
        const JDIMENSION y = r.cinfo.output_scanline;
        if (cmyk) {
            JSAMPROW row = r.cmykRow.data();
            if (jpeg_read_scanlines(&r.cinfo, &row, 1) == 1) ConvertCmykRow(row, r.rows[y], r.cinfo.output_width);
        } else {
            jpeg_read_scanlines(&r.cinfo, &r.rows[y], r.cinfo.output_height - y);
        }
    }
    jpeg_finish_decompress(&r.cinfo);
}

// A progressive file's coefficients come on top of the bitmap: the library may take at most
// twice the bitmap and 64 MiB, or it stops with its own message instead of allocating more.
void LimitLibraryMemory(JpegReader& r)
{
    r.cinfo.mem->max_memory_to_use = static_cast<long>(2 * r.image.ImageSize() + (size_t{64} << 20));
}

// False with the library's or the reader's message in the error text.
bool Decode(JpegReader& r)
{
    return RunLibraryStep(r.manager.jump, [&] {
               jpeg_create_decompress(&r.cinfo);
               jpeg_stdio_src(&r.cinfo, r.file);
               jpeg_read_header(&r.cinfo, TRUE);
           }) &&
           PrepareImage(r) && RunLibraryStep(r.manager.jump, [&] {
               LimitLibraryMemory(r);
               jpeg_start_decompress(&r.cinfo);
           }) &&
           CheckComponents(r) && RunLibraryStep(r.manager.jump, [&] { ReadRows(r); });
}

// ---------------------------------------------------------------------------------------------
// Writing

// The library's output goes through the file's own writer, which keeps the system's reason of a
// failed write for the message.
struct JpegDestination {
    jpeg_destination_mgr library;  // first, so the library's pointer is the destination's address
    CheckedFileWriter* file;
    JOCTET buffer[4096];
};

JpegDestination& DestinationOf(j_compress_ptr cinfo)
{
    return *reinterpret_cast<JpegDestination*>(cinfo->dest);
}

void StartDestination(j_compress_ptr cinfo)
{
    JpegDestination& d = DestinationOf(cinfo);
    d.library.next_output_byte = d.buffer;
    d.library.free_in_buffer = sizeof d.buffer;
}

// Writes the first `size` bytes of the buffer, or raises the library's write error.
void WriteDestination(j_compress_ptr cinfo, size_t size)
{
    JpegDestination& d = DestinationOf(cinfo);
    if (!d.file->Write(d.buffer, size)) ERREXIT(cinfo, JERR_FILE_WRITE);
    StartDestination(cinfo);
}

boolean EmptyDestination(j_compress_ptr cinfo)
{
    WriteDestination(cinfo, sizeof DestinationOf(cinfo).buffer);
    return TRUE;
}

void EndDestination(j_compress_ptr cinfo)
{
    WriteDestination(cinfo, sizeof DestinationOf(cinfo).buffer - DestinationOf(cinfo).library.free_in_buffer);
}

struct JpegWriter {
    JpegErrorManager manager;
    jpeg_compress_struct cinfo;
    JpegDestination destination{};
    std::vector<JSAMPROW> rows;

    JpegWriter(CheckedFileWriter& file, ErrorText& error) : cinfo{}
    {
        InstallErrorManager(manager, error);
        cinfo.err = &manager.library;
        destination.library.init_destination = StartDestination;
        destination.library.empty_output_buffer = EmptyDestination;
        destination.library.term_destination = EndDestination;
        destination.file = &file;
    }
    ~JpegWriter() { jpeg_destroy_compress(&cinfo); }
};

void EncodeRows(JpegWriter& w, JDIMENSION width, JDIMENSION height)
{
    jpeg_create_compress(&w.cinfo);
    w.cinfo.dest = &w.destination.library;
    w.cinfo.image_width = width;
    w.cinfo.image_height = height;
    w.cinfo.input_components = 3;
    w.cinfo.in_color_space = JCS_EXT_BGR;  // the bitmap's byte order; the file is RGB as ever
    jpeg_set_defaults(&w.cinfo);
    jpeg_start_compress(&w.cinfo, TRUE);
    jpeg_write_scanlines(&w.cinfo, w.rows.data(), height);
    jpeg_finish_compress(&w.cinfo);
}

// ---------------------------------------------------------------------------------------------
// The report

struct JpegDescriber {
    JpegErrorManager manager;
    jpeg_decompress_struct cinfo;
    FILE* file = nullptr;

    JpegDescriber(FILE* f, ErrorText& error) : cinfo{}, file(f)
    {
        InstallErrorManager(manager, error);
        cinfo.err = &manager.library;
    }
    ~JpegDescriber() { jpeg_destroy_decompress(&cinfo); }
};

void StartDecompressor(JpegDescriber& d)
{
    jpeg_create_decompress(&d.cinfo);
    jpeg_stdio_src(&d.cinfo, d.file);
    jpeg_read_header(&d.cinfo, TRUE);
    // The output form without starting the decompressor, which would allocate for the whole
    // image (a progressive file's coefficients) although the report needs only the header.
    jpeg_calc_output_dimensions(&d.cinfo);
}

const wchar_t* ColourSpaceName(J_COLOR_SPACE space)
{
    switch (space) {
    case JCS_GRAYSCALE: return L"gray scales";
    case JCS_RGB: return L"RGB";
    case JCS_YCbCr: return L"YCbCr";
    case JCS_CMYK: return L"CMYK";
    case JCS_YCCK: return L"YCCK";
    default: return L"unknown";
    }
}

}  // namespace

int ReadJpegImageFrom(int fd, const wchar_t* path, ImageBitmap& image, ErrorText& error)
{
    image.Reset();
    error.clear();
    FilePtr file = ReadStreamOn(fd);
    if (!file) {
        error = L"failed to open " + std::wstring(path) + L" for reading";
        return 0;
    }
    try {
        JpegReader r(file.get(), error);
        if (!Decode(r)) {
            if (error.empty()) error = L"internal error";
            return 0;
        }
        image = std::move(r.image);
        return 1;
    } catch (const std::bad_alloc&) {
        image.Reset();
        error = L"failed to create bitmap in memory";
        return 0;
    }
}

int WriteJpegImageTo(int fd, const wchar_t* path, const ImageBitmap& image, ErrorText& error)
{
    // The library refuses a larger side only once the file is made; refused here, in its words,
    // no file is touched.
    if (image.Width() > JPEG_MAX_DIMENSION || image.Height() > JPEG_MAX_DIMENSION) {
        error = L"JPG error: Maximum supported image dimension is " + std::to_wstring(JPEG_MAX_DIMENSION) + L" pixels";
        return 0;
    }
    CheckedFileWriter file(fd, path);
    if (!file.IsOpen()) {
        error = file.Failure(L"failed to open " + std::wstring(path) + L" for writing. Unable to save");
        return 0;
    }
    bool written = false;
    try {
        JpegWriter w(file, error);
        const BgrRows source(image);
        if (source.IsEmpty() && !image.IsEmpty()) {
            error = L"out of memory";
        } else {
            // The library only reads the rows it is given.
            for (const uint8_t* row : source.Rows()) w.rows.push_back(const_cast<JSAMPROW>(row));
            written = RunLibraryStep(w.manager.jump, [&] {
                EncodeRows(w, static_cast<JDIMENSION>(image.Width()), static_cast<JDIMENSION>(image.Height()));
            });
        }
    } catch (const std::bad_alloc&) {
        error = L"out of memory";
        written = false;
    }
    if (!written) {
        file.Close();  // the part written stays
        error = file.Failure(error);
        return 0;
    }
    return CloseWrittenFile(file, path, error) ? 1 : 0;
}

std::wstring DescribeJpegFileFrom(int fd, const wchar_t*)
{
    FilePtr file = ReadStreamOn(fd);
    if (!file) return L"failed to open file\r\n";
    ErrorText message;
    try {
        JpegDescriber d(file.get(), message);
        if (!RunLibraryStep(d.manager.jump, [&] { StartDecompressor(d); })) return L"internal error\r\nerror: " + message + L"\r\n";
        // Warnings of the header read stay out of the report.
        return SizeLine(d.cinfo.image_width, d.cinfo.image_height) + L"color space: " +
               ColourSpaceName(d.cinfo.out_color_space) + L"\r\nbytes per pixel: " +
               std::to_wstring(d.cinfo.output_components) + L"\r\n";
    } catch (const std::bad_alloc&) {
        return L"internal error\r\n";
    }
}

int ReadJpegImage(const wchar_t* path, ImageBitmap& image, ErrorText& error)
{
    return ReadPictureFile(path, image, nullptr, error, [&](int fd) { return ReadJpegImageFrom(fd, path, image, error); });
}

std::wstring DescribeJpegFile(const wchar_t* path)
{
    return DescribePictureFile(path, [path](int fd) { return DescribeJpegFileFrom(fd, path); });
}
