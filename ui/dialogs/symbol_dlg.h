#pragma once
// The symbol editor: the template cut around the clicked symbol, enlarged, where the left
// button erases pixels, the right button offers erasing, connected erasing and choosing the
// pixel whose colour defines the symbol; with a single-level undo. Edits stay in the caller's
// template whatever the result.

#include "appcore/scanning/symbol_editor_model.h"
#include "ui/shell/styled_dialog.h"

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class SymbolCanvas;

class CSymbolDlg : public CStyledDialogEx {
    Q_OBJECT
public:
    // The result that asks the scan to take the context pixel's colour as the symbol colour.
    static constexpr int kSymbolColorResult = 32832;

    CSymbolDlg(int contrast, std::vector<int16_t>& templ, int width, int height, QWidget* parent = nullptr);

    // The template index (row * width + column) chosen with the right button.
    int ContextPixel() const { return contextPixel_; }
    int Zoom() const { return 1 << zoomShift_; }
    SymbolEditorModel& Model() { return model_; }
    SymbolCanvas* Canvas() const { return canvas_; }
    QMenuBar* MenuBar() const { return menuBar_; }
    QMenu* SymbolMenu() const { return symbolMenu_; }
    QMenu* ContextMenu() const { return contextMenu_; }
    QAction* UndoAction() const { return undo_; }
    QAction* ErasePixelAction() const { return erasePixel_; }
    QAction* EraseConnectedAction() const { return eraseConnected_; }
    QAction* SymbolColorAction() const { return symbolColor_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    // Shows the context menu (tests replace it; the default runs the menu at `globalPos`).
    std::function<void(QMenu& menu, const QPoint& globalPos)> execMenu;

    // The context menu for a template pixel: its items enabled by the pixel's value.
    void OpenContextMenu(int index, const QPoint& globalPos);
    void OnUndo();
    void OnErasePixel();
    void OnEraseConnected();
    void OnSetReferenceColor();
    // Brings the undo item's text and state up to date.
    void UpdateUndoItem();

private:
    void LayOut();

    SymbolEditorModel model_;
    int zoomShift_;
    int contextPixel_ = 0;
    QMenuBar* menuBar_;
    QMenu* symbolMenu_;
    QMenu* contextMenu_;
    QAction* undo_;
    QAction* erasePixel_;
    QAction* eraseConnected_;
    QAction* symbolColor_;
    QLabel* instruction_;
    SymbolCanvas* canvas_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

// The enlarged template in a one-pixel frame, painted nearest neighbour; the mouse edits it.
class SymbolCanvas : public QWidget {
    Q_OBJECT
public:
    SymbolCanvas(CSymbolDlg& dialog, int zoom);
    // The template index under a point of the canvas, or -1 outside the picture.
    int IndexAt(const QPoint& p) const;
    bool Stroking() const { return stroke_; }
    // Ends a stroke (the button went up, or the canvas lost the mouse).
    void EndStroke();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    CSymbolDlg& dialog_;
    int zoom_;
    bool stroke_ = false;
};
