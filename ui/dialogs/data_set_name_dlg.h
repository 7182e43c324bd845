#pragma once
// Asks for the name of a data set. An empty name is refused and the dialog stays open.

#include "ui/shell/styled_dialog.h"

class QLineEdit;

class CDataSetNameDlg : public CStyledDialogEx {
    Q_OBJECT
public:
    explicit CDataSetNameDlg(QWidget* parent);

    // Set by the caller before the dialog runs; the entered name after OK.
    QString name;

    QLineEdit* Edit() const { return edit_; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* edit_;
    bool initialized_ = false;
};
