#pragma once
// A dialog template as plain data: the same fields a Windows dialog resource holds, so one
// definition can drive the Qt back end here and be written out as a resource script later.
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// Window styles (the Windows values, so the data can go into a resource script unchanged).
namespace ws {
inline constexpr std::uint32_t Popup = 0x80000000;
inline constexpr std::uint32_t Child = 0x40000000;
inline constexpr std::uint32_t Visible = 0x10000000;
inline constexpr std::uint32_t Caption = 0x00C00000;
inline constexpr std::uint32_t Border = 0x00800000;
inline constexpr std::uint32_t VScroll = 0x00200000;
inline constexpr std::uint32_t SysMenu = 0x00080000;
inline constexpr std::uint32_t ThickFrame = 0x00040000;
inline constexpr std::uint32_t Group = 0x00020000;
inline constexpr std::uint32_t TabStop = 0x00010000;
} // namespace ws

namespace ws_ex {
inline constexpr std::uint32_t AppWindow = 0x00040000;
} // namespace ws_ex

namespace ds {
inline constexpr std::uint32_t FixedSys = 0x0008;
inline constexpr std::uint32_t SetFont = 0x0040;
inline constexpr std::uint32_t ModalFrame = 0x0080;
} // namespace ds

namespace bs {
inline constexpr std::uint32_t PushButton = 0x0000;
inline constexpr std::uint32_t DefPushButton = 0x0001;
} // namespace bs

namespace ss {
inline constexpr std::uint32_t Left = 0x0000;
inline constexpr std::uint32_t Center = 0x0001;
inline constexpr std::uint32_t Icon = 0x0003;
inline constexpr std::uint32_t Bitmap = 0x000E;
inline constexpr std::uint32_t TypeMask = 0x001F;
inline constexpr std::uint32_t NoPrefix = 0x0080;
} // namespace ss

namespace cbs {
inline constexpr std::uint32_t DropDown = 0x0002;
inline constexpr std::uint32_t Sort = 0x0100;
} // namespace cbs

namespace lbs {
inline constexpr std::uint32_t Notify = 0x0001;
inline constexpr std::uint32_t Sort = 0x0002;
inline constexpr std::uint32_t NoIntegralHeight = 0x0100;
} // namespace lbs

// The control id of statics nobody addresses.
inline constexpr int kStaticId = -1;

enum class ControlClass { Button, Static, ComboBox, ListBox };

struct ControlTemplate {
    ControlClass controlClass;
    int id;
    std::u16string_view text; // caption, or the image's name when it is named rather than numbered
    int imageId;              // bitmap or icon resource for SS_BITMAP / SS_ICON statics; 0 for none
    int x, y, width, height;  // dialog units
    std::uint32_t style;
    std::uint32_t exStyle;

    bool IsVisible() const { return (style & ws::Visible) != 0; }
    bool IsTabStop() const { return (style & ws::TabStop) != 0; }
    std::uint32_t StaticType() const { return style & ss::TypeMask; }
};

// One record of a dialog's initialisation data: a message sent to a control before the first
// data exchange. The data is the 8-bit text with its terminating zero.
struct DialogInitRecord {
    int controlId;
    std::uint16_t message;
    std::string_view data;
};

// The message code that adds a string to a combo box.
inline constexpr std::uint16_t kComboAddString = 0x0403;

struct DialogTemplate {
    int id;
    int width, height; // dialog units
    std::u16string_view fontName;
    int pointSize;
    std::u16string_view caption;
    std::uint32_t style;
    std::uint32_t exStyle;
    std::span<const ControlTemplate> controls; // template order is tab order
    std::span<const DialogInitRecord> initData;

    bool IsResizable() const { return (style & ws::ThickFrame) != 0; }
};

} // namespace platform
