// The codec dispatch table: exactly one row per ImageType, in the order of its values.
//
// To wire a format: include its header below and fill its row, for example
//     {ImageType::Png, L"PNG", ReaderOf<ReadPngImageFrom>(), WriterOf<WritePngImageTo>(), DescribePngFileFrom},
// Readers and describers take the file the dispatcher opened (their ...From forms). ReaderOf and
// WriterOf (codec_types.h) adapt every reader and writer form, so the entries go in
// as the codec declares them. An entry left null makes the dispatchers and the report answer
// that no codec is available for that type.
#include "imagelayer/codec_table.h"

#include "imagelayer/formats/bmp_codec.h"
#include "imagelayer/formats/gif.h"
#include "imagelayer/formats/ico.h"
#include "imagelayer/formats/jpeg_codec.h"
#include "imagelayer/formats/pcx.h"
#include "imagelayer/formats/png_codec.h"
#include "imagelayer/formats/ppm.h"
#include "imagelayer/formats/psd.h"
#include "imagelayer/formats/sgi.h"
#include "imagelayer/formats/tga.h"
#include "imagelayer/formats/tiff_codec.h"
#include "imagelayer/formats/xbm.h"
#include "imagelayer/formats/xpm.h"

namespace {

constexpr ImageCodec kCodecs[kImageTypeCount] = {
    {ImageType::Unknown, L"", nullptr, nullptr, nullptr},
    {ImageType::Bmp, L"BMP", ReaderOf<ReadBmpImageFrom>(), WriterOf<WriteBmpImageTo>(), DescribeBmpFileFrom},
    {ImageType::Gif, L"GIF", ReaderOf<ReadGifImageFrom>(), WriterOf<WriteGifImageTo>(), DescribeGifFileFrom},
    {ImageType::Jpeg, L"JPEG", ReaderOf<ReadJpegImageFrom>(), WriterOf<WriteJpegImageTo>(), DescribeJpegFileFrom},
    {ImageType::Pcx, L"PCX", ReaderOf<ReadPcxImageFrom>(), WriterOf<WritePcxImageTo>(), DescribePcxFileFrom},
    {ImageType::Png, L"PNG", ReaderOf<ReadPngImageFrom>(), WriterOf<WritePngImageTo>(), DescribePngFileFrom},
    {ImageType::Ppm, L"PPM", ReaderOf<ReadPpmImageFrom>(), WriterOf<WritePpmImageTo>(), DescribePpmFileFrom},
    {ImageType::Psd, L"PSD", ReaderOf<ReadPsdImageFrom>(), WriterOf<WritePsdImageTo>(), DescribePsdFileFrom},
    {ImageType::Sgi, L"SGI", ReaderOf<ReadSgiImageFrom>(), WriterOf<WriteSgiImageTo>(), DescribeSgiFileFrom},
    {ImageType::Tga, L"TGA", ReaderOf<ReadTgaImageFrom>(), WriterOf<WriteTgaImageTo>(), DescribeTgaFileFrom},
    {ImageType::Tiff, L"TIFF", ReaderOf<ReadTiffImageFrom>(), WriterOf<WriteTiffImageTo>(), DescribeTiffFileFrom},
    {ImageType::Xbm, L"XBM", ReaderOf<ReadXbmImageFrom>(), WriterOf<WriteXbmImageTo>(), DescribeXbmFileFrom},
    {ImageType::Xpm, L"XPM", ReaderOf<ReadXpmImageFrom>(), WriterOf<WriteXpmImageTo>(), DescribeXpmFileFrom},
    {ImageType::Ico, L"ICO", ReaderOf<ReadIcoImageFrom>(), WriterOf<WriteIcoImageTo>(), DescribeIcoFileFrom},
};

constexpr bool RowsFollowTheirTypes()
{
    for (int i = 0; i < kImageTypeCount; ++i)
        if (static_cast<int>(kCodecs[i].type) != i) return false;
    return true;
}
static_assert(RowsFollowTheirTypes(), "one row per ImageType, in the order of its values");

}  // namespace

const ImageCodec& CodecFor(ImageType type)
{
    const int index = static_cast<int>(type);
    return index > 0 && index < kImageTypeCount ? kCodecs[index] : kCodecs[0];
}
