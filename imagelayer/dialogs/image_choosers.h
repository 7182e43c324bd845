#pragma once
// The icon image and PSD layer choosers, and the chooser the readers call to show them.

#include "imagelayer/dialogs/dialog_core.h"
#include "imagelayer/image_chooser.h"

#include <string>
#include <vector>

// One row per directory entry; a double click only selects. OK with no row is refused.
class CSelectIconImageDlg : public Dialog<CSelectIconImageDlg> {
public:
    CSelectIconImageDlg(const std::vector<IconDirectoryEntry>& entries, std::wstring fileName);
    bool OnInitDialog() override;
    bool OnOK() override;

    int selection = -1;

private:
    const std::vector<IconDirectoryEntry>& entries_;
    std::wstring fileName_;
};

// "Complete drawing", then one row per layer; a double click works as OK.
class CSelectPSDLayer : public Dialog<CSelectPSDLayer> {
public:
    CSelectPSDLayer(std::wstring path, const std::vector<std::string>& layerNames);
    bool OnInitDialog() override;
    bool OnOK() override;

    // -1 for the merged image, else the layer index.
    int selection = -1;

private:
    void OnListDoubleClick();

    std::wstring path_;
    const std::vector<std::string>& layerNames_;
};

// Shows the choosers over `parent` (null: the active window).
class DialogImageChooser : public ImageChooser {
public:
    explicit DialogImageChooser(QWidget* parent = nullptr) : parent_(parent) {}
    std::optional<int> ChooseIcon(const std::wstring& fileName, const std::vector<IconDirectoryEntry>& entries) override;
    std::optional<int> ChoosePsdLayer(const std::wstring& fileName, const std::vector<std::string>& layerNames) override;

private:
    QWidget* parent_;
};
