/*
 * Builds the shared dialog pieces. AddSliderRow creates a slider between two end labels in one
 * grid row and returns the three widgets. AddOkCancel builds the OK and Cancel row and can hand
 * back its buttons through out pointers.
 */
#include "ui/dialogs/dialog_parts.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

SliderRow AddSliderRow(QGridLayout* grid, int row, int column, int sliderId, int lowId, int highId,
                       const QString& lowText, const QString& highText, int minimum, int maximum, int pageStep,
                       int position)
{
    SliderRow r{new QSlider(Qt::Horizontal), new QLabel(lowText), new QLabel(highText)};
    r.slider->setObjectName(QString::number(sliderId));
    r.low->setObjectName(QString::number(lowId));
    r.high->setObjectName(QString::number(highId));
    r.low->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    r.high->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // With signals blocked, setting the range and the start position emits no valueChanged, so the
    // start value never reaches a handler as a change.
    r.slider->blockSignals(true);
    r.slider->setRange(minimum, maximum);
    r.slider->setPageStep(pageStep);
    r.slider->setSingleStep(1);
    r.slider->setTickPosition(QSlider::TicksBelow);
    r.slider->setValue(position);
    r.slider->blockSignals(false);
    r.slider->setMinimumWidth(220);
    grid->addWidget(r.low, row, column);
    grid->addWidget(r.slider, row, column + 1);
    grid->addWidget(r.high, row, column + 2);
    return r;
}

QHBoxLayout* AddOkCancel(QDialog* dialog, QPushButton** ok, QPushButton** cancel)
{
    auto* row = new QHBoxLayout;
    auto* okButton = new QPushButton(QStringLiteral("&OK"), dialog);
    auto* cancelButton = new QPushButton(QStringLiteral("&Cancel"), dialog);
    // The buttons get numeric object names, as the slider row's widgets do, unlike
    // MakeOkCancelRow's "ok" and "cancel".
    okButton->setObjectName(QStringLiteral("1"));
    cancelButton->setObjectName(QStringLiteral("2"));
    okButton->setDefault(true);
    QObject::connect(okButton, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancelButton, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addStretch(1);
    row->addWidget(okButton);
    row->addWidget(cancelButton);
    // Either out pointer may be null, and only the ones given are filled.
    if (ok) *ok = okButton;
    if (cancel) *cancel = cancelButton;
    return row;
}
