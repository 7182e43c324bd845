#pragma once
// A view: one window's presentation of a document, hosted by a child frame.

#include "ui/framework/cmd_target.h"

#include <QWidget>

class CDocument;
class CMDIChildWnd;

class CView : public QWidget, public CCmdTarget {
    Q_OBJECT
public:
    explicit CView(QWidget* parent = nullptr);
    ~CView() override;

    CDocument* GetDocument() const { return document_; }
    CMDIChildWnd* GetParentFrame() const;

    // Once, after the view has its document and frame.
    virtual void OnInitialUpdate() { OnUpdate(nullptr, 0); }
    virtual void OnUpdate(CView* /*sender*/, long /*hint*/) { update(); }
    virtual void OnActivateView(bool /*active*/) {}

protected:
    // A view draws no focus frame. QWidget's own handlers repaint the whole view at every focus
    // change, that is with every dialog shown and closed; a large window took longer to paint
    // than the command the dialog asked for.
    void focusInEvent(QFocusEvent*) override {}
    void focusOutEvent(QFocusEvent*) override {}

private:
    friend class CDocument;
    CDocument* document_ = nullptr;
};
