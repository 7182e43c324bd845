#pragma once
// Pieces the program's small dialogs share: a slider between two end labels, and the OK and
// Cancel buttons.

#include <QString>

class QDialog;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;

struct SliderRow {
    QSlider* slider;
    QLabel* low;
    QLabel* high;
};

// A horizontal slider with automatic ticks and its end labels in `row` of `grid` (columns 0..2
// from `column`). The range is set without a repaint, the position afterwards. The widgets take
// their control ids as object names.
SliderRow AddSliderRow(QGridLayout* grid, int row, int column, int sliderId, int lowId, int highId,
                       const QString& lowText, const QString& highText, int minimum, int maximum, int pageStep,
                       int position);

// "&OK" (the default, accepts) and "&Cancel" (rejects), right aligned.
QHBoxLayout* AddOkCancel(QDialog* dialog, QPushButton** ok = nullptr, QPushButton** cancel = nullptr);
