// Resident memory of opening a 12000 x 9000 image in the program (offscreen, through the
// application's own open path and a paint of its window), against the bitmap's bytes: what stays
// resident after the load, and the peak while it ran. Once a 24-bit plot, whose rows the window
// shows as they are, then a four-colour one, kept at 4 bits and shown through tiles.

#include "ui/framework/bitmap_display.h"
#include "ui/shell/koptra_app.h"
#include "ui/shell/main_frame.h"
#include "bench/large_plot.h"
#include "bench/ratio_reporter.h"
#include "bench/resident_memory.h"

#include <QApplication>
#include <QMdiArea>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

namespace {

// Opens `path` in a new window and prints what stayed resident and the peak against the
// bitmap's bytes; `screenBuffers` is what the display may hold besides the bitmap, taken off the
// resident growth. The window is closed again.
bool MeasureOpening(CKoptraApp& app, const QString& path, double bitmapBytes, const char* bitmapName,
                    double screenBuffers)
{
    const double before = StatusBytes("VmRSS");
    const bool peakReset = ResetPeak();
    if (!app.OpenDocumentFile(path)) {
        std::printf("opening %s failed\n", path.toUtf8().constData());
        return false;
    }
    app.MainFrame()->grab();  // the window painted with the image
    QCoreApplication::processEvents();
    const double after = StatusBytes("VmRSS");
    const double peak = StatusBytes("VmHWM");

    std::printf("%s: resident before %.0f MB, after %.0f MB, peak %.0f MB; bitmap %.0f MB, screen buffers up to %.0f MB\n",
                bitmapName, before / 1e6, after / 1e6, peak / 1e6, bitmapBytes / 1e6, screenBuffers / 1e6);
    const std::string held = screenBuffers > 0 ? "resident growth after opening less screen buffers" : "resident growth after opening";
    std::printf("%s\n", FormatRatioLine({held, bitmapName, 1.15}, after - before - screenBuffers, bitmapBytes).c_str());
    if (peakReset)
        std::printf("%s\n", FormatRatioLine({"peak growth while opening", bitmapName, 2.0}, peak - before, bitmapBytes).c_str());
    else
        std::printf("ratio peak growth while opening / %s: not measured (the peak cannot be reset)\n", bitmapName);
    app.MainFrame()->MdiArea()->closeAllSubWindows();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        QFile::setPermissions(runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    }
    QTemporaryDir profile;  // the user's own settings stay untouched
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Koptra"));
    QApplication::setApplicationName(QStringLiteral("Koptra-bench"));

    CKoptraApp app;
    if (!app.InitInstance({QStringLiteral("koptra")})) return 1;
    // The window as large as a common screen: what the display holds besides the bitmap is sized by it.
    app.MainFrame()->resize(1920, 1080);
    app.MainFrame()->grab();
    QCoreApplication::processEvents();

    if (!MeasureOpening(app, QString::fromStdString(LargePlotPng()), 3.0 * kLargePlotWidth * kLargePlotHeight,
                        "24-bit bitmap bytes", 0))
        return 1;
    // Four colours open at 4 bits, which the window shows through tiles of what is in sight.
    const double fourBitBytes = (kLargePlotWidth + 7) / 8 * 4.0 * kLargePlotHeight;
    if (!MeasureOpening(app, QString::fromStdString(FourColourPlotPng()), fourBitBytes, "4-bit bitmap bytes",
                        static_cast<double>(BitmapDisplay::MostTileBytes(app.MainFrame()->size()))))
        return 1;
    app.MainFrame()->close();
    app.ExitInstance();
    return 0;
}
