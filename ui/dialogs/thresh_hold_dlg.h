#pragma once
// The tolerance of the symbol scan: a slider over the scores (ticks at the scores the matches
// have) and two buttons that step match by match. Every change is handed to the caller at once,
// so the window shows the accepted matches live; OK keeps the chosen threshold.

#include "appcore/scanning/tolerance_model.h"
#include "ui/shell/styled_dialog.h"

#include <QSlider>

#include <functional>

class QToolButton;

// A slider with tick marks at given positions, since QSlider draws only regular ticks.
class TickSlider : public QSlider {
    Q_OBJECT
public:
    explicit TickSlider(QWidget* parent = nullptr);
    void SetTicks(std::vector<int> ticks);
    const std::vector<int>& Ticks() const { return ticks_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<int> ticks_;
};

class CThreshHoldDlg : public CStyledDialogEx {
    Q_OBJECT
public:
    enum Id { kRemoveNext = 1075, kSlider = 1073, kAddNext = 1076 };

    // `changed` runs with the new threshold after every change of it.
    CThreshHoldDlg(const std::vector<SymbolMatch>& matches, int maximum, int start, std::function<void(int)> changed,
                   QWidget* parent = nullptr);

    int Current() const { return model_.Current(); }
    const ToleranceModel& Model() const { return model_; }
    TickSlider* Slider() const { return slider_; }
    QToolButton* RemoveNextButton() const { return remove_; }
    QToolButton* AddNextButton() const { return add_; }

    void OnAddNext();
    void OnRemoveNext();

private:
    void OnSliderMoved(int position);
    void Changed();

    ToleranceModel model_;
    std::function<void(int)> changed_;
    TickSlider* slider_;
    QToolButton* remove_;
    QToolButton* add_;
};
