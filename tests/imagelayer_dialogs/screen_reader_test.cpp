// Reads the pixel of a window of known colour through the real screen reader; run under Xvfb on
// the xcb platform (see CMakeLists.txt).

#include "imagelayer/dialogs/color_dlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!ScreenPickingAvailable()) {
        std::fprintf(stderr, "not on xcb\n");
        return 1;
    }
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(12, 200, 77));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.setGeometry(50, 60, 120, 80);
    window.show();
    QtScreenPixelReader reader;
    QElapsedTimer timer;
    timer.start();
    std::optional<COLORREF> read;
    // The window manager-less server maps the window shortly after show().
    while (timer.elapsed() < 5000) {
        app.processEvents(QEventLoop::AllEvents, 50);
        read = reader.Read(window.mapToGlobal(QPoint(60, 40)));
        if (read && *read == (12u | 200u << 8 | 77u << 16)) return 0;
    }
    std::fprintf(stderr, "read %08x\n", read ? unsigned(*read) : 0xFFFFFFFFu);
    return 1;
}
