/*
 * Builds a PSD file in memory from a spec: the header, the colour-mode bytes as given, a fixed
 * four-byte image resource block, the layer section, then the merged bytes as given. Layer records
 * come first, then every layer's channel data in the same order, matching the lengths each record
 * declares.
 */
#pragma once
// Hand-built PSD files for the reader's tests and the layer chooser's.

#include "tests/support/codec_test_support.h"

#include <string>
#include <utility>
#include <vector>

struct PsdLayerSpec {
    int top = 0, left = 0, bottom = 1, right = 1;
    std::vector<std::pair<int, Bytes>> channels;  // id, data with its compression field
    std::string name;
    Bytes maskData;
};

struct PsdSpec {
    int channels = 3;
    uint32_t width = 1, height = 1;
    int depth = 8, mode = 3, version = 1;
    Bytes colourData;
    std::vector<PsdLayerSpec> layers;
    bool negativeCount = false;
    Bytes sectionTail;  // behind the layer info, e.g. global layer mask information
    bool layerSection = true;
    Bytes merged;  // compression and channel data
};

// Puts two zero bytes before the samples and cuts each sample to its low byte.
inline Bytes Raw(std::initializer_list<int> samples)
{
    Bytes b = {0, 0};
    for (int s : samples) b.push_back(uint8_t(s));
    return b;
}

inline Bytes BuildPsd(const PsdSpec& s)
{
    Bytes b = {'8', 'B', 'P', 'S'};
    PutBe16(b, unsigned(s.version));
    // Six reserved zero bytes follow the version.
    b.resize(b.size() + 6, 0);
    PutBe16(b, unsigned(s.channels));
    PutBe32(b, s.height);
    PutBe32(b, s.width);
    PutBe16(b, unsigned(s.depth));
    PutBe16(b, unsigned(s.mode));
    PutBe32(b, uint32_t(s.colourData.size()));
    b.insert(b.end(), s.colourData.begin(), s.colourData.end());
    PutBe32(b, 4);
    Append(b, {1, 2, 3, 4});
    Bytes section;
    if (!s.layers.empty()) {
        Bytes info;
        PutBe16(info, unsigned(s.negativeCount ? -int(s.layers.size()) : int(s.layers.size())));
        for (const PsdLayerSpec& l : s.layers) {
            PutBe32(info, uint32_t(l.top));
            PutBe32(info, uint32_t(l.left));
            PutBe32(info, uint32_t(l.bottom));
            PutBe32(info, uint32_t(l.right));
            PutBe16(info, unsigned(l.channels.size()));
            for (auto& [id, data] : l.channels) {
                PutBe16(info, unsigned(id));
                PutBe32(info, uint32_t(data.size()));
            }
            Append(info, {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm', 255, 0, 0, 0});
            Bytes extra;
            PutBe32(extra, uint32_t(l.maskData.size()));
            extra.insert(extra.end(), l.maskData.begin(), l.maskData.end());
            PutBe32(extra, 0);
            extra.push_back(uint8_t(l.name.size()));
            extra.insert(extra.end(), l.name.begin(), l.name.end());
            // The name is a length byte followed by its characters; an even name length makes that
            // total odd, so a zero pads it. A 3-byte name plus its length byte is 4, with no pad.
            if (l.name.size() % 2 == 0) extra.push_back(0);
            // This length covers the mask block, the empty four-byte block and the name.
            PutBe32(info, uint32_t(extra.size()));
            info.insert(info.end(), extra.begin(), extra.end());
        }
        for (const PsdLayerSpec& l : s.layers)
            for (auto& [id, data] : l.channels) info.insert(info.end(), data.begin(), data.end());
        PutBe32(section, uint32_t(info.size()));
        section.insert(section.end(), info.begin(), info.end());
    } else if (!s.sectionTail.empty()) {
        PutBe32(section, 0);
    }
    section.insert(section.end(), s.sectionTail.begin(), s.sectionTail.end());
    PutBe32(b, uint32_t(section.size()));
    b.insert(b.end(), section.begin(), section.end());
    b.insert(b.end(), s.merged.begin(), s.merged.end());
    return b;
}
