/*
 * Maps a Window Style menu id to a row of a fixed table, installs that row's Qt style and palette
 * on the whole application, and works out the dialog colour the row calls for. ApplyVisualStyle is
 * the one entry point; it searches the table on every call and keeps no state between calls.
 */
#include "ui/shell/visual_styles.h"

#include "appcore/commands/command_ids.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace {

// Where a preset's dialog colour comes from: its own fixed value, the Base or Button colour of the
// palette just installed, or the caller's current colour unchanged.
enum class DialogColor { Fixed, Base, Button, Keep };

struct Preset {
    int id;
    const char* style;
    QRgb window, button, base, highlight;  // 0: the style's own palette
    DialogColor source;
    Colorref fixed;
};

// clang-format off
const Preset kPresets[] = {
    {ID_STYLE_OFFICE2007_BLUE,   "Fusion",  0xFFC1D7F5, 0xFFDCE7F7, 0xFFFFFFFF, 0xFF3D7BD9, DialogColor::Fixed, 0xF5D7C1},
    {ID_STYLE_OFFICE2007_BLACK,  "Fusion",  0xFFE1E2E5, 0xFFD3D5D9, 0xFFFFFFFF, 0xFF4C5561, DialogColor::Fixed, 0xE5E2E1},
    {ID_STYLE_OFFICE2007_SILVER, "Fusion",  0xFFD0D4DD, 0xFFE3E6EC, 0xFFFFFFFF, 0xFF6E7F99, DialogColor::Fixed, 0xDDD4D0},
    {ID_STYLE_OFFICE2007_AQUA,   "Fusion",  0xFFD4DAE9, 0xFFE3E8F2, 0xFFFFFFFF, 0xFF4F7FB8, DialogColor::Fixed, 0xE9DAD4},
    {ID_STYLE_WINDOWS,           "Windows", 0,          0,          0,          0,          DialogColor::Base,  0},
    {ID_STYLE_WINDOWS7,          "Fusion",  0,          0,          0,          0,          DialogColor::Keep,  0},
    {ID_STYLE_OFFICE_XP,         "Windows", 0xFFF0F0EC, 0xFFE8E8E2, 0xFFFFFFFF, 0xFF3169C6, DialogColor::Base,  0},
    {ID_STYLE_OFFICE2003,        "Fusion",  0xFFC3DAF9, 0xFFDDEBFC, 0xFFFFFFFF, 0xFF316AC5, DialogColor::Base,  0},
    {ID_STYLE_VS2005,            "Windows", 0xFFECE9D8, 0xFFF1EFE2, 0xFFFFFFFF, 0xFF316AC5, DialogColor::Base,  0},
    {ID_STYLE_VS2008,            "Fusion",  0xFFE9ECF2, 0xFFE0E4EC, 0xFFFFFFFF, 0xFF3399FF, DialogColor::Button, 0},
};
// clang-format on

const Preset& PresetFor(int id)
{
    for (const Preset& p : kPresets)
        if (p.id == id) return p;
    // An id that matches no row falls back to the fifth entry, whose colours are zero, so it uses
    // its style's standard palette.
    return kPresets[4];  // the classic one
}

Colorref ToColorref(const QColor& c) { return MakeColorref(c.red(), c.green(), c.blue()); }

}  // namespace

Colorref ApplyVisualStyle(int id, Colorref current)
{
    const Preset& preset = PresetFor(id);
    // A style name QStyleFactory cannot create leaves the current style in place, and the palette
    // below is then taken from that style.
    if (QStyle* style = QStyleFactory::create(QString::fromLatin1(preset.style))) QApplication::setStyle(style);
    QPalette palette = QApplication::style()->standardPalette();
    // Only the window colour is tested: a row with zero there keeps the standard palette, whatever
    // its other colour fields hold.
    if (preset.window) {
        palette = QPalette(QColor::fromRgb(preset.button), QColor::fromRgb(preset.window));
        palette.setColor(QPalette::Base, QColor::fromRgb(preset.base));
        palette.setColor(QPalette::Highlight, QColor::fromRgb(preset.highlight));
        palette.setColor(QPalette::HighlightedText, Qt::white);
    }
    QApplication::setPalette(palette);

    switch (preset.source) {
    case DialogColor::Fixed: return preset.fixed;
    // Read back from the palette just installed, so a row with no colours of its own gives its
    // style's standard colour; ToColorref drops the alpha.
    case DialogColor::Base: return ToColorref(palette.color(QPalette::Base));
    case DialogColor::Button: return ToColorref(palette.color(QPalette::Button));
    case DialogColor::Keep: break;
    }
    return current;
}
