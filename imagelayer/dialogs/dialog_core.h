#pragma once
// The image layer's modal dialog framework: a concrete dialog T derives from Dialog<T>, a fixed
// set of messages reaches its virtual operations and every other message goes through the two
// handler tables its constructor fills. This header holds the dispatch alone and includes no
// toolkit header; the Qt host (dialog_host.h) turns widget events into these messages.

#include <cstdint>
#include <map>
#include <vector>

class QWidget;

using UINT = unsigned int;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using INT_PTR = intptr_t;

// Message numbers, as the dialogs know them.
inline constexpr UINT WM_DESTROY = 0x0002, WM_SIZE = 0x0005, WM_PAINT = 0x000F, WM_CLOSE = 0x0010,
                      WM_SHOWWINDOW = 0x0018, WM_SETFONT = 0x0030, WM_NOTIFY = 0x004E,
                      WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_HSCROLL = 0x0114,
                      WM_VSCROLL = 0x0115, WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201,
                      WM_LBUTTONUP = 0x0202, WM_CAPTURECHANGED = 0x0215;
// Notification codes of WM_COMMAND.
inline constexpr UINT BN_CLICKED = 0, EN_CHANGE = 0x0300, EN_KILLFOCUS = 0x0200, LBN_DBLCLK = 2;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr int DLG_IDOK = 1, DLG_IDCANCEL = 2;

constexpr WPARAM MakeWParam(unsigned low, unsigned high) { return (low & 0xFFFF) | (WPARAM(high & 0xFFFF) << 16); }
// Mouse positions travel as signed 16-bit client coordinates.
constexpr LPARAM MakePointLParam(int x, int y)
{
    return LPARAM(uint32_t(uint16_t(int16_t(x))) | (uint32_t(uint16_t(int16_t(y))) << 16));
}
constexpr int PointX(LPARAM l) { return int16_t(uint16_t(uint32_t(l) & 0xFFFF)); }
constexpr int PointY(LPARAM l) { return int16_t(uint16_t((uint32_t(l) >> 16) & 0xFFFF)); }

// The header of a WM_NOTIFY message.
struct NMHDR {
    void* hwndFrom = nullptr;
    uintptr_t idFrom = 0;
    UINT code = 0;
};

// What the dispatch needs of a dialog window.
class DialogWindow {
public:
    virtual ~DialogWindow() = default;
    virtual void* UserData() const = 0;
    virtual void SetUserData(void* data) = 0;
    // Ends the modal run with `result`.
    virtual void EndDialog(int result) = 0;
};

class Control {
public:
    Control() = default;
    explicit Control(DialogWindow* window) : hwnd(window) {}
    virtual ~Control() = default;

    // Null until the dialog procedure receives WM_INITDIALOG; never cleared.
    DialogWindow* hwnd = nullptr;
};

using DialogProcFn = INT_PTR (*)(DialogWindow* window, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the dialog of template `templateId` modally over `parent` (null: the active window),
// sending its messages to `proc` with `dialog` as the WM_INITDIALOG parameter. The result given
// to EndDialog, or -1 when the dialog cannot be made (no QApplication, unknown template).
int RunDialog(QWidget* parent, int templateId, DialogProcFn proc, void* dialog);

template <class T>
class Dialog : public Control {
public:
    struct CommandHandlerEntry {
        int kind = 0;
        UINT code = 0;
        // One of these, as the kind says.
        void (T::*plain)() = nullptr;
        void (T::*withId)(int) = nullptr;
        INT_PTR (T::*notify)(NMHDR*) = nullptr;
        INT_PTR (T::*notifyWithId)(int, NMHDR*) = nullptr;
    };
    using MessageHandler = INT_PTR (T::*)(WPARAM, LPARAM);

    explicit Dialog(int templateId) : templateId_(templateId) {}
    ~Dialog() override = default;

    virtual int DoModal(QWidget* parent) { return RunDialog(parent, templateId_ & 0xFFFF, &Dialog::DialogProc, this); }
    virtual bool OnInitDialog() { return true; }
    virtual void OnDestroy() {}
    virtual void OnPaint() {}
    virtual void OnSize(UINT /*sizeType*/) {}
    virtual bool OnOK() { return true; }
    virtual bool OnCancel() { return true; }

    int TemplateId() const { return templateId_; }
    bool Initialised() const { return initialised_; }

    void AddCommandHandler(int id, int kind, UINT code, void (T::*handler)())
    {
        CommandHandlerEntry e;
        e.kind = kind;
        e.code = code;
        e.plain = handler;
        CommandHandlers[id].push_back(e);
    }
    void AddCommandHandler(int id, int kind, UINT code, void (T::*handler)(int))
    {
        CommandHandlerEntry e;
        e.kind = kind;
        e.code = code;
        e.withId = handler;
        CommandHandlers[id].push_back(e);
    }
    void AddCommandHandler(int id, int kind, UINT code, INT_PTR (T::*handler)(NMHDR*))
    {
        CommandHandlerEntry e;
        e.kind = kind;
        e.code = code;
        e.notify = handler;
        CommandHandlers[id].push_back(e);
    }
    void AddCommandHandler(int id, int kind, UINT code, INT_PTR (T::*handler)(int, NMHDR*))
    {
        CommandHandlerEntry e;
        e.kind = kind;
        e.code = code;
        e.notifyWithId = handler;
        CommandHandlers[id].push_back(e);
    }
    void AddMessageHandler(UINT message, MessageHandler handler) { MessageHandlers[message] = handler; }

    static INT_PTR DialogProc(DialogWindow* window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_INITDIALOG) {
            auto* self = reinterpret_cast<Dialog*>(lParam);
            if (!self || !window) return 0;
            self->hwnd = window;
            window->SetUserData(self);
            const bool result = self->OnInitDialog();
            self->initialised_ = true;
            return result ? 1 : 0;
        }
        if (!window) return 0;
        auto* self = static_cast<Dialog*>(window->UserData());
        if (!self) return 0;
        return self->Dispatch(window, message, wParam, lParam);
    }

protected:
    std::map<int, std::vector<CommandHandlerEntry>> CommandHandlers;
    std::map<UINT, MessageHandler> MessageHandlers;

private:
    INT_PTR Dispatch(DialogWindow* window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        T* self = static_cast<T*>(this);
        switch (message) {
        case WM_DESTROY:
            OnDestroy();
            break;
        case WM_SIZE:
            if (initialised_ && wParam != SIZE_MINIMIZED) OnSize(UINT(wParam));
            break;
        case WM_PAINT:
            if (initialised_) OnPaint();
            break;
        case WM_CLOSE:
            if (OnCancel()) window->EndDialog(DLG_IDCANCEL);
            return 1;
        case WM_COMMAND: {
            const int id = int(wParam & 0xFFFF);
            const UINT code = UINT((wParam >> 16) & 0xFFFF);
            if (id == DLG_IDOK) {
                if (OnOK()) {
                    window->EndDialog(DLG_IDOK);
                    return 0;
                }
                break;
            }
            if (id == DLG_IDCANCEL) {
                if (OnCancel()) {
                    window->EndDialog(DLG_IDCANCEL);
                    return 0;
                }
                break;
            }
            auto found = CommandHandlers.find(id);
            if (found == CommandHandlers.end()) break;
            // A handler may register further entries; walk a copy.
            const std::vector<CommandHandlerEntry> entries = found->second;
            for (const CommandHandlerEntry& e : entries) {
                if (e.code != 0 && e.code != code) continue;
                if (e.kind == 0 && e.plain) (self->*e.plain)();
                else if (e.kind == 1 && e.withId) (self->*e.withId)(id);
            }
            break;
        }
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (!header) break;
            auto found = CommandHandlers.find(int(header->idFrom));
            if (found == CommandHandlers.end()) break;
            const std::vector<CommandHandlerEntry> entries = found->second;
            for (const CommandHandlerEntry& e : entries) {
                if (e.code != header->code) continue;
                if (e.kind == 2 && e.notify) return (self->*e.notify)(header);
                if (e.kind == 3 && e.notifyWithId) return (self->*e.notifyWithId)(int(header->idFrom), header);
            }
            break;
        }
        default:
            break;
        }
        auto handler = MessageHandlers.find(message);
        if (handler == MessageHandlers.end() || !handler->second) return 0;
        return (self->*handler->second)(wParam, lParam);
    }

    bool initialised_ = false;
    int templateId_;
};
