#pragma once
// The About box with a probe that runs on a timer tick until it says it is done, for tests that
// look at a box while its loop runs. The timer is off while the probe runs, so a probe may run a
// box of its own; a box whose probe never finishes ends with kWatchdogResult.
#include "app/about_dlg.h"

#include <functional>
#include <utility>

namespace tessary_test {

constexpr int kProbeTimer = 999;
constexpr int kWatchdogTimer = 998;
constexpr int kWatchdogResult = -2;
constexpr int kProbeMs = 20;

class CProbedBox : public CAboutDlg {
public:
    explicit CProbedBox(std::function<bool(CProbedBox&)> probe) : m_probe(std::move(probe)) {}

protected:
    bool OnInitDialog() override {
        const bool result = CAboutDlg::OnInitDialog();
        SetTimer(kProbeTimer, kProbeMs);
        SetTimer(kWatchdogTimer, 30000);
        return result;
    }
    bool OnWndMsg(const platform::WindowMessage& message) override {
        if (message.kind == platform::MessageKind::Timer && message.id == kWatchdogTimer) {
            EndDialog(kWatchdogResult);
            return true;
        }
        if (message.kind == platform::MessageKind::Timer && message.id == kProbeTimer) {
            KillTimer(kProbeTimer);
            if (!m_probe(*this)) {
                SetTimer(kProbeTimer, kProbeMs);
            }
            return true;
        }
        return CAboutDlg::OnWndMsg(message);
    }

private:
    std::function<bool(CProbedBox&)> m_probe;
};

} // namespace tessary_test
