/*
 * Builds the file-dialog filter: description and pattern fields, each ended by '|'. The open and
 * save variants differ only in the first, second and fourteenth rows. Opening adds .rle, .rgba and
 * .bw, which saving does not list.
 */
#include "imagelayer/image_file.h"

namespace {

// A description shown to the user, and its semicolon-separated patterns.
struct FilterRow {
    const wchar_t* description;
    const wchar_t* patterns;
};

// Rows 1, 2 and 14 differ between the two filters; the others are shared.
constexpr FilterRow kOpenAll = {
    L"All image files (*.bmp;*.gif;*.ico;*.jpg;*.jpeg;*.ppm;*.tga;*.png;*.tif;*.tiff;*.psd;*.rle;*.pcx;*.xpm;*.xbm;*.rgba;*.bw)",
    L"*.bmp;*.gif;*.ico;*.jpg;*.jpeg;*.ppm;*.tga;*.pcx;*.png;*.tif;*.tiff;*.psd;*.rle;*.xpm;*.xbm;*.rgba;*.bw"};
constexpr FilterRow kSaveAll = {
    L"All image files (*.bmp;*.gif;*.ico;*.jpg;*.jpeg;*.ppm;*.png;*.tif;*.tiff;*.psd;*.tga;*.pcx;*.xpm;*.xbm;*.sgi;*.rgb)",
    L"*.bmp;*.gif;*.ico;*.jpg;*.jpeg;*.ppm;*.png;*.tif;*.tiff;*.psd;*.pcx;*.tga;*.xpm;*.xbm;*.sgi;*.rgb"};
constexpr FilterRow kOpenBitmap = {L"Windows bitmap (*.bmp;*.rle;*.dib)", L"*.bmp;*.rle;*.dib"};
constexpr FilterRow kSaveBitmap = {L"Windows bitmap (*.bmp;*.dib)", L"*.bmp;*.dib"};
constexpr FilterRow kOpenSgi = {L"SGI image (*.sgi;*.rgb;*.rgba;*.bw)", L"*.sgi;*.rgb;*.rgba;*.bw"};
constexpr FilterRow kSaveSgi = {L"SGI image (*.sgi;*.rgb)", L"*.sgi;*.rgb"};

// Eleven rows shared by both filters, in the order shown.
constexpr FilterRow kMiddleRows[] = {
    {L"JPEG image (*.jpg;*.jpeg)", L"*.jpg;*.jpeg"},
    {L"Compuserve GIF (*.gif)", L"*.gif"},
    {L"Portable Pixmap (*.ppm)", L"*.ppm"},
    {L"Portable Network Graphic (*.png)", L"*.png"},
    {L"Tagged Image File Format (*.tif;*.tiff)", L"*.tif;*.tiff"},
    {L"Adobe Photoshop Document (*.psd)", L"*.psd"},
    {L"Truevision Targa (*.tga)", L"*.tga"},
    {L"ZSoft PC Paintbrush (*.pcx)", L"*.pcx"},
    {L"Windows icon (*.ico)", L"*.ico"},
    {L"X Pixmap (*.xpm)", L"*.xpm"},
    {L"X Bitmap (*.xbm)", L"*.xbm"},
};
constexpr FilterRow kAllFiles = {L"All files (*.*)", L"*.*"};

// Each row adds two fields, so the result always ends in '|': kAllFiles adds "All files
// (*.*)|*.*|".
void Append(std::wstring& filter, const FilterRow& row)
{
    filter += row.description;
    filter += L'|';
    filter += row.patterns;
    filter += L'|';
}

}  // namespace

// Any nonzero forOpen selects the open rows; either way the result has 15 rows and 30 fields.
std::wstring GetImageFileFilter(int forOpen)
{
    std::wstring filter;
    Append(filter, forOpen ? kOpenAll : kSaveAll);
    Append(filter, forOpen ? kOpenBitmap : kSaveBitmap);
    for (const FilterRow& row : kMiddleRows) Append(filter, row);
    Append(filter, forOpen ? kOpenSgi : kSaveSgi);
    Append(filter, kAllFiles);
    return filter;
}
