#pragma once
// A clipboard that holds one packed DIB and hands it back as the bitmap DibToBitmap makes of it;
// a refusing one stands for a clipboard another program keeps open.

#include "imagelayer/clipboard.h"
#include "imagelayer/packed_dib.h"

#include <utility>
#include <vector>

class FakeClipboard : public BitmapClipboard {
public:
    bool refuses = false;
    std::vector<uint8_t> content;
    ErrorText reason;  // told when the content is empty

    bool PutDib(std::vector<uint8_t> dib) override
    {
        if (refuses) return false;
        content = std::move(dib);
        return true;
    }
    ImageBitmap GetBitmap(ErrorText& why) override
    {
        if (refuses || content.empty()) {
            why = reason;
            return {};
        }
        return DibToBitmap(content.data(), content.size(), why);
    }
};
