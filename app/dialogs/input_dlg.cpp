/*
 * A dialog asking for one line of text. `text` keeps its initial value until accept copies the
 * edit into it, so a cancelled dialog leaves `text` unchanged.
 */
#include "app/dialogs/input_dlg.h"

#include "app/dialogs/dialog_buttons.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CInputDlg::CInputDlg(const QString& caption, const QString& prompt, const QString& initialText, QWidget* parent)
    : CStyledDialogEx(parent), text(initialText), prompt_(new QLabel(prompt, this)), edit_(new QLineEdit(initialText, this))
{
    setWindowTitle(caption);
    // Plain text, so a prompt with markup-like characters is shown as written.
    prompt_->setTextFormat(Qt::PlainText);
    prompt_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt_);
    layout->addWidget(edit_);
    layout->addLayout(MakeOkCancelRow(this));
    edit_->setMinimumWidth(260);
}

void CInputDlg::showEvent(QShowEvent* event)
{
    CStyledDialogEx::showEvent(event);
    // The whole value is selected, so typing replaces it.
    edit_->selectAll();
    // Focus goes to the edit each time the dialog appears, so the user can type at once.
    edit_->setFocus();
}

void CInputDlg::accept()
{
    text = edit_->text();
    CStyledDialogEx::accept();
}
