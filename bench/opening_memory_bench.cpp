// Resident memory of opening one 12000 x 9000 24-bit image in the program (offscreen, through
// the application's own open path and a paint of its window), against the bitmap's bytes: what
// stays resident after the load, and the peak while it ran.

#include "ui/shell/koptra_app.h"
#include "ui/shell/main_frame.h"
#include "bench/large_plot.h"
#include "bench/ratio_reporter.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
double StatusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.starts_with(prefix)) return std::stod(line.substr(prefix.size())) * 1024.0;
    return 0;
}

// Lets the peak start again from the current resident size; false where the kernel does not.
bool ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
    return StatusBytes("VmHWM") <= StatusBytes("VmRSS") + 16e6;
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

    const QString path = QString::fromStdString(LargePlotPng());
    CKoptraApp app;
    if (!app.InitInstance({QStringLiteral("koptra")})) return 1;
    app.MainFrame()->resize(1200, 900);
    app.MainFrame()->grab();
    QCoreApplication::processEvents();

    const double before = StatusBytes("VmRSS");
    const bool peakReset = ResetPeak();
    if (!app.OpenDocumentFile(path)) {
        std::printf("opening %s failed\n", path.toUtf8().constData());
        return 1;
    }
    app.MainFrame()->grab();  // the window painted with the image
    QCoreApplication::processEvents();
    const double after = StatusBytes("VmRSS");
    const double peak = StatusBytes("VmHWM");

    const double bitmapBytes = 3.0 * kLargePlotWidth * kLargePlotHeight;
    std::printf("resident before %.0f MB, after %.0f MB, peak %.0f MB; bitmap %.0f MB\n", before / 1e6, after / 1e6,
                peak / 1e6, bitmapBytes / 1e6);
    std::printf("%s\n", FormatRatioLine({"resident growth after opening", "24-bit bitmap bytes", 1.15}, after - before,
                                        bitmapBytes)
                            .c_str());
    if (peakReset)
        std::printf("%s\n", FormatRatioLine({"peak growth while opening", "24-bit bitmap bytes", 2.0}, peak - before,
                                            bitmapBytes)
                                .c_str());
    else
        std::printf("ratio peak growth while opening / 24-bit bitmap bytes: not measured (the peak cannot be reset)\n");
    app.MainFrame()->close();
    app.ExitInstance();
    return 0;
}
