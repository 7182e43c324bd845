#pragma once
// The wait cursor over the whole application while a long step (loading an image, a whole-image
// operation) runs on the UI thread. The outermost one first lets the windows repaint, so a closed
// file dialog does not stay painted over a frozen window.

class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    bool shown_ = false;
};
