// CIntervalTimer on QTimer: ticks come from the window thread's event loop, nested loops included.
#include "platform/framework/interval_timer.h"

#include <QTimer>

namespace platform {

struct CIntervalTimer::Impl {
    QTimer timer;
    std::function<void()> onTick;
};

CIntervalTimer::CIntervalTimer() : m_impl(std::make_unique<Impl>()) {
    QObject::connect(&m_impl->timer, &QTimer::timeout, &m_impl->timer, [impl = m_impl.get()] {
        // A copy: the function may replace or stop this very timer.
        const std::function<void()> onTick = impl->onTick;
        if (onTick) {
            onTick();
        }
    });
}

CIntervalTimer::~CIntervalTimer() = default;

void CIntervalTimer::Start(int periodMs, std::function<void()> onTick) {
    m_impl->onTick = std::move(onTick);
    m_impl->timer.setSingleShot(false);
    m_impl->timer.start(periodMs);
}

void CIntervalTimer::StartOnce(int delayMs, std::function<void()> onTick) {
    m_impl->onTick = std::move(onTick);
    m_impl->timer.setSingleShot(true);
    m_impl->timer.start(delayMs);
}

void CIntervalTimer::Stop() {
    m_impl->timer.stop();
}

bool CIntervalTimer::IsActive() const {
    return m_impl->timer.isActive();
}

} // namespace platform
