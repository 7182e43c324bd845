#pragma once
// The Qt host of the dialog framework: a QDialog built from a template in code that turns its
// widgets' events into the framework's messages for one dialog procedure.

#include "imagelayer/dialogs/dialog_core.h"
#include "imagelayer/dialogs/dialog_templates.h"

#include <QDialog>
#include <QMap>
#include <QPointer>

class QLineEdit;
class QPainter;

// The up/down control beside an edit: it keeps its own position within its range and writes it
// into its edit when stepped (Up/Down keys in the edit step it too).
class UpDownControl : public QWidget {
    Q_OBJECT
public:
    UpDownControl(QLineEdit* buddy, QWidget* parent);
    void SetRange(int low, int high);
    void SetPos(int position) { position_ = std::clamp(position, low_, high_); }
    int Pos() const { return position_; }
    void Step(int delta);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* buddy_;
    int low_ = 0, high_ = 255, position_ = 0;
};

class DialogHost : public QDialog, public DialogWindow {
    Q_OBJECT
public:
    DialogHost(const DialogTemplate& dialogTemplate, DialogProcFn proc, QWidget* parent);
    ~DialogHost() override;

    void* UserData() const override { return userData_; }
    void SetUserData(void* data) override { userData_ = data; }
    void EndDialog(int result) override;

    // Runs the dialog modally; -1 when WM_INITDIALOG already ended it.
    int Run(void* dialog);

    QWidget* Item(int id) const { return items_.value(id); }
    template <class W>
    W* ItemAs(int id) const { return qobject_cast<W*>(Item(id)); }
    UpDownControl* Spin(int editId) const { return spins_.value(editId); }
    // Trackbars as the dialogs set them: no scroll message comes back.
    void SetTrackbarRange(int id, int low, int high);
    void SetTrackbarPos(int id, int position);
    int TrackbarPos(int id) const;
    void SetItemText(int id, const QString& text);
    QString ItemText(int id) const;
    // Pixels of a rectangle in dialog units.
    QRect MapDialogRect(int x, int y, int width, int height) const;

    // Mouse moves and the release reach the dialog procedure wherever they happen, also when a
    // child control holds the implicit grab, until ReleaseCapture or deactivation.
    void SetCapture() { captured_ = true; }
    void ReleaseCapture() { captured_ = false; }
    bool HasCapture() const { return captured_; }
    // The painter of the WM_PAINT in progress; null outside it.
    QPainter* Painter() const { return painter_; }

    // Sends a message to the dialog procedure.
    INT_PTR Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Whether the dialog procedure has ended the run.
    bool Ended() const { return ended_; }

public slots:
    void accept() override;
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build(const DialogTemplate& dialogTemplate);
    LPARAM PointOf(const QWidget* from, QPointF position) const;
    void LoseCapture();

    DialogProcFn proc_;
    void* userData_ = nullptr;
    QMap<int, QWidget*> items_;
    QMap<int, UpDownControl*> spins_;
    QPainter* painter_ = nullptr;
    bool captured_ = false;
    bool ended_ = false;
    bool settingUp_ = true;
    int result_ = DLG_IDCANCEL;
};

// The host behind a framework window (null for another window).
inline DialogHost* HostOf(DialogWindow* window) { return dynamic_cast<DialogHost*>(window); }
