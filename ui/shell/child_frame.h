#pragma once
// The child frame of each document window.

#include "ui/framework/mdi_child.h"

class CChildFrame : public CMDIChildWnd {
    Q_OBJECT
public:
    explicit CChildFrame(QWidget* parent = nullptr) : CMDIChildWnd(parent) {}
    // The first window opens maximized; the others follow the area's maximized state.
    void ActivateFrame() override;
};
