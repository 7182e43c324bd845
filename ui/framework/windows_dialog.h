#pragma once
// "Windows...": a list of the open document windows to activate or close.

#include <QDialog>

class QListWidget;
class QMdiArea;

class WindowsDialog : public QDialog {
    Q_OBJECT
public:
    WindowsDialog(QMdiArea* area, QWidget* parent);

private:
    void Refill();
    void ActivateSelected();
    void CloseSelected();

    QMdiArea* area_;
    QListWidget* list_;
};
