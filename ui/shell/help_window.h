#pragma once
// The user guide shipped in the resources, shown in a window of its own. The page of keys and
// menus is made from the command table when the browser asks for it.

#include <QDialog>
#include <QTextBrowser>

class HelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl& name) override;
};

// Where the guide starts, and its generated page.
inline const QUrl kGuideContents{QStringLiteral("qrc:/help/index.html")};
inline const QUrl kGuideKeysPage{QStringLiteral("qrc:/help/keys.html")};

class HelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent);
    void ShowDefaultPage();
    QTextBrowser* Browser() const { return browser_; }

private:
    QTextBrowser* browser_;
};
