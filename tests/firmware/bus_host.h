#pragma once
// A host MCU driving an LCD's bus, as the timed line changes the board sees, together with the bytes
// the capture device must send for them (from the device-side frame encoder).

#include "link/frame_encoder.h"
#include "tests/firmware/simulated_board.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace tessary_test {

struct HostTiming {
    const char* name;
    std::uint64_t lineWriteNs;   // one pin written after another (0: a whole port at once)
    std::uint64_t setupNs;       // lines stable before E rises
    std::uint64_t pulseNs;       // E high
    std::uint64_t nibbleGapNs;   // E low after the first nibble of a 4-bit transfer
    std::uint64_t transferGapNs; // E low after a whole transfer (the controller's execution time)
    std::uint64_t readDelayNs;   // on a read, the LCD drives the data lines this long after E rises
};

// The common Arduino LCD library: pins written one digitalWrite (about 3.5 us) after another,
// a 1 us enable pulse, then 100 us after every pulse.
inline constexpr HostTiming kArduinoLibrary{"ArduinoLibrary", 3'500, 1'000, 1'000, 100'000, 100'000, 360};
// A fast driver at the controller's datasheet limits: a port write, 60 ns address set-up, 450 ns
// enable pulse, 1 us enable cycle within a transfer, 37 us instruction time between transfers.
inline constexpr HostTiming kFastDriver{"FastDriver", 0, 60, 450, 490, 37'000, 360};

class CBusHost {
public:
    CBusHost(bool fourBitWiring, const HostTiming& timing, std::uint64_t startNs);

    // One E cycle. For a write the host drives the data lines; for a read the LCD drives them.
    // A 4-bit host drives (and the LCD answers on) D7-D4 only.
    void Cycle(bool rs, bool rw, std::uint8_t lines);
    // A lone nibble cycle (RS and R/W low), as a 4-bit host sends during its init.
    void Nibble(std::uint8_t nibble);
    // A whole transfer: one cycle with 8-bit wiring, two nibble cycles with 4-bit wiring.
    void Write(bool rs, std::uint8_t value);
    void Read(bool rs, std::uint8_t value);
    void Instruction(std::uint8_t value) { Write(false, value); }
    void Text(const char* text);
    // A 4-bit host's power-on wake-up as the common library sends it: three 0x3 nibbles with the
    // datasheet's waits, then 0x2 for 4 bits.
    void WakeUpFourBit();
    void Wait(std::uint64_t ns) { m_now += ns; }

    // The device starts afresh: back to 8-bit tracking; the bus carries on from the given time.
    void Restart(std::uint64_t ns);

    std::uint64_t Now() const { return m_now; }
    const std::vector<LineChange>& Changes() const { return m_changes; }
    std::vector<LineChange> TakeChanges() { return std::exchange(m_changes, {}); }
    // The frames the device must send for every cycle so far (after its acknowledgement).
    const std::vector<std::uint8_t>& Expected() const { return m_expected; }
    std::vector<std::uint8_t> TakeExpected() {
        m_frameEnds.clear();
        return std::exchange(m_expected, {});
    }
    std::size_t Cycles() const { return m_cycles; }
    // Where each whole frame ends in Expected(): the only places a stopped stream may end.
    const std::vector<std::size_t>& FrameEnds() const { return m_frameEnds; }

private:
    void Drive(BusLine line, bool level, std::uint64_t spacingNs);
    void DriveData(std::uint8_t lines, std::uint64_t spacingNs);
    void OneCycle(bool rs, bool rw, std::uint8_t lines, std::uint64_t gapNs);

    const bool m_fourBitWiring;
    const HostTiming m_timing;
    std::uint64_t m_now;
    std::uint16_t m_levels = 0; // the level of each BusLine as last driven
    std::vector<LineChange> m_changes;
    CFrameEncoder m_encoder;
    std::vector<std::uint8_t> m_expected;
    std::vector<std::size_t> m_frameEnds;
    std::size_t m_cycles = 0;
};

} // namespace tessary_test
