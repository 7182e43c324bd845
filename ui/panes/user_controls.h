#pragma once
// The mode panel above a window's image: mode list, scan-window size with its own wrapping
// arrows, snap box and the mode's help text. The data-set and trace panes join it to the right
// of the help text.

#include "ui/shell/styled_dialog.h"

#include <functional>
#include <optional>

class CKoptraView;
class CPickDlg;
class PaneSlot;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TracePane;

class CUserControls : public CStyledDialogEx {
    Q_OBJECT
public:
    explicit CUserControls(CKoptraView* view);

    // The scan window size: the box's number when it is a scan window size; otherwise the
    // document's automatic size, written into the box (not counted as a user edit).
    int GetWindowSize();
    // The same size, read without writing into the box (records must not touch what the user
    // is typing).
    int WindowSize() const;
    // Writes a size into the box as the program (no restart of the trace).
    void SetWindowSizeText(int size);
    // Makes the panel match the window's mode.
    void SyncMode(int mode);
    void SetHelpText(const QString& text);
    QString HelpText() const;
    bool SnapChecked() const;
    // Inverts the snap box as a click would.
    void ToggleSnap();

    // Runs after every user edit of the window size (typing or the arrows); the tracer sets it.
    std::function<void()> onWindowSizeEdited;
    // Takes the trace pane, right of the help text; it is shown in Trace curve only.
    void SetTracePane(TracePane* pane);
    TracePane* tracePane = nullptr;

    // Enter and Escape in the panel do nothing.
    void accept() override {}
    void reject() override {}

    QComboBox* modeList;
    QLabel* windowSizeLabel;
    QLineEdit* windowSizeEdit;
    QToolButton* upButton;
    QToolButton* downButton;
    QCheckBox* snapBox;
    QLabel* helpText;
    CPickDlg* pickPane;  // right of the help text in ManualPick and ScanForSymbols

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnModeChange(int index);
    void OnSnapChanged();
    void ApplyEnablingRule();
    void StepWindowSize(int step);
    // The box's number when it is a scan window size.
    std::optional<int> TypedWindowSize() const;

    CKoptraView* view_;
    PaneSlot* paneSlot_ = nullptr;  // right of the help text, holding both panes
    int spinPosition_ = 10;
    bool programWrite_ = false;
};
