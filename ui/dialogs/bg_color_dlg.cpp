/*
 * Lets the user view and set the document's background colour. The constructor copies doc.bgColor
 * into color, Auto replaces color with the detected one and repaints the swatch, and OK saves an
 * undo step and writes color back. Pick closes the dialog with kPickResult.
 */
#include "ui/dialogs/bg_color_dlg.h"

#include "ui/dialogs/dialog_parts.h"
#include "appcore/model/document_model.h"
#include "appcore/image/image_statistics.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

CBgColorDlg::CBgColorDlg(DocumentModel& doc, QWidget* parent)
    : CStyledDialogEx(parent), color(doc.bgColor), doc_(doc), frame_(new QFrame(this))
{
    setWindowTitle(QStringLiteral("Set document background color:"));
    frame_->setObjectName(QStringLiteral("1041"));
    frame_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame_->setMinimumSize(64, 32);
    auto* pick = new QPushButton(QStringLiteral("&Pick"), this);
    auto* automatic = new QPushButton(QStringLiteral("&Auto"), this);
    pick->setObjectName(QStringLiteral("1039"));
    automatic->setObjectName(QStringLiteral("1040"));
    // With auto-default off, pressing Enter while one of these has the focus does not press it in
    // place of OK.
    pick->setAutoDefault(false);
    automatic->setAutoDefault(false);
    // Pick ends the dialog with kPickResult and does not write color to the document.
    connect(pick, &QPushButton::clicked, this, [this] { done(kPickResult); });
    connect(automatic, &QPushButton::clicked, this, &CBgColorDlg::OnAuto);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Background color:")), 0, 0);
    grid->addWidget(frame_, 0, 1);
    grid->addWidget(pick, 0, 2);
    grid->addWidget(automatic, 0, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(AddOkCancel(this));
}

QRect CBgColorDlg::Swatch() const { return frame_->geometry().adjusted(2, 2, -2, -2); }

void CBgColorDlg::OnAuto()
{
    // Detected into the shown colour only; the document's colour changes on OK.
    color = DetectBackgroundColor(doc_.Image());
    update(Swatch());
}

void CBgColorDlg::accept()
{
    // The undo state is saved before bgColor is written, so the undo step is taken while the old
    // colour is still in place.
    doc_.SaveImageUndo(L"background color", 0);
    doc_.bgColor = color;
    CStyledDialogEx::accept();
}

void CBgColorDlg::paintEvent(QPaintEvent* event)
{
    // The base class paints first, so the swatch is drawn on top of the dialog's background.
    CStyledDialogEx::paintEvent(event);
    QPainter painter(this);
    // The Colorref is split into its red, green and blue parts to fill the swatch.
    painter.fillRect(Swatch(), QColor(ColorrefRed(color), ColorrefGreen(color), ColorrefBlue(color)));
}
