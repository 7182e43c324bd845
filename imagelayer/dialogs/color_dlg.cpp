/*
 * Implements the colour chooser on top of the message dispatch of dialog_core.h. ShowColorDialog
 * splits a COLORREF into the model's channels, runs the dialog modally and returns the packed
 * colour only on OK. Each input (edits, RGB and HSL trackbars, drags on the field or strip, the
 * screen picker, the quick colours popup) changes the model and then calls ShowColor. ShowColor
 * rewrites the edits and spins with editNotify_ cleared and calls RefreshPicker, which moves the
 * HSL trackbars and re-renders the field and strip images that OnPaint draws. A screen pick runs
 * from a left press on the picker button through moves to the release or the loss of capture, and
 * the override cursor is restored exactly once along that path.
 */
#include "imagelayer/dialogs/color_dlg.h"

#include "imagelayer/dialogs/dialog_host.h"
#include "imagelayer/dialogs/pick_color.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

namespace {

// The dialog ShowColorDialog is running; the previous value is put back after the run, so nested
// choosers restore the outer one.
KAL_ColorDlg* CurrentColorDlg = nullptr;
// Set by SetScreenPixelReader and not owned here; while null, CurrentScreenPixelReader falls back
// to its built-in Qt reader.
ScreenPixelReader* installedReader = nullptr;

// Both tables are indexed by channel: 0 red, 1 green, 2 blue, the same numbers OnRedEdit,
// OnGreenEdit and OnBlueEdit pass to OnEditChange.
constexpr int kEdits[3] = {IDC_RED_EDIT, IDC_GREEN_EDIT, IDC_BLUE_EDIT};
constexpr int kTracks[3] = {IDC_RED_TRACK, IDC_GREEN_TRACK, IDC_BLUE_TRACK};

// Red goes in the lowest byte and the top byte stays 0; each channel is masked to 8 bits, so
// Rgb(255, 128, 0) is 0x000080FF and a 256 would become 0.
COLORREF Rgb(int r, int g, int b) { return COLORREF(r & 0xFF) | COLORREF(g & 0xFF) << 8 | COLORREF(b & 0xFF) << 16; }

// The pipette: a slanted tube whose tip is the cursor's hot spot (10, 20) of 32 x 32, and the
// same drawing at 16 x 16 for the button.
void DrawPipette(QPainter& painter, double scale)
{
    // Everything after this is drawn in the 32 x 32 cursor space and shrinks with the scale; a
    // translation made before the call is in device pixels.
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1.2));
    painter.setBrush(QColor(200, 220, 255));
    // Tip at (10, 20), body towards the upper right.
    QPolygonF body({QPointF(10, 20), QPointF(12, 15), QPointF(20, 7), QPointF(23, 10), QPointF(15, 18)});
    painter.drawPolygon(body);
    painter.setBrush(QColor(60, 60, 60));
    painter.drawEllipse(QPointF(23.5, 6.5), 3.5, 3.5);
}

QIcon PickerIcon()
{
    QPixmap pixmap(16, 16);
    // The pixmap starts transparent so only the pipette shows over the button face.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.translate(-3, 1);
    DrawPipette(painter, 0.75);
    return QIcon(pixmap);
}

QIcon QuickColorsIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const QColor colors[9] = {Qt::white, Qt::black, Qt::gray, Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};
    // Nine cells in a 3 x 3 grid at a 5-pixel pitch starting at 1; cell 5 sits at column 2, row 1,
    // i.e. (11, 6).
    for (int i = 0; i < 9; ++i) {
        const QRect cell(1 + (i % 3) * 5, 1 + (i / 3) * 5, 4, 4);
        painter.fillRect(cell, Qt::black);
        // The 4 x 4 black cell gets a 2 x 2 coloured centre, which leaves a one-pixel black border
        // around each colour.
        painter.fillRect(cell.adjusted(1, 1, -1, -1), colors[i]);
    }
    return QIcon(pixmap);
}

QCursor PickerCursor()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    DrawPipette(painter, 1.0);
    // Painting is finished before QCursor takes the pixmap; the hot spot (10, 20) is the tube's
    // tip, so the pixel read is the one under the tip.
    painter.end();
    return QCursor(pixmap, 10, 20);
}

// Takes the press on the picker button: the button keeps its own behaviour, and the chooser
// starts taking screen pixels.
class PickerButtonFilter : public QObject {
public:
    explicit PickerButtonFilter(std::function<void()> onPress) : onPress_(std::move(onPress)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only a left press starts the pick; the base eventFilter result is returned, so the event
        // is never consumed and the button still handles it.
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            onPress_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onPress_;
};

}  // namespace

std::optional<COLORREF> QtScreenPixelReader::Read(QPoint global)
{
    // The screen under the point is preferred, the primary screen is the fallback, and with
    // neither there is no pixel to read.
    QScreen* screen = QGuiApplication::screenAt(global);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    // grabWindow(0, ...) takes coordinates relative to the screen, so the global point is shifted
    // by the screen's top-left corner.
    const QPoint local = global - screen->geometry().topLeft();
    const QImage pixel = screen->grabWindow(0, local.x(), local.y(), 1, 1).toImage();
    // An empty grab yields nullopt, which TakeScreenPixel turns into white.
    if (pixel.isNull() || pixel.width() < 1 || pixel.height() < 1) return std::nullopt;
    const QRgb c = pixel.pixel(0, 0);
    return Rgb(qRed(c), qGreen(c), qBlue(c));
}

// Only the xcb platform counts as able to read the screen; elsewhere the picker button is disabled
// in OnInitDialog.
bool ScreenPickingAvailable() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

void SetScreenPixelReader(ScreenPixelReader* reader) { installedReader = reader; }

ScreenPixelReader& CurrentScreenPixelReader()
{
    // Built on the first call; an installed reader takes precedence for as long as it is set.
    static QtScreenPixelReader qtReader;
    return installedReader ? *installedReader : qtReader;
}

bool ShowColorDialog(QWidget* parent, COLORREF* colour)
{
    // A null pointer returns false without building the dialog.
    if (!colour) return false;
    KAL_ColorDlg dialog;
    // The low byte is red, the next green, the next blue; the top byte of *colour is ignored.
    dialog.model.red = int(*colour & 0xFF);
    dialog.model.green = int((*colour >> 8) & 0xFF);
    dialog.model.blue = int((*colour >> 16) & 0xFF);
    KAL_ColorDlg* previous = CurrentColorDlg;
    CurrentColorDlg = &dialog;
    const int result = dialog.DoModal(parent);
    CurrentColorDlg = previous;
    // Only DLG_IDOK (1) copies the result; a cancel (2) or a dialog that could not be made (-1)
    // leaves *colour as it was.
    if (result != 1) return false;
    *colour = dialog.result;
    return true;
}

KAL_ColorDlg::KAL_ColorDlg() : Dialog(IDD_COLOR_CHOOSER)
{
    // Each edit is bound to both EN_CHANGE and EN_KILLFOCUS, so its text is parsed again when it
    // loses focus; code 0 for the quick button matches any notification.
    AddCommandHandler(IDC_BLUE_EDIT, 0, EN_CHANGE, &KAL_ColorDlg::OnBlueEdit);
    AddCommandHandler(IDC_GREEN_EDIT, 0, EN_CHANGE, &KAL_ColorDlg::OnGreenEdit);
    AddCommandHandler(IDC_RED_EDIT, 0, EN_CHANGE, &KAL_ColorDlg::OnRedEdit);
    AddCommandHandler(IDC_BLUE_EDIT, 0, EN_KILLFOCUS, &KAL_ColorDlg::OnBlueEdit);
    AddCommandHandler(IDC_GREEN_EDIT, 0, EN_KILLFOCUS, &KAL_ColorDlg::OnGreenEdit);
    AddCommandHandler(IDC_RED_EDIT, 0, EN_KILLFOCUS, &KAL_ColorDlg::OnRedEdit);
    AddCommandHandler(IDC_QUICK_BUTTON, 0, 0, &KAL_ColorDlg::OnQuickColor);
    AddMessageHandler(WM_SHOWWINDOW, &KAL_ColorDlg::OnShowWindow);
    AddMessageHandler(WM_HSCROLL, &KAL_ColorDlg::OnHScroll);
    AddMessageHandler(WM_VSCROLL, &KAL_ColorDlg::OnVScroll);
    AddMessageHandler(WM_LBUTTONDOWN, &KAL_ColorDlg::OnLButtonDown);
    AddMessageHandler(WM_LBUTTONUP, &KAL_ColorDlg::OnLButtonUp);
    AddMessageHandler(WM_MOUSEMOVE, &KAL_ColorDlg::OnMouseMove);
    AddMessageHandler(WM_CAPTURECHANGED, &KAL_ColorDlg::OnCaptureChanged);
}

KAL_ColorDlg::~KAL_ColorDlg()
{
    // A pick still running when the dialog dies leaves its cursor pushed; this pops it so the
    // application's cursor stack stays balanced.
    if (cursorOverridden_) QApplication::restoreOverrideCursor();
}

bool KAL_ColorDlg::OnInitDialog()
{
    DialogHost* host = HostOf(hwnd);
    if (!host) return true;
    // From here on, typed text in the edits is applied to the model.
    editNotify_ = 1;
    const int channels[3] = {model.red, model.green, model.blue};
    for (int i = 0; i < 3; ++i)
        if (UpDownControl* spin = host->Spin(kEdits[i])) {
            spin->SetRange(0, 255);
            spin->SetPos(channels[i]);
            host->SetItemText(kEdits[i], QString::number(channels[i]));
        }

    // With picking available, the filter turns a left press on the button into StartScreenPick;
    // OnDestroy removes it again, and pickerFilter_ owns it.
    if (QWidget* picker = host->Item(IDC_PICKER_BUTTON)) {
        if (screenPicking) {
            pickerFilter_ = std::make_unique<PickerButtonFilter>([this] { StartScreenPick(); });
            picker->installEventFilter(pickerFilter_.get());
        } else {
            picker->setEnabled(false);
        }
    }

    auto rectOf = [host](int id) { QWidget* w = host->Item(id); return w ? w->geometry() : QRect(); };
    auto moveTo = [host](int id, const QRect& r) { if (QWidget* w = host->Item(id)) w->setGeometry(r); };
    // The preview is filled only inside its one-pixel frame.
    preview_ = rectOf(IDC_PREVIEW).adjusted(1, 1, -1, -1);

    QRect field = rectOf(IDC_FIELD);
    // The field becomes square, with its template height as side; the strip and the HSL trackbars
    // are then aligned to its new edges.
    field.setWidth(field.height());
    moveTo(IDC_FIELD, field);

    icons_[0] = PickerIcon();
    icons_[1] = QuickColorsIcon();
    if (auto* b = host->ItemAs<QPushButton>(IDC_PICKER_BUTTON)) b->setIcon(icons_[0]);
    if (auto* b = host->ItemAs<QPushButton>(IDC_QUICK_BUTTON)) b->setIcon(icons_[1]);

    QRect strip = rectOf(IDC_STRIP);
    strip.setRight(field.right());
    moveTo(IDC_STRIP, strip);

    QRect lightness = rectOf(IDC_LIGHTNESS);
    // The horizontal trackbars reach 6 pixels past the field on each side, and the hue trackbar
    // reaches 6 pixels above and below it.
    lightness.setLeft(field.left() - 6);
    lightness.setRight(field.right() + 6);
    moveTo(IDC_LIGHTNESS, lightness);
    QRect saturation = rectOf(IDC_SATURATION);
    saturation.setLeft(field.left() - 6);
    saturation.setRight(field.right() + 6);
    moveTo(IDC_SATURATION, saturation.translated(0, 1));
    QRect hue = rectOf(IDC_HUE);
    hue.moveLeft(field.right() + 2);
    hue.setTop(field.top() - 6);
    hue.setBottom(field.bottom() + 6);
    moveTo(IDC_HUE, hue);
    QRect group = rectOf(IDC_PICKER_GROUP);
    group.setRight(hue.right() + 8);
    moveTo(IDC_PICKER_GROUP, group);
    // The dialog keeps its height and gains an 8-pixel margin to the right of the widened group
    // box.
    host->resize(group.right() + 1 + 8, host->height());

    // The pixels inside the 1-pixel frames.
    model.field = {field.left() + 1, field.top() + 1, field.right() - 1, field.bottom() - 1};
    model.strip = {strip.left() + 1, strip.top() + 1, strip.right() - 1, strip.bottom() - 1};
    // The image side is the field's inner width; a 102-pixel field gives n_ = 100, and an absent
    // control (an empty QRect) gives 0, not a negative size.
    n_ = std::max(model.field.right - model.field.left + 1, 0);
    m_ = std::max(model.strip.bottom - model.strip.top + 1, 0);

    if (!failPicture && n_ > 0) picture_ = QImage(n_, n_, QImage::Format_RGB32);
    if (!failPicture && n_ > 0 && m_ > 0) strip_ = QImage(n_, m_, QImage::Format_RGB32);
    // The field and the strip are needed together; if either is missing, both are dropped,
    // hasPicture stays false, and the field and strip are neither drawn nor clickable.
    if (picture_.isNull() || strip_.isNull()) {
        picture_ = QImage();
        strip_ = QImage();
        // The host is not shown yet during WM_INITDIALOG, so the message box falls back to the
        // active window.
        QMessageBox::critical(host->isVisible() ? host : QApplication::activeWindow(), QStringLiteral("Error:"),
                              QStringLiteral("Unable to create bitmap for the picker window. No picker available..."));
    }
    model.hasPicture = !picture_.isNull();

    pickerCursor_ = PickerCursor();

    auto tip = [host](int id, const char* text) { if (QWidget* w = host->Item(id)) w->setToolTip(QString::fromUtf8(text)); };
    tip(IDC_PICKER_BUTTON, screenPicking ? "Pick colour from screen (hold mouse down)" : "Picking from the screen works only under X11");
    tip(IDC_QUICK_BUTTON, "Quick select colour");
    tip(IDC_HUE, "Hue");
    tip(IDC_SATURATION, "Saturation");
    tip(IDC_LIGHTNESS, "Brightness");
    return true;
}

INT_PTR KAL_ColorDlg::OnShowWindow(WPARAM shown, LPARAM)
{
    DialogHost* host = HostOf(hwnd);
    if (!shown || !host) return 0;
    const int channels[3] = {model.red, model.green, model.blue};
    for (int i = 0; i < 3; ++i) {
        host->SetTrackbarRange(kTracks[i], 0, 255);
        host->SetTrackbarPos(kTracks[i], channels[i]);
    }
    host->SetTrackbarRange(IDC_HUE, 0, 959);
    host->SetTrackbarRange(IDC_SATURATION, 0, 960);
    host->SetTrackbarRange(IDC_LIGHTNESS, 0, 960);
    RefreshPicker();
    return 0;
}

void KAL_ColorDlg::ShowColor()
{
    DialogHost* host = HostOf(hwnd);
    if (!host) return;
    // Clearing editNotify_ stops the edits' own EN_CHANGE, raised by SetItemText, from feeding
    // back into the model while they are rewritten.
    editNotify_ = 0;
    const int channels[3] = {model.red, model.green, model.blue};
    for (int i = 0; i < 3; ++i) {
        host->SetItemText(kEdits[i], QString::number(unsigned(channels[i])));
        if (UpDownControl* spin = host->Spin(kEdits[i])) spin->SetPos(channels[i]);
    }
    RefreshPicker();
    for (int i = 0; i < 3; ++i) host->SetTrackbarPos(kTracks[i], channels[i]);
    editNotify_ = 1;
}

void KAL_ColorDlg::RefreshPicker()
{
    DialogHost* host = HostOf(hwnd);
    if (!host) return;
    int h, s, l;
    // The HSL positions are derived from the current RGB values by the model, not read back from
    // the trackbars.
    model.Scales(&h, &s, &l);
    host->SetTrackbarPos(IDC_LIGHTNESS, l);
    host->SetTrackbarPos(IDC_SATURATION, s);
    host->SetTrackbarPos(IDC_HUE, h);
    if (!picture_.isNull()) {
        model.RenderField(reinterpret_cast<uint32_t*>(picture_.bits()), n_);
        // The strip is drawn in the picture's first rows, then kept apart for painting.
        std::vector<uint32_t> rows(size_t(n_) * size_t(std::max(m_, 1)));
        model.RenderStrip(rows.data(), n_, m_);
        for (int y = 0; y < m_; ++y)
            std::copy_n(rows.data() + size_t(y) * size_t(n_), n_, reinterpret_cast<uint32_t*>(strip_.scanLine(y)));
    }
    // Schedules a repaint, which reaches OnPaint through WM_PAINT.
    host->update();
}

void KAL_ColorDlg::OnPaint()
{
    DialogHost* host = HostOf(hwnd);
    QPainter* painter = host ? host->Painter() : nullptr;
    // The painter exists only during the host's paintEvent; at any other time nothing is drawn.
    if (!painter) return;
    painter->fillRect(preview_, QColor(model.red, model.green, model.blue));
    if (!picture_.isNull()) {
        // The images go at the inner top-left corners, so they sit inside the one-pixel frames.
        painter->drawImage(QPoint(model.field.left, model.field.top), picture_);
        painter->drawImage(QPoint(model.strip.left, model.strip.top), strip_);
    }
}

void KAL_ColorDlg::OnEditChange(int channel)
{
    DialogHost* host = HostOf(hwnd);
    if (!editNotify_ || !host) return;
    const std::optional<int> value = ParseDialogInt(host->ItemText(kEdits[channel]).toStdWString());
    // Text that is not a number, or lies outside 0..255, is ignored and the model keeps its value;
    // "300" changes nothing, while " 12" sets 12.
    if (!value || *value < 0 || *value > 255) return;
    int* channels[3] = {&model.red, &model.green, &model.blue};
    *channels[channel] = *value;
    // The edit itself is not rewritten; only this channel's trackbar and spin follow, then the
    // picker.
    host->SetTrackbarPos(kTracks[channel], *value);
    if (UpDownControl* spin = host->Spin(kEdits[channel])) spin->SetPos(*value);
    RefreshPicker();
}

INT_PTR KAL_ColorDlg::OnHScroll(WPARAM, LPARAM control)
{
    DialogHost* host = HostOf(hwnd);
    if (!host) return 0;
    // The host sends the trackbar's control id as lParam.
    const int id = int(control);
    const int position = host->TrackbarPos(id);
    int* channels[3] = {&model.red, &model.green, &model.blue};
    for (int i = 0; i < 3; ++i)
        if (id == kTracks[i]) {
            // A position equal to the channel's value returns early without refreshing anything.
            if (position == *channels[i]) return 0;
            *channels[i] = position;
            ShowColor();
            return 0;
        }
    if (id == IDC_LIGHTNESS) {
        model.SetLightnessPosition(position);
        ShowColor();
    } else if (id == IDC_SATURATION) {
        model.SetSaturationPosition(position);
        ShowColor();
    }
    return 0;
}

INT_PTR KAL_ColorDlg::OnVScroll(WPARAM, LPARAM control)
{
    DialogHost* host = HostOf(hwnd);
    // Hue is the only vertical trackbar; OnHScroll handles all the others.
    if (!host || int(control) != IDC_HUE) return 0;
    model.SetHuePosition(host->TrackbarPos(IDC_HUE));
    ShowColor();
    return 0;
}

INT_PTR KAL_ColorDlg::OnLButtonDown(WPARAM, LPARAM point)
{
    // Nothing happens unless the model started a drag, which needs the Idle state, a picture and a
    // point inside the field or strip.
    if (!model.StartDrag(PointX(point), PointY(point))) return 0;
    if (DialogHost* host = HostOf(hwnd)) host->SetCapture();
    ShowColor();
    return 0;
}

INT_PTR KAL_ColorDlg::OnMouseMove(WPARAM, LPARAM point)
{
    if (model.state == DragField || model.state == DragStrip) {
        // The dialog is refreshed only when the point changed the colour; during a pick, every
        // move reads a new pixel.
        if (model.TrackPointer(PointX(point), PointY(point))) ShowColor();
    } else if (model.state == PickScreen) {
        TakeScreenPixel(PointX(point), PointY(point));
    }
    return 0;
}

INT_PTR KAL_ColorDlg::OnLButtonUp(WPARAM, LPARAM point)
{
    DialogHost* host = HostOf(hwnd);
    if (model.state == DragField || model.state == DragStrip) {
        // The release point is applied once more before returning to Idle.
        if (model.TrackPointer(PointX(point), PointY(point))) ShowColor();
        model.state = Idle;
        if (host) host->ReleaseCapture();
    } else if (model.state == PickScreen) {
        TakeScreenPixel(PointX(point), PointY(point));
        model.state = Idle;
        if (host) host->ReleaseCapture();
        // The pixel under the release is kept, and only then is the cursor restored.
        EndScreenPick();
    }
    return 0;
}

INT_PTR KAL_ColorDlg::OnCaptureChanged(WPARAM, LPARAM)
{
    // A drag or pick that loses the mouse ends where it is, taking no further pixel.
    if (model.state == PickScreen) EndScreenPick();
    model.CancelTracking();
    return 0;
}

void KAL_ColorDlg::StartScreenPick()
{
    DialogHost* host = HostOf(hwnd);
    // A pick starts only from Idle, so a press during a drag or another pick is ignored.
    if (!host || model.state != Idle) return;
    model.state = PickScreen;
    host->SetCapture();
    QApplication::setOverrideCursor(pickerCursor_);
    // Recording the override lets EndScreenPick and the destructor undo it exactly once.
    cursorOverridden_ = true;
}

void KAL_ColorDlg::EndScreenPick()
{
    // Reached from OnLButtonUp, OnCaptureChanged, OnDestroy and the destructor; the flag restores
    // only once for each setOverrideCursor.
    if (!cursorOverridden_) return;
    QApplication::restoreOverrideCursor();
    cursorOverridden_ = false;
}

void KAL_ColorDlg::TakeScreenPixel(int x, int y)
{
    DialogHost* host = HostOf(hwnd);
    if (!host) return;
    // The point is in dialog coordinates and is mapped to global coordinates first; an unreadable
    // pixel becomes white (0xFFFFFF).
    const COLORREF c = CurrentScreenPixelReader().Read(host->mapToGlobal(QPoint(x, y))).value_or(0xFFFFFF);
    model.red = int(c & 0xFF);
    model.green = int((c >> 8) & 0xFF);
    model.blue = int((c >> 16) & 0xFF);
    ShowColor();
}

void KAL_ColorDlg::OnQuickColor()
{
    DialogHost* host = HostOf(hwnd);
    if (!host) return;
    QWidget* button = host->Item(IDC_QUICK_BUTTON);
    KAL_CPickColor popup(IDD_QUICK_COLORS);
    popup.anchor = button;
    // The popup is anchored to the button and run modally; only result 1 adopts its colour.
    if (RunDialog(button ? button : QApplication::activeWindow(), IDD_QUICK_COLORS, &KAL_CPickColor::DialogProc, &popup) != 1)
        return;
    model.red = popup.red;
    model.green = popup.green;
    model.blue = popup.blue;
    ShowColor();
}

bool KAL_ColorDlg::OnOK()
{
    // The top byte is 0; returning true lets the dispatch end the dialog with DLG_IDOK.
    result = Rgb(model.red, model.green, model.blue);
    return true;
}

void KAL_ColorDlg::OnDestroy()
{
    // WM_DESTROY comes after the modal loop; the filter is detached from the button before
    // pickerFilter_ is destroyed along with the dialog.
    if (DialogHost* host = HostOf(hwnd))
        if (QWidget* picker = host->Item(IDC_PICKER_BUTTON); picker && pickerFilter_)
            picker->removeEventFilter(pickerFilter_.get());
    EndScreenPick();
    picture_ = QImage();
    strip_ = QImage();
}
