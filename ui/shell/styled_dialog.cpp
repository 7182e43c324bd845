/*
 * A dialog base that paints itself and its editable fields in the shared dialog colour. Recolor
 * runs at construction, on each Changed signal from DialogColorSource and on each show. It sets
 * the dialog's Window colour and the Base colour of input widgets; read-only edits keep their
 * palette.
 */
#include "ui/shell/styled_dialog.h"

#include "ui/shell/dialog_color.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool IsReadOnlyEdit(const QWidget* w)
{
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->isReadOnly();
    if (auto* e = qobject_cast<const QTextEdit*>(w)) return e->isReadOnly();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return e->isReadOnly();
    return false;
}

bool IsField(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

}  // namespace

CStyledDialogEx::CStyledDialogEx(QWidget* parent) : QDialog(parent)
{
    // Without auto-fill, the Window palette colour would not be painted behind the dialog.
    setAutoFillBackground(true);
    connect(&DialogColorSource::Instance(), &DialogColorSource::Changed, this, &CStyledDialogEx::Recolor);
    Recolor();
}

void CStyledDialogEx::Recolor()
{
    const QColor color = DialogColorSource::Instance().ToQColor();
    QPalette own = palette();
    own.setColor(QPalette::Window, color);
    setPalette(own);
    for (QWidget* child : findChildren<QWidget*>()) {
        // Only the three edit kinds are tested for read-only, so item views, combo boxes and spin
        // boxes are always recoloured.
        if (!IsField(child) || IsReadOnlyEdit(child)) continue;
        QPalette p = child->palette();
        p.setColor(QPalette::Base, color);
        child->setPalette(p);
    }
    update();
}

void CStyledDialogEx::showEvent(QShowEvent* event)
{
    // Fields added after construction take the colour too.
    Recolor();
    QDialog::showEvent(event);
}
