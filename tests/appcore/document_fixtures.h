/*
 * Builds one fixed two-window document and the exact XML expected when WriteDataXml writes it with
 * FixedDocInfo(). TwoWindows owns the snapshots, and Pointers lends const views of them, so the
 * owning vector must outlive the list. Each field set below maps to an attribute in
 * kTwoWindowsXml, and fields left unset show up there with their defaults.
 */
#pragma once
// A fixed document model for the document-file tests: two windows, one without accepted axes,
// an empty set, names with XML specials and characters beyond ASCII, selected points.

#include "appcore/files/document_content.h"

#include <memory>
#include <string>
#include <vector>

inline std::vector<std::unique_ptr<ViewSnapshot>> TwoWindows()
{
    std::vector<std::unique_ptr<ViewSnapshot>> views;

    auto first = std::make_unique<ViewSnapshot>();
    first->axisSet = 1;
    first->mode = 2;
    first->connect = 1;
    first->windowSize = 12;
    // The first two values are axisCount and the flag written as useSepAxes, followed by pixX,
    // pixY, valX and valY arrays of four; only the first axisCount entries are written, so axis 2
    // becomes pixX 110, pixY 20, valX 1, valY 0.
    first->markers = {3, 0, {10, 110, 10, 0}, {20, 20, 120, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    // The six coefficients appear as A1 to B2; the trailing 1 and 0 appear as logx TRUE and logy
    // FALSE.
    first->transform = {0.01, 0, 0, -0.01, -0.1, 1.2, 1, 0};
    // A set made with 1 gets the name "data set 1" in the XML; the second set has no points, so it
    // is written as an opening and closing tag with nothing between.
    first->sets.emplace_back(1);
    first->sets[0].points = {{10, 20, 0, 1}, {60, 70, 0.5, 0.5}, {110, 120, 1, 0}};
    first->sets.emplace_back(2);
    first->sets[1].name = L"empty";
    first->currentSet = 0;
    // One flag per point of the current set: 1 adds selected="TRUE", and 0 adds no attribute at
    // all.
    first->selected = {1, 0, 1};
    first->numsigx = 3;
    first->numsigy = 4;
    views.push_back(std::move(first));

    auto second = std::make_unique<ViewSnapshot>();
    // axisSet, connect and windowSize stay unset here and are written as FALSE, FALSE and 10; the
    // expected XML also has no transformation element for this window.
    second->mode = 1;
    // The tiny and huge values check exponent formatting: they must come out as 1e-05 and
    // 1.23456789012e+15.
    second->markers = {2, 1, {5, 7, 0, 0}, {6, 8, 0, 0}, {1.5, 1e-5, 0, 0}, {0, 1.23456789012e15, 0, 0}};
    second->sets.emplace_back(1);
    // The five XML specials must become named entities, while é, € and U+1F600 become hexadecimal
    // character references, the last as a single &#x1F600;.
    second->sets[0].name = std::wstring(L"\" & < > ' \u00E9 \u20AC ") + static_cast<wchar_t>(0x1F600);
    // One third is expected as 0.333333333333, twelve significant digits.
    second->sets[0].points = {{1, 2, 1.0 / 3, -2.5}};
    second->currentSet = 0;
    second->selected = {0};
    // -1 is written unchanged as numsigx and numsigy.
    second->numsigx = -1;
    second->numsigy = -1;
    views.push_back(std::move(second));
    return views;
}

// The pointers borrow from views and stay valid only while it lives and is not resized.
inline std::vector<const ViewSnapshot*> Pointers(const std::vector<std::unique_ptr<ViewSnapshot>>& views)
{
    std::vector<const ViewSnapshot*> list;
    for (const auto& v : views) list.push_back(v.get());
    return list;
}

// Fields in XML order are width, height, bgColor, cropW, cropH and autoWinSize; the colour
// 0x0000FF is written as #0000FF.
inline DocInfo FixedDocInfo() { return {320, 240, 0x0000FF, 5, 7, 9}; }

// What WriteDataXml makes of TwoWindows() and FixedDocInfo(), byte for byte.
inline const char* const kTwoWindowsXml =
    "<?xml version=\"1.0\" standalone=\"yes\"?>\n"
    "<koptra>\n"
    " <docinfo width=\"320\" height=\"240\" bgColor=\"#0000FF\" cropW=\"5\" cropH=\"7\" autoWinSize=\"9\" />\n"
    " <view>\n"
    "  <viewinfo axisSet=\"TRUE\" useSepAxes=\"FALSE\" axisCount=\"3\" mode=\"2\" connect=\"TRUE\" windowSize=\"12\" />\n"
    "  <axisinfo axis=\"1\" pixX=\"10\" pixY=\"20\" valX=\"0\" valY=\"0\" />\n"
    "  <axisinfo axis=\"2\" pixX=\"110\" pixY=\"20\" valX=\"1\" valY=\"0\" />\n"
    "  <axisinfo axis=\"3\" pixX=\"10\" pixY=\"120\" valX=\"0\" valY=\"1\" />\n"
    "  <transformation A1=\"0.01\"  A2=\"0\"  A3=\"0\"  A4=\"-0.01\"  B1=\"-0.1\"  B2=\"1.2\" logx=\"TRUE\" logy=\"FALSE\" />\n"
    "  <dataset name=\"data set 1\" current=\"TRUE\">\n"
    "   <data px=\"10\" py=\"20\" dx=\"0\" dy=\"1\" selected=\"TRUE\" />\n"
    "   <data px=\"60\" py=\"70\" dx=\"0.5\" dy=\"0.5\" />\n"
    "   <data px=\"110\" py=\"120\" dx=\"1\" dy=\"0\" selected=\"TRUE\" />\n"
    "  </dataset>\n"
    "  <dataset name=\"empty\">\n"
    "  </dataset>\n"
    "  <format numsigx=\"3\" numsigy=\"4\" />\n"
    " </view>\n"
    " <view>\n"
    "  <viewinfo axisSet=\"FALSE\" useSepAxes=\"TRUE\" axisCount=\"2\" mode=\"1\" connect=\"FALSE\" windowSize=\"10\" />\n"
    "  <axisinfo axis=\"1\" pixX=\"5\" pixY=\"6\" valX=\"1.5\" valY=\"0\" />\n"
    "  <axisinfo axis=\"2\" pixX=\"7\" pixY=\"8\" valX=\"1e-05\" valY=\"1.23456789012e+15\" />\n"
    "  <dataset name=\"&quot; &amp; &lt; &gt; &apos; &#xE9; &#x20AC; &#x1F600;\" current=\"TRUE\">\n"
    "   <data px=\"1\" py=\"2\" dx=\"0.333333333333\" dy=\"-2.5\" />\n"
    "  </dataset>\n"
    "  <format numsigx=\"-1\" numsigy=\"-1\" />\n"
    " </view>\n"
    "</koptra>\n";
