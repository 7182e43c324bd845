#pragma once
// What panes of the mode panel share: status prompts while the mouse is over their controls,
// and the keys their lists leave to the application's shortcuts.

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QString>

#include <optional>

class QEvent;
class QWidget;

// Shows a control's prompt (the text before its first line feed) in the status bar once the
// pointer moves onto it and it is enabled, and "Ready" once it moves anywhere else in the pane.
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
    void Watch(QWidget* widget);
    // The control with a prompt under `position` of `watched`, or none.
    const QWidget* ControlAt(const QWidget* watched, QPoint position) const;

    QWidget* pane_;
    // What the last move was over (a control, or null for the pane); none since the pointer left.
    std::optional<const QWidget*> hovered_;
    QHash<const QObject*, QString> prompts_;
};

// Delete, and any key with Ctrl held, belong to the application's shortcuts, never to a
// control's own keys. Call from the control's event filter: declines the shortcut override of
// such a key and returns true for the override and the key press, which the filter then
// swallows, so the control can neither claim the key nor act on it.
bool KeyBelongsToShortcuts(QEvent* event);
