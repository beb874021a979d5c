#pragma once
// A small dialog with one of each control kind, for the framework's window tests.
#include "platform/framework/dialog.h"

#include <string_view>
#include <vector>

namespace tessary_test {

using namespace std::literals;
using platform::ControlClass;
namespace ws = platform::ws;

inline constexpr std::uint32_t kChild = ws::Child;
inline constexpr std::uint32_t kShown = ws::Child | ws::Visible;

inline constexpr platform::ControlTemplate kTestControls[] = {
    {ControlClass::Button, 1, u"OK", 0, 171, 180, 50, 14, kChild | platform::bs::DefPushButton | ws::TabStop, 0},
    {ControlClass::Button, 2, u"Cancel", 0, 229, 165, 50, 14, kChild | ws::TabStop, 0},
    {ControlClass::Static, -1, u"Pick && go", 0, 22, 15, 66, 9, kShown | platform::ss::Center | ws::Group, 0},
    {ControlClass::Static, 300, u"", 0, 15, 54, 302, 94, kShown | platform::ss::Bitmap, 0},
    {ControlClass::Button, 10, u"Go", 0, 106, 16, 58, 21, kShown | ws::TabStop, 0},
    {ControlClass::ComboBox, 20, u"", 0, 22, 26, 63, 71,
     kShown | platform::cbs::DropDown | platform::cbs::Sort | ws::VScroll | ws::TabStop, 0},
    {ControlClass::Button, 11, u"Connect && Begin", 0, 220, 18, 70, 20, kShown | ws::TabStop, 0},
    {ControlClass::ListBox, 30, u"", 0, 65, 52, 129, 115,
     kChild | platform::lbs::Notify | platform::lbs::Sort | ws::VScroll | ws::Border | ws::TabStop, 0},
};

inline constexpr platform::DialogInitRecord kTestInit[] = {
    {20, platform::kComboAddString, "Com2\0"sv},
    {20, platform::kComboAddString, "\\\\.\\Com10\0"sv},
    {20, platform::kComboAddString, "Com1\0"sv},
    {20, platform::kComboAddString, "Com3\0"sv},
};

inline constexpr platform::DialogTemplate kTestTemplate{
    500,
    375,
    208,
    u"MS Shell Dlg",
    8,
    u"Framework test",
    ws::Popup | ws::Visible | ws::Caption | ws::SysMenu | ws::ThickFrame | platform::ds::SetFont |
        platform::ds::FixedSys,
    platform::ws_ex::AppWindow,
    kTestControls,
    kTestInit,
};

class TestDialog : public platform::CDialogEx {
public:
    explicit TestDialog(const platform::ResourceTable& resources) : CDialogEx(kTestTemplate, resources) {}

    bool OnInitDialog() override {
        CDialogEx::OnInitDialog();
        if (auto* menu = GetSystemMenu()) {
            menu->AppendSeparator();
            menu->AppendString(16, u"&About...");
        }
        return true;
    }

    void DoDataExchange(platform::CDataExchange& exchange) override {
        platform::DDX_Control(exchange, 300, m_picture);
        platform::DDX_CBString(exchange, 20, m_text);
        platform::DDX_LBString(exchange, 30, m_list);
        m_saves += exchange.m_bSaveAndValidate ? 1 : 0;
    }

    bool OnWndMsg(const platform::WindowMessage& message) override;

    void OnGo() { ++m_goClicks; }
    void OnTimer(int timerId) { m_timerIds.push_back(timerId); }
    void OnSysCommand(unsigned id, std::intptr_t param) {
        m_sysCommands.push_back(id);
        CDialogEx::OnSysCommand(id, param);
    }
    int Ticks(int timerId) const {
        int count = 0;
        for (const int id : m_timerIds) {
            count += id == timerId ? 1 : 0;
        }
        return count;
    }

    platform::CStatic m_picture;
    std::u16string m_text;
    std::u16string m_list = u"not read yet";
    int m_saves = 0;
    int m_goClicks = 0;
    std::vector<int> m_timerIds;
    std::vector<unsigned> m_sysCommands;
};

inline constexpr platform::MessageMapEntry<TestDialog> kTestMessageMap[] = {
    platform::MessageMapEntry<TestDialog>::Clicked(10, &TestDialog::OnGo),
    platform::MessageMapEntry<TestDialog>::Timer(&TestDialog::OnTimer),
    platform::MessageMapEntry<TestDialog>::SysCommand(&TestDialog::OnSysCommand),
};

inline bool TestDialog::OnWndMsg(const platform::WindowMessage& message) {
    return platform::DispatchMessageMap<TestDialog>(*this, kTestMessageMap, message);
}

} // namespace tessary_test
