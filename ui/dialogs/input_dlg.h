#pragma once
// A prompt with one edit box. It only collects the text; the caller parses, checks and reports.

#include "ui/shell/styled_dialog.h"

class QLabel;
class QLineEdit;

class CInputDlg : public CStyledDialogEx {
    Q_OBJECT
public:
    CInputDlg(const QString& caption, const QString& prompt, const QString& initialText, QWidget* parent);

    // The edit's text after OK; unchanged by Cancel.
    QString text;

    QLineEdit* Edit() const { return edit_; }
    QLabel* Prompt() const { return prompt_; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* prompt_;
    QLineEdit* edit_;
};
