#include "app/panes/pane_prompts.h"

#include "app/framework/win_app.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace {
const QString kReady = QStringLiteral("Ready");
}

HoverPrompts::HoverPrompts(QWidget* pane) : QObject(pane), pane_(pane) { pane_->installEventFilter(this); }

void HoverPrompts::Add(QWidget* control, const QString& prompt)
{
    const qsizetype newline = prompt.indexOf(u'\n');
    prompts_.insert(control, newline >= 0 ? prompt.left(newline) : prompt);
    control->installEventFilter(this);
}

QString HoverPrompts::PromptFor(const QWidget* control) const
{
    if (!control || !control->isEnabled()) return kReady;
    return prompts_.value(control, kReady);
}

bool HoverPrompts::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Enter) {
        SetStatusText(watched == pane_ ? kReady : PromptFor(qobject_cast<QWidget*>(watched)));
    } else if (event->type() == QEvent::Leave && watched != pane_) {
        SetStatusText(kReady);  // back over the pane itself
    }
    return QObject::eventFilter(watched, event);
}

bool KeyBelongsToShortcuts(QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Delete && !(key->modifiers() & Qt::ControlModifier)) return false;
    // The override is declined and kept from the control too: an edit would accept it for
    // Delete or Ctrl+arrows and so take the key from the shortcut.
    if (event->type() == QEvent::ShortcutOverride) event->ignore();
    return true;
}
