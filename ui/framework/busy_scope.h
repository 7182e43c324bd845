#pragma once
// Long work on the window's thread shows it: while a BusyScope lives, the wait cursor is over the
// whole application and the status bar says what is being done.
//
// What runs: nothing but the work. The scope never turns the event loop: no timer, queued call,
// posted event, socket notifier or input of any kind is delivered inside it. Instead it paints
// synchronously: the outermost scope repaints the main window (what a closed menu or dialog
// left, and the status bar), a nested scope with a text repaints the status bar, and the cursor
// is sent to the display at once. Everything that arrived meanwhile (clicks and keys in the order
// they came, timers, queued calls) runs once the work has returned to the event loop.
//
// The status bar never falls back to "Ready" while a scope with a text is up. When the last scope
// ends with its text still shown, "Ready" comes back (an outcome the work put there stays).

#include <QString>

class BusyScope {
public:
    // `doing` ("Opening plot.png..."): empty keeps the status bar as it is.
    explicit BusyScope(QString doing = QString());
    ~BusyScope() { End(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    // Takes the cursor and the text down early, before a message box or a dialog.
    void End();

    // The text of the innermost scope that has one; empty when none is up.
    static QString Doing();

private:
    QString doing_;
    bool up_ = false;
};

// "Opening plot.png...": what a scope says while the file at `path` is read, by its name alone.
QString DoingWithFile(const QString& verb, const QString& path);
