#include "ui/panes/pane_prompts.h"

#include "ui/framework/win_app.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace {
const QString kReady = QStringLiteral("Ready");
}

HoverPrompts::HoverPrompts(QWidget* pane) : QObject(pane), pane_(pane) { Watch(pane_); }

void HoverPrompts::Watch(QWidget* widget)
{
    // Moves without a button pressed reach only widgets that track the mouse.
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
}

void HoverPrompts::Add(QWidget* control, const QString& prompt)
{
    const qsizetype newline = prompt.indexOf(u'\n');
    prompts_.insert(control, newline >= 0 ? prompt.left(newline) : prompt);
    Watch(control);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control)) Watch(area->viewport());
}

QString HoverPrompts::PromptFor(const QWidget* control) const
{
    if (!control || !control->isEnabled()) return kReady;
    return prompts_.value(control, kReady);
}

const QWidget* HoverPrompts::ControlAt(const QWidget* watched, QPoint position) const
{
    const QWidget* w = pane_->childAt(watched->mapTo(pane_, position));
    while (w && w != pane_ && !prompts_.contains(w)) w = w->parentWidget();
    return w == pane_ ? nullptr : w;
}

bool HoverPrompts::eventFilter(QObject* watched, QEvent* event)
{
    // Prompts follow the pointer's moves, never an Enter alone: a closing menu sends one to the
    // control under it, which must not replace the text its command has just shown.
    if (event->type() == QEvent::MouseMove) {
        const QPoint position = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QWidget* control = ControlAt(static_cast<QWidget*>(watched), position);
        if (!hovered_ || *hovered_ != control) {
            hovered_ = control;
            SetStatusText(PromptFor(control));
        }
    } else if (event->type() == QEvent::Leave) {
        if (watched == pane_) {
            hovered_.reset();
        } else if (prompts_.contains(watched)) {
            hovered_ = nullptr;
            SetStatusText(kReady);  // back over the pane itself
        }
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
