/*
 * A non-modal dialog that fills its whole area with one text browser. ShowDefaultPage loads the
 * resource index page and brings the window to the front. Links to external pages are opened
 * outside the browser.
 */
#include "app/help_window.h"

#include <QTextBrowser>
#include <QVBoxLayout>

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent), browser_(new QTextBrowser(this))
{
    setWindowTitle(QStringLiteral("Koptra Help"));
    setModal(false);
    browser_->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(640, 560);
}

void HelpWindow::ShowDefaultPage()
{
    browser_->setSource(QUrl(QStringLiteral("qrc:/help/index.html")));
    show();
    raise();
    activateWindow();
}
