/*
 * Builds the panel of mode controls for a view: the mode box, the scan window-size edit with up
 * and down arrows, the snap box, a help label, and a PaneSlot that holds the pick pane and, once
 * SetTracePane is called, the trace pane. SyncMode shows and hides these for a mode, and
 * ApplyEnablingRule turns the size controls on or off from the view's mode and the snap box. A
 * window size is read from the edit when its text is a valid scan-window size, and otherwise falls
 * back to the view's automatic size. spinPosition_ remembers the last valid size for the arrows.
 * programWrite_ tells the panel's own writes to the edit apart from the user's, which mark the
 * document modified and call onWindowSizeEdited.
 */
#include "ui/panes/user_controls.h"

#include "appcore/commands/message_box.h"
#include "ui/document/koptra_doc.h"
#include "appcore/scanning/scan_window.h"
#include "ui/framework/ui_services.h"
#include "ui/framework/win_app.h"
#include "ui/shell/koptra_app.h"
#include "ui/shell/main_frame.h"
#include "ui/panes/pane_prompts.h"
#include "ui/panes/pane_slot.h"
#include "ui/panes/pick_pane.h"
#include "ui/panes/trace_pane.h"
#include "ui/view/koptra_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// The help text's full width in pixels, the number of lines its minimum height reserves, and the
// narrowest width it gives way to.
constexpr int kHelpTextWidth = 330;
constexpr int kHelpTextLines = 4;
constexpr int kMinHelpTextWidth = 150;

// The help text asks for its full width and the height of its lines there; it gives way down
// to its minimum width (wrapping to more lines) when the window is narrow.
class HelpLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Both hints report the height of the text wrapped at the full width; the minimum hint only
    // lowers the width.
    QSize sizeHint() const override { return {kHelpTextWidth, heightForWidth(kHelpTextWidth)}; }
    QSize minimumSizeHint() const override { return {kMinHelpTextWidth, heightForWidth(kHelpTextWidth)}; }
};

}  // namespace

CUserControls::CUserControls(CKoptraView* view)
    : CStyledDialogEx(view), modeList(new QComboBox(this)), windowSizeLabel(new QLabel(QStringLiteral("Window-size:"), this)),
      windowSizeEdit(new QLineEdit(this)), upButton(new QToolButton(this)), downButton(new QToolButton(this)),
      snapBox(new QCheckBox(QStringLiteral("Snap to nearest"), this)), helpText(new HelpLabel(this)),
      pickPane(new CPickDlg(view, this)), view_(view)
{
    setWindowFlags(Qt::Widget);
    modeList->addItems({QStringLiteral("Crop image"), QStringLiteral("Set axes"), QStringLiteral("Manual pick"),
                        QStringLiteral("Trace curve"), QStringLiteral("Scan for symbols")});
    // Digits only: the box must be able to hold what is typed on the way to a size (0, 51).
    windowSizeEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), windowSizeEdit));
    windowSizeEdit->setMaximumWidth(48);
    upButton->setArrowType(Qt::UpArrow);
    downButton->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {upButton, downButton}) b->setFixedSize(16, 11);
    helpText->setWordWrap(true);
    // Up to its width; narrower (and taller) when the window is narrow, so the pane beside it
    // never covers it.
    helpText->setMinimumWidth(kMinHelpTextWidth);
    helpText->setMaximumWidth(kHelpTextWidth);
    helpText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for the longest mode text, so that the image does not move as the texts change.
    helpText->setMinimumHeight(kHelpTextLines * helpText->fontMetrics().lineSpacing());
    modeList->setObjectName(QStringLiteral("mode"));
    windowSizeEdit->setObjectName(QStringLiteral("windowSize"));
    snapBox->setObjectName(QStringLiteral("snap"));
    helpText->setObjectName(QStringLiteral("help"));

    auto* arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    arrows->addWidget(upButton);
    arrows->addWidget(downButton);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(2);
    sizeRow->addWidget(windowSizeLabel);
    sizeRow->addWidget(windowSizeEdit);
    sizeRow->addLayout(arrows);
    sizeRow->addStretch();
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(new QLabel(QStringLiteral("Mode:"), this));
    modeRow->addWidget(modeList);
    auto* left = new QVBoxLayout;
    left->addLayout(modeRow);
    left->addLayout(sizeRow);
    left->addWidget(snapBox);
    left->addStretch();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addLayout(left);
    // Stretch factor 1 lets the help text take spare width up to its maximum before the trailing
    // stretch gets any.
    row->addWidget(helpText, 1);  // takes its width before the space at the right end
    // Both panes take the place 5 pixels right of the help text; one shows at a time.
    row->addSpacing(5);
    // The pick pane is added now; the trace pane is added later by SetTracePane.
    paneSlot_ = new PaneSlot(this);
    paneSlot_->AddPane(pickPane);
    row->addWidget(paneSlot_, 0, Qt::AlignTop);
    row->addStretch();
    // The rows a mode hides keep their room, so the mode list stays where it is.
    for (QWidget* w : {static_cast<QWidget*>(windowSizeLabel), static_cast<QWidget*>(windowSizeEdit),
                       static_cast<QWidget*>(upButton), static_cast<QWidget*>(downButton), static_cast<QWidget*>(snapBox)}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }

    CKoptraApp* app = CKoptraApp::Instance();
    // Snap starts from the application's SnapDefault setting, or unchecked when there is no
    // application instance.
    snapBox->setChecked(app && app->settings.SnapDefault);
    // This write sets programWrite_, and it also comes before the textChanged connection, so the
    // initial text does not mark the document modified.
    SetWindowSizeText(view_->AutomaticWindowSize());

    connect(modeList, &QComboBox::activated, this, &CUserControls::OnModeChange);
    connect(snapBox, &QCheckBox::clicked, this, &CUserControls::OnSnapChanged);
    connect(upButton, &QToolButton::clicked, this, [this] { StepWindowSize(1); });
    connect(downButton, &QToolButton::clicked, this, [this] { StepWindowSize(-1); });
    connect(windowSizeEdit, &QLineEdit::textChanged, this, [this] {
        if (programWrite_) return;
        view_->MarkModified();  // documents keep each window's size
        if (onWindowSizeEdited) onWindowSizeEdited();
    });

    // Prompts while the mouse is over a control, "Ready" elsewhere in the panel; Delete and
    // Ctrl keys go to the window's shortcuts, also from the window-size edit.
    auto* prompts = new HoverPrompts(this);
    const QString sizePrompt = QStringLiteral("Change the scan window size (or use Ctrl+PageUp and Ctrl+PageDown)");
    prompts->Add(modeList, QStringLiteral("Select the working mode for this window"));
    prompts->Add(windowSizeEdit, sizePrompt);
    prompts->Add(upButton, sizePrompt);
    prompts->Add(downButton, sizePrompt);
    prompts->Add(snapBox, QStringLiteral("Toggle snap. Snap moves your data point to the center of the nearest group of "
                                         "non-background pixels within the scan window."));
    // Each control gets the panel as its filter, and eventFilter consumes shortcut keys for every
    // watched object except the panel itself.
    for (QWidget* w : {static_cast<QWidget*>(modeList), static_cast<QWidget*>(windowSizeEdit),
                       static_cast<QWidget*>(upButton), static_cast<QWidget*>(downButton), static_cast<QWidget*>(snapBox)})
        w->installEventFilter(this);
}

std::optional<int> CUserControls::TypedWindowSize() const
{
    bool ok = false;
    const int size = windowSizeEdit->text().toInt(&ok);
    // Text that is empty, not a number, or a number IsScanWindowSize rejects gives nullopt.
    if (ok && IsScanWindowSize(size)) return size;
    return std::nullopt;
}

// Const, and leaves the edit untouched. GetWindowSize below also records a valid typed size in
// spinPosition_ and rewrites an invalid box with the automatic size.
int CUserControls::WindowSize() const { return TypedWindowSize().value_or(view_->AutomaticWindowSize()); }

int CUserControls::GetWindowSize()
{
    if (const std::optional<int> typed = TypedWindowSize()) {
        spinPosition_ = *typed;
        return *typed;
    }
    const int automatic = view_->AutomaticWindowSize();
    SetWindowSizeText(automatic);
    return automatic;
}

void CUserControls::SetWindowSizeText(int size)
{
    programWrite_ = true;
    // Negative sizes are shown as 0. spinPosition_ only takes sizes IsScanWindowSize accepts, so
    // the arrows carry on from the last valid one.
    windowSizeEdit->setText(QString::number(std::max(size, 0)));
    programWrite_ = false;
    if (IsScanWindowSize(size)) spinPosition_ = size;
}

void CUserControls::StepWindowSize(int step)
{
    // The arrows keep their own position and wrap; what they write counts as a user edit.
    int position = TypedWindowSize().value_or(spinPosition_) + step;
    // Wraps at both ends. For example, a box holding kMaxScanWindow stepped up gives
    // kMaxScanWindow + 1, which becomes kMinScanWindow. An invalid box steps from spinPosition_.
    // The setText below runs with programWrite_ false, so the textChanged handler treats it as an
    // edit.
    if (position > kMaxScanWindow) position = kMinScanWindow;
    if (position < kMinScanWindow) position = kMaxScanWindow;
    spinPosition_ = position;
    windowSizeEdit->setText(QString::number(position));
}

void CUserControls::SyncMode(int mode)
{
    // A mode outside CropImage..ScanForSymbols leaves the box with no current entry; the box's
    // items follow the mode values.
    modeList->setCurrentIndex(mode >= CropImage && mode <= ScanForSymbols ? mode : -1);
    // The size controls show in every mode except crop and set axes. Snap shows only in manual
    // pick, the pick pane in manual pick and symbol scanning, and the trace pane only in trace
    // mode and only once it has been set.
    const bool sizeShown = mode != CropImage && mode != SetAxes;
    for (QWidget* w : {static_cast<QWidget*>(windowSizeLabel), static_cast<QWidget*>(windowSizeEdit),
                       static_cast<QWidget*>(upButton), static_cast<QWidget*>(downButton)})
        w->setVisible(sizeShown);
    snapBox->setVisible(mode == ManualPick);
    pickPane->setVisible(mode == ManualPick || mode == ScanForSymbols);
    if (tracePane) tracePane->setVisible(mode == TraceCurve);
    // Enabling is applied after visibility, then the main frame's status is refreshed when a frame
    // exists.
    ApplyEnablingRule();
    if (CKoptraApp* app = CKoptraApp::Instance())
        if (CMainFrame* frame = app->MainFrame()) frame->UpdateViewStatus();
}

void CUserControls::ApplyEnablingRule()
{
    // Only manual pick with snap off disables the size controls; every other mode, and manual pick
    // with snap on, enables them.
    const bool enabled = view_->data.mode != ManualPick || snapBox->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(windowSizeLabel), static_cast<QWidget*>(windowSizeEdit),
                       static_cast<QWidget*>(upButton), static_cast<QWidget*>(downButton)})
        w->setEnabled(enabled);
}

void CUserControls::SetTracePane(TracePane* pane)
{
    tracePane = pane;
    // Kept hidden until SyncMode shows it for the trace mode.
    pane->hide();
    paneSlot_->AddPane(pane);
}

void CUserControls::SetHelpText(const QString& text) { helpText->setText(text); }
QString CUserControls::HelpText() const { return helpText->text(); }
bool CUserControls::SnapChecked() const { return snapBox->isChecked(); }

void CUserControls::ToggleSnap()
{
    snapBox->setChecked(!snapBox->isChecked());
    // setChecked does not emit clicked, so OnSnapChanged is called directly to apply the enabling
    // rule and the status text.
    OnSnapChanged();
}

void CUserControls::OnSnapChanged()
{
    ApplyEnablingRule();
    SetStatusText(snapBox->isChecked() ? QStringLiteral("Snap on") : QStringLiteral("Snap off"));
}

void CUserControls::OnModeChange(int index)
{
    // Indexed by mode: entries 0 and 1 (crop, set axes) are null and need no axes; the other three
    // refuse while the axes are unset.
    static const char* const refusals[] = {nullptr, nullptr, "Axes have not been set. Unable to enter picking mode.",
                                           "Axes have not been set. Unable to enter curve tracing mode.",
                                           "Axes have not been set. Unable to enter symbol scanning mode."};
    if (index < CropImage || index > ScanForSymbols) return;
    if (refusals[index] && !view_->data.axisSet) {
        Ui().MessageBox(this, QString::fromLatin1(refusals[index]), QStringLiteral("Error:"), MB_OK | MB_ICONERROR);
        // activated has already moved the box, so on a refusal it is put back to the view's
        // current mode, which stays unchanged.
        modeList->setCurrentIndex(view_->data.mode >= 0 && view_->data.mode <= ScanForSymbols ? view_->data.mode : -1);
        return;
    }
    view_->SetMode(index);
}

bool CUserControls::eventFilter(QObject* watched, QEvent* event)
{
    // Every watched control is filtered, unlike the trace pane, which filters only its list; the
    // panel's own events pass to the base class.
    if (watched != this && KeyBelongsToShortcuts(event)) return true;
    return CStyledDialogEx::eventFilter(watched, event);
}
