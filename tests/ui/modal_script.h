#pragma once
// Answers modal dialogs that run their own loop (QDialog::exec): each step acts on the next
// modal widget that shows. A step that opens a further modal dialog must do so later (a queued
// click), so the polling keeps running inside the nested loop.

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class ModalScript {
public:
    using Step = std::function<void(QWidget*)>;
    explicit ModalScript(std::vector<Step> steps) : steps_(std::move(steps))
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    // Steps that have run.
    size_t Done() const { return next_; }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) modal = QApplication::activePopupWidget();
        if (!modal || !modal->isVisible() || modal == last_ || next_ >= steps_.size()) return;
        last_ = modal;
        steps_[next_++](modal);
    }

    std::vector<Step> steps_;
    size_t next_ = 0;
    QPointer<QWidget> last_;
    QTimer timer_;
};
