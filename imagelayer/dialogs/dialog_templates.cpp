/*
 * Defines the four dialog layouts as constant templates and finds one by its id. The colour
 * chooser spells out each control's id, kind, text and rectangle in dialog units. The
 * quick-colours popup has no caption and no controls. The icon and PSD layer choosers come from
 * one builder that changes only the dialog id, the list id and the caption. FindDialogTemplate
 * returns a pointer to one of these namespace-scope constants, so the pointer stays valid for the
 * life of the program.
 */
#include "imagelayer/dialogs/dialog_templates.h"

namespace {

using K = ControlKind;

// Labels take id -1 because they are never looked up. Ids 1 and 2 are the OK and Cancel buttons,
// the results the choosers end with. The three colour edits set `spin`, so each one gets an
// up/down control. The text "0" or "1" of an IconButton is the index of the icon it shows.
const DialogTemplate kColorChooser{
    IDD_COLOR_CHOOSER, L"Select a colour:", 317, 207, false,
    {
        {-1, K::Label, L"Red:", 10, 68, 16, 8},
        {IDC_RED_EDIT, K::Edit, L"", 75, 65, 25, 14, true},
        {IDC_RED_TRACK, K::TrackbarH, L"", 5, 80, 100, 15},
        {-1, K::Label, L"Green:", 10, 98, 22, 8},
        {IDC_GREEN_EDIT, K::Edit, L"", 75, 95, 25, 14, true},
        {IDC_GREEN_TRACK, K::TrackbarH, L"", 5, 115, 100, 15},
        {-1, K::Label, L"Blue:", 10, 134, 17, 8},
        {IDC_BLUE_EDIT, K::Edit, L"", 75, 130, 25, 14, true},
        {IDC_BLUE_TRACK, K::TrackbarH, L"", 5, 150, 100, 15},
        {1, K::DefaultButton, L"&OK", 5, 185, 45, 14},
        {2, K::Button, L"&Cancel", 55, 185, 45, 14},
        {IDC_PICKER_GROUP, K::GroupBox, L"Picker:", 110, 0, 195, 200},
        {IDC_FIELD, K::Frame, L"", 115, 15, 160, 140},
        {IDC_HUE, K::TrackbarV, L"", 280, 10, 10, 150},
        {IDC_SATURATION, K::TrackbarH, L"", 110, 155, 170, 10},
        {IDC_STRIP, K::Frame, L"", 115, 170, 160, 10},
        {IDC_LIGHTNESS, K::TrackbarH, L"", 110, 180, 170, 10},
        {-1, K::Label, L"preview:", 10, 5, 28, 8},
        {IDC_PREVIEW, K::Frame, L"", 10, 15, 75, 30},
        {IDC_PICKER_BUTTON, K::IconButton, L"0", 85, 15, 20, 15},
        {IDC_QUICK_BUTTON, K::IconButton, L"1", 85, 30, 20, 15},
    }};

// The `popup` flag of true makes this a window with no caption or frame, and the empty control
// list leaves all of its content to its dialog procedure.
const DialogTemplate kQuickColors{IDD_QUICK_COLORS, L"", 132, 97, true, {}};

// The two image choosers share one layout: a list, the file name, OK and Cancel.
DialogTemplate ImageChooserTemplate(int id, int listId, const wchar_t* caption)
{
    // The IDC_FILE_NAME label starts empty, and FillChooser writes the file name into it. Only the
    // list id differs between the two choosers, so their code can tell the lists apart.
    return {id, caption, 200, 160, false,
            {
                {-1, K::Label, L"File:", 7, 7, 20, 8},
                {IDC_FILE_NAME, K::Label, L"", 30, 7, 163, 8},
                {listId, K::ListBox, L"", 7, 20, 186, 112},
                {1, K::DefaultButton, L"OK", 89, 139, 50, 14},
                {2, K::Button, L"Cancel", 143, 139, 50, 14},
            }};
}

const DialogTemplate kIconImage = ImageChooserTemplate(IDD_ICON_IMAGE, IDC_ICON_LIST, L"Select an icon image");
const DialogTemplate kPsdLayer = ImageChooserTemplate(IDD_PSD_LAYER, IDC_PSD_LIST, L"Select a layer");

}  // namespace

const DialogTemplate* FindDialogTemplate(int id)
{
    // The ids 12018, 700, 12019 and 701 are all distinct, so the first match is the only match. An
    // id with no template falls through to null.
    for (const DialogTemplate* t : {&kColorChooser, &kQuickColors, &kIconImage, &kPsdLayer})
        if (t->id == id) return t;
    return nullptr;
}
