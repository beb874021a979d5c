// The interval timer on a message-only window of its own: WM_TIMER arrives on the window thread,
// as the dialog's own timers do, and the window goes with the timer.
#include "platform/framework/interval_timer.h"

#include "platform/win32/windows_api.h"

#include <utility>

namespace platform {
namespace {

constexpr UINT_PTR kTimerId = 1;
constexpr wchar_t kClassName[] = L"TessaryIntervalTimer";

} // namespace

struct CIntervalTimer::Impl {
    Impl() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &Impl::WindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        RegisterClassW(&windowClass); // fails harmlessly once the class exists
        m_window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                                   nullptr);
        if (m_window != nullptr) {
            SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        }
    }
    ~Impl() {
        if (m_window != nullptr) {
            DestroyWindow(m_window);
        }
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* const impl = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_TIMER && impl != nullptr) {
            impl->Tick();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    void Begin(int ms, bool once, std::function<void()> onTick) {
        m_onTick = std::move(onTick);
        m_once = once;
        m_active = m_window != nullptr &&
                   ::SetTimer(m_window, kTimerId, static_cast<UINT>(ms > 0 ? ms : USER_TIMER_MINIMUM), nullptr) != 0;
    }

    void End() {
        if (m_active) {
            ::KillTimer(m_window, kTimerId);
        }
        m_active = false;
    }

    // The function may restart or stop this very timer: it runs on a copy.
    void Tick() {
        if (!m_active) {
            return;
        }
        if (m_once) {
            End();
        }
        const std::function<void()> onTick = m_onTick;
        onTick();
    }

    HWND m_window = nullptr;
    std::function<void()> m_onTick;
    bool m_once = false;
    bool m_active = false;
};

CIntervalTimer::CIntervalTimer() : m_impl(std::make_unique<Impl>()) {}

CIntervalTimer::~CIntervalTimer() = default;

void CIntervalTimer::Start(int periodMs, std::function<void()> onTick) {
    m_impl->Begin(periodMs, false, std::move(onTick));
}

void CIntervalTimer::StartOnce(int delayMs, std::function<void()> onTick) {
    m_impl->Begin(delayMs, true, std::move(onTick));
}

void CIntervalTimer::Stop() {
    m_impl->End();
}

bool CIntervalTimer::IsActive() const {
    return m_impl->m_active;
}

} // namespace platform
