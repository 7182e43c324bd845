/*
 * Out-of-line helpers for the codec tests: a capture of standard error, fixture writers and a
 * decoder that call libpng and libjpeg directly instead of going through the codecs under test,
 * and seeded test images and masks. StderrCapture swaps descriptor 2 for a temporary file when
 * built and puts it back in Stop. The destructor also calls Stop, so only the first Stop returns
 * the captured text. The JPEG writer and decoder work wholly in memory, and the writer saves the
 * bytes to a file only when given a path.
 */
#include "tests/support/codec_test_support.h"

#include "imagelayer/formats/codec_support.h"
#include "base/utf8.h"

#include <png.h>

#include <cstdio>
#include <jpeglib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

StderrCapture::StderrCapture()
{
    // Flush first so that text already buffered goes to the real stderr, not into the capture.
    std::fflush(stderr);
    sink_ = std::tmpfile();
    saved_ = dup(2);
    // When tmpfile or dup fails, descriptor 2 stays as it was and Stop returns empty text.
    if (sink_ && saved_ >= 0) dup2(fileno(sink_), 2);
}

StderrCapture::~StderrCapture()
{
    Stop();
}

std::string StderrCapture::Stop()
{
    std::string text;
    if (saved_ < 0) return text;
    // Flush before restoring so that buffered stdio output reaches the sink rather than the
    // restored descriptor.
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
    if (sink_) {
        // Writes through descriptor 2 moved the shared file offset to the end, so rewind before
        // reading back.
        std::rewind(sink_);
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, sink_)) > 0) text.append(buffer, n);
        std::fclose(sink_);
        sink_ = nullptr;
    }
    return text;
}

void WritePngFixture(const std::wstring& path, const PngFixture& f)
{
    FILE* file = std::fopen(WideToUtf8(path).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng longjmps here on any error: the structures and file are released, and FAIL returns
    // from this void function.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        FAIL() << "libpng refused the fixture";
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, f.width, f.height, f.depth, f.colorType,
                 f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (uint32_t c : f.palette)
        palette.push_back({static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_color_16 key{0, f.trnsRed, f.trnsGreen, f.trnsBlue, f.trnsGrey};
    // A palette alpha table takes precedence; the colour key is used only when there is none and
    // hasTrnsColor is set.
    if (!f.trnsAlpha.empty())
        png_set_tRNS(png, info, f.trnsAlpha.data(), static_cast<int>(f.trnsAlpha.size()), nullptr);
    else if (f.hasTrnsColor)
        png_set_tRNS(png, info, nullptr, 0, &key);
    std::vector<png_text> texts;
    for (const auto& [key, text] : f.texts)
        texts.push_back({PNG_TEXT_COMPRESSION_NONE, const_cast<char*>(key.c_str()),
                         const_cast<char*>(text.c_str()), text.size(), 0, nullptr, nullptr});
    if (!texts.empty()) png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
    std::vector<png_bytep> rows;
    // The row pointers point into the fixture's own rows, which must stay alive through
    // png_write_png.
    for (const Bytes& row : f.rows) rows.push_back(const_cast<png_bytep>(row.data()));
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

ImageBitmap MakeTestImage(int width, int height, int bitCount)
{
    std::vector<RgbQuad> table;
    if (bitCount <= 8)
        for (int i = 0; i < (1 << bitCount); ++i) table.push_back(MakeRgbQuad(i * 37, 255 - i, i * 11));
    ImageBitmap image = ImageBitmap::Create(width, height, bitCount, false, table);
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image.Row(y);
        for (int x = 0; x < width; ++x) {
            // Linear congruential step; its top 4 bits give noise n from 0 to 15, which is added
            // to the gradients.
            noise = noise * 1103515245u + 12345u;
            const int n = static_cast<int>(noise >> 28);
            if (bitCount == 24) {
                row[3 * x] = static_cast<uint8_t>(x * 255 / width + n);
                row[3 * x + 1] = static_cast<uint8_t>(y * 255 / height + n);
                row[3 * x + 2] = static_cast<uint8_t>((x + y) * 127 / (width + height) + n);
            } else if (bitCount == 32) {
                row[4 * x] = static_cast<uint8_t>(x + n);
                row[4 * x + 1] = static_cast<uint8_t>(y * 3);
                row[4 * x + 2] = static_cast<uint8_t>(x * y);
            } else {
                // Several indices share each byte, the first in the high bits. At 4 bits perByte
                // is 2: x=0 shifts by 4 and x=1 shifts by 0.
                const int perByte = 8 / bitCount;
                const unsigned index = static_cast<unsigned>(x + y) % (1u << bitCount);
                row[x / perByte] |= static_cast<uint8_t>(index << (8 - bitCount * (1 + x % perByte)));
            }
        }
    }
    return image;
}

MaskBitmap MakeTestMask(int width, int height)
{
    MaskBitmap mask = CreateGreyMask(width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) mask.Row(y)[x] = static_cast<uint8_t>(x == 0 ? 0 : x == 1 ? 255 : (x * 31 + y * 17) % 256);
    return mask;
}

Bytes WriteJpegFixture(const std::wstring& path, int width, int height, int components, const Bytes& samples,
                       bool progressive)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and reports its size; the buffer is copied and then
    // freed after destruction.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    // Any component count other than 1 or 3 is treated as CMYK.
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // samples must hold width * height * components bytes, rows packed without padding.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + static_cast<size_t>(cinfo.next_scanline) * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes bytes(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    if (!path.empty()) WriteBytes(path, bytes);
    return bytes;
}

Bytes SmoothSamples(int width, int height, int components)
{
    Bytes samples(static_cast<size_t>(width) * height * components);
    size_t i = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                samples[i++] = static_cast<uint8_t>((x * (c + 1) * 255 / width + y * 255 / height) / 2);
    return samples;
}

Bytes DecodeJpegSamples(const Bytes& jpeg)
{
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // The output has as many components per pixel as libjpeg chose, which is 1 for grey and 3 for
    // colour.
    const size_t stride = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
    Bytes samples(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = samples.data() + cinfo.output_scanline * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return samples;
}
