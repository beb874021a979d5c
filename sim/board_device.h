#pragma once
// The simulated board as a capture device: the firmware on its microcontroller, the LCD on its
// pins or behind an I2C expander, and the frames of every bus cycle for the device's line.
//
// A start byte is a power-on: the board and the module start from reset at simulated time 0, so
// the transfer log's indexes, the frames and the timing checker's findings all count from the
// same start. Before the first start byte the board is off.
//
// Pace: in step with the wall clock, or as fast as the line takes the frames (--fast). Either way
// a firmware that makes more frames than the line carries is held back (its simulated time runs
// slower than the wall clock) rather than its frames dropped.

#include "bus/timing_checker.h"
#include "platform/source_device.h"
#include "sim/avr_board.h"
#include "sim/lcd_pins.h"
#include "sim/lcd_simulation.h"
#include "sim/pin_map.h"
#include "sim/twi_expander.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct BoardSettings {
    CAvrBoard::Settings board;
    LcdWiring wiring;
    TimingSettings timing;
    bool fast = false;
    // The board stops here (a headless run's --for, in simulated time).
    std::optional<std::uint64_t> stopAtNs;
};

class CBoardDevice final : public platform::IDeviceSource, private ITimingFindingSink {
public:
    // nullptr with the reason in error.
    static std::unique_ptr<CBoardDevice> Make(const BoardSettings& settings, std::string& error);
    ~CBoardDevice() override;
    CBoardDevice(const CBoardDevice&) = delete;
    CBoardDevice& operator=(const CBoardDevice&) = delete;

    // Set before the device's line starts; called from its thread.
    void OnUartByte(std::function<void(std::uint8_t)> handler);
    void OnFinding(std::function<void(const TimingFinding&)> handler) { m_onFinding = std::move(handler); }

    void Start() override;
    std::chrono::microseconds Produce(std::vector<std::uint8_t>& out) override;

    // Runs the board to the time at once, from this thread, with no line: for tests and benchmarks.
    void RunFor(std::uint64_t ns, std::vector<std::uint8_t>& frames);

    // From any thread.
    bool Finished() const { return m_finished; }
    std::uint64_t SimulatedNs() const { return m_simulatedNs; }
    std::uint64_t Transfers() const { return m_transfers; }
    // What went wrong besides timing: a firmware that stopped or never touched the LCD. Empty if
    // nothing did.
    std::string Problems() const;
    std::string TimingSummary() const;
    std::uint64_t TimingFindings() const;
    // Not while the device's line runs the board.
    const CTimingChecker& Checker() const { return m_lcd.Checker(); }
    const CModuleController& Module() const { return m_lcd.Module(); }

private:
    explicit CBoardDevice(const BoardSettings& settings, std::unique_ptr<CAvrBoard> board);
    void OnFinding(const TimingFinding& finding) override;
    void RunTo(std::uint64_t ns, bool yieldToLine);
    bool Touched() const;

    const BoardSettings m_settings;
    std::unique_ptr<CAvrBoard> m_board;
    CLcdSimulation m_lcd;
    std::unique_ptr<CLcdPins> m_pins;
    std::unique_ptr<CTwiExpander> m_expander;
    std::function<void(const TimingFinding&)> m_onFinding;

    bool m_poweredOn = false;
    std::chrono::steady_clock::time_point m_lastWall{};
    std::atomic<bool> m_finished{false};
    std::atomic<std::uint64_t> m_simulatedNs{0};
    std::atomic<std::uint64_t> m_transfers{0};
    mutable std::mutex m_mutex; // the checker's summary and the problems, read from other threads
    bool m_stopped = false;
};
