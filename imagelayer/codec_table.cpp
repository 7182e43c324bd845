// The codec dispatch table: exactly one row per ImageType, in the order of its values.
//
// To wire a format: include its header below and fill its row, for example
//     {ImageType::Png, L"PNG", ReaderOf<ReadPngImage>(), WriterOf<WritePngImage>(), DescribePngFile},
// ReaderOf and WriterOf (codec_types.h) adapt every reader and writer form, so the entries go in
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
    {ImageType::Bmp, L"BMP", ReaderOf<ReadBmpImage>(), WriterOf<WriteBmpImage>(), DescribeBmpFile},
    {ImageType::Gif, L"GIF", ReaderOf<ReadGifImage>(), WriterOf<WriteGifImage>(), DescribeGifFile},
    {ImageType::Jpeg, L"JPEG", ReaderOf<ReadJpegImage>(), WriterOf<WriteJpegImage>(), DescribeJpegFile},
    {ImageType::Pcx, L"PCX", ReaderOf<ReadPcxImage>(), WriterOf<WritePcxImage>(), DescribePcxFile},
    {ImageType::Png, L"PNG", ReaderOf<ReadPngImage>(), WriterOf<WritePngImage>(), DescribePngFile},
    {ImageType::Ppm, L"PPM", ReaderOf<ReadPpmImage>(), WriterOf<WritePpmImage>(), DescribePpmFile},
    {ImageType::Psd, L"PSD", ReaderOf<ReadPsdImage>(), WriterOf<WritePsdImage>(), DescribePsdFile},
    {ImageType::Sgi, L"SGI", ReaderOf<ReadSgiImage>(), WriterOf<WriteSgiImage>(), DescribeSgiFile},
    {ImageType::Tga, L"TGA", ReaderOf<ReadTgaImage>(), WriterOf<WriteTgaImage>(), DescribeTgaFile},
    {ImageType::Tiff, L"TIFF", ReaderOf<ReadTiffImage>(), WriterOf<WriteTiffImage>(), DescribeTiffFile},
    {ImageType::Xbm, L"XBM", ReaderOf<ReadXbmImage>(), WriterOf<WriteXbmImage>(), DescribeXbmFile},
    {ImageType::Xpm, L"XPM", ReaderOf<ReadXpmImage>(), WriterOf<WriteXpmImage>(), DescribeXpmFile},
    {ImageType::Ico, L"ICO", ReaderOf<ReadIcoImage>(), WriterOf<WriteIcoImage>(), DescribeIcoFile},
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
