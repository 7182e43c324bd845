/*
 * Shows a SymbolEditorModel that edits the caller's template in place. The dialog builds the
 * menus, the buttons and a SymbolCanvas and lays them out once at a fixed size, and the canvas
 * turns mouse input into model edits. A left press starts a stroke that later moves and the
 * release extend through ErasePixelOnly. A right press outside a stroke records the pixel in
 * contextPixel_ and opens the context menu, whose handlers act on that pixel. After each edit
 * UpdateUndoItem refreshes the undo item and the canvas repaints; choosing the symbol colour
 * closes the dialog with kSymbolColorResult.
 */
#include "ui/dialogs/symbol_dlg.h"

#include "appcore/commands/message_box.h"
#include "ui/shell/never_show_dialog.h"

#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr int kMargin = 10;

}  // namespace

// Initialisation follows member order. model_ comes before zoomShift_, which reads its height, and
// canvas_ comes after zoomShift_ and takes the zoom 1 << zoomShift_; a shift of 2 gives 4 screen
// pixels per template pixel.
CSymbolDlg::CSymbolDlg(int contrast, std::vector<int16_t>& templ, int width, int height, QWidget* parent)
    : CStyledDialogEx(parent), model_(templ, width, height, contrast),
      zoomShift_(SymbolEditorModel::ZoomShiftFor(model_.Height())), menuBar_(new QMenuBar(this)),
      symbolMenu_(menuBar_->addMenu(QStringLiteral("Symbol"))), contextMenu_(new QMenu(this)),
      instruction_(new QLabel(QStringLiteral("Left button to ignore pixels, right button for more options"), this)),
      canvas_(new SymbolCanvas(*this, 1 << zoomShift_)), ok_(new QPushButton(QStringLiteral("&OK"), this)),
      cancel_(new QPushButton(QStringLiteral("&Cancel"), this))
{
    setWindowTitle(QStringLiteral("Symbol to scan for:"));
    instruction_->setObjectName(QStringLiteral("1006"));
    canvas_->setObjectName(QStringLiteral("1070"));
    ok_->setObjectName(QStringLiteral("1"));
    cancel_->setObjectName(QStringLiteral("2"));
    // Return presses OK when no other button has the focus.
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    undo_ = symbolMenu_->addAction(QStringLiteral("&Undo\tCtrl+Z"), this, &CSymbolDlg::OnUndo);
    undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    undo_->setShortcutContext(Qt::WindowShortcut);
    addAction(undo_);  // Ctrl+Z works while the menu is closed
    // The text after the tab only labels the keys; these two actions set no shortcut of their own.
    symbolMenu_->addAction(QStringLiteral("&Accept\tReturn"), this, &QDialog::accept);
    symbolMenu_->addAction(QStringLiteral("&Cancel\tEscape"), this, &QDialog::reject);
    // The undo item's text and state are refreshed each time the menu opens.
    connect(symbolMenu_, &QMenu::aboutToShow, this, &CSymbolDlg::UpdateUndoItem);

    erasePixel_ = contextMenu_->addAction(QStringLiteral("Erase Pixel (use left mouse)"), this, &CSymbolDlg::OnErasePixel);
    eraseConnected_ = contextMenu_->addAction(QStringLiteral("Erase Connected Pixels"), this, &CSymbolDlg::OnEraseConnected);
    symbolColor_ = contextMenu_->addAction(QStringLiteral("This Pixel Defines Symbol Color"), this,
                                           &CSymbolDlg::OnSetReferenceColor);
    // The default runs the menu modally and returns once it closes.
    execMenu = [](QMenu& menu, const QPoint& globalPos) { menu.exec(globalPos); };

    // The undo item starts in the model's initial state, before any edit.
    UpdateUndoItem();
    LayOut();
}

void CSymbolDlg::LayOut()
{
    // The frame holds the enlarged picture with a one-pixel border; the buttons sit 10 pixels
    // below it, and the dialog encloses everything with a 10-pixel margin.
    const int top = menuBar_->sizeHint().height();
    // The bar is placed with its height alone so that later positions start below it; its width is
    // set once the dialog's width is known.
    menuBar_->setGeometry(0, 0, 0, top);
    const QSize text = instruction_->sizeHint();
    instruction_->setGeometry(kMargin, top + kMargin, text.width(), text.height());
    const int frameTop = instruction_->geometry().bottom() + 1 + kMargin;
    // Two extra pixels hold the one-pixel border on each side: a template 20 wide at zoom 4 gives
    // a frame 82 pixels wide.
    canvas_->setGeometry(kMargin, frameTop, model_.Width() * Zoom() + 2, model_.Height() * Zoom() + 2);
    // Both buttons take the larger of their two size hints, so they match.
    const QSize button = ok_->sizeHint().expandedTo(cancel_->sizeHint());
    const int buttonTop = canvas_->geometry().bottom() + 1 + kMargin;
    ok_->setGeometry(kMargin, buttonTop, button.width(), button.height());
    cancel_->setGeometry(ok_->geometry().right() + 1 + kMargin, buttonTop, button.width(), button.height());
    // The rightmost of the three widgets sets the dialog's width, plus the margin.
    const int right = std::max({canvas_->geometry().right(), instruction_->geometry().right(), cancel_->geometry().right()});
    const int width = right + 1 + kMargin;
    menuBar_->setGeometry(0, 0, width, top);
    // A fixed size keeps the canvas at the size that IndexAt's mapping assumes.
    setFixedSize(width, cancel_->geometry().bottom() + 1 + kMargin);
}

void CSymbolDlg::UpdateUndoItem()
{
    undo_->setText(QString::fromStdWString(model_.UndoMenuText()));
    undo_->setEnabled(model_.CanUndo());
}

void CSymbolDlg::OpenContextMenu(int index, const QPoint& globalPos)
{
    // Indexes outside the template open nothing and leave contextPixel_ as it was.
    if (!model_.Contains(index)) return;
    contextPixel_ = index;
    // Both erase items are enabled by the same EraseEnabled test.
    erasePixel_->setEnabled(model_.EraseEnabled(index));
    eraseConnected_->setEnabled(model_.EraseEnabled(index));
    symbolColor_->setEnabled(model_.SymbolColorEnabled(index));
    execMenu(*contextMenu_, globalPos);
}

void CSymbolDlg::OnUndo()
{
    // When there is nothing to undo, the item and the canvas stay as they are.
    if (!model_.Undo()) return;
    UpdateUndoItem();
    canvas_->update();
}

void CSymbolDlg::OnErasePixel()
{
    // contextPixel_ was set by OpenContextMenu just before the menu ran.
    model_.ErasePixel(contextPixel_);
    UpdateUndoItem();
    canvas_->update();
}

void CSymbolDlg::OnEraseConnected()
{
    model_.EraseConnected(contextPixel_);
    UpdateUndoItem();
    canvas_->update();
}

void CSymbolDlg::OnSetReferenceColor()
{
    const int answer = ShowNeverShowDialog(
        QStringLiteral("This will set the current pixel as the reference color for the symbol, and re-evaluate. Continue?"),
        QStringLiteral("Set reference color:"), MB_YESNO, IDYES, QStringLiteral("symbolcolor"), this);
    // Declining leaves the dialog open; agreeing ends it with the result the caller checks.
    if (answer == IDYES) done(kSymbolColorResult);
}

SymbolCanvas::SymbolCanvas(CSymbolDlg& dialog, int zoom) : QWidget(&dialog), dialog_(dialog), zoom_(zoom)
{
    // Click focus lets the canvas take the focus on a press, so losing it later ends a stroke.
    setFocusPolicy(Qt::ClickFocus);
}

int SymbolCanvas::IndexAt(const QPoint& p) const
{
    // The picture is the frame's inner area, one pixel inside its border.
    const int x = p.x() - 1, y = p.y() - 1;
    const SymbolEditorModel& m = dialog_.Model();
    // The border and anything beyond the picture give -1.
    if (x < 0 || y < 0 || x >= m.Width() * zoom_ || y >= m.Height() * zoom_) return -1;
    return (y / zoom_) * m.Width() + x / zoom_;
}

void SymbolCanvas::paintEvent(QPaintEvent*)
{
    const SymbolEditorModel& m = dialog_.Model();
    // The image has one pixel per template value, and Grey maps each value to its grey level.
    QImage picture(m.Width(), m.Height(), QImage::Format_Grayscale8);
    for (int y = 0; y < m.Height(); ++y) {
        uchar* row = picture.scanLine(y);
        for (int x = 0; x < m.Width(); ++x) row[x] = m.Grey(m.Value(y * m.Width() + x));
    }
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    // With a one-pixel pen, a rectangle of width() - 1 by height() - 1 outlines the widget's
    // outermost pixels.
    painter.drawRect(0, 0, width() - 1, height() - 1);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);  // nearest neighbour
    // The image is scaled by zoom_ into the frame's inner area; with smoothing off, each template
    // pixel becomes a sharp square.
    painter.drawImage(QRect(1, 1, m.Width() * zoom_, m.Height() * zoom_), picture);
}

void SymbolCanvas::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    const int index = IndexAt(p);
    if (event->button() == Qt::LeftButton && index >= 0) {
        stroke_ = true;
        // The pressed pixel starts the stroke, and the undo item is refreshed to match what the
        // model now offers.
        dialog_.Model().BeginStroke(index);
        dialog_.UpdateUndoItem();
        update();
    } else if (event->button() == Qt::RightButton && index >= 0 && !stroke_) {
        dialog_.OpenContextMenu(index, event->globalPosition().toPoint());
    }
    event->accept();
}

void SymbolCanvas::mouseMoveEvent(QMouseEvent* event)
{
    // The canvas repaints only when ErasePixelOnly reports a change.
    if (stroke_ && dialog_.Model().ErasePixelOnly(IndexAt(event->position().toPoint()))) update();
    event->accept();
}

void SymbolCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && stroke_) {
        // The pixel under the release is handled before the stroke ends.
        if (dialog_.Model().ErasePixelOnly(IndexAt(event->position().toPoint()))) update();
        EndStroke();
    }
    event->accept();
}

void SymbolCanvas::EndStroke() { stroke_ = false; }

void SymbolCanvas::focusOutEvent(QFocusEvent* event)
{
    EndStroke();
    QWidget::focusOutEvent(event);
}

void SymbolCanvas::hideEvent(QHideEvent* event)
{
    EndStroke();
    QWidget::hideEvent(event);
}

bool SymbolCanvas::event(QEvent* event)
{
    // Another window or a popup took the mouse.
    if (event->type() == QEvent::UngrabMouse || event->type() == QEvent::WindowDeactivate) EndStroke();
    return QWidget::event(event);
}
