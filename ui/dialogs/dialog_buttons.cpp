/*
 * Builds a right-aligned OK and Cancel row whose buttons are parented to the dialog and wired to
 * its accept() and reject(). The caller places the returned layout.
 */
#include "ui/dialogs/dialog_buttons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

QHBoxLayout* MakeOkCancelRow(QDialog* dialog)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* ok = new QPushButton(QObject::tr("&OK"), dialog);
    auto* cancel = new QPushButton(QObject::tr("&Cancel"), dialog);
    // The object names let the buttons be found by name.
    ok->setObjectName(QStringLiteral("ok"));
    cancel->setObjectName(QStringLiteral("cancel"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}
