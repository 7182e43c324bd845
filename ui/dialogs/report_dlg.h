#pragma once
// A finished text report in a resizable modal window: a read-only field in a fixed-pitch font
// and an Edit menu to copy the selection, copy everything, save the report as a text file, or
// close the window.

#include "ui/shell/styled_dialog.h"

#include <string>

class QAction;
class QMenuBar;
class QPlainTextEdit;

class CReportDlg : public CStyledDialogEx {
    Q_OBJECT
public:
    // The longest report the field shows; a longer one shows kTooLargeNotice (Save As still
    // writes the whole report).
    static constexpr size_t kFieldLimit = size_t{16} * 1024 * 1024;
    static constexpr const char* kTooLargeNotice = "Report too large for this window.";

    // `text`: lines ending in "\r\n".
    CReportDlg(std::wstring text, QWidget* parent);

    void OnCopy();
    void OnCopyAll();
    void OnSaveAs();

    QPlainTextEdit* Field() const { return field_; }
    QMenuBar* MenuBar() const { return menuBar_; }
    QAction* CopyAllAction() const { return copyAll_; }
    QAction* CopyAction() const { return copy_; }
    QAction* SaveAsAction() const { return saveAs_; }
    QAction* CloseAction() const { return close_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ClearSelection();

    std::wstring text_;
    QMenuBar* menuBar_;
    QPlainTextEdit* field_;
    QAction* copyAll_;
    QAction* copy_;
    QAction* saveAs_;
    QAction* close_;
};
