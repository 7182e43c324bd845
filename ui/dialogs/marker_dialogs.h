#pragma once
// "Enter coordinates:" for a new axis marker and "Modify marker:" for a placed one.

#include "appcore/axes/marker_editing.h"
#include "ui/shell/styled_dialog.h"

class QLineEdit;
class QPushButton;

// Results beyond OK and Cancel.
constexpr int kDeleteMarkerResult = 1026;

class CEnterCoordsDlg : public CStyledDialogEx {
    Q_OBJECT
public:
    // useSepAxes points at the window's flag: the first marker decides the style and writes it.
    // X and Y may be preset before Prepare() shows them.
    CEnterCoordsDlg(int markerCount, int* useSepAxes, QWidget* parent);
    // Fills the boxes from X and Y (call after presetting them).
    void Prepare();
    void accept() override;

    double X = 0;
    double Y = 0;
    QLineEdit* xEdit;
    QLineEdit* yEdit;

private:
    int markerCount_;
    int* useSepAxes_;
};

class CModifyMarkerDlg : public CStyledDialogEx {
    Q_OBJECT
public:
    CModifyMarkerDlg(int deleteAllowed, int xEditable, int yEditable, double X, double Y, QWidget* parent);
    void accept() override;

    double X;
    double Y;
    QLineEdit* xEdit;
    QLineEdit* yEdit;
    QPushButton* deleteButton;

private:
    MarkerEditRules rules_;
};
