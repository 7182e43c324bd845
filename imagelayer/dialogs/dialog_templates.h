#pragma once
// Dialog templates written in code: each control's id, kind, text and rectangle in dialog
// units. One dialog unit is the font's average character width / 4 across and its height / 8
// down. Toolkit-free, so the layouts can be checked headless.

#include <string>
#include <vector>

enum class ControlKind {
    Label,        // static text
    Frame,        // static with a black frame (field, strip, preview)
    Edit,         // single-line edit; `spin` adds an up/down control at its right
    Button,
    DefaultButton,
    IconButton,   // push button showing one of the chooser's icons (text = icon index)
    GroupBox,
    ListBox,
    TrackbarH,
    TrackbarV,
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    std::wstring text;
    int x, y, width, height;  // dialog units
    bool spin = false;
};

struct DialogTemplate {
    int id;
    std::wstring caption;
    int width, height;  // dialog units
    // A popup without caption or frame (the quick colours); otherwise a captioned dialog.
    bool popup = false;
    std::vector<ControlTemplate> controls;
};

// Null for an id no template has.
const DialogTemplate* FindDialogTemplate(int id);

// Control ids of the chooser dialogs.
enum ChooserControlIds {
    IDC_RED_TRACK = 12000, IDC_PREVIEW = 12001, IDC_RED_EDIT = 12002, IDC_GREEN_EDIT = 12003,
    IDC_GREEN_TRACK = 12004, IDC_BLUE_EDIT = 12005, IDC_BLUE_TRACK = 12006, IDC_SATURATION = 12007,
    IDC_STRIP = 12008, IDC_FIELD = 12009, IDC_PICKER_GROUP = 12010, IDC_LIGHTNESS = 12011,
    IDC_HUE = 12012, IDC_PICKER_BUTTON = 12013, IDC_QUICK_BUTTON = 12014, IDC_PSD_LIST = 12015,
    IDC_FILE_NAME = 12016, IDC_ICON_LIST = 12019,
};
enum DialogTemplateIds { IDD_COLOR_CHOOSER = 12018, IDD_QUICK_COLORS = 700, IDD_PSD_LAYER = 701, IDD_ICON_IMAGE = 12019 };
