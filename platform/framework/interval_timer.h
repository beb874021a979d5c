#pragma once
// A timer of the window thread that calls a function, for work that belongs to no window message:
// flushing a recording, refreshing a log window, ending a timed run.
#include <functional>
#include <memory>

namespace platform {

class CIntervalTimer {
public:
    CIntervalTimer();
    ~CIntervalTimer();
    CIntervalTimer(const CIntervalTimer&) = delete;
    CIntervalTimer& operator=(const CIntervalTimer&) = delete;

    // Calls onTick every periodMs (once, after delayMs, for StartOnce); a running timer is replaced.
    void Start(int periodMs, std::function<void()> onTick);
    void StartOnce(int delayMs, std::function<void()> onTick);
    void Stop();
    bool IsActive() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
