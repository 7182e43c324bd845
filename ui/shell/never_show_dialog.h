#pragma once
// A confirmation the user can silence for good: a message box of the program's own with
// "Never show this message again", remembered per key in the profile section "noDialog".

#include "ui/shell/styled_dialog.h"

#include <array>

class QCheckBox;
class QLabel;
class QPushButton;

inline constexpr const char* kNoDialogSection = "noDialog";

class CNeverShowDialog : public CStyledDialogEx {
    Q_OBJECT
public:
    // `type`: buttons, icon and default button as a message-box style word. The tick is stored
    // only when the dialog ends with `silencedAnswer`, the answer later calls get without asking.
    CNeverShowDialog(const QString& text, const QString& caption, int type, const QString& key,
                     int silencedAnswer, QWidget* parent);

    QPushButton* Button(int index) const { return buttons_[index]; }
    QCheckBox* CheckBox() const { return check_; }
    QLabel* Message() const { return message_; }
    QLabel* IconLabel() const { return icon_; }
    int ButtonCount() const { return buttonCount_; }

    // Escape and the close box: honoured only when a button answers Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Finish(int result);

    QString key_;
    int silencedAnswer_;
    int buttonCount_ = 1;
    std::array<int, 3> results_{};
    QLabel* icon_;
    QLabel* message_;
    std::array<QPushButton*, 3> buttons_{};
    QCheckBox* check_;
};

// The silenced answer when the key is silenced, else the answer of the dialog.
int ShowNeverShowDialog(const QString& text, const QString& caption, int type, int silencedAnswer,
                        const QString& key, QWidget* parent);
