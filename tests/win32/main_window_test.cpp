// The main window on the Win32 dialog manager under Wine (with an X display): the real template,
// resources, controls and data exchange, probed from a timer while the dialog runs, and the
// resources windres compiled into the program.
#include "app/tessary_dlg.h"
#include "platform/framework/table_window.h"
#include "platform/win32/dialog_impl.h"
#include "res/dialogs/dialog_templates.h"
#include "res/resources.h"
#include "tests/win32/system_menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using tessary_test::MenuCommand;

constexpr int kProbeTimer = 999;
// A probe whose dialog does not end in time ends it with this result rather than hang the run.
constexpr int kWatchdogTimer = 998;
constexpr int kWatchdogResult = -2;

std::u16string TextOf(HWND window) {
    std::wstring text(512, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), 512)));
    return {text.begin(), text.end()};
}

// The main window with a probe that runs once the dialog is up and its first paint is done.
class ProbedMainWindow : public CTessaryDlg {
public:
    explicit ProbedMainWindow(std::function<void(ProbedMainWindow&, HWND)> probe) : m_probe(std::move(probe)) {}
    using CDialogEx::UpdateData;

protected:
    bool OnInitDialog() override {
        const bool result = CTessaryDlg::OnInitDialog();
        SetTimer(kProbeTimer, 10);
        SetTimer(kWatchdogTimer, 30000);
        return result;
    }
    bool OnWndMsg(const platform::WindowMessage& message) override {
        if (message.kind == platform::MessageKind::Command && message.id == IDC_OPEN_PORT) {
            EndDialog(IDC_OPEN_PORT); // a click, seen without opening anything
            return true;
        }
        if (message.kind == platform::MessageKind::Timer && message.id == kWatchdogTimer) {
            EndDialog(kWatchdogResult);
            return true;
        }
        if (message.kind != platform::MessageKind::Timer || message.id != kProbeTimer) {
            return CTessaryDlg::OnWndMsg(message);
        }
        KillTimer(kProbeTimer);
        HWND window = platform::win32::WindowOf(*this);
        UpdateWindow(window);
        m_probe(*this, window);
        return true;
    }

private:
    std::function<void(ProbedMainWindow&, HWND)> m_probe;
};

// The pixels a control shows on the screen, read back from the window's drawing surface.
platform::DibImage ScreenPixels(HWND control) {
    RECT rect{};
    GetClientRect(control, &rect);
    platform::DibImage copy = platform::DibImage::Create(rect.right, rect.bottom);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), rect.right, -rect.bottom, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const HDC screen = GetDC(control);
    const HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, rect.right, rect.bottom, screen, 0, 0, SRCCOPY);
    GdiFlush();
    for (int y = 0; y < copy.Height(); ++y) {
        std::memcpy(copy.Row(y), static_cast<const std::uint8_t*>(bits) + static_cast<std::size_t>(y) * copy.Stride(),
                    copy.Stride());
    }
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(control, screen);
    return copy;
}

TEST(Win32MainWindow, StartsAsTheTemplateSaysWithThePictures) {
    ProbedMainWindow dialog([](ProbedMainWindow& self, HWND window) {
        const HWND combo = GetDlgItem(window, IDC_PORT_NAME);
        EXPECT_EQ(TextOf(combo), u"Com2");
        EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 10);
        EXPECT_EQ(GetFocus(), GetDlgItem(window, IDC_OPEN_PORT)) << "focus starts at the first visible tab stop";
        for (const int hidden : {1, 2, IDC_TEST, IDC_TEST2, IDC_FRAME_LOG, IDC_END_SIM}) {
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, hidden))) << hidden;
        }
        // Controls sit where the dialog manager puts the template's dialog units.
        RECT expected{106, 16, 106 + 58, 16 + 21};
        MapDialogRect(window, &expected);
        RECT button{};
        GetWindowRect(GetDlgItem(window, IDC_OPEN_PORT), &button);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&button), 2);
        EXPECT_TRUE(EqualRect(&button, &expected));
        // Picture statics take their picture's size and show its very pixels.
        const platform::DibImage closed = TessaryResources().LoadBitmapResource(IDB_PORT_CLOSED);
        EXPECT_EQ(ScreenPixels(GetDlgItem(window, IDC_STATUS)), closed);
        EXPECT_EQ(ScreenPixels(GetDlgItem(window, IDC_PANEL)), self.Renderer().PanelImage());
        self.EndDialog(platform::kIdCancel);
    });
    EXPECT_EQ(dialog.DoModal(), platform::kIdCancel);
}

// A zoomed panel repeats each pixel into a block on the screen, and the window grows to fit it.
TEST(Win32MainWindow, TheZoomedPanelShowsBlocksAndTheWindowFitsIt) {
    ProbedMainWindow dialog([](ProbedMainWindow& self, HWND window) {
        RECT before{};
        GetWindowRect(window, &before);
        self.SendWindowMessage({platform::MessageKind::SysCommand, 0, CPanelZoom::kFirstCommand + 0x10, 0}); // 2x
        UpdateWindow(window);
        const HWND panel = GetDlgItem(window, IDC_PANEL);
        EXPECT_EQ(ScreenPixels(panel), ZoomedPicture(self.Renderer().PanelImage(), 2));
        RECT after{};
        GetWindowRect(window, &after);
        EXPECT_GT(after.right - after.left, before.right - before.left);
        self.SendWindowMessage({platform::MessageKind::SysCommand, 0, CPanelZoom::kFirstCommand, 0}); // 1x
        UpdateWindow(window);
        EXPECT_EQ(ScreenPixels(panel), self.Renderer().PanelImage());
        GetWindowRect(window, &after);
        EXPECT_EQ(after.right - after.left, before.right - before.left);
        self.EndDialog(platform::kIdCancel);
    });
    EXPECT_EQ(dialog.DoModal(), platform::kIdCancel);
}

TEST(Win32MainWindow, SystemMenuEndsWithSeparatorAndAbout) {
    ProbedMainWindow dialog([](ProbedMainWindow& self, HWND window) {
        const HMENU menu = GetSystemMenu(window, FALSE);
        const int count = GetMenuItemCount(menu);
        ASSERT_GE(count, 3);
        EXPECT_EQ(GetMenuItemID(menu, count - 1), IDM_ABOUTBOX);
        std::wstring text(64, L'\0');
        text.resize(static_cast<std::size_t>(
            GetMenuStringW(menu, static_cast<UINT>(count - 1), text.data(), 64, MF_BYPOSITION)));
        EXPECT_EQ(text, L"&About Tessary...");
        MENUITEMINFOW separator{};
        separator.cbSize = sizeof separator;
        separator.fMask = MIIM_FTYPE;
        GetMenuItemInfoW(menu, static_cast<UINT>(count - 2), TRUE, &separator);
        EXPECT_NE(separator.fType & MFT_SEPARATOR, 0U);
        self.EndDialog(platform::kIdCancel);
    });
    dialog.DoModal();
}

bool Checked(HWND window, const wchar_t* item) {
    const HMENU menu = GetSystemMenu(window, FALSE);
    SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, TRUE));
    return (GetMenuState(menu, MenuCommand(menu, item), MF_BYCOMMAND) & MF_CHECKED) != 0;
}

TEST(Win32MainWindow, ViewItemsCarryTheirCheckAndTheWindowFitsTheGlass) {
    ProbedMainWindow dialog([](ProbedMainWindow& self, HWND window) {
        const HMENU menu = GetSystemMenu(window, FALSE);
        const UINT wide = MenuCommand(menu, L"Module view 20x4");
        ASSERT_NE(wide, 0U);
        EXPECT_TRUE(Checked(window, L"Classic view"));
        EXPECT_FALSE(Checked(window, L"Module view 20x4"));
        RECT before{};
        GetWindowRect(window, &before);
        SendMessageW(window, WM_SYSCOMMAND, wide, 0);
        EXPECT_FALSE(Checked(window, L"Classic view"));
        EXPECT_TRUE(Checked(window, L"Module view 20x4"));
        RECT after{};
        GetWindowRect(window, &after);
        EXPECT_GT(after.bottom - after.top, before.bottom - before.top);
        SendMessageW(window, WM_SYSCOMMAND, MenuCommand(menu, L"Classic view"), 0);
        RECT back{};
        GetWindowRect(window, &back);
        EXPECT_EQ(back.bottom - back.top, before.bottom - before.top);
        EXPECT_EQ(back.right - back.left, before.right - before.left);
        self.EndDialog(platform::kIdCancel);
    });
    dialog.DoModal();
}

TEST(Win32MainWindow, TransferLogOpensAListWindowThatCloseHides) {
    ProbedMainWindow dialog([](ProbedMainWindow& self, HWND window) {
        const UINT log = MenuCommand(GetSystemMenu(window, FALSE), L"Transfer Log");
        ASSERT_NE(log, 0U);
        SendMessageW(window, WM_SYSCOMMAND, log, 0);
        const HWND table = FindWindowW(L"TessaryTableWindow", L"Transfer Log");
        ASSERT_NE(table, nullptr);
        EXPECT_TRUE(IsWindowVisible(table));
        EXPECT_EQ(GetWindow(table, GW_OWNER), window);
        const HWND list = FindWindowExW(table, nullptr, WC_LISTVIEWW, nullptr);
        ASSERT_NE(list, nullptr);
        const HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
        EXPECT_GE(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 4);
        EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0); // nothing connected, nothing logged
        EXPECT_NE(FindWindowExW(table, nullptr, L"BUTTON", L"Pause"), nullptr);
        SendMessageW(table, WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindowVisible(table));
        SendMessageW(window, WM_SYSCOMMAND, log, 0);
        EXPECT_TRUE(IsWindowVisible(table));
        EXPECT_EQ(FindWindowW(L"TessaryTableWindow", L"Transfer Log"), table); // the same window again
        // Escape in the list and the Close button hide it too.
        SendMessageW(list, WM_KEYDOWN, VK_ESCAPE, 0);
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
            DispatchMessageW(&message);
        }
        EXPECT_FALSE(IsWindowVisible(table)) << "Escape";
        SendMessageW(window, WM_SYSCOMMAND, log, 0);
        const HWND close = FindWindowExW(table, nullptr, L"BUTTON", L"Close");
        ASSERT_NE(close, nullptr);
        SendMessageW(close, BM_CLICK, 0, 0);
        EXPECT_FALSE(IsWindowVisible(table)) << "Close";
        self.EndDialog(platform::kIdCancel);
    });
    dialog.DoModal();
}

// The log window goes beside the main window: right of it when the screen has room there.
TEST(Win32MainWindow, TransferLogOpensBesideTheMainWindow) {
    ProbedMainWindow dialog([](ProbedMainWindow& self, HWND window) {
        SendMessageW(window, WM_SYSCOMMAND, MenuCommand(GetSystemMenu(window, FALSE), L"Transfer Log"), 0);
        const HWND table = FindWindowW(L"TessaryTableWindow", L"Transfer Log");
        ASSERT_NE(table, nullptr);
        RECT owner{};
        RECT log{};
        GetWindowRect(window, &owner);
        GetWindowRect(table, &log);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
        const platform::PixelRect expected =
            platform::PlaceBeside({owner.left, owner.top, owner.right - owner.left, owner.bottom - owner.top},
                                  log.right - log.left, log.bottom - log.top,
                                  {monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right - monitor.rcWork.left,
                                   monitor.rcWork.bottom - monitor.rcWork.top});
        EXPECT_EQ(log.left, expected.x);
        EXPECT_EQ(log.top, expected.y);
        SendMessageW(table, WM_CLOSE, 0, 0);
        self.EndDialog(platform::kIdCancel);
    });
    dialog.DoModal();
}

bool Greyed(HWND window, const wchar_t* item) {
    const HMENU menu = GetSystemMenu(window, FALSE);
    SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, TRUE));
    return (GetMenuState(menu, MenuCommand(menu, item), MF_BYCOMMAND) & MF_GRAYED) != 0;
}

// The system's menu greys what cannot be chosen now: the recording item that does not fit, and the
// backlights in the classic view.
TEST(Win32MainWindow, SystemMenuGreysTheItemsThatDoNothingNow) {
    ProbedMainWindow dialog([](ProbedMainWindow& self, HWND window) {
        EXPECT_FALSE(Greyed(window, L"Start Recording..."));
        EXPECT_TRUE(Greyed(window, L"Stop Recording"));
        EXPECT_TRUE(Greyed(window, L"Blue backlight"));
        EXPECT_FALSE(Greyed(window, L"Classic view"));
        SendMessageW(window, WM_SYSCOMMAND, MenuCommand(GetSystemMenu(window, FALSE), L"Module view 16x2"), 0);
        EXPECT_FALSE(Greyed(window, L"Blue backlight"));
        EXPECT_NE(MenuCommand(GetSystemMenu(window, FALSE), L"Ports..."), 0U);
        self.EndDialog(platform::kIdCancel);
    });
    dialog.DoModal();
}

TEST(Win32MainWindow, ExchangeReadsTypedTextAndSelectsTheItemItBegins) {
    ProbedMainWindow dialog([](ProbedMainWindow& self, HWND window) {
        const HWND combo = GetDlgItem(window, IDC_PORT_NAME);
        SetWindowTextW(combo, L"com3");
        self.UpdateData(true);
        EXPECT_EQ(self.PortName(), u"com3");
        EXPECT_EQ(self.FrameLog(), u"") << "the empty list box empties the log text";
        self.UpdateData(false);
        EXPECT_EQ(TextOf(combo), u"Com3");
        SetWindowTextW(combo, L"\\\\.\\COM42");
        self.UpdateData(true);
        self.UpdateData(false);
        EXPECT_EQ(TextOf(combo), u"\\\\.\\COM42") << "text no item begins with stays as typed";
        self.EndDialog(platform::kIdCancel);
    });
    dialog.DoModal();
}

// The dialog manager's keys: Enter or Space on the focused "Open Port" clicks it; Enter in the port
// box's edit field is OK, Escape is Cancel; the close command comes back as Cancel.
TEST(Win32MainWindow, EnterEscapeAndCloseEndTheDialog) {
    struct Case {
        const char* name;
        std::function<void(ProbedMainWindow&, HWND)> act;
        int result;
    };
    const auto key = [](WPARAM code) {
        return [code](ProbedMainWindow&, HWND window) {
            const HWND edit = GetWindow(GetDlgItem(window, IDC_PORT_NAME), GW_CHILD);
            SetFocus(edit);
            PostMessageW(edit, WM_KEYDOWN, code, 0);
        };
    };
    const auto keyOnFocus = [](WPARAM code) {
        return [code](ProbedMainWindow&, HWND) {
            PostMessageW(GetFocus(), WM_KEYDOWN, code, 0);
            PostMessageW(GetFocus(), WM_KEYUP, code,
                         static_cast<LPARAM>(0xC0000001U)); // a button clicks when Space goes up
        };
    };
    const Case cases[] = {
        {"Enter on the first tab stop", keyOnFocus(VK_RETURN), IDC_OPEN_PORT},
        {"Space on the first tab stop", keyOnFocus(VK_SPACE), IDC_OPEN_PORT},
        {"Enter", key(VK_RETURN), platform::kIdOk},
        {"Escape", key(VK_ESCAPE), platform::kIdCancel},
        {"Close", [](ProbedMainWindow&, HWND window) { PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); },
         platform::kIdCancel},
    };
    for (const Case& c : cases) {
        ProbedMainWindow dialog(c.act);
        EXPECT_EQ(dialog.DoModal(), c.result) << c.name;
    }
}

// ---- the resources windres compiled in ----

std::span<const std::uint8_t> ModuleResource(int id, LPCWSTR type) {
    const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) {
        return {};
    }
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, found)));
    return {bytes, SizeofResource(nullptr, found)};
}

TEST(Win32Resources, BitmapsAndIconAreTheProgramsOwn) {
    for (const int id : {129, 132, 136, 137}) {
        const auto table = TessaryResources().Find(platform::ResourceKind::Bitmap, id);
        const auto compiled = ModuleResource(id, MAKEINTRESOURCEW(2)); // RT_BITMAP
        EXPECT_TRUE(std::equal(table.begin(), table.end(), compiled.begin(), compiled.end())) << id;
    }
    const auto group = ModuleResource(IDR_MAINFRAME, MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    ASSERT_GE(group.size(), 6U);
    EXPECT_EQ(group[4] | (group[5] << 8), 13) << "thirteen images";
}

TEST(Win32Resources, StringVersionBlockAndManifestComeFromTheData) {
    std::wstring about(64, L'\0');
    about.resize(static_cast<std::size_t>(LoadStringW(GetModuleHandleW(nullptr), IDS_ABOUTBOX, about.data(), 64)));
    EXPECT_EQ(std::u16string(about.begin(), about.end()), TessaryString(IDS_ABOUTBOX));

    const auto manifest = ModuleResource(1, MAKEINTRESOURCEW(24)); // RT_MANIFEST
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(manifest.data()), manifest.size()), TessaryManifest());

    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
    std::vector<std::uint8_t> block(GetFileVersionInfoSizeW(path.c_str(), nullptr));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000U);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001U);
    EXPECT_EQ(fixed->dwFileOS, 0x40004U);
    const VersionBlock& data = TessaryVersionBlock();
    for (const VersionString& entry : data.strings) {
        const std::u16string key =
            u"\\StringFileInfo\\" + std::u16string(data.stringTableKey) + u"\\" + std::u16string(entry.key);
        const std::wstring wideKey(key.begin(), key.end());
        wchar_t* value = nullptr;
        ASSERT_TRUE(VerQueryValueW(block.data(), wideKey.c_str(), reinterpret_cast<void**>(&value), &length));
        EXPECT_EQ(std::u16string(value, value + length - 1), entry.value);
    }
}

} // namespace
