#pragma once
// Command targets and the state object their update hooks fill. A frame routes each command
// through a chain of targets (active view, its document, its child frame, the main frame, the
// application); the first target that knows the id answers.

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class CCmdUI {
public:
    explicit CCmdUI(int id) : id_(id) {}
    int Id() const { return id_; }

    void Enable(bool on = true) { enabled_ = on; }
    void SetCheck(int check = 1) { checked_ = check != 0; }
    void SetRadio(bool on = true) { checked_ = on; }
    void SetText(const QString& text) { text_ = text; }

    bool IsEnabled() const { return enabled_; }
    bool IsChecked() const { return checked_; }
    const std::optional<QString>& Text() const { return text_; }

private:
    int id_;
    bool enabled_ = false;
    bool checked_ = false;
    std::optional<QString> text_;
};

class CCmdTarget {
public:
    using Handler = std::function<void(int id)>;
    using UpdateHook = std::function<void(CCmdUI&)>;

    virtual ~CCmdTarget() = default;

    // Runs this target's handler for `id`; false when it has none.
    virtual bool OnCmdMsg(int id);
    // Answers the state of `id`: its update hook when it has one, else enabled when it has a
    // handler. False when this target knows nothing of `id`.
    virtual bool OnUpdateCmdUI(CCmdUI& ui);

protected:
    void OnCommand(int id, std::function<void()> handler, UpdateHook update = {});
    void OnCommandRange(int first, int last, Handler handler, UpdateHook update = {});
    // A state hook without a handler of this target's own.
    void OnUpdateCommand(int id, UpdateHook update);

private:
    struct Entry {
        int first, last;
        Handler handler;
        UpdateHook update;
    };
    enum class Want { Handler, Update };
    const Entry* Find(int id, Want want) const;
    std::vector<Entry> entries_;
};
