#pragma once
// The toolkit's text fields ask the program holding the clipboard synchronously, and wait on it:
// for their context menu (whether Paste is enabled) and for their paste (Ctrl+V, Shift+Insert,
// the middle button's paste of the selection). Installed on the application, the guard answers
// those events itself for every editable line edit, spin box and text area, the program's and
// those of the toolkit's dialogs: the standard menu, with Paste enabled from what the clipboard
// offer already knows, and the paste read within the offer's bounds (PasteText). Read-only
// fields ask nothing and keep the toolkit's own menu.

#include <QObject>

class TextFieldGuard : public QObject {
public:
    // Watches every object of the running application while it lives.
    TextFieldGuard();
    ~TextFieldGuard() override;
    TextFieldGuard(const TextFieldGuard&) = delete;
    TextFieldGuard& operator=(const TextFieldGuard&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override;
};
