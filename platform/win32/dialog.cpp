// CDialogEx on the Win32 dialog manager: the window comes from DialogBoxIndirectParamW with the
// template built in memory, the controls are the system's own, and the dialog manager gives the
// keyboard rules (Enter, Escape, tab order, the hidden default button).
#include "platform/framework/dialog.h"

#include "platform/win32/app_impl.h"
#include "platform/win32/dialog_impl.h"
#include "platform/win32/dialog_memory.h"
#include "platform/win32/icon_impl.h"
#include "platform/win32/module_name.h"
#include "platform/win32/win32_text.h"

#include <algorithm>
#include <cstdio>

namespace platform {
namespace {

std::u16string WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return win32::FromWide(text);
}

std::u16string ListItemText(HWND list, WPARAM index) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, index, 0);
    if (length == LB_ERR) {
        return {};
    }
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT got = SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(got == LB_ERR ? 0 : static_cast<std::size_t>(got));
    return win32::FromWide(text);
}

// Paints the image's own pixels, each as a zoom x zoom block: a top-down 24-bit device-independent
// bitmap, no copy; a whole-number enlargement repeats pixels, so the dots stay sharp.
void PaintImage(HDC dc, const DibImage& image, int zoom) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = image.Width();
    info.bmiHeader.biHeight = -image.Height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    if (zoom > 1) {
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, 0, 0, image.Width() * zoom, image.Height() * zoom, 0, 0, image.Width(), image.Height(),
                      image.Bits().data(), &info, DIB_RGB_COLORS, SRCCOPY);
        return;
    }
    const auto height = static_cast<UINT>(image.Height());
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(image.Width()), height, 0, 0, 0, height, image.Bits().data(), &info,
                      DIB_RGB_COLORS);
}

// Picture statics: the static keeps its place, the framework paints what it was given.
LRESULT CALLBACK PictureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    const auto& pictures = *reinterpret_cast<const std::map<HWND, CDialogEx::Impl::Picture>*>(data);
    const auto found = pictures.find(window);
    const DibImage* const image = found != pictures.end() ? found->second.image : nullptr;
    if (message == WM_PAINT && image != nullptr) {
        PAINTSTRUCT paint{};
        const HDC dc = BeginPaint(window, &paint);
        PaintImage(dc, *image, found->second.zoom);
        EndPaint(window, &paint);
        return 0;
    }
    if (message == WM_ERASEBKGND && image != nullptr) {
        return 1; // the picture covers the whole control
    }
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, PictureProc, 0);
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

bool IsPicture(const ControlTemplate& control) {
    return control.controlClass == ControlClass::Static &&
           (control.StaticType() == ss::Bitmap || control.StaticType() == ss::Icon);
}

} // namespace

// ---- the window ----

INT_PTR CALLBACK CDialogEx::Impl::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<Impl*>(lParam)->m_window = window;
    }
    auto* const impl = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, DWLP_USER));
    return impl != nullptr ? impl->Handle(message, wParam, lParam) : FALSE;
}

INT_PTR CDialogEx::Impl::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        SetUpControls();
        const bool focusFirst = m_owner.OnInitDialog();
        SyncSystemMenu();
        if (focusFirst) {
            // As a tab would: the first tab stop gets the focus and, if it is a push button, takes
            // Enter as the default button does (Wine's own initial focus leaves Enter to OK).
            const HWND first = GetNextDlgTabItem(m_window, nullptr, FALSE);
            SendMessageW(m_window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
        }
        return FALSE;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED) {
            return FALSE; // notifications of the combo and list boxes are nobody's business here
        }
        m_owner.SendWindowMessage({MessageKind::Command, static_cast<short>(LOWORD(wParam))});
        return TRUE;
    case WM_TIMER:
        m_owner.SendWindowMessage({MessageKind::Timer, static_cast<int>(wParam)});
        return TRUE;
    case WM_SYSCOMMAND:
        m_owner.SendWindowMessage({MessageKind::SysCommand, 0, static_cast<unsigned>(wParam), lParam});
        return TRUE;
    case WM_INITMENUPOPUP:
        if (HIWORD(lParam) != 0) {
            SyncSystemMenu();
        }
        return FALSE;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        m_paintDc = BeginPaint(m_window, &paint);
        m_owner.SendWindowMessage({MessageKind::Paint});
        EndPaint(m_window, &paint);
        m_paintDc = nullptr;
        return TRUE;
    }
    case WM_QUERYDRAGICON:
        return reinterpret_cast<INT_PTR>(m_bigIcon);
    case WM_WINDOWPOSCHANGING:
        // The dialog manager shows a modal dialog whatever its template says: off screen, every
        // show is taken out of the move on its way.
        if (win32::OffScreen()) {
            reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
        }
        return FALSE;
    default:
        return FALSE;
    }
}

HWND CDialogEx::Impl::Control(int controlId) const {
    return m_window != nullptr ? GetDlgItem(m_window, controlId) : nullptr;
}

// The children come in template order; pictures get their painter and their template image.
void CDialogEx::Impl::SetUpControls() {
    if ((GetWindowLongW(m_window, GWL_STYLE) & WS_SYSMENU) != 0) {
        m_systemMenu.emplace();
        m_systemMenuSynced = m_systemMenu->Items().size(); // what the system's menu has already
    }
    HWND child = GetWindow(m_window, GW_CHILD);
    for (const ControlTemplate& control : m_owner.m_template.controls) {
        if (child == nullptr) {
            break;
        }
        if (IsPicture(control)) {
            SetWindowSubclass(child, PictureProc, 0, reinterpret_cast<DWORD_PTR>(&m_pictures));
        }
        if (IsPicture(control) && control.StaticType() == ss::Bitmap && control.imageId != 0) {
            m_templateImages.push_back(
                std::make_unique<DibImage>(m_owner.m_resources.LoadBitmapResource(control.imageId)));
            ShowPicture(child, m_templateImages.back().get());
        }
        if (IsPicture(control) && control.StaticType() == ss::Icon) {
            m_templateIcons.push_back(std::make_unique<Icon>(Icon::Load(m_owner.m_resources, control.imageId)));
            if (!m_templateIcons.back()->IsNull()) {
                SendMessageW(child, STM_SETICON, reinterpret_cast<WPARAM>(m_templateIcons.back()->Get()->icon), 0);
            }
        }
        child = GetWindow(child, GW_HWNDNEXT);
    }
}

// A bitmap static takes the size of the picture it shows.
void CDialogEx::Impl::ShowPicture(HWND control, const DibImage* image) {
    Picture& picture = m_pictures[control];
    picture.image = image;
    SetWindowPos(control, nullptr, 0, 0, image->Width() * picture.zoom, image->Height() * picture.zoom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(control, nullptr, TRUE);
}

void CDialogEx::Impl::ExecuteDialogInit() {
    for (const DialogInitRecord& record : m_owner.m_template.initData) {
        const HWND combo = Control(record.controlId);
        if (combo == nullptr || record.message != kComboAddString) {
            continue;
        }
        const std::string_view text = record.data.substr(0, record.data.find('\0'));
        std::wstring item;
        for (const char c : text) {
            item.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c))); // Latin-1
        }
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
}

void CDialogEx::Impl::SyncSystemMenu() {
    const HMENU menu = m_systemMenu ? ::GetSystemMenu(m_window, FALSE) : nullptr;
    if (menu == nullptr) {
        return;
    }
    const auto& items = m_systemMenu->Items();
    for (; m_systemMenuSynced < items.size(); ++m_systemMenuSynced) {
        const CSystemMenu::Item& item = items[m_systemMenuSynced];
        if (item.IsSeparator()) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuW(menu, MF_STRING, item.id, win32::Wide(item.text).c_str());
        }
    }
    // Check marks and greying follow CheckItem and EnableItem whenever the menu is about to show.
    for (const CSystemMenu::Item& item : items) {
        if (item.checkable) {
            CheckMenuItem(menu, item.id, static_cast<UINT>(MF_BYCOMMAND | (item.checked ? MF_CHECKED : MF_UNCHECKED)));
        }
        if (!item.IsSeparator() && item.id != kScClose) {
            EnableMenuItem(menu, item.id, static_cast<UINT>(MF_BYCOMMAND | (item.enabled ? MF_ENABLED : MF_GRAYED)));
        }
    }
}

void CDialogEx::Impl::Reset() {
    for (CStatic* control : m_attached) {
        control->m_owner = nullptr;
        control->m_id = 0;
    }
    m_attached.clear();
    m_pictures.clear();
    m_templateImages.clear();
    m_templateIcons.clear();
    m_systemMenu.reset();
    m_systemMenuSynced = 0;
    m_bigIcon = nullptr;
    m_window = nullptr;
}

// ---- CDialogEx ----

CDialogEx::CDialogEx(const DialogTemplate& dialogTemplate, const ResourceTable& resources)
    : m_template(dialogTemplate), m_resources(resources), m_impl(std::make_unique<Impl>(*this)) {}

CDialogEx::~CDialogEx() = default;

// Owned by the active window, as a modal box of the program's main window is.
int CDialogEx::DoModal() {
    if (HasWindow()) {
        return -1;
    }
    const std::vector<std::uint16_t> words = win32::BuildDialogTemplate(m_template);
    const INT_PTR result =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(words.data()),
                                GetActiveWindow(), &Impl::DialogProc, reinterpret_cast<LPARAM>(m_impl.get()));
    m_impl->Reset();
    return static_cast<int>(result);
}

void CDialogEx::EndDialog(int result) {
    if (HasWindow()) {
        ::EndDialog(m_impl->m_window, result);
    }
}

bool CDialogEx::HasWindow() const {
    return m_impl->m_window != nullptr;
}

bool CDialogEx::OnInitDialog() {
    m_impl->ExecuteDialogInit();
    UpdateData(false);
    return true;
}

// Move, size, close (which comes back as Cancel) and the rest: the system's own handling.
void CDialogEx::OnSysCommand(unsigned id, std::intptr_t param) {
    if (HasWindow()) {
        DefWindowProcW(m_impl->m_window, WM_SYSCOMMAND, id, param);
    }
}

void CDialogEx::InvalidateWindow() {
    if (!HasWindow()) {
        return;
    }
    InvalidateRect(m_impl->m_window, nullptr, TRUE);
    for (const auto& [control, image] : m_impl->m_pictures) {
        InvalidateRect(control, nullptr, FALSE);
    }
}

void CDialogEx::SetPictureImage(int controlId, const DibImage& image) {
    if (const HWND control = m_impl->Control(controlId)) {
        m_impl->ShowPicture(control, &image);
    }
}

// Setting a running timer again replaces it; killing a stopped one does nothing.
void CDialogEx::SetTimer(int timerId, int periodMs) {
    if (HasWindow()) {
        ::SetTimer(m_impl->m_window, static_cast<UINT_PTR>(timerId), static_cast<UINT>(periodMs), nullptr);
    }
}

void CDialogEx::KillTimer(int timerId) {
    if (HasWindow()) {
        ::KillTimer(m_impl->m_window, static_cast<UINT_PTR>(timerId));
    }
}

// The box's own message loop keeps dispatching the owner's timer messages.
void CDialogEx::ShowMessage(std::u16string_view text) {
    if (win32::OffScreen()) { // nobody could answer a box that does not show
        std::fprintf(stderr, "%s: %s\n", win32::Utf8(win32::Wide(win32::ApplicationName())).c_str(),
                     win32::Utf8(win32::Wide(text)).c_str());
        return;
    }
    const std::wstring caption = win32::Wide(win32::ApplicationName());
    MessageBoxW(m_impl->m_window, win32::Wide(text).c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

void CDialogEx::UpdateData(bool saveAndValidate) {
    CDataExchange exchange(*this, saveAndValidate);
    DoDataExchange(exchange);
}

CSystemMenu* CDialogEx::GetSystemMenu() {
    return m_impl->m_systemMenu ? &*m_impl->m_systemMenu : nullptr;
}

void CDialogEx::SetCaption(std::u16string_view caption) {
    if (HasWindow()) {
        SetWindowTextW(m_impl->m_window, win32::Wide(caption).c_str());
    }
}

void CDialogEx::SetIcon(const Icon& icon, bool bigIcon) {
    if (!HasWindow() || icon.IsNull()) {
        return;
    }
    if (bigIcon) {
        m_impl->m_bigIcon = icon.Get()->icon;
    }
    const HICON shown = !bigIcon && icon.Get()->smallIcon != nullptr ? icon.Get()->smallIcon : icon.Get()->icon;
    SendMessageW(m_impl->m_window, WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(shown));
}

bool CDialogEx::IsIconic() const {
    return HasWindow() && ::IsIconic(m_impl->m_window) != FALSE;
}

void CDialogEx::FitWindowToControl(int controlId) {
    const HWND control = m_impl->Control(controlId);
    if (!HasWindow() || control == nullptr) {
        return;
    }
    RECT least{0, 0, m_template.width, m_template.height};
    MapDialogRect(m_impl->m_window, &least);
    RECT placed{};
    GetWindowRect(control, &placed);
    MapWindowPoints(HWND_DESKTOP, m_impl->m_window, reinterpret_cast<POINT*>(&placed), 2);
    // The template's size while the control fits in it (so the window shrinks back to it exactly);
    // beyond it, the control's left margin on the far side as well.
    const LONG margin = placed.left;
    RECT frame{0, 0, placed.right > least.right ? placed.right + margin : least.right,
               placed.bottom > least.bottom ? placed.bottom + margin : least.bottom};
    const auto style = static_cast<DWORD>(GetWindowLongW(m_impl->m_window, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongW(m_impl->m_window, GWL_EXSTYLE));
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    SetWindowPos(m_impl->m_window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CDialogEx::SetPictureZoom(int controlId, int zoom) {
    const HWND control = m_impl->Control(controlId);
    if (control == nullptr) {
        return;
    }
    Impl::Picture& picture = m_impl->m_pictures[control];
    picture.zoom = std::max(zoom, 1);
    if (picture.image != nullptr) {
        m_impl->ShowPicture(control, picture.image);
    }
}

// The program is aware of the system's DPI: 96 is the unscaled desktop.
int CDialogEx::WholeDisplayScale() const {
    const HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    return std::max(1, dpi / 96);
}

PixelRect CDialogEx::ClientRect() const {
    RECT rect{};
    if (!HasWindow() || GetClientRect(m_impl->m_window, &rect) == FALSE) {
        return {};
    }
    return {0, 0, rect.right - rect.left, rect.bottom - rect.top};
}

void CDialogEx::RegisterAttached(CStatic& control) {
    m_impl->m_attached.push_back(&control);
}

// ---- data exchange ----

void CDataExchange::Control(int controlId, CStatic& control) {
    if (control.IsAttached() || m_dialog.m_impl->Control(controlId) == nullptr) {
        return;
    }
    control.m_owner = &m_dialog;
    control.m_id = controlId;
    m_dialog.RegisterAttached(control);
}

// To the control: the first item that begins with the text, case ignored; else the text itself.
void CDataExchange::ComboString(int controlId, std::u16string& value) {
    const HWND combo = m_dialog.m_impl->Control(controlId);
    if (combo == nullptr) {
        return;
    }
    if (m_bSaveAndValidate) {
        value = WindowText(combo);
        return;
    }
    const std::wstring text = win32::Wide(value);
    if (SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str())) ==
        CB_ERR) {
        SetWindowTextW(combo, text.c_str());
    }
}

void CDataExchange::ListString(int controlId, std::u16string& value) {
    const HWND list = m_dialog.m_impl->Control(controlId);
    if (list == nullptr) {
        return;
    }
    if (m_bSaveAndValidate) {
        const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
        value = selected == LB_ERR ? std::u16string() : ListItemText(list, static_cast<WPARAM>(selected));
        return;
    }
    // An empty list selects nothing: the frame log, exchanged after every frame, is not copied.
    if (SendMessageW(list, LB_GETCOUNT, 0, 0) <= 0) {
        return;
    }
    const std::wstring text = win32::Wide(value);
    SendMessageW(list, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
}

// ---- painting ----

void CPaintDC::EraseIconBackground() {
    const HDC dc = m_dialog.GetImpl().m_paintDc;
    if (dc != nullptr) {
        SendMessageW(m_dialog.GetImpl().m_window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    }
}

void CPaintDC::DrawIcon(int x, int y, const Icon& icon) {
    const HDC dc = m_dialog.GetImpl().m_paintDc;
    if (dc != nullptr && !icon.IsNull()) {
        ::DrawIcon(dc, x, y, icon.Get()->icon);
    }
}

namespace win32 {

HWND WindowOf(CDialogEx& dialog) {
    return dialog.GetImpl().m_window;
}

} // namespace win32

} // namespace platform
