/*
 * Builds a fixed-size message box from a message-box style word. ButtonsForType gives the labels,
 * results and tick text; DefaultButtonOfType gives the focused button and IconOfType the icon.
 * Sizes measured from the font and the style go to LayOutNeverShow, and each widget is placed at
 * the box it returns. Button clicks and an accepted Escape both end through Finish.
 * ShowNeverShowDialog reads the stored tick before it builds anything.
 */
#include "ui/shell/never_show_dialog.h"

#include "appcore/commands/never_show_layout.h"
#include "ui/framework/ui_services.h"
#include "ui/framework/win_app.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {

// The width a message may take before it wraps.
constexpr int kMessageFieldWidth = 300;
// A button is never narrower than this, even when its size hint is smaller.
constexpr int kMinimumButtonWidth = 75;

// Any icon value other than error, question or warning shows the information icon.
QStyle::StandardPixmap IconPixmap(int icon)
{
    switch (icon) {
    case MB_ICONERROR: return QStyle::SP_MessageBoxCritical;
    case MB_ICONQUESTION: return QStyle::SP_MessageBoxQuestion;
    case MB_ICONWARNING: return QStyle::SP_MessageBoxWarning;
    default: return QStyle::SP_MessageBoxInformation;
    }
}

void Place(QWidget* w, const Box& box) { w->setGeometry(box.x, box.y, box.width, box.height); }

}  // namespace

CNeverShowDialog::CNeverShowDialog(const QString& text, const QString& caption, int type, const QString& key,
                                   int silencedAnswer, QWidget* parent)
    : CStyledDialogEx(parent), key_(key), silencedAnswer_(silencedAnswer),
      icon_(new QLabel(this)), message_(new QLabel(this)), check_(new QCheckBox(this))
{
    setWindowTitle(caption);
    const NeverShowButtons set = ButtonsForType(type);
    buttonCount_ = set.count;
    results_ = set.results;
    check_->setText(QString::fromWCharArray(set.checkText));
    // All three buttons are always created, so buttons_ holds no null pointer. The unused ones are
    // hidden and get no click handler.
    for (int i = 0; i < 3; ++i) {
        // A focused button takes Enter, as in the platform's own message boxes.
        buttons_[i] = new QPushButton(this);
        buttons_[i]->setAutoDefault(true);
        if (i >= set.count) {
            buttons_[i]->hide();
            continue;
        }
        buttons_[i]->setText(QString::fromWCharArray(set.labels[i]));
        const int result = set.results[i];
        // Each handler captures its button's result by value.
        connect(buttons_[i], &QPushButton::clicked, this, [this, result] { Finish(result); });
    }
    QPushButton* defaultButton = buttons_[DefaultButtonOfType(type)];
    defaultButton->setDefault(true);
    defaultButton->setFocus();

    // Message size: one line at its own extent, more lines at the field's width.
    const QFontMetrics metrics(message_->font());
    // Words are measured with the message label's font. Exactly one line uses the text's real
    // extent; more lines use the 300-pixel field width and the line height times the line count,
    // e.g. 3 lines of 15 pixels give 45.
    const int lines = EstimateLineCount(text.toStdWString(), kMessageFieldWidth, [&metrics](std::wstring_view word) {
        return metrics.horizontalAdvance(QString::fromWCharArray(word.data(), static_cast<qsizetype>(word.size())));
    });
    message_->setText(text);
    message_->setTextFormat(Qt::PlainText);
    NeverShowLayoutInput in;
    if (lines == 1) {
        const QSize extent = metrics.size(0, text);
        in.messageWidth = extent.width();
        in.messageHeight = extent.height();
    } else {
        message_->setWordWrap(true);
        in.messageWidth = kMessageFieldWidth;
        in.messageHeight = metrics.height() * lines;
    }

    const int icon = IconOfType(type);
    if (icon == MB_ICONNONE) {
        icon_->hide();
    } else {
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon_->setPixmap(style()->standardIcon(IconPixmap(icon), nullptr, this).pixmap(size, size));
        in.iconWidth = size;
        in.iconHeight = size;
    }

    // All buttons share one size, taken from the first button's hint.
    const QSize buttonSize = buttons_[0]->sizeHint();
    in.buttonWidth = std::max(buttonSize.width(), kMinimumButtonWidth);
    in.buttonHeight = buttonSize.height();
    in.buttonCount = set.count;
    in.checkWidth = check_->sizeHint().width();
    in.checkHeight = check_->sizeHint().height();

    const NeverShowLayout layout = LayOutNeverShow(in);
    // The icon is placed only when it was measured, that is, when it is shown.
    if (in.iconWidth > 0) Place(icon_, layout.icon);
    Place(message_, layout.message);
    for (int i = 0; i < set.count; ++i) Place(buttons_[i], layout.buttons[i]);
    Place(check_, layout.check);
    // The layout's client size becomes a fixed size, so the box cannot be resized.
    setFixedSize(layout.clientWidth, layout.clientHeight);
}

void CNeverShowDialog::showEvent(QShowEvent* event)
{
    CStyledDialogEx::showEvent(event);
    // Beeps after the base class has handled the show, each time the dialog appears.
    QApplication::beep();
}

void CNeverShowDialog::reject()
{
    // Looks for a shown button whose result is IDCANCEL. Without one, Escape and the close box
    // leave the dialog open.
    for (int i = 0; i < buttonCount_; ++i)
        if (results_[i] == IDCANCEL) return Finish(IDCANCEL);
}

void CNeverShowDialog::Finish(int result)
{
    // The tick is stored as 1 under the key only when the box is ticked and the result is the
    // silenced answer. Without an application object, nothing is stored but the dialog still
    // closes.
    if (check_->isChecked() && result == silencedAnswer_)
        if (CWinApp* app = CWinApp::Instance())
            app->GetProfile().WriteInt(kNoDialogSection, key_.toStdString(), 1);
    done(result);
}

int ShowNeverShowDialog(const QString& text, const QString& caption, int type, int silencedAnswer,
                        const QString& key, QWidget* parent)
{
    CWinApp* app = CWinApp::Instance();
    // Any non-zero stored value skips the dialog. Without an application object, the dialog is
    // always shown.
    if (app && app->GetProfile().GetInt(kNoDialogSection, key.toStdString(), 0) != 0) return silencedAnswer;
    CNeverShowDialog dialog(text, caption, type, key, silencedAnswer, parent);
    return Ui().ExecDialog(dialog);
}
