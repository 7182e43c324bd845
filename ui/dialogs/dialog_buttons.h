#pragma once
// The "&OK" (default) and "&Cancel" row of the program's small dialogs, right-aligned; OK calls
// the dialog's accept() and Cancel its reject().

class QDialog;
class QHBoxLayout;

QHBoxLayout* MakeOkCancelRow(QDialog* dialog);
