#pragma once
// Asks for the data set the selected points move to: the sets by name, then "new data set".

#include "ui/shell/styled_dialog.h"

#include <string>
#include <vector>

class QListWidget;

class CSelectSetDlg : public CStyledDialogEx {
    Q_OBJECT
public:
    // `names` in set order; the list starts on `currentSet`.
    CSelectSetDlg(const std::vector<std::wstring>& names, int currentSet, QWidget* parent);

    // After OK: a set's index, or the number of sets for "new data set".
    int chosenIndex = -1;

    QListWidget* List() const { return list_; }

    // With no line selected the dialog stays open.
    void accept() override;

private:
    QListWidget* list_;
};
