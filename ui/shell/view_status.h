#pragma once
// What the main frame's point-count pane shows of a view.

#include <QString>

class ViewStatusSource {
public:
    virtual ~ViewStatusSource() = default;
    virtual QString GetPointCountText() const = 0;
};
