/*
 * Holds one static table of every command, with its id, menu text, shortcut keys, status prompt
 * and icon resource, and static arrays that arrange those ids into menus, key-only commands and
 * three toolbars. The menu and toolbar arrays name commands only by id, so each command's words
 * and keys are written once here and appear wherever its id is placed; the table's own order
 * shapes no menu. A menu text marks its mnemonic with '&' and shows its key after a tab, while the
 * third field holds the keys themselves, several joined by "; " as for Copy All Data.
 */
#include "ui/shell/commands.h"

#include "appcore/commands/command_ids.h"

namespace {

// clang-format off
const CommandInfo kCommands[] = {
    // File and application
    {ID_FILE_OPEN_IMAGE, "&Open Image...\tCtrl+O", "Ctrl+O", "Open an image or a Koptra document\nOpen image", ":/icons/open.png"},
    {ID_FILE_OPEN_DOCUMENT, "Open &Document...\tCtrl+D", "Ctrl+D", "Open an existing Koptra document\nOpen document", ""},
    {ID_FILE_NEW_FROM_CLIPBOARD, "&New from Clipboard Image\tCtrl+V", "Ctrl+V", "Open a new document on the image in the clipboard\nNew from clipboard", ""},
    {ID_FILE_NEW, "&New", "", "Create a new document\nNew", ""},
    {ID_FILE_SAVE, "&Save\tCtrl+S", "Ctrl+S", "Save the active document\nSave", ":/icons/save.png"},
    {ID_FILE_SAVE_AS, "Save &As...", "", "Save the active document with a new name\nSave As", ""},
    {ID_SAVE_IMAGE_AS, "Save &Image As...", "", "Save the image to file", ""},
    {ID_RELOAD_IMAGE, "Reload &Image\tCtrl+R", "Ctrl+R", "Reload the original image\nReload image", ":/icons/reload.png"},
    {ID_IMAGE_INFO, "&Image Info...", "", "Show information on the current image", ""},
    {ID_APP_EXIT, "E&xit", "", "Quit the application; prompts to save documents\nExit", ""},
    {ID_APP_ABOUT, "&About Koptra...", "", "Display program information, version number and a quick reference\nAbout", ""},
    {ID_HELP, "&Help...\tF1", "F1", "Open the help pages\nHelp", ":/icons/help.png"},

    // Options
    {ID_OPTIONS_SCROLL, "Scroll: per 25 pixels", "", "Set the scroll step in pixels", ""},
    {ID_OPTIONS_MARKER_COLOR, "Marker color...", "", "Choose the colour of markers and points", ""},
    {ID_OPTIONS_SELECTED_COLOR, "Selected marker color...", "", "Choose the colour of selected points", ""},
    {ID_OPTIONS_MARKER_SIZE, "Marker size 5 pixels...", "", "Set the size of markers and points", ""},
    {ID_OPTIONS_MARKER_THICKNESS, "Marker thickness 2 pixels...", "", "Set the line thickness of markers", ""},
    {ID_OPTIONS_DEFAULT_WINDOW_SIZE, "Default scan window size: 12 pixels", "", "Set the scan window size of new documents", ""},
    {ID_OPTIONS_COLOR_TOLERANCE, "Color tolerance", "", "Set the colour tolerance of snapping and symbol scanning", ""},
    {ID_OPTIONS_RESAMPLE_METHOD, "Resample:", "", "Switch between linear and cubic spline resampling", ""},
    {ID_OPTIONS_SCREEN_FORMAT, "Default numeric format for screen...", "", "Set the default format of points on screen", ""},
    {ID_OPTIONS_OUTPUT_FORMAT, "Default numeric format for clipboard and file...", "", "Set the default format of data on the clipboard and in files", ""},
    {ID_OPTIONS_CONNECT_LINES, "Connect lines by default", "", "Connect the points of new windows with lines", ""},
    {ID_OPTIONS_SNAP_DEFAULT, "Snap enabled by default:", "", "Snap new points onto lines in new windows", ""},
    {ID_OPTIONS_AUTO_BG_COLOR, "Auto-set background color", "", "Detect the background colour after loading and filtering", ""},
    {ID_OPTIONS_RESET_DEFAULTS, "Reset defaults", "", "Set every option back to its default", ""},

    // View: bars, magnifier, styles
    {ID_VIEW_GENERAL_TOOLBAR, "&General Toolbar", "", "Show or hide the general toolbar\nToggle general toolbar", ""},
    {ID_VIEW_DATA_TOOLBAR, "&Data Toolbar", "", "Show or hide the data toolbar\nToggle data toolbar", ""},
    {ID_VIEW_IMAGE_TOOLBAR, "Image &Toolbar", "", "Show or hide the image toolbar\nToggle image toolbar", ""},
    {ID_VIEW_STATUS_BAR, "&Status Bar", "", "Show or hide the status bar\nToggle status bar", ""},
    {ID_VIEW_ZOOM_VIEW, "&Zoom View", "", "Show or hide the magnifier\nToggle zoom view", ""},
    {ID_ZOOM_SMALL, "&Small\tAlt+1", "Alt+1", "Magnify 5 times\nZoom small", ""},
    {ID_ZOOM_MEDIUM, "&Medium\tAlt+2", "Alt+2", "Magnify 11 times\nZoom medium", ""},
    {ID_ZOOM_LARGE, "&Large\tAlt+3", "Alt+3", "Magnify 17 times\nZoom large", ""},
    {ID_MOUSE_SETTINGS, "&Mouse settings...", "", "Open the desktop's mouse settings\nMouse settings", ""},
    {ID_STYLE_OFFICE2007_BLUE, "Office 2007 Blue", "", "Blue window style", ""},
    {ID_STYLE_OFFICE2007_BLACK, "Office 2007 Black", "", "Black window style", ""},
    {ID_STYLE_OFFICE2007_SILVER, "Office 2007 Silver", "", "Silver window style", ""},
    {ID_STYLE_OFFICE2007_AQUA, "Office 2007 Aqua", "", "Aqua window style", ""},
    {ID_STYLE_WINDOWS, "Windows Default", "", "Classic window style", ""},
    {ID_STYLE_OFFICE_XP, "Office XP", "", "Office XP window style", ""},
    {ID_STYLE_OFFICE2003, "Office 2003", "", "Office 2003 window style", ""},
    {ID_STYLE_VS2005, "Visual Studio 2005", "", "Visual Studio 2005 window style", ""},
    {ID_STYLE_VS2008, "Visual Studio 2008", "", "Visual Studio 2008 window style", ""},

    // Window
    {ID_WINDOW_NEW, "&New Window", "", "Open another window on the active document\nNew window", ""},
    {ID_WINDOW_CASCADE, "&Cascade", "", "Arrange the windows so that they overlap\nCascade windows", ""},
    {ID_WINDOW_TILE, "&Tile", "", "Arrange the windows as tiles that do not overlap\nTile windows", ""},
    {ID_WINDOW_MANAGER, "Windows...", "", "Manage the open windows\nWindows", ""},

    // Edit and data
    {ID_EDIT_UNDO, "&Undo\tCtrl+Z", "Ctrl+Z", "Undo the last action\nUndo", ":/icons/undo.png"},
    {ID_COPY_ALL_DATA, "&Copy All Data\tCtrl+C", "Ctrl+C; Ctrl+Ins", "Copy the data of the current set to the clipboard\nCopy all data", ":/icons/copy.png"},
    {ID_COPY_SELECTED, "Copy &Selected Data\tCtrl+Shift+C", "Ctrl+Shift+C", "Copy the selected data to the clipboard\nCopy selected data", ""},
    {ID_COPY_ALL_SETS, "Copy A&ll Data Sets\tCtrl+Y", "Ctrl+Y", "Copy the data of every set to the clipboard\nCopy all data sets", ""},
    {ID_COPY_AS_TABLE, "Copy All Data Sets As Ta&ble\tCtrl+Shift+Y", "Ctrl+Shift+Y", "Copy every set as one table over a common X\nCopy as table", ""},
    {ID_COPY_IMAGE, "Copy &Image", "", "Copy the image to the clipboard", ""},
    {ID_SELECT_ALL, "Select &All\tCtrl+A", "Ctrl+A", "Select every point of the current set\nSelect all", ":/icons/select_all.png"},
    {ID_INVERT_SELECTION, "In&vert Selection\tCtrl+I", "Ctrl+I", "Select the points that are not selected and deselect the others\nInvert selection", ":/icons/invert_selection.png"},
    {ID_CLEAR_SELECTED, "Clear Selected Data\tDel", "Del", "Delete the selected points\nClear selected data", ""},
    {ID_CLEAR_CURRENT_SET, "&Clear Current Data Set\tCtrl+Del", "Ctrl+Del", "Delete every point of the current set\nClear current data set", ""},
    {ID_DELETE_LAST_POINT, "Delete &Last Data Point\tCtrl+Backspace", "Ctrl+Backspace", "Delete the last point of the current set\nDelete last point", ""},
    {ID_MOVE_LEFT, "Move Selected Data to Left\tCtrl+Left", "Ctrl+Left", "Move the selected points one pixel left\nMove left", ""},
    {ID_MOVE_RIGHT, "Move Selected Data to Right\tCtrl+Right", "Ctrl+Right", "Move the selected points one pixel right\nMove right", ""},
    {ID_MOVE_UP, "Move Selected Data Up\tCtrl+Up", "Ctrl+Up", "Move the selected points one pixel up\nMove up", ""},
    {ID_MOVE_DOWN, "Move Selected Data Down\tCtrl+Down", "Ctrl+Down", "Move the selected points one pixel down\nMove down", ""},
    {ID_NEW_SET, "&New Data Set", "", "Start a new data set\nNew data set", ""},
    {ID_RENAME_SET, "&Rename Data Set...", "", "Give the current data set a new name\nRename data set", ""},
    {ID_DUPLICATE_SET, "Du&plicate Data Set", "", "Copy the current data set into a new one\nDuplicate data set", ""},
    {ID_DELETE_SET, "&Delete Data Set", "", "Delete the current data set\nDelete data set", ""},
    {ID_MOVE_TO_SET, "Move Data To Set...\tCtrl+M", "Ctrl+M", "Move the selected points to another data set\nMove data to set", ":/icons/move_to_set.png"},
    {ID_RESAMPLE, "Re&sample Current Data Set...\tCtrl+J", "Ctrl+J", "Resample the current data set at regular X\nResample", ":/icons/resample.png"},
    {ID_SHOW_DATA_AS_TEXT, "Show All Data as &Text...\tCtrl+W", "Ctrl+W", "Show the data of every set as text\nShow data as text", ""},
    {ID_SORT_X_ASCENDING, "&Increasing &X\tCtrl+T", "Ctrl+T", "Sort the current set on increasing X\nSort on increasing X", ""},
    {ID_SORT_X_DESCENDING, "&Decreasing X", "", "Sort the current set on decreasing X\nSort on decreasing X", ""},
    {ID_SORT_Y_ASCENDING, "Increasing Y", "", "Sort the current set on increasing Y\nSort on increasing Y", ""},
    {ID_SORT_Y_DESCENDING, "D&ecreasing Y", "", "Sort the current set on decreasing Y\nSort on decreasing Y", ""},
    {ID_CONNECT_LINES, "C&onnect Data With Lines\tCtrl+L", "Ctrl+L", "Draw lines between the points of each set\nConnect data with lines", ":/icons/connect.png"},

    // Mode and axes
    {ID_MODE_CROP, "Cr&op Image\tCtrl+1", "Ctrl+1", "Drag a rectangle to crop the image\nCrop mode", ""},
    {ID_MODE_SET_AXES, "Set A&xes\tCtrl+2", "Ctrl+2", "Click reference points to set the axes\nSet axes mode", ""},
    {ID_MODE_MANUAL_PICK, "Manual &Pick\tCtrl+3", "Ctrl+3", "Click data points one by one\nManual pick mode", ""},
    {ID_MODE_TRACE_CURVE, "&Trace Curve\tCtrl+4", "Ctrl+4", "Trace a curve between clicked anchors\nTrace curve mode", ""},
    {ID_MODE_SCAN_SYMBOLS, "Scan for S&ymbols\tCtrl+5", "Ctrl+5", "Find every copy of a clicked symbol\nScan for symbols mode", ""},
    {ID_CLEAR_AXIS_INFO, "Clear All &Axis Information\tCtrl+Q", "Ctrl+Q", "Discard the axis markers\nClear axis information", ""},
    {ID_AXIS_INFO, "&Axis Info...", "", "Show the axis markers and the axes solution\nAxis info", ""},
    {ID_SIGNIFICANTS, "&Number of significants...", "", "Set the number of significant digits\nSignificant digits", ""},
    {ID_OUTPUT_FORMAT, "Format string for &clipboard and file...", "", "Set this window's format for the clipboard and files\nOutput format", ""},
    {ID_SCREEN_FORMAT, "&On screen format string...", "", "Set this window's format of points on screen\nScreen format", ""},

    // Image
    {ID_BACKGROUND_COLOR, "&Background Color...\tCtrl+B", "Ctrl+B", "Set the background colour of the image\nBackground colour", ":/icons/background.png"},
    {ID_EDGE_FILTER, "&Edge Filter", "", "Filter the image to highlight all sharp contrast edges\nEdge filter", ":/icons/edge.png"},
    {ID_GRAY_SCALE, "&Gray Scale", "", "Convert the image to shades of gray\nGray scale", ":/icons/gray.png"},
    {ID_INVERT_COLORS, "In&vert Colors", "", "Invert all colors in the image\nInvert colors", ":/icons/invert.png"},
    {ID_BLACK_AND_WHITE, "Black and &White...", "", "Turn the image into black and white by a threshold\nBlack and white", ":/icons/black_white.png"},
    {ID_CONTRAST_BRIGHTNESS, "&Contrast and Brightness...", "", "Adjust contrast and brightness\nContrast and brightness", ":/icons/contrast.png"},
    {ID_FLATTEN, "&Flatten...", "", "Reduce the image to fewer colours\nFlatten", ":/icons/flatten.png"},
    {ID_REMOVE_NOISE, "&Remove Noise...", "", "Remove isolated pixels from the image\nRemove noise", ":/icons/noise.png"},

    // Keys only
    {ID_TOGGLE_SNAP, "&snap", "Ctrl+P", "Switch snapping on or off", ""},
    {ID_GROW_SCAN_WINDOW, "bigger scan window", "Ctrl+PgUp", "Make the scan window bigger", ""},
    {ID_SHRINK_SCAN_WINDOW, "smaller scan window", "Ctrl+PgDown", "Make the scan window smaller", ""},
};

// The Options submenu, placed in both File menus through a kSubmenu item, so its entries are
// written once for two menus. Several of its table texts show a value ("Scroll: per 25 pixels");
// the guide names such items by the part before the colon of the live text from OptionMenuText,
// and falls back to the table text only when that live text is empty.
const MenuItem kOptions[] = {
    {ID_OPTIONS_SCROLL}, {ID_OPTIONS_MARKER_COLOR}, {ID_OPTIONS_SELECTED_COLOR}, {ID_OPTIONS_MARKER_SIZE},
    {ID_OPTIONS_MARKER_THICKNESS}, {ID_OPTIONS_DEFAULT_WINDOW_SIZE}, {ID_OPTIONS_COLOR_TOLERANCE},
    {ID_OPTIONS_RESAMPLE_METHOD}, {kSeparator}, {ID_OPTIONS_SCREEN_FORMAT}, {ID_OPTIONS_OUTPUT_FORMAT},
    {kSeparator}, {ID_OPTIONS_CONNECT_LINES}, {ID_OPTIONS_SNAP_DEFAULT}, {ID_OPTIONS_AUTO_BG_COLOR},
    {kSeparator}, {ID_OPTIONS_RESET_DEFAULTS},
};

// The File menu while no document is open. The guide walks only the document menus, so each item
// here must also sit in kFileDocument to be listed; kFileDocument holds all of these in the same
// order, with the document commands added.
const MenuItem kFileShort[] = {
    {ID_FILE_OPEN_IMAGE}, {ID_FILE_OPEN_DOCUMENT}, {ID_FILE_NEW_FROM_CLIPBOARD}, {kSeparator},
    {kRecentFilesSlot}, {kSeparator},
    {kSubmenu, "&Options", kOptions}, {kSeparator},
    {ID_APP_EXIT},
};

// The File menu with a document open: the short File menu plus saving, image reload and image
// info, placed between the clipboard item and the recent-files slot.
const MenuItem kFileDocument[] = {
    {ID_FILE_OPEN_IMAGE}, {ID_FILE_OPEN_DOCUMENT}, {ID_FILE_NEW_FROM_CLIPBOARD}, {kSeparator},
    {ID_FILE_SAVE}, {ID_FILE_SAVE_AS}, {ID_SAVE_IMAGE_AS}, {kSeparator},
    {ID_RELOAD_IMAGE}, {ID_IMAGE_INFO}, {kSeparator},
    {kRecentFilesSlot}, {kSeparator},
    {kSubmenu, "&Options", kOptions}, {kSeparator},
    {ID_APP_EXIT},
};

// The Edit menu in groups split by kSeparator: undo, copying, selection, deleting, then moving the
// selected points one pixel per command.
const MenuItem kEdit[] = {
    {ID_EDIT_UNDO}, {kSeparator},
    {ID_COPY_ALL_DATA}, {ID_COPY_SELECTED}, {ID_COPY_ALL_SETS}, {ID_COPY_AS_TABLE}, {ID_COPY_IMAGE}, {kSeparator},
    {ID_SELECT_ALL}, {ID_INVERT_SELECTION}, {kSeparator},
    {ID_CLEAR_SELECTED}, {ID_CLEAR_CURRENT_SET}, {ID_DELETE_LAST_POINT}, {kSeparator},
    {ID_MOVE_LEFT}, {ID_MOVE_RIGHT}, {ID_MOVE_UP}, {ID_MOVE_DOWN},
};

// The Mode menu: the five modes, whose keys Ctrl+1 to Ctrl+5 follow their order here, then the
// axis commands and this window's digits and formats.
const MenuItem kMode[] = {
    {ID_MODE_CROP}, {ID_MODE_SET_AXES}, {ID_MODE_MANUAL_PICK}, {ID_MODE_TRACE_CURVE}, {ID_MODE_SCAN_SYMBOLS},
    {kSeparator}, {ID_CLEAR_AXIS_INFO}, {ID_AXIS_INFO}, {kSeparator},
    {ID_SIGNIFICANTS}, {ID_SCREEN_FORMAT}, {ID_OUTPUT_FORMAT},
};

// Sort submenu of the Data menu; each entry sorts only the current set.
const MenuItem kSort[] = {
    {ID_SORT_X_ASCENDING}, {ID_SORT_X_DESCENDING}, {ID_SORT_Y_ASCENDING}, {ID_SORT_Y_DESCENDING},
};

// The Data menu; its sort entries come through a kSubmenu item, so the guide lists each of them
// under a path of three parts: Data, the submenu's title and the entry.
const MenuItem kData[] = {
    {ID_NEW_SET}, {ID_RENAME_SET}, {ID_DUPLICATE_SET}, {ID_DELETE_SET}, {kSeparator},
    {ID_MOVE_TO_SET}, {ID_RESAMPLE}, {kSeparator},
    {kSubmenu, "Sort C&urrent Sata Set", kSort}, {kSeparator},
    {ID_CONNECT_LINES}, {ID_SHOW_DATA_AS_TEXT},
};

// The Image menu: the background colour, then the seven filters; the image toolbar shows the same
// filters in another order.
const MenuItem kImage[] = {
    {ID_BACKGROUND_COLOR}, {kSeparator},
    {ID_EDGE_FILTER}, {ID_GRAY_SCALE}, {ID_INVERT_COLORS}, {ID_BLACK_AND_WHITE},
    {ID_CONTRAST_BRIGHTNESS}, {ID_FLATTEN}, {ID_REMOVE_NOISE},
};

// Zoom level submenu of View, with the keys Alt+1 to Alt+3 in its order.
const MenuItem kZoomLevel[] = {{ID_ZOOM_SMALL}, {ID_ZOOM_MEDIUM}, {ID_ZOOM_LARGE}};

// Window Style submenu, one entry per style row of the table, in the same order.
const MenuItem kStyles[] = {
    {ID_STYLE_OFFICE2007_BLUE}, {ID_STYLE_OFFICE2007_BLACK}, {ID_STYLE_OFFICE2007_SILVER},
    {ID_STYLE_OFFICE2007_AQUA}, {ID_STYLE_WINDOWS}, {ID_STYLE_OFFICE_XP}, {ID_STYLE_OFFICE2003},
    {ID_STYLE_VS2005}, {ID_STYLE_VS2008},
};

// The View menu, used by both menu sets: the bar toggles, the magnifier with its Zoom level
// submenu, the styles and the mouse settings item.
const MenuItem kView[] = {
    {ID_VIEW_GENERAL_TOOLBAR}, {ID_VIEW_DATA_TOOLBAR}, {ID_VIEW_IMAGE_TOOLBAR}, {ID_VIEW_STATUS_BAR},
    {kSeparator}, {ID_VIEW_ZOOM_VIEW},
    {kSubmenu, "Zoom &level", kZoomLevel}, {kSeparator},
    {kSubmenu, "Window &Style", kStyles},
    {ID_MOUSE_SETTINGS},
};

// The Window menu; the guide gives no row to kWindowListSlot or to any other item whose id is not
// positive or not found in kCommands.
const MenuItem kWindow[] = {
    {ID_WINDOW_NEW}, {ID_WINDOW_CASCADE}, {ID_WINDOW_TILE}, {kSeparator}, {kWindowListSlot}, {ID_WINDOW_MANAGER},
};

// The Help menu, the same array in both menu sets.
const MenuItem kHelp[] = {{ID_HELP}, {kSeparator}, {ID_APP_ABOUT}};

// Menus shown while no document is open; their View and Help are the same arrays as in
// kDocumentMenus.
const MenuLayout kShortMenus[] = {
    {"&File", kFileShort},
    {"&View", kView},
    {"&Help", kHelp},
};

// Menus with a document open, in menu bar order; GuideCommands walks these alone and in this
// order, so the rows of the guide page follow it.
const MenuLayout kDocumentMenus[] = {
    {"&File", kFileDocument},
    {"&Edit", kEdit},
    {"&View", kView},
    {"&Mode", kMode},
    {"&Data", kData},
    {"&Image", kImage},
    {"&Window", kWindow},
    {"&Help", kHelp},
};

// Commands with no menu item; the guide lists them with an empty menu path under a heading of
// their own, taking their keys from the table, so a new key-only command needs both a row in
// kCommands and an entry here.
const int kKeyOnly[] = {ID_TOGGLE_SNAP, ID_GROW_SCAN_WINDOW, ID_SHRINK_SCAN_WINDOW};

// Toolbar button ids from left to right, where 0 places a separator: here two 0 entries split the
// general bar into three groups.
const int kGeneralBar[] = {ID_FILE_OPEN_IMAGE, ID_FILE_SAVE, 0, ID_COPY_ALL_DATA, ID_EDIT_UNDO, 0, ID_HELP};
// The data bar: the two selection buttons, one separator, then connect, resample and move to set.
const int kDataBar[] = {ID_SELECT_ALL, ID_INVERT_SELECTION, 0, ID_CONNECT_LINES, ID_RESAMPLE, ID_MOVE_TO_SET};
// The image bar: reload and background colour, one separator, then the seven filters in an order
// of their own, unlike the Image menu's.
const int kImageBar[] = {ID_RELOAD_IMAGE, ID_BACKGROUND_COLOR, 0, ID_CONTRAST_BRIGHTNESS, ID_REMOVE_NOISE,
                         ID_BLACK_AND_WHITE, ID_FLATTEN, ID_GRAY_SCALE, ID_INVERT_COLORS, ID_EDGE_FILTER};
// clang-format on

}  // namespace

// Each accessor returns a span over a namespace-scope array, so the span stays valid for the whole
// program and its size is the array's own length.
std::span<const CommandInfo> KoptraCommands() { return kCommands; }
std::span<const MenuLayout> ShortMenus() { return kShortMenus; }
std::span<const MenuLayout> DocumentMenus() { return kDocumentMenus; }
std::span<const int> KeyOnlyCommands() { return kKeyOnly; }
std::span<const int> GeneralToolBarButtons() { return kGeneralBar; }
std::span<const int> DataToolBarButtons() { return kDataBar; }
std::span<const int> ImageToolBarButtons() { return kImageBar; }
