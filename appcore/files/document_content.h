#pragma once
// What a document file holds: the image, the document fields of docinfo and one record per
// window, in file order.

#include "appcore/values/colorref.h"
#include "appcore/model/document_limits.h"
#include "appcore/model/state_snapshot.h"
#include "imagelayer/bitmap.h"

#include <memory>
#include <vector>

struct DocInfo {
    int width = 0;
    int height = 0;
    Colorref bgColor = kWhite;
    int cropW = 0;
    int cropH = 0;
    int autoWinSize = 0;  // 0: compute it from the image
};

struct DocumentContent {
    ImageBitmap image;
    bool hasDocInfo = false;  // a file without docinfo leaves the document's fields as they were
    DocInfo info;
    std::vector<std::unique_ptr<ViewSnapshot>> views;
};
