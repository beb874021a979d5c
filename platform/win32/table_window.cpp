// CTableWindow on a virtual report list view: the list holds no rows, it asks for the cells it
// shows, so a large bounded ring costs nothing until it is looked at.
#include "platform/framework/table_window.h"

#include "platform/framework/desktop.h"
#include "platform/framework/interval_timer.h"
#include "platform/win32/app_impl.h"
#include "platform/win32/dialog_impl.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/windows_api.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace platform {
namespace {

constexpr wchar_t kClassName[] = L"TessaryTableWindow";
constexpr int kPauseId = 1;
constexpr int kSaveId = 2;
constexpr int kCloseId = 3;
// The layout's sizes in pixels at 96 DPI: the program is DPI-aware, so they grow with the screen's
// DPI as the font does.
constexpr int kMargin = 8;
constexpr int kBarHeight = 24;
constexpr int kWidth = 640;
constexpr int kHeight = 420;
constexpr int kColumnWidths[] = {90, 50, 80, 50};
constexpr int kLastColumnWidth = 300;

HWND Child(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int id, HFONT font) {
    const HWND child =
        CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

// The window is not a dialog, so the dialog manager does not turn Escape into a close: the children
// that have the focus pass it to their parent.
LRESULT CALLBACK EscapeClosesProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
        PostMessageW(GetParent(hwnd), WM_CLOSE, 0, 0);
        return 0;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

PixelRect RectOf(const RECT& rect) {
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

// The font of the system's own message text, made for its DPI: the system's advice over the stock
// GUI font for a window's controls.
HFONT MessageFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) == FALSE) {
        return nullptr;
    }
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

} // namespace

struct CTableWindow::Impl {
    Impl(std::u16string t, std::vector<std::u16string> c, ITableSource& s)
        : title(std::move(t)), columns(std::move(c)), source(s) {}
    ~Impl() {
        if (window != nullptr) {
            DestroyWindow(window);
        }
        if (font != nullptr) {
            DeleteObject(font);
        }
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Create(CDialogEx& owner);
    void Layout();
    void PlaceBesideOwner();
    void SaveCsv();
    int Scaled(int pixels) const { return MulDiv(pixels, dpi, 96); }

    std::u16string title;
    std::vector<std::u16string> columns;
    ITableSource& source;
    CDialogEx* owner = nullptr;
    HWND window = nullptr; // owned by the dialog's window: it goes when that goes
    HWND list = nullptr;
    HWND pause = nullptr;
    HWND count = nullptr;
    HWND save = nullptr;
    HWND close = nullptr;
    std::wstring cell; // the text the list reads after the notification returns
    CIntervalTimer timer;
    int dpi = 96;
    HFONT font = nullptr; // the children's; null: the stock GUI font
};

LRESULT CALLBACK CTableWindow::Impl::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* const create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        static_cast<Impl*>(create->lpCreateParams)->window = hwnd;
    }
    auto* const impl = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return impl != nullptr ? impl->Handle(hwnd, message, wParam, lParam)
                           : DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CTableWindow::Impl::Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        Layout();
        return 0;
    case WM_CLOSE:
        ShowWindow(window, SW_HIDE); // as a closed Qt window: hidden, shown again by Show
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == kSaveId && HIWORD(wParam) == BN_CLICKED) {
            SaveCsv();
            return 0;
        }
        if (LOWORD(wParam) == kCloseId && HIWORD(wParam) == BN_CLICKED) {
            ShowWindow(window, SW_HIDE);
            return 0;
        }
        break;
    case WM_NOTIFY: {
        auto* const info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
        if (info->hdr.hwndFrom == list && info->hdr.code == LVN_GETDISPINFOW && (info->item.mask & LVIF_TEXT) != 0) {
            const auto row = static_cast<std::size_t>(info->item.iItem);
            const auto column = static_cast<std::size_t>(info->item.iSubItem);
            cell = row < source.RowCount() ? win32::Wide(source.Cell(row, column)) : std::wstring();
            info->item.pszText = cell.data();
            return 0;
        }
        break;
    }
    case WM_DESTROY:
        timer.Stop();
        window = nullptr;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void CTableWindow::Impl::Create(CDialogEx& dialog) {
    owner = &dialog;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &Impl::WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass); // fails harmlessly once the class exists
    const HDC screen = GetDC(nullptr);
    dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // WM_NCCREATE sets window.
    CreateWindowExW(0, kClassName, win32::Wide(title).c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                    Scaled(kWidth), Scaled(kHeight), win32::WindowOf(dialog), nullptr, GetModuleHandleW(nullptr), this);
    if (window == nullptr) {
        return;
    }
    if (font == nullptr) {
        font = MessageFont();
    }
    const HFONT shown = font != nullptr ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    list = Child(window, WC_LISTVIEWW, L"", WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, 0,
                 shown);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::wstring text = win32::Wide(columns[i]);
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = text.data();
        column.cx =
            Scaled(i + 1 < columns.size() && i < std::size(kColumnWidths) ? kColumnWidths[i] : kLastColumnWidth);
        SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
    pause = Child(window, L"BUTTON", L"Pause", WS_TABSTOP | BS_AUTOCHECKBOX, kPauseId, shown);
    count = Child(window, L"STATIC", L"", 0, 0, shown);
    save = Child(window, L"BUTTON", L"Save as CSV...", WS_TABSTOP | BS_PUSHBUTTON, kSaveId, shown);
    close = Child(window, L"BUTTON", L"Close", WS_TABSTOP | BS_PUSHBUTTON, kCloseId, shown);
    for (const HWND child : {list, pause, save, close}) {
        SetWindowSubclass(child, EscapeClosesProc, 0, 0);
    }
    Layout();
}

void CTableWindow::Impl::Layout() {
    RECT client{};
    if (list == nullptr || GetClientRect(window, &client) == FALSE) {
        return;
    }
    const int width = client.right - client.left;
    const int margin = Scaled(kMargin);
    const int bar = Scaled(kBarHeight);
    const int barTop = client.bottom - margin - bar;
    MoveWindow(list, margin, margin, std::max(0, width - 2 * margin), std::max(0, barTop - 2 * margin), TRUE);
    MoveWindow(pause, margin, barTop, Scaled(80), bar, TRUE);
    MoveWindow(count, margin + Scaled(90), barTop + Scaled(4), std::max(0, width - Scaled(320)), bar - Scaled(4), TRUE);
    const int closeLeft = std::max(0, width - margin - Scaled(80));
    MoveWindow(close, closeLeft, barTop, Scaled(80), bar, TRUE);
    MoveWindow(save, std::max(0, closeLeft - Scaled(8) - Scaled(120)), barTop, Scaled(120), bar, TRUE);
}

void CTableWindow::Impl::PlaceBesideOwner() {
    RECT ownerRect{};
    RECT own{};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    const HWND ownerWindow = win32::WindowOf(*owner);
    if (ownerWindow == nullptr || GetWindowRect(ownerWindow, &ownerRect) == FALSE ||
        GetWindowRect(window, &own) == FALSE ||
        GetMonitorInfoW(MonitorFromWindow(ownerWindow, MONITOR_DEFAULTTONEAREST), &monitor) == FALSE) {
        return;
    }
    const PixelRect place =
        PlaceBeside(RectOf(ownerRect), own.right - own.left, own.bottom - own.top, RectOf(monitor.rcWork));
    SetWindowPos(window, nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CTableWindow::Impl::SaveCsv() {
    const std::string path = AskSaveFileName(*owner, u"Save Transfer Log", u"CSV files (*.csv)", u"transfer-log.csv");
    if (!path.empty() && !source.SaveCsv(path)) {
        const std::wstring text = L"Could not write " + PathFromUtf8(path).wstring();
        MessageBoxW(window, text.c_str(), win32::Wide(title).c_str(), MB_OK | MB_ICONEXCLAMATION);
    }
}

CTableWindow::CTableWindow(std::u16string title, std::vector<std::u16string> columns, ITableSource& source)
    : m_impl(std::make_unique<Impl>(std::move(title), std::move(columns), source)) {}

CTableWindow::~CTableWindow() = default;

void CTableWindow::Show(CDialogEx& owner) {
    if (m_impl->window == nullptr) {
        m_impl->Create(owner);
        if (m_impl->window == nullptr) {
            return;
        }
        m_impl->timer.Start(kRefreshMs, [this] {
            if (IsVisible() && !IsPaused()) {
                Refresh();
            }
        });
    }
    Refresh();
    if (!IsVisible()) {
        m_impl->PlaceBesideOwner(); // a window the user has moved and still shows stays where it is
    }
    if (win32::OffScreen()) {
        return; // the window is made, and stays hidden
    }
    ShowWindow(m_impl->window, SW_SHOW);
    SetForegroundWindow(m_impl->window);
}

bool CTableWindow::IsVisible() const {
    return m_impl->window != nullptr && IsWindowVisible(m_impl->window) != FALSE;
}

void CTableWindow::SetPaused(bool paused) {
    if (m_impl->pause != nullptr && m_impl->window != nullptr) {
        SendMessageW(m_impl->pause, BM_SETCHECK, paused ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

bool CTableWindow::IsPaused() const {
    return m_impl->window != nullptr && SendMessageW(m_impl->pause, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The whole change at once: the list asks for its visible cells again and keeps following the
// newest row when it showed it.
void CTableWindow::Refresh() {
    if (m_impl->window == nullptr) {
        return;
    }
    const HWND list = m_impl->list;
    const auto shown = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    const auto top = static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
    const auto perPage = static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
    const bool following = top + perPage >= shown;
    m_impl->source.Accept(m_impl->source.Pending());
    const std::size_t rows = m_impl->source.RowCount();
    SendMessageW(list, LVM_SETITEMCOUNT, rows, LVSICF_NOSCROLL);
    InvalidateRect(list, nullptr, FALSE);
    if (following && rows > 0) {
        SendMessageW(list, LVM_ENSUREVISIBLE, rows - 1, FALSE);
    }
    SetWindowTextW(m_impl->count, (std::to_wstring(rows) + L" rows").c_str());
}

} // namespace platform
