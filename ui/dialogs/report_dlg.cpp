/*
 * Builds the report window around the text it owns: the constructor lays out the menu bar and the
 * read-only field, the Edit actions copy from the field or save the held text, and an event filter
 * on the field clears the selection when it takes the focus. The field shows a converted copy,
 * with "\r\n" turned into "\n" or the too-large notice in its place, while Save As writes text_ as
 * given. The saved file therefore keeps the report's own line ends and its whole length even when
 * the field only shows the notice.
 */
#include "ui/dialogs/report_dlg.h"

#include "appcore/commands/message_box.h"
#include "appcore/settings/working_directory.h"
#include "appcore/data/data_text.h"
#include "ui/framework/ui_services.h"
#include "base/system_reason.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// Layout margin, in pixels, on every side of the field.
constexpr int kMargin = 5;

}  // namespace

CReportDlg::CReportDlg(std::wstring text, QWidget* parent)
    : CStyledDialogEx(parent), text_(std::move(text)), menuBar_(new QMenuBar(this)), field_(new QPlainTextEdit(this))
{
    setWindowTitle(QStringLiteral("Report:"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/koptra.png")));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    QMenu* edit = menuBar_->addMenu(QStringLiteral("&Edit"));
    // The actions appear in the Edit menu in the order they are added here.
    copyAll_ = edit->addAction(QStringLiteral("Copy &All"), this, &CReportDlg::OnCopyAll);
    copy_ = edit->addAction(QStringLiteral("&Copy"), this, &CReportDlg::OnCopy);
    saveAs_ = edit->addAction(QStringLiteral("&Save As..."), this, &CReportDlg::OnSaveAs);
    // Close ends the dialog the same way as Cancel, through reject.
    close_ = edit->addAction(QStringLiteral("Cl&ose"), this, &CReportDlg::reject);

    field_->setReadOnly(true);
    field_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    field_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The limit counts the wide characters of text_, so a report of exactly kFieldLimit characters
    // is still shown.
    if (text_.size() <= kFieldLimit) {
        QString shown = QString::fromStdWString(text_);
        // Only the shown copy is converted; text_ keeps its "\r\n" ends for Save As.
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        field_->setPlainText(shown);
    } else {
        field_->setPlainText(QString::fromLatin1(kTooLargeNotice));
    }
    // The field starts with no selection.
    ClearSelection();
    // The dialog watches the field's events so that eventFilter sees its FocusIn.
    field_->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar_);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addWidget(field_);
    resize(520, 420);
}

void CReportDlg::ClearSelection()
{
    // textCursor returns a copy, so the cleared cursor has to be set back before the field
    // changes.
    QTextCursor cursor = field_->textCursor();
    // With nothing selected the cursor is left alone.
    if (!cursor.hasSelection()) return;
    cursor.clearSelection();
    field_->setTextCursor(cursor);
}

bool CReportDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The text is never shown selected when the field takes the focus; a menu closing gives the
    // focus back without taking it away in the user's eyes, so its selection stays for Copy.
    if (watched == field_ && event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason) ClearSelection();
    }
    // Every event still goes on to the base class, whether or not the selection was cleared.
    return CStyledDialogEx::eventFilter(watched, event);
}

void CReportDlg::OnCopy() { field_->copy(); }

void CReportDlg::OnCopyAll()
{
    // The whole field stays selected afterwards; when the notice is shown, the notice is copied
    // rather than the report.
    field_->selectAll();
    field_->copy();
}

void CReportDlg::OnSaveAs()
{
    FileDialogRequest request;
    request.filter = QStringLiteral("Text files (*.txt)|*.txt|All files (*,*)|*.*|");
    // The dialog starts in the working directory with a wildcard name, so the user picks the file
    // name.
    request.initialName = QString::fromStdWString(GetWorkingDirectory()) + QStringLiteral("*.txt");
    request.defaultExtension = QStringLiteral("txt");
    const QString path = Ui().GetSaveFileName(this, request);
    // An empty path means the dialog was cancelled, and nothing is written.
    if (path.isEmpty()) return;
    std::wstring reason;
    // The whole of text_ is written, whatever the field shows; any system reason is collected in
    // `reason`.
    const TextFileOutcome outcome = WriteTextFile(path.toStdWString(), text_, &reason);
    // A failed save gets an error box, with its own text when the file could not be put in place.
    // A save that succeeded but still left a reason gets a warning. A clean save shows nothing.
    if (outcome != TextFileOutcome::Saved)
        Ui().MessageBox(this,
                        QString::fromStdWString(WithSystemReason(
                            outcome == TextFileOutcome::NotPutInPlace
                                ? NotPutInPlaceText(L"The report", path.toStdWString())
                                : L"Failed to open the specified file. Report is not saved...",
                            path.toStdWString(), reason)),
                        QStringLiteral("Error:"), MB_OK | MB_ICONERROR);
    else if (!reason.empty())
        Ui().MessageBox(this, QString::fromStdWString(SavedWithNotice(path.toStdWString(), reason)),
                        QStringLiteral("Warning:"), MB_OK | MB_ICONWARNING);
}
