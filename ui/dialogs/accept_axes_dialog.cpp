/*
 * Shows how well the clicked axis markers define the axes and lets the user accept them. The
 * constructor builds the grid and solves once with both log boxes unchecked. Each click on a log
 * box solves again: SolveAxes writes the coefficients into the caller's A and B arrays, fills the
 * error labels, and enables Accept only when a solution exists. accept checks the stored
 * transformation with AxesAcceptable and stays open with an error message when the check fails.
 * Run shows the dialog through UiServices and hands back the log flags only on IDOK.
 */
#include "ui/dialogs/accept_axes_dialog.h"

#include "appcore/axes/axes_solution.h"
#include "appcore/commands/message_box.h"
#include "ui/framework/ui_services.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

QLabel* SunkenLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Every value label is at least 150 pixels wide.
    label->setMinimumWidth(150);
    return label;
}

}  // namespace

// The arrays are read through stored pointers, so they must outlive the dialog. valX, valY, pixX,
// pixY and A need four elements each and B needs two, because SolveAxes reads and writes those
// slots however many markers are in use.
CAcceptAxesDlg::CAcceptAxesDlg(int useSepAxes, double* A, double* B, const double* valX, const double* valY,
                               const int* pixX, const int* pixY, QWidget* parent)
    : CStyledDialogEx(parent),
      logXBox(new QCheckBox(QStringLiteral("Logarithmic &X"), this)),
      logYBox(new QCheckBox(QStringLiteral("Logarithmic &Y"), this)),
      rightX(SunkenLabel(this, "rightX")),
      rightY(SunkenLabel(this, "rightY")),
      upX(SunkenLabel(this, "upX")),
      upY(SunkenLabel(this, "upY")),
      angle(SunkenLabel(this, "angle")),
      acceptButton(new QPushButton(QStringLiteral("&Accept"), this)),
      useSepAxes_(useSepAxes), A_(A), B_(B), valX_(valX), valY_(valY), pixX_(pixX), pixY_(pixY)
{
    setWindowTitle(QStringLiteral("Accept axes:"));
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    acceptButton->setDefault(true);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Scaling:"), this), 0, 0);
    grid->addWidget(logXBox, 0, 1);
    grid->addWidget(logYBox, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Errors:"), this), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("moving a pixel to the right:"), this), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("moving a pixel up:"), this), 1, 2);
    grid->addWidget(rightX, 2, 1);
    grid->addWidget(upX, 2, 2);
    grid->addWidget(rightY, 3, 1);
    grid->addWidget(upY, 3, 2);
    grid->addWidget(new QLabel(QStringLiteral("Angle between axes:"), this), 4, 0, 1, 2);
    grid->addWidget(angle, 4, 2);
    grid->addWidget(acceptButton, 5, 1);
    grid->addWidget(cancel, 5, 2);
    // Only clicked re-solves, so setChecked alone would change a box without updating the
    // coefficients or labels.
    connect(logXBox, &QCheckBox::clicked, this, &CAcceptAxesDlg::SolveAxes);
    connect(logYBox, &QCheckBox::clicked, this, &CAcceptAxesDlg::SolveAxes);
    connect(acceptButton, &QPushButton::clicked, this, &CAcceptAxesDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CAcceptAxesDlg::reject);
    SolveAxes();
}

void CAcceptAxesDlg::SolveAxes()
{
    logX = logXBox->isChecked() ? 1 : 0;
    logY = logYBox->isChecked() ? 1 : 0;
    AxisMarkers m;
    m.useSepAxes = useSepAxes_;
    // Shared axes use three markers and separate axes four, but all four slots are copied below
    // either way.
    m.axisCount = useSepAxes_ ? 4 : 3;
    for (int i = 0; i < 4; ++i) {
        m.pixX[i] = pixX_[i];
        m.pixY[i] = pixY_[i];
        m.valX[i] = valX_[i];
        m.valY[i] = valY_[i];
    }
    const AxesSolution s = ::SolveAxes(m, logX, logY);
    if (!s.solvable) {
        for (QLabel* l : {rightX, rightY, upX, upY}) l->clear();
        // A and B keep the previous solution; only Accept is blocked.
        acceptButton->setEnabled(false);
        return;
    }
    const AxisTransformation& t = s.transform;
    // The caller's arrays are overwritten on every solve, so after Cancel they still hold the last
    // solution.
    A_[0] = t.A1;
    A_[1] = t.A2;
    A_[2] = t.A3;
    A_[3] = t.A4;
    B_[0] = t.B1;
    B_[1] = t.B2;
    rightX->setText(QString::fromStdWString(s.rightX));
    rightY->setText(QString::fromStdWString(s.rightY));
    upX->setText(QString::fromStdWString(s.upX));
    upY->setText(QString::fromStdWString(s.upY));
    angle->setText(QString::fromStdWString(s.angle));
    acceptButton->setEnabled(true);
}

void CAcceptAxesDlg::accept()
{
    // Guards direct calls to accept, which bypass the disabled button.
    if (!acceptButton->isEnabled()) return;
    // The transformation is rebuilt from the arrays SolveAxes filled and the current log flags.
    const AxisTransformation t{A_[0], A_[1], A_[2], A_[3], B_[0], B_[1], logX, logY};
    if (!AxesAcceptable(t)) {
        Ui().MessageBox(this, QString::fromWCharArray(kAxesNotAcceptedMessage), QStringLiteral("Error:"), MB_OK | MB_ICONERROR);
        return;
    }
    // Run compares the result with IDOK, not QDialog::Accepted.
    done(IDOK);
}

int QtAcceptAxesDialog::Run(int useSepAxes, double* A, double* B, const double* valX, const double* valY,
                            const int* pixX, const int* pixY, int& logX, int& logY)
{
    CAcceptAxesDlg dialog(useSepAxes, A, B, valX, valY, pixX, pixY, parent_);
    // Going through UiServices lets a substitute answer the dialog without user input.
    const int result = Ui().ExecDialog(dialog);
    if (result == IDOK) {
        logX = dialog.logX;
        logY = dialog.logY;
    }
    return result;
}
