#pragma once
// The help pages shipped in the resources, shown in a window of their own.

#include <QDialog>

class QTextBrowser;

class HelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent);
    void ShowDefaultPage();
    QTextBrowser* Browser() const { return browser_; }

private:
    QTextBrowser* browser_;
};
