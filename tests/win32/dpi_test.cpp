// The program's windows at the screen's DPI under Wine (at_dpi.sh runs this at 96, 120 and 144
// DPI): the dialog manager scales the templates' dialog units with the font, the pictures keep
// their own pixels one to one at the place the layout gives them, and every window fits what it
// shows.
#include "app/about_dlg.h"
#include "app/tessary_dlg.h"
#include "platform/win32/dialog_impl.h"
#include "res/dialogs/dialog_templates.h"
#include "res/resources.h"
#include "tests/win32/system_menu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace {

using tessary_test::MenuCommand;

constexpr int kProbeTimer = 999;
// A probe whose dialog does not end in time ends it with this result rather than hang the run.
constexpr int kWatchdogTimer = 998;
constexpr int kWatchdogResult = -2;

// A dialog with a probe that runs once the dialog is up and painted.
template <class Dialog> class Probed : public Dialog {
public:
    using Probe = std::function<void(Probed&, HWND)>;
    explicit Probed(Probe probe) : m_probe(std::move(probe)) {}
    using Dialog::SendWindowMessage;

protected:
    bool OnInitDialog() override {
        const bool result = Dialog::OnInitDialog();
        this->SetTimer(kProbeTimer, 10);
        this->SetTimer(kWatchdogTimer, 30000);
        return result;
    }
    bool OnWndMsg(const platform::WindowMessage& message) override {
        if (message.kind == platform::MessageKind::Timer && message.id == kWatchdogTimer) {
            this->EndDialog(kWatchdogResult);
            return true;
        }
        if (message.kind != platform::MessageKind::Timer || message.id != kProbeTimer) {
            return Dialog::OnWndMsg(message);
        }
        this->KillTimer(kProbeTimer);
        const HWND window = platform::win32::WindowOf(*this);
        RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        m_probe(*this, window);
        return true;
    }

private:
    Probe m_probe;
};

int ScreenDpi() {
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// A child's place in its parent's client area.
RECT ChildRect(HWND parent, HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

platform::PixelRect Pixels(const RECT& rect) {
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

bool Contains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// What the window shows at a place of its client area, read back from its drawing surface.
platform::DibImage ShownPixels(HWND window, const RECT& place) {
    const int width = place.right - place.left;
    const int height = place.bottom - place.top;
    platform::DibImage copy = platform::DibImage::Create(width, height);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const HDC shown = GetDC(window);
    const HDC memory = CreateCompatibleDC(shown);
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, shown, place.left, place.top, SRCCOPY);
    GdiFlush();
    for (int y = 0; y < height; ++y) {
        std::memcpy(copy.Row(y), static_cast<const std::uint8_t*>(bits) + static_cast<std::size_t>(y) * copy.Stride(),
                    copy.Stride());
    }
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, shown);
    return copy;
}

// The picture's pixels, one to one, at the top-left of the control, which is the picture's size.
void ExpectPictureShown(HWND window, HWND control, const platform::DibImage& picture) {
    const RECT place = ChildRect(window, control);
    EXPECT_EQ(place.right - place.left, picture.Width());
    EXPECT_EQ(place.bottom - place.top, picture.Height());
    EXPECT_EQ(ShownPixels(window, place), picture);
}

void ExpectChildrenInside(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (IsWindowVisible(child)) {
            EXPECT_TRUE(Contains(client, ChildRect(window, child))) << "control " << GetDlgCtrlID(child);
        }
    }
}

platform::DialogBaseUnits BaseUnits(HWND dialog) {
    RECT units{0, 0, 4, 8};
    MapDialogRect(dialog, &units);
    return {units.right, units.bottom};
}

SIZE TextSize(HWND control, const std::wstring& text) {
    const HDC dc = GetDC(control);
    const auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0));
    const HGDIOBJ previous = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return size;
}

// Every control where the dialog manager puts the template's dialog units, in the font's base units
// at this DPI; a picture at its template place, at its own size.
void ExpectTemplateLayout(HWND window, const platform::DialogTemplate& layout) {
    const platform::DialogBaseUnits units = BaseUnits(window);
    const platform::DialogBaseUnits font = platform::FontBaseUnits(layout.fontName, layout.pointSize);
    EXPECT_EQ(units.x, font.x);
    EXPECT_EQ(units.y, font.y);
    HWND child = GetWindow(window, GW_CHILD);
    for (const platform::ControlTemplate& control : layout.controls) {
        ASSERT_NE(child, nullptr);
        const platform::PixelRect expected =
            platform::DluRectToPixels(control.x, control.y, control.width, control.height, units);
        const platform::PixelRect placed = Pixels(ChildRect(window, child));
        const bool picture =
            control.controlClass == platform::ControlClass::Static &&
            (control.StaticType() == platform::ss::Bitmap || control.StaticType() == platform::ss::Icon);
        // A drop-down box's window is its edit field; the template's height is the list's.
        const bool dropDown = control.controlClass == platform::ControlClass::ComboBox;
        EXPECT_EQ(placed.x, expected.x) << control.id;
        EXPECT_EQ(placed.y, expected.y) << control.id;
        if (!picture) {
            EXPECT_EQ(placed.width, expected.width) << control.id;
        }
        if (!picture && !dropDown) {
            EXPECT_EQ(placed.height, expected.height) << control.id;
        }
        child = GetWindow(child, GW_HWNDNEXT);
    }
    RECT client{};
    GetClientRect(window, &client);
    RECT least{0, 0, layout.width, layout.height};
    MapDialogRect(window, &least);
    EXPECT_TRUE(EqualRect(&client, &least)) << "the window at the template's size";
}

using MainWindow = Probed<CTessaryDlg>;

TEST(Win32Dpi, TheScreenHasTheDpiTheRunWasStartedFor) {
    const char* const wanted = std::getenv("TESSARY_TEST_DPI");
    if (wanted == nullptr) {
        GTEST_SKIP() << "no DPI asked for: the prefix's own";
    }
    EXPECT_EQ(ScreenDpi(), std::atoi(wanted));
}

// The controls scale with the font; the panel and status pictures show their own pixels, one to
// one, where the layout puts them.
TEST(Win32Dpi, MainWindowScalesItsControlsAndNotItsPictures) {
    MainWindow dialog([](MainWindow& self, HWND window) {
        ExpectTemplateLayout(window, *TessaryDialogTemplate(IDD_TESSARY_DIALOG));
        self.SendWindowMessage({platform::MessageKind::Command, IDC_TEST2}); // letters in every cell
        RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        ExpectPictureShown(window, GetDlgItem(window, IDC_PANEL), self.Renderer().PanelImage());
        ExpectPictureShown(window, GetDlgItem(window, IDC_STATUS),
                           TessaryResources().LoadBitmapResource(IDB_PORT_CLOSED));
        ExpectChildrenInside(window);
        self.EndDialog(platform::kIdCancel);
    });
    EXPECT_EQ(dialog.DoModal(), platform::kIdCancel);
}

// The caption's icon is made at this DPI's small icon size from the image for it, not the large
// icon shrunk by the caption; the window's at the large size.
TEST(Win32Dpi, WindowIconsComeAtTheSystemSizes) {
    MainWindow dialog([](MainWindow& self, HWND window) {
        for (const auto& [which, metric] :
             {std::pair{WPARAM{ICON_SMALL}, SM_CXSMICON}, std::pair{WPARAM{ICON_BIG}, SM_CXICON}}) {
            const auto icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, which, 0));
            ICONINFO info{};
            ASSERT_TRUE(GetIconInfo(icon, &info));
            BITMAP bitmap{};
            GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
            EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(metric)) << which;
            EXPECT_EQ(bitmap.bmHeight, GetSystemMetrics(metric)) << which;
            DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
        }
        self.EndDialog(platform::kIdCancel);
    });
    EXPECT_EQ(dialog.DoModal(), platform::kIdCancel);
}

// The glass keeps its pixels; the window grows to it with the panel's left margin on the far sides
// and goes back to the template's size with the classic panel.
TEST(Win32Dpi, ModuleViewFitsTheWindowToTheGlass) {
    MainWindow dialog([](MainWindow& self, HWND window) {
        const HMENU menu = GetSystemMenu(window, FALSE);
        const HWND panel = GetDlgItem(window, IDC_PANEL);
        const RECT classic = ChildRect(window, panel);
        RECT before{};
        GetClientRect(window, &before);
        for (const wchar_t* view : {L"Module view 16x2", L"Module view 20x4", L"Module view 16x4"}) {
            SCOPED_TRACE(testing::Message() << std::string(view, view + std::wcslen(view)));
            const UINT command = MenuCommand(menu, view);
            ASSERT_NE(command, 0U);
            SendMessageW(window, WM_SYSCOMMAND, command, 0);
            RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            const RECT glass = ChildRect(window, panel);
            EXPECT_EQ(glass.left, classic.left);
            EXPECT_EQ(glass.top, classic.top);
            ExpectPictureShown(window, panel, self.ModuleView().ShownPanel());
            // The template's size in pixels at this DPI where the glass fits in it; beyond it, the
            // glass with its left margin on the far side.
            RECT client{};
            GetClientRect(window, &client);
            const auto fitted = [](LONG least, LONG glassEnd, LONG margin) {
                return glassEnd > least ? glassEnd + margin : least;
            };
            EXPECT_EQ(client.right, fitted(before.right, glass.right, glass.left));
            EXPECT_EQ(client.bottom, fitted(before.bottom, glass.bottom, glass.left));
            ExpectChildrenInside(window);
        }
        SendMessageW(window, WM_SYSCOMMAND, MenuCommand(menu, L"Classic view"), 0);
        RECT after{};
        GetClientRect(window, &after);
        EXPECT_TRUE(EqualRect(&after, &before));
        self.EndDialog(platform::kIdCancel);
    });
    EXPECT_EQ(dialog.DoModal(), platform::kIdCancel);
}

// The box scales with its font; the icon takes the system's large icon size for this DPI and stays
// clear of the text beside it, which fits its line.
TEST(Win32Dpi, AboutBoxShowsTheLargeIconBesideItsText) {
    Probed<CAboutDlg> dialog([](Probed<CAboutDlg>& self, HWND window) {
        ExpectTemplateLayout(window, *TessaryDialogTemplate(IDD_ABOUTBOX));
        const HWND icon = GetWindow(window, GW_CHILD);
        const HWND text = GetWindow(icon, GW_HWNDNEXT);
        const RECT iconPlace = ChildRect(window, icon);
        EXPECT_EQ(iconPlace.right - iconPlace.left, GetSystemMetrics(SM_CXICON));
        EXPECT_EQ(iconPlace.bottom - iconPlace.top, GetSystemMetrics(SM_CYICON));
        RECT overlap{};
        const RECT textPlace = ChildRect(window, text);
        EXPECT_FALSE(IntersectRect(&overlap, &iconPlace, &textPlace));
        std::wstring shown(64, L'\0');
        shown.resize(static_cast<std::size_t>(GetWindowTextW(text, shown.data(), 64)));
        EXPECT_LE(TextSize(text, shown).cx, textPlace.right - textPlace.left);
        ExpectChildrenInside(window);
        self.EndDialog(platform::kIdCancel);
    });
    EXPECT_EQ(dialog.DoModal(), platform::kIdCancel);
}

// The transfer log's window is laid out in pixels by the program: at this DPI its font is larger,
// and the columns and buttons must still show their whole text.
TEST(Win32Dpi, TransferLogShowsItsWholeTexts) {
    MainWindow dialog([](MainWindow& self, HWND window) {
        SendMessageW(window, WM_SYSCOMMAND, MenuCommand(GetSystemMenu(window, FALSE), L"Transfer Log"), 0);
        const HWND table = FindWindowW(L"TessaryTableWindow", L"Transfer Log");
        ASSERT_NE(table, nullptr);
        const HWND list = FindWindowExW(table, nullptr, WC_LISTVIEWW, nullptr);
        const HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
        const auto columns = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
        ASSERT_GE(columns, 4);
        for (int i = 0; i < columns; ++i) {
            std::wstring title(64, L'\0');
            HDITEMW item{};
            item.mask = HDI_TEXT | HDI_WIDTH;
            item.pszText = title.data();
            item.cchTextMax = 64;
            SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            title.resize(std::wcslen(title.c_str()));
            const SIZE needed = TextSize(header, title);
            // A line's height of room for the header's padding on both sides.
            EXPECT_GE(item.cxy, needed.cx + needed.cy) << i;
        }
        for (const wchar_t* text : {L"Pause", L"Save as CSV..."}) {
            const HWND button = FindWindowExW(table, nullptr, L"BUTTON", text);
            ASSERT_NE(button, nullptr);
            const RECT place = ChildRect(table, button);
            const SIZE needed = TextSize(button, text);
            const int box = (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX
                                ? GetSystemMetrics(SM_CXMENUCHECK)
                                : 0;
            EXPECT_GE(place.right - place.left, box + needed.cx + needed.cy) << text;
            EXPECT_GE(place.bottom - place.top, needed.cy + needed.cy / 2) << text;
        }
        ExpectChildrenInside(table);
        SendMessageW(table, WM_CLOSE, 0, 0);
        self.EndDialog(platform::kIdCancel);
    });
    EXPECT_EQ(dialog.DoModal(), platform::kIdCancel);
}

} // namespace
