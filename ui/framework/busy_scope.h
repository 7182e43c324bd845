#pragma once
// Long work on the window's thread shows it: while a BusyScope lives, the wait cursor is over the
// whole application and the status bar says what is being done. Both reach the screen before the
// work starts: the scope lets the window paint what is pending, but takes no user input, so no
// command can run inside the work. The status bar never falls back to "Ready" while a scope
// with a text is up. When the last scope ends with its text still shown, "Ready" comes back (an
// outcome the work put there stays); a scope without a text that starts before Qt runs again,
// as the same work goes on, takes the text back.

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
