/*
 * Carries out the data-set commands' requests in the desktop UI and keeps an optional busy scope
 * between them. Working and PushUndo open the scope, and each box or dialog first closes it
 * through Idle, so questions never come up under a busy cursor. The Ask methods write the answer
 * into their reference argument only when the dialog returns IDOK.
 */
#include "ui/dialogs/set_command_host.h"

#include "appcore/commands/message_box.h"
#include "ui/dialogs/data_set_name_dlg.h"
#include "ui/dialogs/input_dlg.h"
#include "ui/dialogs/select_set_dlg.h"
#include "ui/framework/ui_services.h"
#include "ui/framework/win_app.h"
#include "ui/shell/never_show_dialog.h"

#include <QApplication>

namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

}  // namespace

QtSetCommandHost::QtSetCommandHost(QWidget* parent, std::function<void(const std::wstring&)> pushUndo)
    : parent_(parent), pushUndo_(std::move(pushUndo))
{
}

void QtSetCommandHost::Working()
{
    // A scope that is already open is kept, so repeated calls make one busy period.
    if (!busy_) busy_.emplace();
}

void QtSetCommandHost::PushUndo(const std::wstring& name)
{
    Working();  // a copy of the window's every set
    if (pushUndo_) pushUndo_(name);
}

void QtSetCommandHost::SetStatus(const std::wstring& text) { SetStatusText(Q(text)); }

int QtSetCommandHost::MessageBox(const std::wstring& text, const std::wstring& caption, int type)
{
    Idle();
    return Ui().MessageBox(parent_, Q(text), Q(caption), type);
}

int QtSetCommandHost::Ask(const std::wstring& question, const std::wstring& caption, const std::wstring& key)
{
    Idle();
    return ShowNeverShowDialog(Q(question), Q(caption), MB_OKCANCEL | MB_ICONINFORMATION, IDOK, Q(key), parent_);
}

void QtSetCommandHost::Beep() { QApplication::beep(); }

bool QtSetCommandHost::AskText(const std::wstring& caption, const std::wstring& prompt, std::wstring& text)
{
    Idle();
    CInputDlg dialog(Q(caption), Q(prompt), Q(text), parent_);
    // On cancel, `text` is left as it came in.
    if (Ui().ExecDialog(dialog) != IDOK) return false;
    text = dialog.text.toStdWString();
    return true;
}

bool QtSetCommandHost::AskSetName(std::wstring& name)
{
    Idle();
    CDataSetNameDlg dialog(parent_);
    dialog.name = Q(name);
    if (Ui().ExecDialog(dialog) != IDOK) return false;
    name = dialog.name.toStdWString();
    return true;
}

bool QtSetCommandHost::AskTargetSet(const DataSets& sets, int& index)
{
    Idle();
    std::vector<std::wstring> names;
    // Names follow set order, so chosenIndex is a set index, or the set count for "new data set".
    for (const DataSet& s : sets.Sets()) names.push_back(s.name);
    CSelectSetDlg dialog(names, sets.CurrentIndex(), parent_);
    if (Ui().ExecDialog(dialog) != IDOK) return false;
    index = dialog.chosenIndex;
    return true;
}
