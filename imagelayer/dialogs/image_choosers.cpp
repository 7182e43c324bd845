/*
 * Implements the icon image and PSD layer choosers on the dialog framework. Each dialog holds the
 * source of its rows and a file name. OnInitDialog fills the list and the file label through
 * FillChooser, and OnOK reads the selected row back into `selection`. DialogImageChooser runs one
 * of the dialogs modally and returns that selection only when DoModal returns 1.
 */
#include "imagelayer/dialogs/image_choosers.h"

#include "imagelayer/dialogs/chooser_rows.h"
#include "imagelayer/dialogs/dialog_host.h"

#include <QListWidget>

namespace {

// Fills the list, selects row 0 and names the file.
void FillChooser(DialogWindow* window, int listId, const std::vector<std::wstring>& rows, const std::wstring& fileName)
{
    // HostOf returns null for a window that is not a DialogHost, and then nothing is filled.
    DialogHost* host = HostOf(window);
    if (!host) return;
    host->SetItemText(IDC_FILE_NAME, QString::fromStdWString(ChooserFileName(fileName)));
    if (auto* list = host->ItemAs<QListWidget>(listId)) {
        for (const std::wstring& row : rows) list->addItem(QString::fromStdWString(row));
        // Preselecting row 0 lets OK succeed without a click. An empty list keeps no selection, so
        // OK is refused.
        if (list->count() > 0) list->setCurrentRow(0);
    }
}

// The selected row, or -1.
int SelectedRow(DialogWindow* window, int listId)
{
    DialogHost* host = HostOf(window);
    auto* list = host ? host->ItemAs<QListWidget>(listId) : nullptr;
    if (!list) return -1;
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.front());
}

}  // namespace

CSelectIconImageDlg::CSelectIconImageDlg(const std::vector<IconDirectoryEntry>& entries, std::wstring fileName)
    : Dialog(IDD_ICON_IMAGE), entries_(entries), fileName_(std::move(fileName))
{
}

bool CSelectIconImageDlg::OnInitDialog()
{
    FillChooser(hwnd, IDC_ICON_LIST, IconChooserRows(entries_), fileName_);
    return true;
}

bool CSelectIconImageDlg::OnOK()
{
    // Returning false when no row is selected is how OK gets refused.
    selection = SelectedRow(hwnd, IDC_ICON_LIST);
    return selection >= 0;
}

CSelectPSDLayer::CSelectPSDLayer(std::wstring path, const std::vector<std::string>& layerNames)
    : Dialog(IDD_PSD_LAYER), path_(std::move(path)), layerNames_(layerNames)
{
    AddCommandHandler(IDC_PSD_LIST, 0, LBN_DBLCLK, &CSelectPSDLayer::OnListDoubleClick);
}

bool CSelectPSDLayer::OnInitDialog()
{
    FillChooser(hwnd, IDC_PSD_LIST, PsdChooserRows(layerNames_), path_);
    return true;
}

bool CSelectPSDLayer::OnOK()
{
    const int row = SelectedRow(hwnd, IDC_PSD_LIST);
    selection = -1;
    if (row < 0) return false;
    // Row 0 is the "Complete drawing" row, so it maps to -1 for the merged image. Row 3, for
    // example, maps to layer 2.
    selection = row - 1;
    return true;
}

void CSelectPSDLayer::OnListDoubleClick()
{
    // A double click reuses OnOK and ends the dialog with 1 only when a row is selected, which is
    // the result ChoosePsdLayer accepts.
    if (OnOK() && hwnd) hwnd->EndDialog(1);
}

std::optional<int> DialogImageChooser::ChooseIcon(const std::wstring& fileName, const std::vector<IconDirectoryEntry>& entries)
{
    CSelectIconImageDlg dialog(entries, fileName);
    // Any result other than 1, such as Cancel or closing the window, gives nullopt. The dialog
    // keeps only a reference to `entries`, which stays valid because the dialog is local to this
    // call.
    if (dialog.DoModal(parent_) != 1) return std::nullopt;
    return dialog.selection;
}

std::optional<int> DialogImageChooser::ChoosePsdLayer(const std::wstring& fileName, const std::vector<std::string>& layerNames)
{
    CSelectPSDLayer dialog(fileName, layerNames);
    if (dialog.DoModal(parent_) != 1) return std::nullopt;
    return dialog.selection;
}
