/*
 * Drives the report dialog through its menu actions and field with a CR LF report. A scripted UI
 * answers file dialogs and records save requests and message boxes. The tests cover layout, focus
 * and selection, Copy and Copy All, Save As to a file, a folder and a FIFO, and the size limit.
 * Past that limit, the field shows a notice while copies and saves behave as the test states.
 */
#include "appcore/commands/message_box.h"
#include "ui/dialogs/report_dlg.h"
#include "gui_test_support.h"
#include "tests/support/fifo_watchdog.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Lines end in CR LF and the text holds % signs. The field and the copies show plain newlines,
// while the saved file keeps the CR LF text byte for byte, every % unchanged.
const std::wstring kReport = L"Data summary\r\n\r\n\r\n100% done %s\r\n\r\n1\t2\r\n";

QString Clipboard() { return QGuiApplication::clipboard()->text(); }

// A file that cannot be opened compares as "<missing>" rather than as empty.
QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(ReportDlgTest, WindowMenuAndField)
{
    CReportDlg dialog(kReport, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Report:");
    EXPECT_FALSE(dialog.windowIcon().isNull());
    const QList<QAction*> menus = dialog.MenuBar()->actions();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0]->text(), "&Edit");
    QStringList entries;
    for (QAction* a : menus[0]->menu()->actions()) entries << a->text();
    EXPECT_EQ(entries, (QStringList{"Copy &All", "&Copy", "&Save As...", "Cl&ose"}));

    QPlainTextEdit* field = dialog.Field();
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_EQ(field->font(), QFontDatabase::systemFont(QFontDatabase::FixedFont));
    EXPECT_EQ(field->toPlainText(), "Data summary\n\n\n100% done %s\n\n1\t2\n");
    EXPECT_FALSE(field->textCursor().hasSelection());

    // The field keeps 5 pixels inside the area below the menu, whatever the size.
    dialog.show();
    for (QSize size : {QSize(400, 300), QSize(700, 520)}) {
        dialog.resize(size);
        // The resize may take effect only later, so the test waits for the new size.
        ASSERT_TRUE(WaitFor([&] { return dialog.size() == size; }));
        QApplication::processEvents();
        // The area starts one row under the menu bar. If the bar's bottom is row 21, a 400 by 300
        // dialog gives (0, 22, 400, 278), and the field must be (5, 27, 390, 268).
        const QRect client(0, dialog.MenuBar()->geometry().bottom() + 1, dialog.width(),
                           dialog.height() - dialog.MenuBar()->geometry().bottom() - 1);
        EXPECT_EQ(field->geometry(), client.adjusted(5, 5, -5, -5)) << size.width();
    }

    // Focus shows no selection; a menu closing keeps it for Copy.
    field->selectAll();
    // A focus-in from a popup, as after a menu closes, keeps the selection, while one from Tab
    // clears it.
    QFocusEvent popup(QEvent::FocusIn, Qt::PopupFocusReason);
    QCoreApplication::sendEvent(field, &popup);
    EXPECT_TRUE(field->textCursor().hasSelection());
    QFocusEvent tab(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(field, &tab);
    EXPECT_FALSE(field->textCursor().hasSelection());

    dialog.CloseAction()->trigger();
    EXPECT_FALSE(dialog.isVisible());
    // Close hides the dialog with a Rejected result.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(ReportDlgTest, CopyAndCopyAll)
{
    CReportDlg dialog(kReport, nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTextCursor cursor = dialog.Field()->textCursor();
    // With CR LF turned into newlines, "Data summary" fills positions 0 to 11 and newlines fill 12
    // to 14. So 14 to 27 takes the last newline and the 12 characters of "100% done %s".
    cursor.setPosition(14);
    cursor.setPosition(27, QTextCursor::KeepAnchor);
    dialog.Field()->setTextCursor(cursor);
    dialog.CopyAction()->trigger();
    EXPECT_EQ(Clipboard(), "\n100% done %s");
    // Ctrl+C in the field copies its selection too.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(dialog.Field(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard(), "\n100% done %s");
    dialog.CopyAllAction()->trigger();
    EXPECT_EQ(Clipboard(), "Data summary\n\n\n100% done %s\n\n1\t2\n");
}

TEST(ReportDlgTest, SaveAsWritesTheReportAsItStands)
{
    QTemporaryDir dir;
    ScriptedUi ui;
    CReportDlg dialog(kReport, nullptr);

    // The scripted UI has no answer yet, so the dialog is cancelled. The request is recorded and
    // no box appears.
    dialog.SaveAsAction()->trigger();  // cancelled
    ASSERT_EQ(ui.saveRequests.size(), 1u);
    EXPECT_EQ(ui.saveRequests[0].filter, "Text files (*.txt)|*.txt|All files (*,*)|*.*|");
    EXPECT_TRUE(ui.saveRequests[0].initialName.endsWith(QStringLiteral("/*.txt")));
    EXPECT_EQ(ui.saveRequests[0].defaultExtension, "txt");
    EXPECT_TRUE(ui.boxes.empty());

    ui.saveAnswer = dir.filePath(QStringLiteral("report.txt"));
    dialog.SaveAsAction()->trigger();
    // The file holds the report's own CR LF text, not the field's newlines.
    EXPECT_EQ(FileBytes(ui.saveAnswer), QByteArray("Data summary\r\n\r\n\r\n100% done %s\r\n\r\n1\t2\r\n"));
    EXPECT_TRUE(ui.boxes.empty());

    // A folder, and a FIFO that is neither written nor waited for.
    const std::string fifo = dir.filePath(QStringLiteral("pipe.txt")).toStdString();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    HangWatchdog watchdog;
    // Both the folder and the FIFO must give exactly one error box naming the path, with OK and
    // the error icon.
    for (const QString& path : {dir.path(), QString::fromStdString(fifo)}) {
        ui.boxes.clear();
        ui.saveAnswer = path;
        dialog.SaveAsAction()->trigger();
        ASSERT_EQ(ui.boxes.size(), 1u) << path.toStdString();
        EXPECT_EQ(ui.boxes[0].text,
                  QStringLiteral("Failed to open the specified file. Report is not saved...\n\n\"%1\": not a regular file")
                      .arg(path));
        EXPECT_EQ(ui.boxes[0].caption, "Error:");
        EXPECT_EQ(ui.boxes[0].type, MB_OK | MB_ICONERROR);
    }
}

TEST(ReportDlgTest, TheLargestShownReportAndOneCharacterMore)
{
    QTemporaryDir dir;
    ScriptedUi ui;
    // Long lines keep the field quick; it takes exactly the limit.
    std::wstring text;
    const std::wstring line = std::wstring(998, L'7') + L"\r\n";
    text.reserve(CReportDlg::kFieldLimit + 1);
    while (text.size() + line.size() <= CReportDlg::kFieldLimit) text += line;
    text.append(CReportDlg::kFieldLimit - text.size(), L'x');
    ASSERT_EQ(text.size(), CReportDlg::kFieldLimit);
    {
        CReportDlg shown(text, nullptr);
        EXPECT_NE(shown.Field()->toPlainText(), CReportDlg::kTooLargeNotice);
        // Each CR LF starts a new block, so the count is full lines plus the trailing one. With
        // 2500, that is 3 blocks.
        EXPECT_EQ(shown.Field()->document()->blockCount(), static_cast<int>(CReportDlg::kFieldLimit / line.size()) + 1);
    }
    // One character past the limit, the field and Copy All show only the notice. Save As still
    // writes the whole text: one byte per character, ending with the padding and the y.
    text += L'y';
    CReportDlg dialog(text, nullptr);
    EXPECT_EQ(dialog.Field()->toPlainText(), "Report too large for this window.");
    dialog.CopyAllAction()->trigger();
    EXPECT_EQ(Clipboard(), "Report too large for this window.");
    ui.saveAnswer = dir.filePath(QStringLiteral("big.txt"));
    dialog.SaveAsAction()->trigger();
    EXPECT_EQ(QFileInfo(ui.saveAnswer).size(), static_cast<qint64>(text.size()));
    EXPECT_TRUE(FileBytes(ui.saveAnswer).endsWith("xy"));
}

}  // namespace
