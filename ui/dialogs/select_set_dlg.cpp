/*
 * Lists the set names in the given order and puts "new data set" last. A row's index is therefore
 * a set's index, or the number of sets for the last row. A double click or OK stores the selected
 * row in chosenIndex.
 */
#include "ui/dialogs/select_set_dlg.h"

#include "ui/dialogs/dialog_buttons.h"

#include <QListWidget>
#include <QVBoxLayout>

CSelectSetDlg::CSelectSetDlg(const std::vector<std::wstring>& names, int currentSet, QWidget* parent)
    : CStyledDialogEx(parent), list_(new QListWidget(this))
{
    setWindowTitle(QStringLiteral("Move selected data"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSortingEnabled(false);
    for (const std::wstring& name : names) list_->addItem(QString::fromStdWString(name));
    list_->addItem(QStringLiteral("new data set"));
    // A currentSet out of range, such as -1, leaves no row current.
    if (currentSet >= 0 && currentSet < list_->count()) list_->setCurrentRow(currentSet);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(MakeOkCancelRow(this));
}

void CSelectSetDlg::accept()
{
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) return;
    chosenIndex = list_->row(selected.first());
    CStyledDialogEx::accept();
}
