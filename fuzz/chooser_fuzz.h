#pragma once
// A chooser for the fuzz targets: always picks the last icon entry or layer.

#include "imagelayer/image_chooser.h"

class LastEntryChooser : public ImageChooser {
public:
    std::optional<int> ChooseIcon(const std::wstring&, const std::vector<IconDirectoryEntry>& entries) override
    {
        return static_cast<int>(entries.size()) - 1;
    }
    std::optional<int> ChoosePsdLayer(const std::wstring&, const std::vector<std::string>& names) override
    {
        return static_cast<int>(names.size()) - 1;
    }
};
