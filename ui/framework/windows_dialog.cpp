/*
 * Builds a dialog listing the visible sub-windows of an MDI area; each item carries its window as
 * a QObject pointer under Qt::UserRole. Activate, or a double click, brings the first selected
 * window forward and closes the dialog. Close Window(s) closes every selected window and rebuilds
 * the list, keeping the dialog open. OK only accepts.
 */
#include "ui/framework/windows_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

WindowsDialog::WindowsDialog(QMdiArea* area, QWidget* parent)
    : QDialog(parent), area_(area), list_(new QListWidget(this))
{
    setWindowTitle(QStringLiteral("Windows"));
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* activate = new QPushButton(QStringLiteral("&Activate"), this);
    auto* closeWindows = new QPushButton(QStringLiteral("&Close Window(s)"), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    connect(activate, &QPushButton::clicked, this, &WindowsDialog::ActivateSelected);
    connect(list_, &QListWidget::itemDoubleClicked, this, &WindowsDialog::ActivateSelected);
    connect(closeWindows, &QPushButton::clicked, this, &WindowsDialog::CloseSelected);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setDefault(true);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(activate);
    buttons->addWidget(closeWindows);
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    // Filled once here, and again only after windows are closed.
    Refill();
}

void WindowsDialog::Refill()
{
    list_->clear();
    for (QMdiSubWindow* window : area_->subWindowList()) {
        // Hidden sub-windows are left out, and the active one becomes the current item so the list
        // opens on it.
        if (window->isHidden()) continue;
        auto* item = new QListWidgetItem(window->windowTitle(), list_);
        item->setData(Qt::UserRole, QVariant::fromValue<QObject*>(window));
        if (window == area_->currentSubWindow()) list_->setCurrentItem(item);
    }
}

void WindowsDialog::ActivateSelected()
{
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) return;
    // With several items selected only the first is activated. The cast yields null when the
    // stored object is not a sub-window, and the dialog closes anyway.
    if (auto* window = qobject_cast<QMdiSubWindow*>(selected.first()->data(Qt::UserRole).value<QObject*>()))
        area_->setActiveSubWindow(window);
    accept();
}

void WindowsDialog::CloseSelected()
{
    // Guarded pointers: a window deleted while earlier ones are being closed reads as null and is
    // skipped.
    QList<QPointer<QMdiSubWindow>> windows;
    for (QListWidgetItem* item : list_->selectedItems())
        windows << qobject_cast<QMdiSubWindow*>(item->data(Qt::UserRole).value<QObject*>());
    for (const QPointer<QMdiSubWindow>& window : windows)
        if (window) window->close();
    // Refill drops the windows that closed; a window that refused to close stays listed.
    Refill();
    // Back to the list: a focused Close button would take the next Enter and close more windows.
    list_->setFocus();
}
