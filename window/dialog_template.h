// Dialog templates as data: a dialog and its controls, each with its place
// in dialog units and its style word, read by Dialog to build the window.
#pragma once

#include "window/dialog_units.h"

#include <cstdint>
#include <span>
#include <string_view>

// Style bits a template may carry. The values are the bits the templates
// were written with, so a style word reads the same here as in the layout.
namespace style {
// Any window
inline constexpr uint32_t kPopup = 0x80000000;
inline constexpr uint32_t kChild = 0x40000000;
inline constexpr uint32_t kVisible = 0x10000000;
inline constexpr uint32_t kCaption = 0x00C00000;
inline constexpr uint32_t kBorder = 0x00800000;
inline constexpr uint32_t kVScroll = 0x00200000;
inline constexpr uint32_t kSysMenu = 0x00080000;
inline constexpr uint32_t kGroup = 0x00020000;
inline constexpr uint32_t kTabStop = 0x00010000;
// Dialogs
inline constexpr uint32_t kModalFrame = 0x80;
inline constexpr uint32_t kSetFont = 0x40;
// Extended dialog style
inline constexpr uint32_t kExToolWindow = 0x80;
inline constexpr uint32_t kExAppWindow = 0x40000;
// Buttons: the low four bits say which kind
inline constexpr uint32_t kButtonKindMask = 0xF;
inline constexpr uint32_t kPushButton = 0x0;
inline constexpr uint32_t kDefaultPushButton = 0x1;
inline constexpr uint32_t kAutoCheckBox = 0x3;
inline constexpr uint32_t kGroupBox = 0x7;
// List boxes
inline constexpr uint32_t kListNotify = 0x1;
inline constexpr uint32_t kListSort = 0x2;
inline constexpr uint32_t kListNoIntegralHeight = 0x100;
// Edit boxes
inline constexpr uint32_t kEditLowerCase = 0x10;
inline constexpr uint32_t kEditAutoHScroll = 0x80;
// Static controls: the low five bits say which kind
inline constexpr uint32_t kStaticKindMask = 0x1F;
inline constexpr uint32_t kStaticLeftText = 0x0;
inline constexpr uint32_t kStaticIcon = 0x3;
inline constexpr uint32_t kStaticNoPrefix = 0x80;
} // namespace style

enum class ControlClass { kButton, kListBox, kEdit, kStatic };

// Controls with this id send no commands (frames and labels).
inline constexpr int kNoControlId = -1;

struct ControlTemplate {
    int id;
    ControlClass controlClass;
    std::string_view caption;
    UnitRect rect; // dialog units
    uint32_t style;
    std::string_view name; // the widget's object name, for tests and tools
    int resource = 0;      // icon id of a static icon
};

struct DialogTemplate {
    int id;
    std::string_view caption;
    UnitRect rect; // position (0, 0) means: centre it when it opens
    std::string_view fontFace;
    int fontPoints;
    uint32_t style;
    uint32_t exStyle;
    std::span<const ControlTemplate> controls; // template order is tab order
};
