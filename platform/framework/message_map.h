#pragma once
// Window messages as the dialog framework delivers them, and the per-class table that routes
// them to member handlers.
#include <cstdint>
#include <span>

namespace platform {

enum class MessageKind { Command, Timer, SysCommand, Paint };

struct WindowMessage {
    MessageKind kind = MessageKind::Command;
    int id = 0;              // control id of a command, timer id of a timer
    unsigned command = 0;    // system command id
    std::intptr_t param = 0; // system command parameter
};

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr unsigned kScClose = 0xF060;

// One row of a dialog class's message map: which message (and for commands, which control)
// goes to which member.
template <class Dialog> struct MessageMapEntry {
    using VoidHandler = void (Dialog::*)();
    using TimerHandler = void (Dialog::*)(int);
    using SysCommandHandler = void (Dialog::*)(unsigned, std::intptr_t);

    MessageKind kind = MessageKind::Command;
    int id = 0;
    VoidHandler onVoid = nullptr;
    TimerHandler onTimer = nullptr;
    SysCommandHandler onSysCommand = nullptr;

    static constexpr MessageMapEntry Clicked(int controlId, VoidHandler handler) {
        return {MessageKind::Command, controlId, handler, nullptr, nullptr};
    }
    static constexpr MessageMapEntry Timer(TimerHandler handler) {
        return {MessageKind::Timer, 0, nullptr, handler, nullptr};
    }
    static constexpr MessageMapEntry SysCommand(SysCommandHandler handler) {
        return {MessageKind::SysCommand, 0, nullptr, nullptr, handler};
    }
    static constexpr MessageMapEntry Paint(VoidHandler handler) {
        return {MessageKind::Paint, 0, handler, nullptr, nullptr};
    }

    bool Matches(const WindowMessage& message) const {
        return kind == message.kind && (kind != MessageKind::Command || id == message.id);
    }

    void Call(Dialog& dialog, const WindowMessage& message) const {
        switch (kind) {
        case MessageKind::Timer:
            (dialog.*onTimer)(message.id);
            break;
        case MessageKind::SysCommand:
            (dialog.*onSysCommand)(message.command, message.param);
            break;
        case MessageKind::Command:
        case MessageKind::Paint:
            (dialog.*onVoid)();
            break;
        }
    }
};

// Calls the first matching handler; false when the map has none (the base class then handles it).
template <class Dialog>
bool DispatchMessageMap(Dialog& dialog, std::span<const MessageMapEntry<Dialog>> map, const WindowMessage& message) {
    for (const auto& entry : map) {
        if (entry.Matches(message)) {
            entry.Call(dialog, message);
            return true;
        }
    }
    return false;
}

} // namespace platform
