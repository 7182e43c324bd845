#include "ui/dialogs/input_dlg.h"

#include "ui/dialogs/dialog_buttons.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

CInputDlg::CInputDlg(const QString& caption, const QString& prompt, const QString& initialText, QWidget* parent)
    : CStyledDialogEx(parent), text(initialText), prompt_(new QLabel(prompt, this)), edit_(new QLineEdit(initialText, this))
{
    setWindowTitle(caption);
    prompt_->setTextFormat(Qt::PlainText);
    prompt_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt_);
    layout->addWidget(edit_);
    layout->addLayout(MakeOkCancelRow(this));
    // Wide enough for the caption to show whole in the title bar beside its buttons (the title
    // font is the window manager's, often bold, hence the margin).
    const int captionWidth = fontMetrics().horizontalAdvance(caption) * 6 / 5 + 110;
    edit_->setMinimumWidth(std::max(260, captionWidth));
}

void CInputDlg::showEvent(QShowEvent* event)
{
    CStyledDialogEx::showEvent(event);
    // The whole value is selected, so typing replaces it.
    edit_->selectAll();
    edit_->setFocus();
}

void CInputDlg::accept()
{
    text = edit_->text();
    CStyledDialogEx::accept();
}
