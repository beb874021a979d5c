// The application object on Win32: common controls, restart registration, the message loop, the
// console's control events and the command line in UTF-8.
#include "platform/framework/win_app.h"

#include "platform/win32/app_impl.h"
#include "platform/win32/module_name.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/windows_api.h"

#include <shellapi.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace platform {
namespace {

// What the console's handler thread may touch: the window thread's ending window, the sign that the
// run has finished, and whether an ending is under way. Set before the handler is installed.
HWND g_endingWindow = nullptr;
HANDLE g_finished = nullptr;
std::atomic<bool> g_ending = false;

constexpr UINT kEndMessage = WM_APP + 1;
constexpr wchar_t kEndingClass[] = L"TessaryEnding";
// Windows ends the process five seconds after the console closed, whatever the handler does.
constexpr DWORD kCloseWaitMs = 4500;

// Every open dialog of the window thread ends as Escape would end it, innermost and outer alike
// (each ends when its loop next looks); a message box or the save dialog ends as cancelled.
BOOL CALLBACK CancelDialog(HWND window, LPARAM) {
    std::array<wchar_t, 16> name{};
    if (GetClassNameW(window, name.data(), static_cast<int>(name.size())) > 0 &&
        std::wstring_view(name.data()) == L"#32770") {
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
    return TRUE;
}

LRESULT CALLBACK EndingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kEndMessage) {
        EnumThreadWindows(GetCurrentThreadId(), CancelDialog, 0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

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

// Runs on a thread of the system's: it only posts to the window thread. A second Ctrl+C or
// Ctrl+Break goes on to the default handler, which ends the process at once; a closing console
// ends the process as soon as the handler returns, so the handler waits for the outputs first.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    const bool first = !g_ending.exchange(true);
    if (first) {
        PostMessageW(g_endingWindow, kEndMessage, 0, 0);
    }
    if (event == CTRL_CLOSE_EVENT) {
        WaitForSingleObject(g_finished, kCloseWaitMs);
        return TRUE;
    }
    return first ? TRUE : FALSE;
}

} // namespace win32

namespace {

bool HasStandardHandle(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

} // namespace

void ConnectStandardStreams() {
    const bool outputMissing = !HasStandardHandle(STD_OUTPUT_HANDLE);
    const bool errorMissing = !HasStandardHandle(STD_ERROR_HANDLE);
    if ((!outputMissing && !errorMissing) || AttachConsole(ATTACH_PARENT_PROCESS) == FALSE) {
        return;
    }
    if (outputMissing) {
        [[maybe_unused]] const std::FILE* const output = std::freopen("CONOUT$", "w", stdout);
    }
    if (errorMissing) {
        [[maybe_unused]] const std::FILE* const error = std::freopen("CONOUT$", "w", stderr);
    }
}

std::vector<std::string> ProgramArguments(int, char**) {
    int count = 0;
    wchar_t** const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int i = 1; arguments != nullptr && i < count; ++i) {
        result.push_back(win32::Utf8(arguments[i]));
    }
    LocalFree(arguments);
    return result;
}

std::u16string ApplicationNameFromPath(std::string_view programPath) {
    const int size = static_cast<int>(programPath.size());
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, programPath.data(), size, nullptr, 0)),
                      L'\0');
    MultiByteToWideChar(CP_ACP, 0, programPath.data(), size, wide.data(), static_cast<int>(wide.size()));
    return WithoutFolderAndExtension(win32::FromWide(wide));
}

// The ending window lives on the thread that made the application object, the window thread; the
// console's control events reach it there. The program's console is its parent's, when it has one:
// a window program gets none of its own.
struct CWinApp::Impl {
    Impl() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &EndingProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kEndingClass;
        RegisterClassW(&windowClass); // fails harmlessly once the class exists
        m_endingWindow = CreateWindowExW(0, kEndingClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                         GetModuleHandleW(nullptr), nullptr);
        m_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (m_endingWindow == nullptr || m_finished == nullptr) {
            return;
        }
        g_endingWindow = m_endingWindow;
        g_finished = m_finished;
        g_ending = false;
        AttachConsole(ATTACH_PARENT_PROCESS);
        m_handling = SetConsoleCtrlHandler(&win32::OnConsoleEvent, TRUE) != FALSE;
    }
    ~Impl() {
        Finish();
        if (m_handling) {
            SetConsoleCtrlHandler(&win32::OnConsoleEvent, FALSE);
        }
        g_endingWindow = nullptr;
        g_finished = nullptr;
        if (m_endingWindow != nullptr) {
            DestroyWindow(m_endingWindow);
        }
        if (m_finished != nullptr) {
            CloseHandle(m_finished);
        }
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // The run is over and its outputs are written: a closing console may end the process now.
    void Finish() const {
        if (m_finished != nullptr) {
            SetEvent(m_finished);
        }
    }

    std::u16string m_appName;
    HWND m_endingWindow = nullptr;
    HANDLE m_finished = nullptr;
    bool m_handling = false;
};

// The program path is not used: the module knows its own file name in full UTF-16.
CWinApp::CWinApp(const char*, bool offScreen) : m_impl(std::make_unique<Impl>()), m_offScreen(offScreen) {
    m_impl->m_appName = win32::ApplicationName();
    MakeCurrent(this);
}

CWinApp::~CWinApp() {
    MakeCurrent(nullptr);
}

// InitInstance runs the program's dialog; true would ask for a message loop of the application's own.
int CWinApp::Run() {
    if (!InitInstance()) {
        m_impl->Finish();
        return 0;
    }
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    m_impl->Finish();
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
