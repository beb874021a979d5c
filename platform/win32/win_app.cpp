// The application object on Win32: common controls, restart registration, the message loop.
#include "platform/framework/win_app.h"

#include "platform/win32/module_name.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/windows_api.h"

#include <array>
#include <cstdlib>
#include <utility>

namespace platform {
namespace {

CWinApp* g_application = nullptr; // the one application object, for the ending guards

std::u16string WithoutFolderAndExtension(std::u16string_view path) {
    const std::size_t slash = path.find_last_of(u"\\/");
    std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind(u'.');
    return std::u16string(dot == std::u16string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

std::u16string FreshRestartId() {
    GUID id{};
    std::array<wchar_t, 40> text{};
    if (CoCreateGuid(&id) != S_OK || StringFromGUID2(id, text.data(), static_cast<int>(text.size())) == 0) {
        return {};
    }
    return win32::FromWide(text.data());
}

} // namespace

namespace win32 {

std::u16string ApplicationName() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2); // a long path was cut short
    }
    return WithoutFolderAndExtension(FromWide(path));
}

} // namespace win32

std::u16string ApplicationNameFromPath(std::string_view programPath) {
    const int size = static_cast<int>(programPath.size());
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, programPath.data(), size, nullptr, 0)),
                      L'\0');
    MultiByteToWideChar(CP_ACP, 0, programPath.data(), size, wide.data(), static_cast<int>(wide.size()));
    return WithoutFolderAndExtension(win32::FromWide(wide));
}

struct CWinApp::Impl {
    std::u16string m_appName;
};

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

// The program path is not used: the module knows its own file name in full UTF-16.
CWinApp::CWinApp(const char*) : m_impl(std::make_unique<Impl>()) {
    m_impl->m_appName = win32::ApplicationName();
    g_application = this;
    // exit() from anywhere (a library, a console handler) skips the stack: the guards still run.
    static const bool registered = std::atexit(&CWinApp::RunEndingGuards) == 0;
    static_cast<void>(registered);
}

CWinApp::~CWinApp() {
    g_application = nullptr;
}

CWinApp* CWinApp::Current() {
    return g_application;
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

// InitInstance runs the program's dialog; true would ask for a message loop of the application's own.
int CWinApp::Run() {
    if (!InitInstance()) {
        return 0;
    }
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

const std::u16string& CWinApp::AppName() const {
    return m_impl->m_appName;
}

// The common controls first, then the restart registration; results are not examined.
bool CWinApp::InitInstance() {
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    if ((m_restartManagerSupportFlags & kRestartFlag) == 0) {
        return true;
    }
    m_restartId = FreshRestartId();
    const std::wstring commandLine = win32::Wide(RestartSwitch(m_restartId));
    m_restartRegistered = RegisterApplicationRestart(commandLine.c_str(), 0) == S_OK;
    return true;
}

// Nothing is read or written: the key only says where settings would live.
void CWinApp::SetRegistryKey(std::u16string_view organisation) {
    m_registryKey = organisation;
}

// The manifest's dependency on common controls 6 already gives the controls the system's look.
void CWinApp::SetNativeVisualStyle() {}

} // namespace platform
