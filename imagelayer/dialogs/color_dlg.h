#pragma once
// The image layer's colour chooser "Select a colour:": RGB edits and trackbars, a hue/saturation
// field, a lightness strip, HSL trackbars, a screen picker and the quick colours.

#include "imagelayer/dialogs/color_chooser_model.h"
#include "imagelayer/dialogs/dialog_core.h"

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <memory>
#include <optional>

using COLORREF = uint32_t;

// Reads one pixel of the screen; nullopt when it cannot be read.
class ScreenPixelReader {
public:
    virtual ~ScreenPixelReader() = default;
    virtual std::optional<COLORREF> Read(QPoint global) = 0;
};

// QScreen::grabWindow of one pixel.
class QtScreenPixelReader : public ScreenPixelReader {
public:
    std::optional<COLORREF> Read(QPoint global) override;
};

// Whether the platform lets the picker read the screen (X11 and XWayland).
bool ScreenPickingAvailable();

// Runs the chooser over `parent` (null: the active window) on the low three bytes of *colour.
// OK stores the choice with the top byte 0 and returns true; otherwise *colour stays.
bool ShowColorDialog(QWidget* parent, COLORREF* colour);

// The reader the chooser uses (not owned); null restores QtScreenPixelReader.
void SetScreenPixelReader(ScreenPixelReader* reader);
ScreenPixelReader& CurrentScreenPixelReader();

class KAL_ColorDlg : public Dialog<KAL_ColorDlg> {
public:
    KAL_ColorDlg();
    ~KAL_ColorDlg() override;

    COLORREF result = 0;
    ColorChooserModel model;
    // A test stands in for a picture that cannot be made.
    bool failPicture = false;
    // Whether the platform can read the screen; the picker button is disabled otherwise.
    bool screenPicking = ScreenPickingAvailable();

    bool OnInitDialog() override;
    void OnDestroy() override;
    void OnPaint() override;
    bool OnOK() override;

    bool HasPicture() const { return !picture_.isNull(); }
    QRect PreviewRect() const { return preview_; }
    int N() const { return n_; }
    int M() const { return m_; }

    // Every change of the colour but typing ends here: edits, spins, preview, picker, trackbars.
    void ShowColor();
    void RefreshPicker();

private:
    INT_PTR OnShowWindow(WPARAM shown, LPARAM);
    INT_PTR OnHScroll(WPARAM, LPARAM control);
    INT_PTR OnVScroll(WPARAM, LPARAM control);
    INT_PTR OnLButtonDown(WPARAM, LPARAM point);
    INT_PTR OnLButtonUp(WPARAM, LPARAM point);
    INT_PTR OnMouseMove(WPARAM, LPARAM point);
    INT_PTR OnCaptureChanged(WPARAM, LPARAM);
    void OnRedEdit() { OnEditChange(0); }
    void OnGreenEdit() { OnEditChange(1); }
    void OnBlueEdit() { OnEditChange(2); }
    void OnEditChange(int channel);
    void OnQuickColor();
    void TakeScreenPixel(int x, int y);
    void StartScreenPick();
    void EndScreenPick();

    int editNotify_ = 0;
    QCursor pickerCursor_;
    bool cursorOverridden_ = false;
    QIcon icons_[2];
    QRect preview_;
    QImage picture_;
    QImage strip_;
    int n_ = 0;
    int m_ = 0;
    std::unique_ptr<QObject> pickerFilter_;
};
