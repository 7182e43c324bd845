// Makes the screenshots of the user guide on the offscreen platform: opens the example plots in
// the program's own windows, works them as a user would and writes small PNG files. Fixed
// window sizes, font, style and data, so a second run writes the same bytes.
//
// Usage: guide_shots PLOTS OUT   (PLOTS holds the plots of scripts/guide_plots.py)

#include "appcore/commands/command_ids.h"
#include "appcore/commands/message_box.h"
#include "ui/dialogs/accept_axes_dialog.h"
#include "ui/dialogs/marker_dialogs.h"
#include "ui/dialogs/symbol_dlg.h"
#include "ui/dialogs/thresh_hold_dlg.h"
#include "ui/framework/mdi_child.h"
#include "ui/framework/ui_services.h"
#include "ui/shell/koptra_app.h"
#include "ui/shell/main_frame.h"
#include "ui/panes/user_controls.h"
#include "ui/view/koptra_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <deque>

namespace {

QString out;  // the folder the pictures go to
bool failed = false;

void Save(const QPixmap& picture, const char* name)
{
    // Quality 0: the strongest PNG compression; the pictures live in the repository.
    if (!picture.toImage().convertToFormat(QImage::Format_RGB888).save(out + QLatin1Char('/') + name, "PNG", 0)) {
        std::fprintf(stderr, "guide_shots: cannot write %s\n", name);
        failed = true;
    }
}

void Settle(const std::function<bool()>& done = [] { return false; }, int milliseconds = 100)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
}

// A dialog as it would appear: laid out, polished, then grabbed.
QPixmap Grab(QDialog& dialog)
{
    dialog.show();
    Settle();
    QPixmap picture = dialog.grab();
    dialog.hide();
    return picture;
}

// OK, as the dialog's own check lets it through.
int Accept(QDialog& dialog)
{
    dialog.accept();
    return dialog.result() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Answers the program's dialogs as the guide's user does and takes the pictures on the way.
class ShotUi : public UiServices {
public:
    std::deque<std::pair<QString, QString>> coordinates;
    // Runs with the Accept axes dialog before it is accepted.
    std::function<void(CAcceptAxesDlg&)> atAcceptAxes;

    int MessageBox(QWidget*, const QString&, const QString&, int) override { return 1; }
    QString GetOpenFileName(QWidget*, const FileDialogRequest&) override { return {}; }
    QString GetSaveFileName(QWidget*, const FileDialogRequest&) override { return {}; }
    void MessageBeep(int) override {}
    int ExecDialog(QDialog& dialog) override
    {
        if (auto* d = dynamic_cast<CEnterCoordsDlg*>(&dialog)) {
            if (coordinates.empty()) return IDCANCEL;
            const auto [x, y] = coordinates.front();
            coordinates.pop_front();
            d->xEdit->setText(x);
            d->yEdit->setText(y);
            return Accept(*d);
        }
        if (auto* d = dynamic_cast<CAcceptAxesDlg*>(&dialog)) {
            if (atAcceptAxes) atAcceptAxes(*d);
            return Accept(*d);
        }
        if (auto* d = dynamic_cast<CSymbolDlg*>(&dialog)) {
            Save(Grab(*d), "symbol_editor.png");
            d->OkButton()->click();
            return d->result();
        }
        if (auto* d = dynamic_cast<CThreshHoldDlg*>(&dialog)) {
            d->findChild<QPushButton*>(QStringLiteral("1"))->click();
            return d->result();
        }
        return IDOK;
    }
};

class Session {
public:
    Session()
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_.path());
        SetUiServices(&ui);
        app_.InitInstance({QStringLiteral("koptra")});
        Frame()->resize(860, 520);
        Frame()->show();
    }
    ~Session()
    {
        Frame()->close();
        app_.ExitInstance();
        SetUiServices(nullptr);
    }

    ShotUi ui;

    CMainFrame* Frame() const { return app_.MainFrame(); }
    CKoptraView* View() const { return dynamic_cast<CKoptraView*>(Frame()->GetActiveView()); }

    bool Open(const QString& path)
    {
        if (!app_.OpenDocumentFile(path) || !View()) return false;
        View()->GetParentFrame()->showMaximized();
        Settle();
        return true;
    }
    void Click(PixelPoint p)
    {
        View()->ImageToClient(p);
        const QPointF at(p.x, p.y);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, View()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(View(), &event);
        }
        Settle();
    }
    // The plots of guide_plots.py: the plot area runs from pixel (50, 270) to (380, 15).
    void SetAxes(const char* xmin, const char* xmax, const char* ymin, const char* ymax)
    {
        ui.coordinates = {{xmin, ymin}, {xmax, ymin}, {xmin, ymax}};
        Click({50, 270});
        Click({380, 270});
        Click({50, 15});
    }
    void Trace(std::initializer_list<PixelPoint> anchors)
    {
        for (PixelPoint anchor : anchors) Click(anchor);
        Settle([this] { return !View()->TraceWorkerBusy(); }, 60000);
        Settle();
    }

private:
    QTemporaryDir settings_;
    CKoptraApp app_;
};

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtimeDir;
    QFile::setPermissions(runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: guide_shots PLOTS OUT\n");
        return 2;
    }
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setOrganizationName(QStringLiteral("Koptra"));
    QApplication::setApplicationName(QStringLiteral("Koptra"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    QApplication::setCursorFlashTime(0);  // a caret that blinks would differ from run to run
    const QString plots = QString::fromLocal8Bit(argv[1]);
    out = QString::fromLocal8Bit(argv[2]);

    {
        // The linear plot: three markers, the Accept dialog, three points picked on the red curve,
        // then a trace of it.
        Session session;
        if (!session.Open(plots + QStringLiteral("/linear.png"))) return 1;
        session.ui.atAcceptAxes = [&](CAcceptAxesDlg&) { Save(session.Frame()->grab(), "window.png"); };
        session.SetAxes("0", "10", "0", "100");
        for (PixelPoint p : {PixelPoint{149, 247}, PixelPoint{215, 206}, PixelPoint{314, 107}}) session.Click(p);
        Save(session.Frame()->grab(), "pick.png");
        session.View()->SetMode(TraceCurve);
        Settle();
        session.Trace({{116, 260}, {363, 40}});
        Save(session.Frame()->grab(), "trace.png");
    }
    {
        // The log-log plot: the Accept dialog with both axes logarithmic.
        Session session;
        if (!session.Open(plots + QStringLiteral("/logarithmic.png"))) return 1;
        session.ui.atAcceptAxes = [](CAcceptAxesDlg& dialog) {
            dialog.logXBox->click();
            dialog.logYBox->click();
            Save(Grab(dialog), "accept_axes.png");
        };
        session.SetAxes("1", "100", "1", "10000");
    }
    {
        // The symbol plot: one square clicked in Scan for symbols.
        Session session;
        if (!session.Open(plots + QStringLiteral("/symbols.png"))) return 1;
        session.SetAxes("0", "10", "0", "50");
        session.View()->Controls()->SetWindowSizeText(8);
        session.View()->SetMode(ScanForSymbols);
        Settle();
        session.Click({182, 132});  // the square at (4, 27)
    }
    return failed ? 1 : 0;
}
