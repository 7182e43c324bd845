// The codec dispatch table: exactly one row per ImageType, in the order of its values.
//
// To wire a format: include its header below and fill its row, for example
//     {ImageType::Png, L"PNG", ReaderOf<ReadPngImage>(), WriterOf<WritePngImageTo>(), DescribePngFile},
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
    {ImageType::Bmp, L"BMP", ReaderOf<ReadBmpImage>(), WriterOf<WriteBmpImageTo>(), DescribeBmpFile},
    {ImageType::Gif, L"GIF", ReaderOf<ReadGifImage>(), WriterOf<WriteGifImageTo>(), DescribeGifFile},
    {ImageType::Jpeg, L"JPEG", ReaderOf<ReadJpegImage>(), WriterOf<WriteJpegImageTo>(), DescribeJpegFile},
    {ImageType::Pcx, L"PCX", ReaderOf<ReadPcxImage>(), WriterOf<WritePcxImageTo>(), DescribePcxFile},
    {ImageType::Png, L"PNG", ReaderOf<ReadPngImage>(), WriterOf<WritePngImageTo>(), DescribePngFile},
    {ImageType::Ppm, L"PPM", ReaderOf<ReadPpmImage>(), WriterOf<WritePpmImageTo>(), DescribePpmFile},
    {ImageType::Psd, L"PSD", ReaderOf<ReadPsdImage>(), WriterOf<WritePsdImageTo>(), DescribePsdFile},
    {ImageType::Sgi, L"SGI", ReaderOf<ReadSgiImage>(), WriterOf<WriteSgiImageTo>(), DescribeSgiFile},
    {ImageType::Tga, L"TGA", ReaderOf<ReadTgaImage>(), WriterOf<WriteTgaImageTo>(), DescribeTgaFile},
    {ImageType::Tiff, L"TIFF", ReaderOf<ReadTiffImage>(), WriterOf<WriteTiffImageTo>(), DescribeTiffFile},
    {ImageType::Xbm, L"XBM", ReaderOf<ReadXbmImage>(), WriterOf<WriteXbmImageTo>(), DescribeXbmFile},
    {ImageType::Xpm, L"XPM", ReaderOf<ReadXpmImage>(), WriterOf<WriteXpmImageTo>(), DescribeXpmFile},
    {ImageType::Ico, L"ICO", ReaderOf<ReadIcoImage>(), WriterOf<WriteIcoImageTo>(), DescribeIcoFile},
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
