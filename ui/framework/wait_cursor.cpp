#include "ui/framework/wait_cursor.h"

#include <QApplication>
#include <QCursor>

namespace {
int depth = 0;
}  // namespace

CWaitCursor::CWaitCursor()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    shown_ = true;
    // Paint what is pending (the area a dialog left), but take no input while the step runs.
    if (depth++ == 0) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

CWaitCursor::~CWaitCursor()
{
    if (!shown_) return;
    --depth;
    QApplication::restoreOverrideCursor();
}
