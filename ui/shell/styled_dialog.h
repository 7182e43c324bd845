#pragma once
// Base of the program's own dialogs and panes: the background, edit fields and lists take the
// dialog colour of the current window style; labels stay transparent; read-only edits keep
// their own background.

#include <QDialog>

class CStyledDialogEx : public QDialog {
    Q_OBJECT
public:
    explicit CStyledDialogEx(QWidget* parent = nullptr);

    // Paints this dialog and its fields with the current dialog colour.
    void Recolor();

protected:
    void showEvent(QShowEvent* event) override;
};
