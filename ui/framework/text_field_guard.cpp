/*
 * Intercepts, application-wide, the context-menu, paste-key and middle-button events of editable
 * text fields, and answers them without the toolkit's synchronous clipboard query. EditableField
 * wraps the event's target in a Field: a LineField for a line edit or a spin box's inner edit, or
 * an AreaField for a QTextEdit or QPlainTextEdit. StandardMenu builds the menu from that Field,
 * and Paste inserts what PasteText returns. Each handled event is accepted and consumed, so the
 * toolkit's own handling never runs for it.
 */
#include "ui/framework/text_field_guard.h"

#include "ui/framework/busy_scope.h"
#include "ui/framework/qt_clipboard.h"
#include "ui/framework/win_app.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QStyleHints>
#include <QTextEdit>

#include <functional>
#include <memory>

namespace {

// What the menu and the paste need of a field.
class Field {
public:
    virtual ~Field() = default;
    virtual QWidget* Widget() const = 0;
    virtual bool HasSelection() const = 0;
    virtual bool CanCopy() const = 0;  // not a password
    virtual bool Empty() const = 0;
    virtual bool AllSelected() const = 0;
    virtual bool UndoAvailable() const = 0;
    virtual bool RedoAvailable() const = 0;
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    virtual void Cut() = 0;
    virtual void Copy() = 0;
    virtual void DeleteSelection() = 0;
    virtual void SelectAll() = 0;
    virtual void Insert(const QString& text) = 0;
    // Where the middle button's paste goes.
    virtual void PlaceCursor(const QPoint& at) = 0;
};

class LineField : public Field {
public:
    // For a spin box, `widget` is the box while `edit` is its inner line edit. The menu's parent,
    // the context-menu policy and the step entries therefore come from the box, and text
    // operations go to the edit.
    LineField(QLineEdit* edit, QWidget* widget) : edit_(edit), widget_(widget) {}
    QWidget* Widget() const override { return widget_; }
    bool HasSelection() const override { return edit_->hasSelectedText(); }
    // Password and no-echo modes report false, which disables Cut and Copy in the menu.
    bool CanCopy() const override { return edit_->echoMode() == QLineEdit::Normal; }
    bool Empty() const override { return edit_->text().isEmpty(); }
    bool AllSelected() const override { return edit_->selectedText().size() == edit_->text().size(); }
    bool UndoAvailable() const override { return edit_->isUndoAvailable(); }
    bool RedoAvailable() const override { return edit_->isRedoAvailable(); }
    void Undo() override { edit_->undo(); }
    void Redo() override { edit_->redo(); }
    void Cut() override { edit_->cut(); }
    void Copy() override { edit_->copy(); }
    void DeleteSelection() override { edit_->del(); }
    void SelectAll() override { edit_->selectAll(); }
    void Insert(const QString& text) override { edit_->insert(text); }
    void PlaceCursor(const QPoint&) override { edit_->deselect(); }  // the press placed it

private:
    QLineEdit* edit_;
    QWidget* widget_;
};

template <typename Edit>
class AreaField : public Field {
public:
    explicit AreaField(Edit* edit) : edit_(edit) {}
    QWidget* Widget() const override { return edit_; }
    bool HasSelection() const override { return edit_->textCursor().hasSelection(); }
    bool CanCopy() const override { return true; }
    bool Empty() const override { return edit_->document()->isEmpty(); }
    bool AllSelected() const override
    {
        const QTextCursor cursor = edit_->textCursor();
        // characterCount includes a final paragraph separator that no selection reaches, hence the
        // minus one; for "abc" it is 4, so a selection from 0 to 3 is all of it.
        return cursor.selectionStart() == 0 && cursor.selectionEnd() >= edit_->document()->characterCount() - 1;
    }
    bool UndoAvailable() const override { return edit_->document()->isUndoAvailable(); }
    bool RedoAvailable() const override { return edit_->document()->isRedoAvailable(); }
    void Undo() override { edit_->undo(); }
    void Redo() override { edit_->redo(); }
    void Cut() override { edit_->cut(); }
    void Copy() override { edit_->copy(); }
    // textCursor returns a copy, but that copy edits the same document, so removing through it
    // changes the field.
    void DeleteSelection() override { edit_->textCursor().removeSelectedText(); }
    void SelectAll() override { edit_->selectAll(); }
    void Insert(const QString& text) override { edit_->insertPlainText(text); }
    // cursorForPosition takes viewport coordinates, which is what a mouse event delivered to the
    // viewport carries.
    void PlaceCursor(const QPoint& at) override { edit_->setTextCursor(edit_->cursorForPosition(at)); }

private:
    Edit* edit_;
};

// Only a direct child line edit counts; a spin box without one is treated as no field.
QLineEdit* SpinBoxEdit(QAbstractSpinBox* spin) { return spin->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly); }

template <typename Edit>
Edit* AreaOf(QObject* watched, bool viaViewport)
{
    if (auto* edit = qobject_cast<Edit*>(watched)) return edit;
    if (!viaViewport || !watched->parent()) return nullptr;
    auto* edit = qobject_cast<Edit*>(watched->parent());
    // With viaViewport, the area's own viewport also leads to the area; any other child does not.
    return edit && edit->viewport() == watched ? edit : nullptr;
}

// The editable field an event to `watched` is for; null for anything else. Mouse events and
// menus come to a text area's viewport, keys to the area itself.
std::unique_ptr<Field> EditableField(QObject* watched, bool viaViewport)
{
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(watched)) {
        QLineEdit* edit = SpinBoxEdit(spin);
        // A read-only spin box gives null, so it keeps the toolkit's own handling.
        if (edit && !spin->isReadOnly()) return std::make_unique<LineField>(edit, spin);
        return nullptr;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
        if (!edit->isReadOnly()) return std::make_unique<LineField>(edit, edit);
        return nullptr;
    }
    if (auto* edit = AreaOf<QTextEdit>(watched, viaViewport)) {
        // An area is excluded when it is read-only or when it lacks the TextEditable interaction
        // flag.
        if (!edit->isReadOnly() && (edit->textInteractionFlags() & Qt::TextEditable)) return std::make_unique<AreaField<QTextEdit>>(edit);
        return nullptr;
    }
    if (auto* edit = AreaOf<QPlainTextEdit>(watched, viaViewport)) {
        if (!edit->isReadOnly() && (edit->textInteractionFlags() & Qt::TextEditable))
            return std::make_unique<AreaField<QPlainTextEdit>>(edit);
    }
    return nullptr;
}

// The field's paste: the offer's bounded read, under the wait cursor. A paste that cannot be
// had leaves the field as it was and says why on the status bar.
void Paste(Field& field, QClipboard::Mode mode)
{
    // Guarded so that, if the widget is destroyed before the read returns, the field is not
    // touched.
    const QPointer<QWidget> widget = field.Widget();
    ErrorText reason;
    QString text;
    {
        // The busy scope ends with the read, before anything is inserted or reported.
        BusyScope busy;
        text = PasteText(mode, reason);
    }
    if (!widget) return;
    if (!text.isEmpty()) {
        field.Insert(text);
        return;
    }
    // An empty text with no reason does nothing; only a failure with a reason beeps and sets the
    // status bar.
    if (reason.empty()) return;
    QApplication::beep();
    SetStatusText(QStringLiteral("Paste failed: ") + QString::fromStdWString(reason));
}

QString WithShortcut(const char* context, const char* text, QKeySequence::StandardKey key)
{
    // Looked up under the toolkit's own translation context, so any loaded toolkit translation
    // labels the entries.
    QString label = QCoreApplication::translate(context, text);
    const QKeySequence sequence(key);
    // The shortcut follows a tab, as in "&Copy\tCtrl+C", only when the style hint shows shortcuts
    // in context menus.
    if (!sequence.isEmpty() && QGuiApplication::styleHints()->showShortcutsInContextMenus())
        label += u'\t' + sequence.toString(QKeySequence::NativeText);
    return label;
}

// The toolkit's standard menu of an editable field, built without asking the clipboard's owner.
QMenu* StandardMenu(std::shared_ptr<Field> field)
{
    QWidget* widget = field->Widget();
    // Parented to the field's widget and deleted on close, so each popup frees itself after use.
    auto* menu = new QMenu(widget);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<QWidget> alive = widget;
    // The menu outlives this function, so each action's slot holds its own copy of the shared
    // Field and runs only while the widget still exists.
    auto add = [&](const QString& text, bool enabled, std::function<void(Field&)> run) {
        QAction* action = menu->addAction(text);
        action->setEnabled(enabled);
        QObject::connect(action, &QAction::triggered, menu, [field, alive, run = std::move(run)] {
            if (alive) run(*field);
        });
        return action;
    };
    // Cut and Copy need a selection in a field that shows its text.
    const bool copyable = field->HasSelection() && field->CanCopy();
    add(WithShortcut("QLineEdit", "&Undo", QKeySequence::Undo), field->UndoAvailable(), [](Field& f) { f.Undo(); });
    add(WithShortcut("QLineEdit", "&Redo", QKeySequence::Redo), field->RedoAvailable(), [](Field& f) { f.Redo(); });
    menu->addSeparator();
    add(WithShortcut("QLineEdit", "Cu&t", QKeySequence::Cut), copyable, [](Field& f) { f.Cut(); });
    add(WithShortcut("QLineEdit", "&Copy", QKeySequence::Copy), copyable, [](Field& f) { f.Copy(); });
    // Paste is enabled from the clipboard offer already known, so building the menu never waits on
    // the clipboard's owner; the action pastes the clipboard, not the selection.
    add(WithShortcut("QLineEdit", "&Paste", QKeySequence::Paste), ClipboardHasText(), [](Field& f) { Paste(f, QClipboard::Clipboard); });
    add(QCoreApplication::translate("QLineEdit", "Delete"), field->HasSelection(), [](Field& f) { f.DeleteSelection(); });
    menu->addSeparator();
    // Select All is enabled only when there is text that is not yet all selected.
    add(WithShortcut("QLineEdit", "Select All", QKeySequence::SelectAll), !field->Empty() && !field->AllSelected(),
        [](Field& f) { f.SelectAll(); });
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) {
        menu->addSeparator();
        bool up = true, down = true;
        // A wrapping box can always step both ways. Otherwise a step is enabled only short of the
        // bound, so at value 10 with maximum 10, Step up is disabled.
        if (!spin->wrapping()) {
            if (auto* ints = qobject_cast<QSpinBox*>(spin)) up = ints->value() < ints->maximum(), down = ints->value() > ints->minimum();
            if (auto* reals = qobject_cast<QDoubleSpinBox*>(spin))
                up = reals->value() < reals->maximum(), down = reals->value() > reals->minimum();
        }
        const QPointer<QAbstractSpinBox> box = spin;
        QObject::connect(menu->addAction(QCoreApplication::translate("QAbstractSpinBox", "&Step up")), &QAction::triggered, menu, [box] {
            if (box) box->stepBy(1);
        });
        // The action just added is the last in the menu's list, which is how its enabled state is
        // set after it is connected.
        menu->actions().back()->setEnabled(up);
        QObject::connect(menu->addAction(QCoreApplication::translate("QAbstractSpinBox", "Step &down")), &QAction::triggered, menu, [box] {
            if (box) box->stepBy(-1);
        });
        menu->actions().back()->setEnabled(down);
    }
    return menu;
}

bool IsPasteKey(const QKeyEvent& key, QClipboard::Mode& mode)
{
    // QKeySequence::Paste covers the platform's paste bindings; any other key passes through to
    // the field.
    if (!key.matches(QKeySequence::Paste)) return false;
    // As the toolkit has it on X11: Ctrl+Shift+Insert pastes the selection.
    const bool selection = key.key() == Qt::Key_Insert && key.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
    mode = selection ? QClipboard::Selection : QClipboard::Clipboard;
    return true;
}

}  // namespace

TextFieldGuard::TextFieldGuard()
{
    // Without a running application there is nothing to watch, and the guard does nothing.
    if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
}

TextFieldGuard::~TextFieldGuard()
{
    if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

bool TextFieldGuard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ContextMenu: {
        std::shared_ptr<Field> field = EditableField(watched, true);
        // Widgets with any other context-menu policy keep their own handling.
        if (!field || field->Widget()->contextMenuPolicy() != Qt::DefaultContextMenu) return false;
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        // The menu pops up without blocking and deletes itself on close; returning true keeps the
        // toolkit from building its own menu.
        StandardMenu(std::move(field))->popup(menuEvent->globalPos());
        menuEvent->accept();
        return true;
    }
    case QEvent::KeyPress: {
        QClipboard::Mode mode = QClipboard::Clipboard;
        if (!IsPasteKey(*static_cast<QKeyEvent*>(event), mode)) return false;
        // Keys go to the area itself, never to its viewport, so the viewport lookup is off.
        std::unique_ptr<Field> field = EditableField(watched, false);
        if (!field) return false;
        Paste(*field, mode);
        event->accept();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The release is used rather than the press: the press has already reached the field and
        // placed the cursor in a line edit. Only the middle button is taken.
        if (mouse->button() != Qt::MiddleButton) return false;
        std::unique_ptr<Field> field = EditableField(watched, true);
        if (!field) return false;
        // The position is relative to the watched object, which is the viewport for a text area,
        // and this paste reads the selection rather than the clipboard.
        field->PlaceCursor(mouse->position().toPoint());
        Paste(*field, QClipboard::Selection);
        mouse->accept();
        return true;
    }
    default:
        return false;
    }
}
