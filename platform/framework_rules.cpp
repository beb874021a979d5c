// The parts of the dialog framework that do not depend on the toolkit: list-box matching and
// ordering as Windows applies them, the dialog's message routing and default handlers, picture
// members, the system menu's items, the restart switch.
#include "platform/framework/desktop.h"
#include "platform/framework/dialog.h"
#include "platform/framework/table_window.h"
#include "platform/framework/win_app.h"

#include <algorithm>
#include <cstdlib>

namespace platform {
namespace {

char16_t FoldCase(char16_t c) {
    const bool asciiUpper = c >= u'A' && c <= u'Z';
    const bool latinUpper = c >= 0xC0 && c <= 0xDE && c != 0xD7;
    return (asciiUpper || latinUpper) ? static_cast<char16_t>(c + 0x20) : c;
}

bool LessIgnoringCase(std::u16string_view a, std::u16string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y) { return FoldCase(x) < FoldCase(y); });
}

} // namespace

bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char16_t a, char16_t b) { return FoldCase(a) == FoldCase(b); });
}

int FindStringPrefix(const std::vector<std::u16string>& items, std::u16string_view prefix) {
    const auto found = std::find_if(items.begin(), items.end(), [prefix](const std::u16string& item) {
        return StartsWithIgnoringCase(item, prefix);
    });
    return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

std::size_t SortedInsertPosition(const std::vector<std::u16string>& items, std::u16string_view text) {
    const auto after = std::find_if(items.begin(), items.end(),
                                    [text](const std::u16string& item) { return LessIgnoringCase(text, item); });
    return static_cast<std::size_t>(after - items.begin());
}

// ---- the dialog's message handling, as the system's dialog procedure would route it ----

void CDialogEx::SendWindowMessage(const WindowMessage& message) {
    if (!OnWndMsg(message)) {
        DefaultHandling(message);
    }
}

void CDialogEx::DefaultHandling(const WindowMessage& message) {
    switch (message.kind) {
    case MessageKind::Command:
        if (message.id == kIdOk) {
            OnOK();
        } else if (message.id == kIdCancel) {
            OnCancel();
        }
        break;
    case MessageKind::SysCommand:
        OnSysCommand(message.command, message.param);
        break;
    case MessageKind::Timer:
        OnTimer(message.id);
        break;
    case MessageKind::Paint:
        OnPaint();
        break;
    }
}

void CDialogEx::OnOK() {
    UpdateData(true);
    EndDialog(kIdOk);
}

void CDialogEx::OnCancel() {
    EndDialog(kIdCancel);
}

void CDialogEx::DoDataExchange(CDataExchange&) {}

bool CDialogEx::OnWndMsg(const WindowMessage&) {
    return false;
}

// A timer nobody maps and the background need nothing from the dialog (the system erased it).
void CDialogEx::OnTimer(int) {}
void CDialogEx::OnPaint() {}

bool CStatic::SetBitmap(const DibImage& image) {
    if (m_owner == nullptr) {
        return false;
    }
    m_owner->SetPictureImage(m_id, image);
    return true;
}

CSystemMenu::CSystemMenu() {
    m_items.push_back({kScClose, u"&Close"});
}

void CSystemMenu::AppendSeparator() {
    m_items.push_back({0, {}});
}

void CSystemMenu::AppendString(unsigned id, std::u16string_view text) {
    m_items.push_back({id, std::u16string(text)});
}

void CSystemMenu::AppendCheckItem(unsigned id, std::u16string_view text, bool checked) {
    m_items.push_back({id, std::u16string(text), true, checked});
}

bool CSystemMenu::CheckItem(unsigned id, bool checked) {
    const auto item =
        std::find_if(m_items.begin(), m_items.end(), [id](const Item& i) { return i.id == id && i.checkable; });
    if (item == m_items.end()) {
        return false;
    }
    item->checked = checked;
    return true;
}

bool CSystemMenu::EnableItem(unsigned id, bool enabled) {
    const auto item = std::find_if(m_items.begin(), m_items.end(), [id](const Item& i) { return i.id == id; });
    if (id == 0 || item == m_items.end()) {
        return false;
    }
    item->enabled = enabled;
    return true;
}

const CSystemMenu::Item* CSystemMenu::Find(unsigned id) const {
    const auto item = std::find_if(m_items.begin(), m_items.end(), [id](const Item& i) { return i.id == id; });
    return id == 0 || item == m_items.end() ? nullptr : &*item;
}

std::u16string RestartSwitch(std::u16string_view restartId) {
    return u"/RestartByRestartManager:" + std::u16string(restartId);
}

// ---- the application object's ending guards ----

namespace {
CWinApp* g_application = nullptr; // the one application object, for the ending guards
} // namespace

CEndingGuard::CEndingGuard(std::function<void()> step) : m_step(std::move(step)) {
    if (g_application != nullptr) {
        g_application->m_endingGuards.push_back(this);
    }
}

CEndingGuard::~CEndingGuard() {
    if (g_application != nullptr) {
        std::erase(g_application->m_endingGuards, this);
    }
}

CWinApp* CWinApp::Current() {
    return g_application;
}

void CWinApp::MakeCurrent(CWinApp* application) {
    g_application = application;
    // exit() from anywhere (the toolkit on a lost display, a library, a console handler) skips the
    // stack: the guards still alive then run on the way out.
    static const bool registered = std::atexit(&CWinApp::RunEndingGuards) == 0;
    static_cast<void>(registered);
}

void CWinApp::RunEndingGuards() {
    if (g_application == nullptr) {
        return;
    }
    const std::vector<const CEndingGuard*> guards = g_application->m_endingGuards;
    for (const CEndingGuard* const guard : guards) {
        guard->Run();
    }
}

PixelRect PlaceBeside(const PixelRect& owner, int width, int height, const PixelRect& screen) {
    constexpr int kGap = 8;
    const auto within = [](int value, int low, int high) { return std::max(low, std::min(value, high)); };
    const int top = within(owner.y, screen.y, screen.y + screen.height - height);
    const int right = owner.x + owner.width + kGap;
    if (right + width <= screen.x + screen.width) {
        return {right, top, width, height};
    }
    const int left = owner.x - kGap - width;
    if (left >= screen.x) {
        return {left, top, width, height};
    }
    // Neither side has room: the side with more of it, pushed back inside the area.
    const int roomRight = screen.x + screen.width - (owner.x + owner.width);
    const int roomLeft = owner.x - screen.x;
    const int x = roomRight >= roomLeft ? screen.x + screen.width - width : screen.x;
    return {std::max(screen.x, x), top, width, height};
}

std::u16string FilterExtension(std::u16string_view filter) {
    const auto dot = filter.find(u"*.");
    if (dot == std::u16string_view::npos) {
        return {};
    }
    const auto end = filter.find_first_of(u"); ", dot + 2);
    return std::u16string(filter.substr(dot + 2, end == std::u16string_view::npos ? end : end - dot - 2));
}

namespace {
std::size_t FileNameStart(const std::string& path) {
#ifdef _WIN32
    const auto slash = path.find_last_of("/\\");
#else
    const auto slash = path.rfind('/');
#endif
    return slash == std::string::npos ? 0 : slash + 1;
}
} // namespace

std::string WithDefaultExtension(const std::string& path, std::u16string_view extension) {
    const std::size_t start = FileNameStart(path);
    if (extension.empty() || start == path.size() || path.find('.', start + 1) != std::string::npos) {
        return path;
    }
    std::string result = path + ".";
    for (const char16_t unit : extension) {
        result.push_back(static_cast<char>(unit)); // extensions in filters are ASCII
    }
    return result;
}

std::string FolderOfFile(const std::string& path) {
    const std::size_t start = FileNameStart(path);
    if (start == 0) {
        return {};
    }
    // The root (and a drive's root) keeps its separator; any other folder loses it.
    const bool root = start == 1 || (start >= 3 && path[start - 2] == ':');
    return path.substr(0, root ? start : start - 1);
}

} // namespace platform
