#pragma once
// Helpers of the GUI tests: a private settings folder, waiting for the event loop, a pointer
// move, comparing and encoding pictures and a scripted UiServices.

#include "ui/framework/ui_services.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

// Points QSettings at a temporary folder for the lifetime of the object.
class TempSettings {
public:
    TempSettings() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path()); }
    QString Path() const { return dir_.path(); }
    QString IniFile() const { return dir_.path() + QStringLiteral("/Koptra/Koptra.ini"); }

private:
    QTemporaryDir dir_;
};

// Runs the event loop until `done` holds or the time is up.
inline bool WaitFor(const std::function<bool()>& done, int milliseconds = 3000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// The pointer moving over `at` in `widget` (its centre if not given) with no button held.
inline void MoveMouseOver(QWidget* widget, std::optional<QPointF> at = std::nullopt)
{
    const QPointF position = at.value_or(QRectF(widget->rect()).center());
    QMouseEvent move(QEvent::MouseMove, position, widget->mapToGlobal(position), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

// How many pixels of `a` differ from the same pixels of `b` (a picture of the same size), and
// in `first`, when asked, where the first of them is.
inline int DifferingPixels(const QImage& a, const QImage& b, QPoint* first = nullptr)
{
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && differ++ == 0 && first) *first = QPoint(x, y);
    return differ;
}

// `image` as a file of the given format would hold it.
inline QByteArray Encoded(const QImage& image, const char* format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Answers every question from a script and records what was asked.
class ScriptedUi : public UiServices {
public:
    struct Box {
        QString text, caption;
        int type;
        bool underWaitCursor;  // a box must never stand under the wait cursor
    };
    std::vector<Box> boxes;
    int messageAnswer = 1;
    QString openAnswer, saveAnswer;
    std::vector<FileDialogRequest> saveRequests;
    std::function<int(QDialog&)> dialogScript = [](QDialog&) { return 0; };
    int dialogsRun = 0;

    ScriptedUi() { SetUiServices(this); }
    ~ScriptedUi() override { SetUiServices(nullptr); }

    int MessageBox(QWidget*, const QString& text, const QString& caption, int type) override
    {
        boxes.push_back({text, caption, type, QGuiApplication::overrideCursor() != nullptr});
        return messageAnswer;
    }
    QString GetOpenFileName(QWidget*, const FileDialogRequest&) override { return openAnswer; }
    QString GetSaveFileName(QWidget*, const FileDialogRequest& request) override
    {
        saveRequests.push_back(request);
        return saveAnswer;
    }
    int ExecDialog(QDialog& dialog) override
    {
        ++dialogsRun;
        return dialogScript(dialog);
    }
    std::vector<int> sounds;
    void MessageBeep(int icon) override { sounds.push_back(icon); }
};
