// The document's files: opening .kpd/.zip and legacy documents, Save, Save As, the save of the
// close question, and handing the window records of a file to the windows.

#include "appcore/commands/command_ids.h"
#include "appcore/commands/message_box.h"
#include "appcore/settings/working_directory.h"
#include "appcore/data/data_text.h"
#include "appcore/files/backup_notice.h"
#include "appcore/model/document_paths.h"
#include "ui/document/koptra_doc.h"
#include "appcore/files/document_file.h"
#include "appcore/files/zipped_document.h"
#include "ui/framework/busy_scope.h"
#include "ui/framework/doc_template.h"
#include "ui/framework/mdi_child.h"
#include "ui/framework/ui_services.h"
#include "ui/framework/win_app.h"
#include "ui/shell/koptra_app.h"
#include "ui/shell/main_frame.h"
#include "ui/view/koptra_view.h"

namespace {

const AppSettings* Settings() { return CKoptraApp::Instance() ? &CKoptraApp::Instance()->settings : nullptr; }

void ShowFileError(const std::wstring& text)
{
    Ui().MessageBox(MainWindow(), QString::fromStdWString(text), QStringLiteral("Error:"), MB_OK | MB_ICONERROR);
}

void ShowSavedWithNotice(const std::wstring& path, const std::wstring& notice)
{
    Ui().MessageBox(MainWindow(), QString::fromStdWString(SavedWithNotice(path, notice)), QStringLiteral("Warning:"),
                    MB_OK | MB_ICONWARNING);
}

}  // namespace

void CKoptraDoc::RegisterFileCommands()
{
    OnCommand(ID_FILE_SAVE, [this] { SaveWithName(); });
    OnCommand(ID_FILE_SAVE_AS, [this] { SaveWithDialog(); });
}

bool CKoptraDoc::LoadDocumentFile(const QString& path)
{
    const AppSettings* s = Settings();
    DocumentContent content;
    std::vector<std::wstring> messages;
    BeginOpening(DoingWithFile(QStringLiteral("Opening"), path));
    const bool ok = ::LoadDocumentFile(path.toStdWString(), s ? s->ConnectLines : 0, content, messages);
    if (ok) model.TakeDocumentContent(std::move(content), s ? s->DefaultWindowsize : 10);
    // The last box says where a killed save left the old content, if it did: each copy is read
    // whole to tell whether it opens, still under the open's wait cursor.
    const auto reads = [](const std::wstring& copy) {
        DocumentContent copied;
        std::vector<std::wstring> unused;
        return ::LoadDocumentFile(copy, 0, copied, unused);
    };
    if (!ok && !messages.empty()) messages.back() = WithBackupsNamed(messages.back(), path.toStdWString(), reads);
    if (!ok || !messages.empty()) EndOpening();  // no box under the wait cursor
    for (const std::wstring& message : messages) ShowFileError(message);
    if (!ok) {
        model.SetImage(ImageBitmap());
        return false;
    }
    return true;
}

bool CKoptraDoc::OpenDocumentFile(const QString& path)
{
    if (!LoadDocumentFile(path)) {
        SetStatusText(QStringLiteral("Failed to load \"%1\"...").arg(path));
        return false;
    }
    SetPathName(path);
    SetModifiedFlag(false);
    SetStatusText(QStringLiteral("Loaded \"%1\"...").arg(path));
    return true;
}

bool CKoptraDoc::WriteZippedDocument(const QString& path)
{
    BusyScope busy(DoingWithFile(QStringLiteral("Saving"), path));
    // Every window's state as a "storage" record; taking them is no change of the document.
    std::vector<std::unique_ptr<ViewSnapshot>> records;
    for (CKoptraView* view : KoptraViews()) {
        records.push_back(std::make_unique<ViewSnapshot>(view->data, view->ScanWindowSize(), view, L"storage"));
        records.back()->mode = view->SettledMode();
    }
    std::vector<const ViewSnapshot*> views;
    for (const auto& record : records) views.push_back(record.get());

    std::wstring error, notice;
    const bool ok = ::WriteZippedDocument(path.toStdWString(), model.Image(), model.GetDocInfo(), views, error, &notice);
    busy.End();
    model.ClearUndo();  // saved or not, nothing can be undone now
    if (!ok) {
        ShowFileError(error);
        return false;
    }
    if (!notice.empty()) ShowSavedWithNotice(path.toStdWString(), notice);
    SetPathName(path);
    SetModifiedFlag(false);
    return true;
}

bool CKoptraDoc::OnSaveDocument(const QString& path) { return WriteZippedDocument(path); }

bool CKoptraDoc::DoFileSave() { return SaveWithName(); }

bool CKoptraDoc::SaveWithName()
{
    const QString path = GetPathName();
    if (!HasDocumentExtension(path.toStdWString())) return SaveWithDialog();
    const bool ok = WriteZippedDocument(path);
    SetStatusText(ok ? QStringLiteral("Document saved...") : QStringLiteral("FAILED TO SAVE DOCUMENT!"));
    return ok;
}

bool CKoptraDoc::SaveWithDialog()
{
    FileDialogRequest request;
    request.defaultExtension = QStringLiteral("kpd");
    request.initialName = QString::fromStdWString(GetWorkingDirectory()) + QStringLiteral("*.kpd");
    request.filter = QStringLiteral("Koptra Document files (*.kpd)|*.kpd|All files (*.*)|*.*|");
    const QString path = Ui().GetSaveFileName(MainWindow(), request);
    if (path.isEmpty()) {
        SetStatusText(QStringLiteral("Save canceled"));
        return false;
    }
    const bool ok = WriteZippedDocument(path);
    SetStatusText(ok ? QStringLiteral("Document saved...") : QStringLiteral("FAILED TO SAVE DOCUMENT!"));
    return ok;
}

void CKoptraDoc::HandOverViewRecord(CKoptraView* view)
{
    if (!view || model.loadedViews.empty()) return;
    model.ClearUndo();
    std::unique_ptr<ViewSnapshot> record = std::move(model.loadedViews.front());
    model.loadedViews.pop_front();
    // The window takes the record as it would undo an action of its own: clamps, panel window
    // size, mode and "Undo complete"; the undo clears the record. The formats then come from
    // the settings, whatever the record held.
    record->owner = view;
    model.undo = std::move(record);
    view->OnEditUndo();
    view->RebuildFormats();
}

void CKoptraDoc::OpenFurtherWindows()
{
    // One after another, each after the one before has finished its initial update; none from
    // the event loop, so no command, save or close ever meets a document with records no window
    // has taken.
    CDocTemplate* docTemplate = GetDocTemplate();
    while (docTemplate && !model.loadedViews.empty()) {
        const size_t waiting = model.loadedViews.size();
        CMDIChildWnd* frame = docTemplate->CreateNewFrame(this);
        if (!frame) break;
        docTemplate->InitialUpdateFrame(frame);
        if (model.loadedViews.size() >= waiting) break;  // the window took no record
    }
}
