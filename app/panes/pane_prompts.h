#pragma once
// What panes of the mode panel share: status prompts while the mouse is over their controls,
// and the keys their lists leave to the application's shortcuts.

#include <QHash>
#include <QObject>
#include <QString>

class QEvent;
class QWidget;

// Shows a control's prompt (the text before its first line feed) in the status bar while the
// mouse is over it and it is enabled, and "Ready" anywhere else in the pane.
class HoverPrompts : public QObject {
    Q_OBJECT
public:
    explicit HoverPrompts(QWidget* pane);
    void Add(QWidget* control, const QString& prompt);
    // The prompt for `control` as it would show now.
    QString PromptFor(const QWidget* control) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* pane_;
    QHash<const QObject*, QString> prompts_;
};

// Delete, and any key with Ctrl held, belong to the application's shortcuts, never to a
// control's own keys. Call from the control's event filter: declines the shortcut override of
// such a key and returns true for the override and the key press, which the filter then
// swallows, so the control can neither claim the key nor act on it.
bool KeyBelongsToShortcuts(QEvent* event);
