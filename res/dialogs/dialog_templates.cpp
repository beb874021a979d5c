// The program's dialogs, strings, version block and manifest.
#include "res/dialogs/dialog_templates.h"

namespace {

using namespace std::literals;
using platform::ControlClass;
namespace ws = platform::ws;
namespace ds = platform::ds;
namespace bs = platform::bs;
namespace ss = platform::ss;
namespace cbs = platform::cbs;
namespace lbs = platform::lbs;
constexpr int kStatic = platform::kStaticId;
constexpr std::uint32_t kChild = ws::Child;
constexpr std::uint32_t kShown = ws::Child | ws::Visible;

constexpr platform::ControlTemplate kAboutControls[] = {
    {ControlClass::Static, kStatic, u"", IDR_MAINFRAME, 14, 14, 21, 20, kShown | ss::Icon, 0},
    {ControlClass::Static, kStatic, u"Tessary, Version 1.0", 0, 42, 14, 114, 8,
     kShown | ss::Left | ss::NoPrefix | ws::Group, 0},
    {ControlClass::Button, 1, u"OK", 0, 113, 41, 50, 14, kShown | bs::DefPushButton | ws::TabStop | ws::Group, 0},
};

constexpr platform::DialogTemplate kAboutTemplate{
    IDD_ABOUTBOX,
    170,
    62,
    u"MS Shell Dlg",
    8,
    u"About Tessary",
    ws::Popup | ws::Caption | ws::SysMenu | ds::ModalFrame | ds::SetFont | ds::FixedSys,
    0,
    kAboutControls,
    {},
};

constexpr platform::ControlTemplate kMainControls[] = {
    {ControlClass::Button, 1, u"OK", 0, 171, 180, 50, 14, kChild | bs::DefPushButton | ws::TabStop, 0},
    {ControlClass::Button, 2, u"Cancel", 0, 229, 165, 50, 14, kChild | bs::PushButton | ws::TabStop, 0},
    {ControlClass::Static, kStatic, u"Select Comm Port:", 0, 22, 15, 66, 9, kShown | ss::Center | ws::Group, 0},
    {ControlClass::Static, IDC_PANEL, u"IDB_BITMAP1", 0, 15, 54, 302, 94, kShown | ss::Bitmap, 0},
    {ControlClass::Button, IDC_TEST, u"Test", 0, 105, 168, 40, 24, kChild | bs::PushButton | ws::TabStop, 0},
    {ControlClass::Button, IDC_TEST2, u"Test2", 0, 241, 173, 40, 24, kChild | bs::PushButton | ws::TabStop, 0},
    {ControlClass::Button, IDC_OPEN_PORT, u"Open Port", 0, 106, 16, 58, 21, kShown | bs::PushButton | ws::TabStop, 0},
    {ControlClass::ComboBox, IDC_PORT_NAME, u"", 0, 22, 26, 63, 71,
     kShown | cbs::DropDown | cbs::Sort | ws::VScroll | ws::TabStop, 0},
    {ControlClass::Button, IDC_CONNECT_BEGIN, u"Connect && Begin", 0, 220, 18, 70, 20,
     kShown | bs::PushButton | ws::TabStop, 0},
    {ControlClass::Button, IDC_CLOSE_PORT, u"Close Port", 0, 302, 18, 58, 21, kShown | bs::PushButton | ws::TabStop, 0},
    {ControlClass::Static, IDC_STATUS, u"", IDB_PORT_CLOSED, 186, 17, 25, 22, kShown | ss::Bitmap, 0},
    {ControlClass::ListBox, IDC_FRAME_LOG, u"", 0, 65, 52, 129, 115,
     kChild | lbs::Notify | lbs::Sort | lbs::NoIntegralHeight | ws::VScroll | ws::Border | ws::TabStop, 0},
    {ControlClass::Button, IDC_END_SIM, u"End Sim", 0, 232, 52, 90, 19, kChild | bs::PushButton | ws::TabStop, 0},
};

// Resource type 240, id 102: the port list, added to the sorted combo box before the first exchange.
constexpr platform::DialogInitRecord kMainInit[] = {
    {IDC_PORT_NAME, platform::kComboAddString, "Com1\0"sv},
    {IDC_PORT_NAME, platform::kComboAddString, "Com2\0"sv},
    {IDC_PORT_NAME, platform::kComboAddString, "Com3\0"sv},
    {IDC_PORT_NAME, platform::kComboAddString, "Com4\0"sv},
    {IDC_PORT_NAME, platform::kComboAddString, "Com5\0"sv},
    {IDC_PORT_NAME, platform::kComboAddString, "Com6\0"sv},
    {IDC_PORT_NAME, platform::kComboAddString, "Com7\0"sv},
    {IDC_PORT_NAME, platform::kComboAddString, "Com8\0"sv},
    {IDC_PORT_NAME, platform::kComboAddString, "Com9\0"sv},
    {IDC_PORT_NAME, platform::kComboAddString, "\\\\.\\Com10\0"sv},
};

// Sizing border, no minimise or maximise box; no layout rules, so controls keep their places.
constexpr platform::DialogTemplate kMainTemplate{
    IDD_TESSARY_DIALOG,
    375,
    208,
    u"MS Shell Dlg",
    8,
    u"Tessary",
    ws::Popup | ws::Visible | ws::Caption | ws::SysMenu | ws::ThickFrame | ds::SetFont | ds::FixedSys,
    platform::ws_ex::AppWindow,
    kMainControls,
    kMainInit,
};

constexpr VersionString kVersionStrings[] = {
    {u"FileDescription", u"Tessary"},      {u"FileVersion", u"1.0.0.1"},    {u"InternalName", u"Tessary.exe"},
    {u"OriginalFilename", u"Tessary.exe"}, {u"ProductVersion", u"1.0.0.1"},
};

constexpr VersionBlock kVersionBlock{
    16, 1, 1033, {1, 0, 0, 1}, {1, 0, 0, 1}, 0x3F, 0, 0x40004, 1, 0, u"040904B0", kVersionStrings, 0x0409, 1200,
};

constexpr std::string_view kManifest = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0"
                        processorArchitecture="x86" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
  </dependency>
  <trustInfo xmlns="urn:schemas-microsoft-com:asm.v3">
    <security>
      <requestedPrivileges>
        <requestedExecutionLevel level="asInvoker" uiAccess="false"/>
      </requestedPrivileges>
    </security>
  </trustInfo>
  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>
    </windowsSettings>
  </application>
</assembly>
)";

} // namespace

// The Ports window: the serial devices, and on Linux a COM name for one of them. Windows names COM
// ports itself, so there the naming controls stay hidden.
#ifdef _WIN32
constexpr std::uint32_t kNaming = kChild;
#else
constexpr std::uint32_t kNaming = kShown;
#endif

constexpr platform::ControlTemplate kPortsControls[] = {
    {ControlClass::Static, kStatic, u"Serial devices on this machine:", 0, 7, 7, 246, 8, kShown | ss::Left, 0},
    {ControlClass::ListBox, IDC_PORTS_LIST, u"", 0, 7, 18, 246, 88,
     kShown | lbs::NoIntegralHeight | ws::VScroll | ws::Border | ws::TabStop, 0},
    {ControlClass::Static, kStatic, u"COM name:", 0, 7, 115, 38, 8, kNaming | ss::Left, 0},
    {ControlClass::ComboBox, IDC_PORTS_COM, u"", 0, 46, 113, 50, 80,
     kNaming | cbs::DropDown | ws::VScroll | ws::TabStop, 0},
    {ControlClass::Button, IDC_PORTS_LINK, u"Give COM Name", 0, 102, 112, 64, 14,
     kNaming | bs::PushButton | ws::TabStop, 0},
    {ControlClass::Static, IDC_PORTS_NOTE, u"", 0, 7, 132, 246, 26, kShown | ss::Left | ss::NoPrefix, 0},
    {ControlClass::Button, 2, u"Close", 0, 203, 160, 50, 14, kShown | bs::DefPushButton | ws::TabStop, 0},
};

constexpr platform::DialogInitRecord kPortsInit[] = {
    {IDC_PORTS_COM, platform::kComboAddString, "Com1\0"sv}, {IDC_PORTS_COM, platform::kComboAddString, "Com2\0"sv},
    {IDC_PORTS_COM, platform::kComboAddString, "Com3\0"sv}, {IDC_PORTS_COM, platform::kComboAddString, "Com4\0"sv},
    {IDC_PORTS_COM, platform::kComboAddString, "Com5\0"sv}, {IDC_PORTS_COM, platform::kComboAddString, "Com6\0"sv},
    {IDC_PORTS_COM, platform::kComboAddString, "Com7\0"sv}, {IDC_PORTS_COM, platform::kComboAddString, "Com8\0"sv},
};

constexpr platform::DialogTemplate kPortsTemplate{
    IDD_PORTS,
    260,
    181,
    u"MS Shell Dlg",
    8,
    u"Ports",
    ws::Popup | ws::Caption | ws::SysMenu | ds::ModalFrame | ds::SetFont | ds::FixedSys,
    0,
    kPortsControls,
    kPortsInit,
};

const platform::DialogTemplate* TessaryDialogTemplate(int id) {
    switch (id) {
    case IDD_ABOUTBOX:
        return &kAboutTemplate;
    case IDD_TESSARY_DIALOG:
        return &kMainTemplate;
    case IDD_PORTS:
        return &kPortsTemplate;
    default:
        return nullptr;
    }
}

std::u16string_view TessaryString(int id) {
    return id == IDS_ABOUTBOX ? u"&About Tessary..." : u"";
}

const VersionBlock& TessaryVersionBlock() {
    return kVersionBlock;
}

std::string_view TessaryManifest() {
    return kManifest;
}
