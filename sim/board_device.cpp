#include "sim/board_device.h"

#include <algorithm>

namespace {

// In step with the wall clock the board runs in slices of at most this much simulated time, so
// a line that falls behind holds it back soon.
constexpr std::uint64_t kSliceNs = 2'000'000;
// As fast as it can, a slice ends once this many frame bytes are made, or after kFastSliceNs.
constexpr std::size_t kFastSliceBytes = 512;
constexpr std::uint64_t kFastSliceNs = 1'000'000;

} // namespace

std::unique_ptr<CBoardDevice> CBoardDevice::Make(const BoardSettings& settings, std::string& error) {
    std::unique_ptr<CAvrBoard> board = CAvrBoard::Load(settings.board, error);
    if (!board) {
        return nullptr;
    }
    const ExpanderLayout* layout = nullptr;
    if (settings.wiring.kind == LcdWiring::Kind::Expander) {
        layout = FindExpanderLayout(settings.wiring.expanderLayout);
        if (layout == nullptr) {
            error = "no expander layout \"" + settings.wiring.expanderLayout + "\"";
            return nullptr;
        }
    }
    std::unique_ptr<CBoardDevice> device(new CBoardDevice(settings, std::move(board)));
    if (layout != nullptr) {
        device->m_expander =
            std::make_unique<CTwiExpander>(*device->m_board, settings.wiring.expanderAddress, *layout, device->m_lcd);
    } else {
        device->m_pins = std::make_unique<CLcdPins>(*device->m_board, settings.wiring, device->m_lcd);
    }
    return device;
}

CBoardDevice::CBoardDevice(const BoardSettings& settings, std::unique_ptr<CAvrBoard> board)
    : m_settings(settings), m_board(std::move(board)), m_lcd(settings.timing, this) {}

CBoardDevice::~CBoardDevice() = default;

void CBoardDevice::OnUartByte(std::function<void(std::uint8_t)> handler) {
    m_board->OnUartByte(std::move(handler));
}

void CBoardDevice::Start() {
    const std::lock_guard lock(m_mutex);
    m_board->PowerOn();
    m_lcd.Restart();
    if (m_pins) {
        m_pins->Restart();
    }
    if (m_expander) {
        m_expander->Restart();
    }
    m_poweredOn = true;
    m_stopped = false;
    m_lastWall = std::chrono::steady_clock::now();
    m_finished = false;
    m_simulatedNs = 0;
    m_transfers = 0;
}

std::chrono::microseconds CBoardDevice::Produce(std::vector<std::uint8_t>& out) {
    if (!m_poweredOn || m_finished) {
        return std::chrono::milliseconds(50);
    }
    std::uint64_t target = m_board->NowNs() + kFastSliceNs;
    if (!m_settings.fast) {
        // The wall clock's time since the last slice, but never a catch-up burst after the line
        // held the board back.
        const auto now = std::chrono::steady_clock::now();
        const auto elapsed =
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_lastWall).count());
        m_lastWall = now;
        target = m_board->NowNs() + std::min(elapsed, kSliceNs);
    }
    RunTo(target, m_settings.fast);
    out.insert(out.end(), m_lcd.Frames().begin(), m_lcd.Frames().end());
    m_lcd.Frames().clear();
    return m_settings.fast ? std::chrono::microseconds(0) : std::chrono::microseconds(1000);
}

void CBoardDevice::RunFor(std::uint64_t ns, std::vector<std::uint8_t>& frames) {
    RunTo(m_board->NowNs() + ns, false);
    frames.insert(frames.end(), m_lcd.Frames().begin(), m_lcd.Frames().end());
    m_lcd.Frames().clear();
}

// In slices; yielding to the line, the run stops early once enough frames wait for it.
void CBoardDevice::RunTo(std::uint64_t ns, bool yieldToLine) {
    const std::lock_guard lock(m_mutex);
    if (m_settings.stopAtNs) {
        ns = std::min(ns, *m_settings.stopAtNs);
    }
    while (m_board->NowNs() < ns && m_board->IsRunning()) {
        m_board->RunUntilNs(std::min(ns, m_board->NowNs() + kFastSliceNs / 4));
        if (yieldToLine && m_lcd.Frames().size() >= kFastSliceBytes) {
            break;
        }
    }
    // Changes held for their instant are complete: the firmware's next change comes with a later
    // instruction, at a later time.
    if (m_pins) {
        m_pins->Flush();
    }
    if (m_expander) {
        m_expander->Flush();
    }
    const bool atEnd = m_settings.stopAtNs && m_board->NowNs() >= *m_settings.stopAtNs;
    m_stopped = !m_board->IsRunning();
    m_simulatedNs = m_board->NowNs();
    m_transfers = m_lcd.Transfers();
    m_finished = atEnd || m_stopped;
}

void CBoardDevice::OnFinding(const TimingFinding& finding) {
    if (m_onFinding) {
        m_onFinding(finding);
    }
}

bool CBoardDevice::Touched() const {
    return (m_pins && m_pins->Touched()) || (m_expander && m_expander->Touched());
}

std::string CBoardDevice::Problems() const {
    const std::lock_guard lock(m_mutex);
    std::string problems;
    if (m_stopped) {
        problems += "the firmware stopped at " + std::to_string(m_board->NowNs() / 1'000'000) +
                    " ms of simulated time (it crashed, or slept with interrupts off)\n";
    }
    if (m_poweredOn && !Touched()) {
        problems += m_settings.wiring.kind == LcdWiring::Kind::Expander
                        ? "the firmware never addressed the expander at " + m_settings.wiring.Describe() +
                              ": check --lcd (address, or the I2C wiring)\n"
                        : "the firmware never drove the LCD's pins (" + m_settings.wiring.Describe() +
                              "): check --lcd against the firmware's wiring\n";
    }
    return problems;
}

std::string CBoardDevice::TimingSummary() const {
    const std::lock_guard lock(m_mutex);
    return m_lcd.Checker().Summary();
}

std::uint64_t CBoardDevice::TimingFindings() const {
    const std::lock_guard lock(m_mutex);
    return m_lcd.Checker().Total();
}
