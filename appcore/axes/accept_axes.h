#pragma once
// The dialog that shows a calibration and lets the user accept it, as the view needs it.

class AcceptAxesDialog {
public:
    virtual ~AcceptAxesDialog() = default;
    // Computes the transformation into A (A1..A4) and B (B1, B2) from the markers, also when it
    // is cancelled, and returns 1 when the user accepted; logX/logY then hold the axis choices.
    virtual int Run(int useSepAxes, double* A, double* B, const double* valX, const double* valY, const int* pixX,
                    const int* pixY, int& logX, int& logY) = 0;
};
