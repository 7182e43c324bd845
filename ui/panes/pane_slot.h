#pragma once
// The place right of the mode panel's help text that the data-set and trace panes share. It
// asks for the room of its largest pane whichever pane shows, or none, so the panel keeps one
// layout in every mode: the mode list, the help text and the picture below never move.
// Not a QStackedLayout: that shows exactly one page and stretches each page to the slot, while
// here one pane or none shows, each at its own size.

#include <QWidget>

#include <vector>

class PaneSlot : public QWidget {
public:
    explicit PaneSlot(QWidget* parent);
    // Takes the pane as a child, at the slot's top left; its visibility stays the caller's.
    void AddPane(QWidget* pane);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlacePanes();
    std::vector<QWidget*> panes_;
};
