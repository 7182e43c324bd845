#pragma once
// The child frame of one view inside the main frame's MDI area.

#include "ui/framework/cmd_target.h"

#include <QMdiSubWindow>

class CDocument;
class CView;

class CMDIChildWnd : public QMdiSubWindow, public CCmdTarget {
    Q_OBJECT
public:
    explicit CMDIChildWnd(QWidget* parent = nullptr);

    CView* GetActiveView() const { return view_; }
    CDocument* GetActiveDocument() const;
    void SetView(CView* view);
    // Shows the frame and makes it the active one.
    virtual void ActivateFrame();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CView* view_ = nullptr;
};
