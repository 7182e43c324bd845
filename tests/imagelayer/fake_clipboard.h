#pragma once
// A clipboard that holds one packed DIB; a refusing one stands for a clipboard another program
// keeps open.

#include "imagelayer/clipboard.h"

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
    std::vector<uint8_t> GetDib(ErrorText& why) override
    {
        if (refuses || content.empty()) {
            why = reason;
            return {};
        }
        return content;
    }
};
