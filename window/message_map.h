// The message map: a table of (message, notification, control id, handler)
// that a dialog class declares. Dialog::SendMessage searches a class's table
// in order, then the tables of its bases; a message that no entry takes goes
// to the dialog's default processing.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

class Dialog;
class QIcon;

enum class MessageKind {
    kCommand,       // a button was clicked or a list notified; also accept and cancel
    kSysCommand,    // a choice from the system menu; wParam is the command value
    kPaint,         // the window needs painting
    kQueryDragIcon, // which icon stands for the minimised window
    kChar,          // a character reached the dialog window itself; wParam is its code
};

enum class Notification {
    kClicked,   // a push button was clicked (also plain commands)
    kSelChange, // the user made a selection in a list box
    kDblClk,    // the user double-clicked an entry of a list box
};

// Commands every dialog knows: accept (Enter, or the button with this id)
// and cancel (Escape, the close box, or the button with this id).
inline constexpr int kCommandOk = 1;
inline constexpr int kCommandCancel = 2;
// The standard Help command, which F1 sends to every dialog.
inline constexpr int kCommandHelp = 0xE146;

// System command values; a handler compares value & kSysCommandMask.
inline constexpr uint32_t kSysCommandMask = 0xFFF0;
inline constexpr uint32_t kSysCommandMove = 0xF010;
inline constexpr uint32_t kSysCommandClose = 0xF060;

struct Message {
    MessageKind kind;
    Notification notification = Notification::kClicked;
    int controlId = 0;
    uint32_t wParam = 0;
    int64_t lParam = 0; // for kChar: the repeat count in the low 16 bits
};

using PlainHandler = void (Dialog::*)();
using SysCommandHandler = void (Dialog::*)(uint32_t command, int64_t lParam);
using CharHandler = void (Dialog::*)(uint32_t code, uint32_t repeatCount, uint32_t flags);
using IconHandler = QIcon (Dialog::*)();

struct MessageMapEntry {
    MessageKind kind;
    Notification notification;
    int controlId;
    std::variant<PlainHandler, SysCommandHandler, CharHandler, IconHandler> handler;
};

struct MessageMap {
    const MessageMap* base; // searched after this one; null for the last
    std::vector<MessageMapEntry> entries;
};

// Entry builders. A handler of a derived dialog class is stored as a handler
// of Dialog; it is only ever called on a dialog of that class.
template <class D> MessageMapEntry MapCommand(int id, void (D::*handler)()) {
    return {MessageKind::kCommand, Notification::kClicked, id, static_cast<PlainHandler>(handler)};
}
template <class D> MessageMapEntry MapClicked(int id, void (D::*handler)()) {
    return MapCommand(id, handler);
}
template <class D> MessageMapEntry MapSelChange(int id, void (D::*handler)()) {
    return {MessageKind::kCommand, Notification::kSelChange, id,
            static_cast<PlainHandler>(handler)};
}
template <class D> MessageMapEntry MapDblClk(int id, void (D::*handler)()) {
    return {MessageKind::kCommand, Notification::kDblClk, id, static_cast<PlainHandler>(handler)};
}
template <class D> MessageMapEntry MapSysCommand(void (D::*handler)(uint32_t, int64_t)) {
    return {MessageKind::kSysCommand, Notification::kClicked, 0,
            static_cast<SysCommandHandler>(handler)};
}
template <class D> MessageMapEntry MapPaint(void (D::*handler)()) {
    return {MessageKind::kPaint, Notification::kClicked, 0, static_cast<PlainHandler>(handler)};
}
template <class D> MessageMapEntry MapQueryDragIcon(QIcon (D::*handler)()) {
    return {MessageKind::kQueryDragIcon, Notification::kClicked, 0,
            static_cast<IconHandler>(handler)};
}
template <class D> MessageMapEntry MapChar(void (D::*handler)(uint32_t, uint32_t, uint32_t)) {
    return {MessageKind::kChar, Notification::kClicked, 0, static_cast<CharHandler>(handler)};
}
