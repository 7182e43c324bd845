/*
 * Turns a filter kind and its two parameters into the status bar's words, each parameter scaled to
 * the range shown.
 */
#include "appcore/filters/filter_status.h"

#include "appcore/filters/image_filter.h"

std::wstring PreviewStatusText(int kind, int p1, int p2)
{
    switch (kind) {
    case kRemoveNoise:
        // p1 runs 0..765, the largest channel distance, so 765 shows 100% and 382 shows 49%.
        return L"Threshold: " + std::to_wstring(p1 * 100 / 765) + L"%";
    case kBlackAndWhite:
        return L"Background threshold: " + std::to_wstring(p1 * 100 / 765) + L"%";
    case kFlatten:
        return L"Color resolution: " + std::to_wstring(8 - p1) + L" bits";
    case kContrastBrightness:
        return L"Contrast: " + std::to_wstring(2 * p1 - 100) + L"% Brightness: " + std::to_wstring(2 * p2 - 100) + L"%";
    default:
        return {};
    }
}
