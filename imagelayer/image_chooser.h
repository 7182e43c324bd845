#pragma once
// What a reader with a choice asks when a file holds several images and the caller wants the
// user to pick one. The GUI supplies a dialog-backed implementation; tests supply fakes. With
// automatic choice a reader never calls it, and it may then be null.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One entry of an icon file's directory, as the file stores it (0 in width/height means 256).
struct IconDirectoryEntry {
    uint8_t width = 0;
    uint8_t height = 0;
    uint8_t colorCount = 0;
    uint8_t reserved = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t bytesInRes = 0;
    uint32_t imageOffset = 0;
};

class ImageChooser {
public:
    virtual ~ImageChooser() = default;
    // fileName is the part of the path behind the last '/' or '\'. The result is the chosen
    // entry's index, or nullopt when the user cancelled.
    virtual std::optional<int> ChooseIcon(const std::wstring& fileName,
                                          const std::vector<IconDirectoryEntry>& entries) = 0;
    // layerNames are as the file stores them (Windows-1252; empty when unnamed). The result is a
    // layer index, -1 for the merged image, or nullopt when the user cancelled.
    virtual std::optional<int> ChoosePsdLayer(const std::wstring& fileName,
                                              const std::vector<std::string>& layerNames) = 0;
};
