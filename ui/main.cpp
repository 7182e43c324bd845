#include "base/file_size_signal.h"
#include "ui/shell/koptra_app.h"

#include <QApplication>

#include <clocale>

int main(int argc, char** argv)
{
    IgnoreFileSizeSignal();
    QApplication application(argc, argv);
    // Numbers in files and on the clipboard never follow the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setOrganizationName(QStringLiteral("Koptra"));
    QApplication::setApplicationName(QStringLiteral("Koptra"));

    CKoptraApp app;
    return RunKoptra(app, QApplication::arguments(), [] { return QApplication::exec(); });
}
