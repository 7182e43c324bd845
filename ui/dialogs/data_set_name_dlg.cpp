/*
 * Asks for a data set name. The caller's name goes into the edit on the first show, and OK copies
 * the edit back into name. An empty name is refused with an error box and the dialog stays open.
 */
#include "ui/dialogs/data_set_name_dlg.h"

#include "appcore/commands/message_box.h"
#include "ui/dialogs/dialog_buttons.h"
#include "ui/framework/ui_services.h"
#include "appcore/model/document_limits.h"

#include <QLineEdit>
#include <QVBoxLayout>

CDataSetNameDlg::CDataSetNameDlg(QWidget* parent) : CStyledDialogEx(parent), edit_(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Data set name:"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edit_);
    layout->addLayout(MakeOkCancelRow(this));
    edit_->setMinimumWidth(240);
    edit_->setMaxLength(static_cast<int>(kMostSetNameLength));  // the longest name a document file holds
}

void CDataSetNameDlg::showEvent(QShowEvent* event)
{
    CStyledDialogEx::showEvent(event);
    // The caller fills `name` after construction: it reaches the edit when the dialog opens.
    if (!initialized_) {
        // Only the first show fills the edit, so showing the dialog again keeps what was typed.
        initialized_ = true;
        edit_->setText(name);
        edit_->selectAll();
        edit_->setFocus();
    }
}

void CDataSetNameDlg::accept()
{
    // name is overwritten before the check, so even a refused empty entry replaces the caller's
    // value.
    name = edit_->text();
    if (name.isEmpty()) {
        Ui().MessageBox(this, QStringLiteral("Empty names are not allowed."), QStringLiteral("Enter name:"),
                        MB_OK | MB_ICONERROR);
        return;
    }
    CStyledDialogEx::accept();
}
