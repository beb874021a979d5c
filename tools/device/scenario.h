#pragma once
// What the virtual capture device plays after each start byte: the built-in demo, a script of
// transfers, or a recorded byte stream.

#include "link/frame_encoder.h"
#include "link/recording_file.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct DeviceStep {
    enum class Kind { Transfer, Cycle, Pause, Bytes, At };
    Kind kind = Kind::Transfer;
    BusTransfer transfer{};          // Transfer; for a Cycle, value holds the data lines D7-D0
    std::uint32_t pauseMs = 0;       // Pause
    std::vector<std::uint8_t> bytes; // Bytes: sent as they stand
    std::chrono::nanoseconds at{};   // At: what follows is due this long after the start (not with --fast)

    static DeviceStep Instruction(std::uint8_t value) { return {Kind::Transfer, {false, false, value}, 0, {}, {}}; }
    static DeviceStep Data(std::uint8_t value) { return {Kind::Transfer, {true, false, value}, 0, {}, {}}; }
    static DeviceStep Read(bool rs, std::uint8_t value) { return {Kind::Transfer, {rs, true, value}, 0, {}, {}}; }
    // A lone cycle with the nibble on D7-D4, as a 4-bit host sends during its power-on init.
    static DeviceStep Nibble(std::uint8_t nibble) {
        return {Kind::Cycle, {false, false, static_cast<std::uint8_t>(nibble << 4U)}, 0, {}, {}};
    }
    static DeviceStep Pause(std::uint32_t ms) { return {Kind::Pause, {}, ms, {}, {}}; }
    static DeviceStep Raw(std::vector<std::uint8_t> bytes) { return {Kind::Bytes, {}, 0, std::move(bytes), {}}; }
    static DeviceStep At(std::chrono::nanoseconds time) { return {Kind::At, {}, 0, {}, time}; }
};

// Turns steps into frame bytes; pauses come out as nothing.
void EncodeStep(const DeviceStep& step, CFrameEncoder& encoder, std::vector<std::uint8_t>& out);

class CDeviceScenario {
public:
    virtual ~CDeviceScenario() = default;
    // From the beginning, as after a start byte.
    virtual void Restart() = 0;
    // The next step, or nothing when the scenario has ended.
    virtual std::optional<DeviceStep> Next() = 0;
    // True for a host that waits for the controller after each transfer, as one polling the busy
    // flag does: its transfers' times on the timed link keep the execution times. Otherwise each
    // transfer is timed when it is sent, back to back as the scenario gives them.
    virtual bool WaitsForTheController() const { return false; }
};

// Plays a fixed list of steps once per start: a script, or a recording as one Bytes step.
class CStepScenario final : public CDeviceScenario {
public:
    explicit CStepScenario(std::vector<DeviceStep> steps) : m_steps(std::move(steps)) {}
    void Restart() override { m_next = 0; }
    std::optional<DeviceStep> Next() override;

private:
    std::vector<DeviceStep> m_steps;
    std::size_t m_next = 0;
};

// A 4-bit host: power-on init by instruction, custom characters defined and shown, the cursor, the
// blinking block and a display shift for a few seconds, then a banner on line 1 and a live clock
// on line 2 that changes every second, busy-flag reads before every instruction. Forever, a round
// a minute.
class CDemoScenario final : public CDeviceScenario {
public:
    static constexpr int kTicksPerRound = 51; // the round's show takes the other nine seconds
    // clockText gives the time as "hh:mm:ss".
    explicit CDemoScenario(std::function<std::string()> clockText) : m_clockText(std::move(clockText)) {}
    void Restart() override;
    std::optional<DeviceStep> Next() override;
    bool WaitsForTheController() const override { return true; }

private:
    void QueueRound();
    void QueueShow();
    void QueueTick();
    void QueueInstruction(std::uint8_t value);
    void QueueText(std::string_view text);

    std::function<std::string()> m_clockText;
    std::deque<DeviceStep> m_queue;
    int m_round = 0;
    int m_ticks = 0;
    int m_addressCounter = 0; // what a busy-flag read reports
};

// A recording's stream as steps: one Bytes step, or for a timed recording each record's bytes
// behind the time they are due.
std::vector<DeviceStep> RecordingSteps(const Recording& recording);

// The script syntax, one transfer per line; see tessary-device --help. On failure, error names
// the line and the problem.
bool ParseScript(std::string_view text, std::vector<DeviceStep>& steps, std::string& error);

// The local time as "hh:mm:ss".
std::string LocalClockText();
