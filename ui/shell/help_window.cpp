/*
 * Serves the generated keys page to the help browser and opens the guide's contents page in a
 * non-modal window that is raised on each request.
 */
#include "ui/shell/help_window.h"

#include "ui/shell/guide_keys.h"

#include <QTextDocument>
#include <QVBoxLayout>

QVariant HelpBrowser::loadResource(int type, const QUrl& name)
{
    // The fragment is removed so that links to a place inside the keys page also get the generated
    // page; every other resource is loaded by QTextBrowser itself.
    if (type == QTextDocument::HtmlResource && name.adjusted(QUrl::RemoveFragment) == kGuideKeysPage)
        return QString::fromStdString(GuideKeysPage());
    return QTextBrowser::loadResource(type, name);
}

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent), browser_(new HelpBrowser(this))
{
    setWindowTitle(QStringLiteral("Koptra Help"));
    setModal(false);
    browser_->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(940, 680);
}

void HelpWindow::ShowDefaultPage()
{
    browser_->setSource(kGuideContents);
    show();
    raise();
    activateWindow();
}
