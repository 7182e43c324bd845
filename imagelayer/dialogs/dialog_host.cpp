/*
 * Builds a Qt QDialog from a DialogTemplate and turns its widget events into the message numbers
 * of dialog_core.h, sending them to the dialog procedure. RunDialog finds the template and makes a
 * host on the stack; Run sends WM_INITDIALOG with settingUp_ set, runs the event loop unless
 * EndDialog was already called, then sends WM_DESTROY and drops the procedure. Edits, buttons,
 * lists and sliders become WM_COMMAND or scroll messages; paint, resize, show, close and
 * left-button events become their messages with host-relative points. The host filters its
 * children to report focus loss of edits, to forward mouse events while captured_ is set and to
 * report lost capture. UpDownControl is the pair of arrows beside an edit.
 */
#include "imagelayer/dialogs/dialog_host.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

UpDownControl::UpDownControl(QLineEdit* buddy, QWidget* parent) : QWidget(parent), buddy_(buddy)
{
    // The arrows never take focus, so clicking them leaves the keyboard in the edit.
    setFocusPolicy(Qt::NoFocus);
    buddy_->installEventFilter(this);
}

void UpDownControl::SetRange(int low, int high)
{
    // The bounds may come in either order, and the current position is clamped into the new range.
    low_ = std::min(low, high);
    high_ = std::max(low, high);
    position_ = std::clamp(position_, low_, high_);
}

void UpDownControl::Step(int delta)
{
    // The step is clamped, so at 255 of 0..255 Step(1) stays 255 but still rewrites the text; the
    // edit's textChanged then reports EN_CHANGE like typing.
    const int next = std::clamp(position_ + delta, low_, high_);
    position_ = next;
    buddy_->setText(QString::number(next));
}

void UpDownControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(rect(), palette().button());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(r);
    const int mid = height() / 2;
    painter.drawLine(0, mid, width() - 1, mid);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().buttonText());
    const int cx = width() / 2;
    // a is half the arrow width, at least 2; on a 20 x 24 control, mid is 12 and a is 3, so the up
    // arrow spans y 5..7 around the upper half's centre.
    const int a = std::max(2, std::min(width(), mid) / 4);
    painter.drawPolygon(QPolygon({QPoint(cx - a, mid / 2 + a / 2), QPoint(cx + a, mid / 2 + a / 2), QPoint(cx, mid / 2 - a / 2)}));
    const int lower = mid + (height() - mid) / 2;
    painter.drawPolygon(QPolygon({QPoint(cx - a, lower - a / 2), QPoint(cx + a, lower - a / 2), QPoint(cx, lower + a / 2)}));
}

void UpDownControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    // A press in the upper half steps up and one in the lower half steps down; other buttons are
    // ignored.
    Step(event->position().y() < height() / 2 ? 1 : -1);
}

bool UpDownControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == buddy_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? 1 : -1);
            // Up and Down are consumed here, so the edit never sees them; all other keys pass
            // through.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

// The width an edit needs to show `text` whole, its frame and margins included.
int EditWidthFor(const QLineEdit& edit, const QString& text, int height)
{
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit);
    const QMargins margins = edit.textMargins();
    // Four pixels beyond the text advance and margins, then the style adds the frame through
    // CT_LineEdit.
    const QSize content(edit.fontMetrics().horizontalAdvance(text) + margins.left() + margins.right() + 4, height);
    return edit.style()->sizeFromContents(QStyle::CT_LineEdit, &option, content, &edit).width();
}

}  // namespace

DialogHost::DialogHost(const DialogTemplate& dialogTemplate, DialogProcFn proc, QWidget* parent)
    : QDialog(parent, dialogTemplate.popup ? Qt::Popup : Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                             Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      proc_(proc)
{
    setWindowTitle(QString::fromStdWString(dialogTemplate.caption));
    // Mouse tracking makes moves without a pressed button arrive too, so WM_MOUSEMOVE flows during
    // a pick.
    setMouseTracking(true);
    Build(dialogTemplate);
}

DialogHost::~DialogHost() = default;

QRect DialogHost::MapDialogRect(int x, int y, int width, int height) const
{
    const QFontMetrics metrics(font());
    const int cx = std::max(metrics.averageCharWidth(), 1);
    const int cy = std::max(metrics.height(), 1);
    // Horizontal units are quarters of the average character width and vertical ones eighths of
    // the font height, rounded to nearest; with cx 7, x = 10 gives (70 + 2) / 4 = 18.
    auto across = [cx](int v) { return (v * cx + 2) / 4; };
    auto down = [cy](int v) { return (v * cy + 4) / 8; };
    return QRect(across(x), down(y), across(width), down(height));
}

void DialogHost::Build(const DialogTemplate& t)
{
    const QRect size = MapDialogRect(0, 0, t.width, t.height);
    resize(size.width(), size.height());
    for (const ControlTemplate& c : t.controls) {
        const QString text = QString::fromStdWString(c.text);
        QWidget* widget = nullptr;
        switch (c.kind) {
        case ControlKind::Label:
            widget = new QLabel(text, this);
            break;
        case ControlKind::Frame: {
            auto* frame = new QFrame(this);
            frame->setFrameStyle(QFrame::Box | QFrame::Plain);
            QPalette palette = frame->palette();
            palette.setColor(QPalette::WindowText, Qt::black);
            frame->setPalette(palette);
            widget = frame;
            break;
        }
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(text, this);
            edit->installEventFilter(this);
            connect(edit, &QLineEdit::textChanged, this,
                    [this, id = c.id] { Send(WM_COMMAND, MakeWParam(unsigned(id), EN_CHANGE), 0); });
            widget = edit;
            break;
        }
        case ControlKind::Button:
        case ControlKind::DefaultButton:
        case ControlKind::IconButton: {
            auto* button = new QPushButton(c.kind == ControlKind::IconButton ? QString() : text, this);
            // Only a DefaultButton becomes the dialog's default; focus never makes a button
            // default.
            button->setAutoDefault(false);
            if (c.kind == ControlKind::DefaultButton) button->setDefault(true);
            connect(button, &QPushButton::clicked, this,
                    [this, id = c.id] { Send(WM_COMMAND, MakeWParam(unsigned(id), BN_CLICKED), 0); });
            widget = button;
            break;
        }
        case ControlKind::GroupBox:
            widget = new QGroupBox(text, this);
            break;
        case ControlKind::ListBox: {
            auto* list = new QListWidget(this);
            connect(list, &QListWidget::itemDoubleClicked, this,
                    [this, id = c.id] { Send(WM_COMMAND, MakeWParam(unsigned(id), LBN_DBLCLK), 0); });
            widget = list;
            break;
        }
        case ControlKind::TrackbarH:
        case ControlKind::TrackbarV: {
            const bool horizontal = c.kind == ControlKind::TrackbarH;
            auto* slider = new QSlider(horizontal ? Qt::Horizontal : Qt::Vertical, this);
            // A vertical trackbar starts at the top.
            if (!horizontal) {
                // Inverting both appearance and controls puts the minimum at the top, with keys
                // moving the same way.
                slider->setInvertedAppearance(true);
                slider->setInvertedControls(true);
            }
            connect(slider, &QSlider::valueChanged, this, [this, id = c.id, horizontal] {
                // During WM_INITDIALOG, value changes are not sent; the control id travels in
                // lParam.
                if (!settingUp_) Send(horizontal ? WM_HSCROLL : WM_VSCROLL, 0, LPARAM(id));
            });
            widget = slider;
            break;
        }
        }
        QRect geometry = MapDialogRect(c.x, c.y, c.width, c.height);
        // Dialog units follow the font's average character, so a label of capitals or wide
        // letters can need more; labels have room to their right, so they widen to their text.
        if (c.kind == ControlKind::Label) geometry.setWidth(std::max(geometry.width(), widget->sizeHint().width()));
        widget->setGeometry(geometry);
        widget->installEventFilter(this);
        // A control with id -1 gets a widget but cannot be found through Item.
        if (c.id != -1) items_.insert(c.id, widget);
        if (c.kind == ControlKind::Edit && c.spin) {
            auto* edit = static_cast<QLineEdit*>(widget);
            auto* spin = new UpDownControl(edit, this);
            const QRect g = widget->geometry();
            // The arrows are two thirds of the edit's height wide and at least 10; a 60 x 21 edit
            // gives 14, leaving 46 for the edit unless "000" needs more.
            const int w = std::max(10, g.height() * 2 / 3);
            // The arrows take their room from the edit, but never so much that the up-down
            // control's largest value (three digits) stops showing whole; then they sit further right.
            const int editWidth = std::max(g.width() - w, EditWidthFor(*edit, QStringLiteral("000"), g.height()));
            edit->setGeometry(g.left(), g.top(), editWidth, g.height());
            spin->setGeometry(g.left() + editWidth, g.top(), w, g.height());
            spins_.insert(c.id, spin);
        }
    }
}

void DialogHost::SetTrackbarRange(int id, int low, int high)
{
    if (auto* slider = ItemAs<QSlider>(id)) {
        // The blocker keeps the change from emitting valueChanged, so setting a range or position
        // sends no scroll message back to the dialog.
        const QSignalBlocker blocker(slider);
        slider->setRange(low, high);
    }
}

void DialogHost::SetTrackbarPos(int id, int position)
{
    if (auto* slider = ItemAs<QSlider>(id)) {
        const QSignalBlocker blocker(slider);
        slider->setValue(position);
    }
}

int DialogHost::TrackbarPos(int id) const
{
    auto* slider = ItemAs<QSlider>(id);
    return slider ? slider->value() : 0;
}

void DialogHost::SetItemText(int id, const QString& text)
{
    QWidget* item = Item(id);
    // The text goes to whichever widget type the id holds; an unknown id or another widget type is
    // ignored, and ItemText returns an empty string for them.
    if (auto* edit = qobject_cast<QLineEdit*>(item)) edit->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(item)) label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(item)) button->setText(text);
}

QString DialogHost::ItemText(int id) const
{
    QWidget* item = Item(id);
    if (auto* edit = qobject_cast<QLineEdit*>(item)) return edit->text();
    if (auto* label = qobject_cast<QLabel*>(item)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(item)) return button->text();
    return {};
}

INT_PTR DialogHost::Send(UINT message, WPARAM wParam, LPARAM lParam)
{
    // After Run clears proc_, any later event sends nothing and returns 0.
    if (!proc_) return 0;
    return proc_(this, message, wParam, lParam);
}

int DialogHost::Run(void* dialog)
{
    settingUp_ = true;
    // settingUp_ silences slider messages while the dialog sets up its controls.
    proc_(this, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(dialog));
    settingUp_ = false;
    // A dialog ended during initialisation never enters the event loop, but it still receives
    // WM_DESTROY.
    if (!ended_) exec();
    Send(WM_DESTROY);
    proc_ = nullptr;
    return result_;
}

void DialogHost::EndDialog(int result)
{
    // Only the first call counts; clearing captured_ stops the filter from forwarding mouse
    // events, and done() is called only on a visible dialog.
    if (ended_) return;
    ended_ = true;
    result_ = result;
    captured_ = false;
    if (isVisible()) done(result);
}

// Escape reaches reject(); both become IDOK or IDCANCEL commands, so OnOK or OnCancel decides and
// the dispatch calls EndDialog.
void DialogHost::accept() { Send(WM_COMMAND, MakeWParam(DLG_IDOK, BN_CLICKED), 0); }
void DialogHost::reject() { Send(WM_COMMAND, MakeWParam(DLG_IDCANCEL, BN_CLICKED), 0); }

void DialogHost::closeEvent(QCloseEvent* event)
{
    // The close box becomes WM_CLOSE; if OnCancel refuses, ended_ stays false and the close is
    // ignored.
    if (!ended_) Send(WM_CLOSE);
    // Only EndDialog closes the dialog.
    if (!ended_) event->ignore();
}

void DialogHost::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    // The painter is valid only while WM_PAINT is handled, and it draws on top of QDialog's own
    // painting.
    painter_ = &painter;
    Send(WM_PAINT);
    painter_ = nullptr;
}

void DialogHost::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The size travels as two 16-bit values, as a mouse point does.
    Send(WM_SIZE, isMinimized() ? SIZE_MINIMIZED : 0, MakePointLParam(width(), height()));
}

void DialogHost::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Send(WM_SHOWWINDOW, 1, 0);
}

LPARAM DialogHost::PointOf(const QWidget* from, QPointF position) const
{
    // Child positions are mapped into the host, so every mouse message carries host-relative
    // coordinates.
    const QPoint p = from == this ? position.toPoint() : from->mapTo(this, position.toPoint());
    return MakePointLParam(p.x(), p.y());
}

void DialogHost::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        Send(WM_LBUTTONDOWN, 0, PointOf(this, event->position()));
        // A left press is consumed and never reaches QDialog; other buttons do.
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void DialogHost::mouseMoveEvent(QMouseEvent* event) { Send(WM_MOUSEMOVE, 0, PointOf(this, event->position())); }

void DialogHost::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) Send(WM_LBUTTONUP, 0, PointOf(this, event->position()));
}

void DialogHost::LoseCapture()
{
    if (!captured_) return;
    // The flag is cleared before sending, so one capture produces at most one WM_CAPTURECHANGED.
    captured_ = false;
    Send(WM_CAPTURECHANGED);
}

bool DialogHost::event(QEvent* event)
{
    // A window deactivation counts as losing the mouse.
    if (event->type() == QEvent::WindowDeactivate) LoseCapture();
    return QDialog::event(event);
}

bool DialogHost::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only registered children with a non-zero id are handled here; the event always continues to
    // QDialog afterwards.
    if (widget && widget != this && items_.key(widget, 0) != 0) {
        if (event->type() == QEvent::FocusOut && qobject_cast<QLineEdit*>(widget))
            Send(WM_COMMAND, MakeWParam(unsigned(items_.key(widget)), EN_KILLFOCUS), 0);
        // While captured, moves and left releases over a child are reported as if they happened on
        // the host.
        if (captured_ && (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonRelease)) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (event->type() == QEvent::MouseMove) Send(WM_MOUSEMOVE, 0, PointOf(widget, mouse->position()));
            else if (mouse->button() == Qt::LeftButton) Send(WM_LBUTTONUP, 0, PointOf(widget, mouse->position()));
        }
        if (event->type() == QEvent::UngrabMouse) LoseCapture();
    }
    return QDialog::eventFilter(watched, event);
}

int RunDialog(QWidget* parent, int templateId, DialogProcFn proc, void* dialog)
{
    // Without a QApplication, or with a null procedure or dialog, nothing is built and the result
    // is -1.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !proc || !dialog) return -1;
    const DialogTemplate* t = FindDialogTemplate(templateId);
    if (!t) return -1;
    if (!parent) parent = QApplication::activeWindow();
    // The host lives on the stack, so its widgets are destroyed when RunDialog returns.
    DialogHost host(*t, proc, parent);
    return host.Run(dialog);
}
