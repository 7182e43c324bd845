/*
 * Provides two coordinate dialogs that share one grid layout. CEnterCoordsDlg takes from
 * EnterCoordsSetup which boxes are enabled and their text, based on the marker count and the axis
 * mode. CModifyMarkerDlg edits one marker under rules fixed at construction and can end with
 * kDeleteMarkerResult. On OK both pass the box texts to a reader, and on failure they show its
 * message and stay open.
 */
#include "ui/dialogs/marker_dialogs.h"

#include "appcore/values/c_numbers.h"
#include "appcore/commands/message_box.h"
#include "ui/framework/ui_services.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The two coordinate rows and the buttons; returns the layout's last row for more buttons.
void BuildCoordinateRows(QDialog* dialog, QLineEdit* x, QLineEdit* y, QPushButton* ok, QPushButton* cancel,
                         QPushButton* extra)
{
    auto* grid = new QGridLayout(dialog);
    grid->addWidget(new QLabel(QStringLiteral("X-coord:"), dialog), 0, 0);
    grid->addWidget(x, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Y-coord:"), dialog), 1, 0);
    grid->addWidget(y, 1, 1, 1, 2);
    // When present, the extra button takes column 0 and moves OK and Cancel one column right.
    int column = 0;
    if (extra) grid->addWidget(extra, 2, column++);
    grid->addWidget(ok, 2, column++);
    grid->addWidget(cancel, 2, column);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    x->setObjectName(QStringLiteral("xEdit"));
    y->setObjectName(QStringLiteral("yEdit"));
}

void ShowField(QLineEdit* edit, bool enabled, const std::wstring& text)
{
    edit->setEnabled(enabled);
    // A disabled box is shown empty, whatever text it was given.
    edit->setText(enabled ? QString::fromStdWString(text) : QString());
}

// The first box that takes a value gets the focus with its text selected, so typing replaces it.
void FocusFirstValue(QLineEdit* x, QLineEdit* y)
{
    QLineEdit* edit = x->isEnabled() ? x : y;
    edit->setFocus();
    edit->selectAll();
}

// The error box, then the offending box focused with its text selected.
void Refuse(QDialog* dialog, const EnterCoordsOutcome& outcome, QLineEdit* x, QLineEdit* y)
{
    Ui().MessageBox(dialog, QString::fromStdWString(outcome.message), QStringLiteral("Error:"), MB_OK | MB_ICONERROR);
    // The outcome's badY chooses Y to focus; otherwise X gets it.
    QLineEdit* edit = outcome.badY ? y : x;
    edit->setFocus();
    edit->selectAll();
}

}  // namespace

CEnterCoordsDlg::CEnterCoordsDlg(int markerCount, int* useSepAxes, QWidget* parent)
    : CStyledDialogEx(parent), xEdit(new QLineEdit(this)), yEdit(new QLineEdit(this)), markerCount_(markerCount),
      useSepAxes_(useSepAxes)
{
    setWindowTitle(QStringLiteral("Enter coordinates:"));
    BuildCoordinateRows(this, xEdit, yEdit, new QPushButton(QStringLiteral("&Ok"), this),
                        new QPushButton(QStringLiteral("&Cancel"), this), nullptr);
    Prepare();
}

void CEnterCoordsDlg::Prepare()
{
    // useSepAxes is read through the caller's pointer, so the caller's current mode decides the
    // fields.
    const EnterCoordsFields f = EnterCoordsSetup(markerCount_, *useSepAxes_, X, Y);
    ShowField(xEdit, f.xEnabled, f.xText);
    ShowField(yEdit, f.yEnabled, f.yText);
    FocusFirstValue(xEdit, yEdit);
}

void CEnterCoordsDlg::accept()
{
    const EnterCoordsOutcome out =
        EnterCoordsRead(markerCount_, *useSepAxes_, xEdit->text().toStdWString(), yEdit->text().toStdWString(), X, Y);
    // A refused entry returns before done(), leaving the dialog open with the offending box
    // selected.
    if (!out.ok) {
        Refuse(this, out, xEdit, yEdit);
        return;
    }
    done(IDOK);
}

// The int flags become bools in rules_, so any nonzero value counts as true.
CModifyMarkerDlg::CModifyMarkerDlg(int deleteAllowed, int xEditable, int yEditable, double X, double Y, QWidget* parent)
    : CStyledDialogEx(parent), X(X), Y(Y), xEdit(new QLineEdit(this)), yEdit(new QLineEdit(this)),
      deleteButton(new QPushButton(QStringLiteral("&Delete"), this)),
      rules_{deleteAllowed != 0, xEditable != 0, yEditable != 0}
{
    setWindowTitle(QStringLiteral("Modify marker:"));
    BuildCoordinateRows(this, xEdit, yEdit, new QPushButton(QStringLiteral("&OK"), this),
                        new QPushButton(QStringLiteral("&Cancel"), this), deleteButton);
    // A box that cannot be edited shows nothing; otherwise it shows the value as formatted by
    // FormatCDoubleW.
    ShowField(xEdit, rules_.xEditable, FormatCDoubleW(X));
    ShowField(yEdit, rules_.yEditable, FormatCDoubleW(Y));
    deleteButton->setEnabled(rules_.deleteAllowed);
    FocusFirstValue(xEdit, yEdit);
    // Auto-default is turned off so Enter does not press Delete when it has the focus.
    deleteButton->setAutoDefault(false);
    // Delete ends the dialog with kDeleteMarkerResult without reading the boxes.
    connect(deleteButton, &QPushButton::clicked, this, [this] { done(kDeleteMarkerResult); });
}

void CModifyMarkerDlg::accept()
{
    const EnterCoordsOutcome out =
        ModifyMarkerRead(rules_, xEdit->text().toStdWString(), yEdit->text().toStdWString(), X, Y);
    if (!out.ok) {
        Refuse(this, out, xEdit, yEdit);
        return;
    }
    done(IDOK);
}
