#pragma once
// The Qt implementation of UiServices, and the file dialog it builds (apart, so tests can look
// at a dialog without running it).

#include "ui/framework/ui_services.h"

#include <QFileDialog>

#include <memory>

// A non-native file dialog set up from a request: converted filters, start folder, selected
// filter and name, default suffix, and filters that ignore letter case.
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, const FileDialogRequest& request,
                                            QFileDialog::AcceptMode mode);

class QtUiServices : public UiServices {
public:
    int MessageBox(QWidget* parent, const QString& text, const QString& caption, int type) override;
    QString GetOpenFileName(QWidget* parent, const FileDialogRequest& request) override;
    QString GetSaveFileName(QWidget* parent, const FileDialogRequest& request) override;
    int ExecDialog(QDialog& dialog) override;
};
