#pragma once
// "About Koptra": the program icon, the version, a second line and the quick reference.

#include "ui/shell/styled_dialog.h"

class QLabel;
class QPlainTextEdit;

class CAboutDlg : public CStyledDialogEx {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    QLabel* VersionLabel() const { return version_; }
    QPlainTextEdit* QuickReference() const { return text_; }

private:
    QLabel* version_;
    QPlainTextEdit* text_;
};
