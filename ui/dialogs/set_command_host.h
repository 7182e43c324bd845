#pragma once
// The data-set commands' host on the desktop: boxes and dialogs through Ui(), never-show
// questions, the status bar and the window's undo record.

#include "appcore/data/set_commands.h"
#include "ui/framework/busy_scope.h"

#include <functional>
#include <optional>

class QWidget;

class QtSetCommandHost : public SetCommandHost {
public:
    // `parent` owns the boxes and dialogs (the data-set pane); `pushUndo` stores the window's
    // state under a name.
    QtSetCommandHost(QWidget* parent, std::function<void(const std::wstring&)> pushUndo);

    void PushUndo(const std::wstring& name) override;
    void SetStatus(const std::wstring& text) override;
    int MessageBox(const std::wstring& text, const std::wstring& caption, int type) override;
    int Ask(const std::wstring& question, const std::wstring& caption, const std::wstring& key) override;
    void Beep() override;
    bool AskText(const std::wstring& caption, const std::wstring& prompt, std::wstring& text) override;
    bool AskSetName(std::wstring& name) override;
    bool AskTargetSet(const DataSets& sets, int& index) override;
    // A busy scope from here until the next box or dialog, or the host's end (after the window
    // has shown the change).
    void Working() override;

private:
    // Ends the busy scope before a box or dialog.
    void Idle() { busy_.reset(); }

    QWidget* parent_;
    std::function<void(const std::wstring&)> pushUndo_;
    std::optional<BusyScope> busy_;
};
