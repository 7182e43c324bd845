#pragma once
// "Accept axes:": shows the calibration solved from the markers, lets the user make either axis
// logarithmic, and accepts only a calibration made of finite numbers.

#include "ui/shell/styled_dialog.h"
#include "appcore/axes/accept_axes.h"

class QCheckBox;
class QLabel;
class QPushButton;

class CAcceptAxesDlg : public CStyledDialogEx {
    Q_OBJECT
public:
    // A and B are written at every solution, also when the dialog is then cancelled.
    CAcceptAxesDlg(int useSepAxes, double* A, double* B, const double* valX, const double* valY, const int* pixX,
                   const int* pixY, QWidget* parent);

    // Solves again from the markers and the check boxes.
    void SolveAxes();
    // OK: refuses (with the error box) a calibration that is not all finite numbers.
    void accept() override;

    int logX = 0;
    int logY = 0;

    QCheckBox* logXBox;
    QCheckBox* logYBox;
    QLabel* rightX;
    QLabel* rightY;
    QLabel* upX;
    QLabel* upY;
    QLabel* angle;
    QPushButton* acceptButton;

private:
    int useSepAxes_;
    double* A_;
    double* B_;
    const double* valX_;
    const double* valY_;
    const int* pixX_;
    const int* pixY_;
};

// The view's acceptance seam over the dialog, run through the program's modal services.
class QtAcceptAxesDialog : public AcceptAxesDialog {
public:
    explicit QtAcceptAxesDialog(QWidget* parent) : parent_(parent) {}
    int Run(int useSepAxes, double* A, double* B, const double* valX, const double* valY, const int* pixX,
            const int* pixY, int& logX, int& logY) override;

private:
    QWidget* parent_;
};
