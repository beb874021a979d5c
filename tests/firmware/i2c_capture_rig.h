#pragma once
// The capture board in its I2C mode (D9 strapped to GND) on the bus of a simulated Wire host
// (i2c_host.h): the host runs a slice, its waveform is played onto the capture board's SDA and SCL
// pins, and the same waveform goes through bus/'s reference decoder (CExpanderBus) as a check of
// the waveform itself.

#include "bus/pcf8574.h"
#include "link/frame_encoder.h"
#include "tests/firmware/i2c_host.h"
#include "tests/firmware/simulated_board.h"

#include <cstdint>
#include <vector>

namespace tessary_test {

class CI2cCaptureRig final : private ICycleSink {
public:
    // The capture board gets its start byte at 1 ms, long before the host's first write.
    explicit CI2cCaptureRig(const I2cHostOptions& options, const std::vector<std::uint8_t>& eeprom = {});

    bool IsLoaded() const { return m_host.IsLoaded() && m_capture.IsLoaded(); }
    // Runs both boards to the time in slices; false if the capture board stopped.
    bool RunUntilNs(std::uint64_t ns);
    // Then lets the capture board make its last frames and its line drain.
    bool Drain();

    CSimulatedBoard& Capture() { return m_capture; }
    CI2cHost& Host() { return m_host; }
    // What the capture board must have sent: the acknowledgement, then the frames of the E falls
    // the host's expander model saw (from the byte events).
    std::vector<std::uint8_t> Expected();
    // The acknowledgement, then the frames of the reference decoder on the waveform.
    std::vector<std::uint8_t> Reference();

private:
    void OnCycle(const BusCycle& cycle) override;

    CI2cHost m_host;
    CSimulatedBoard m_capture;
    CFrameEncoder m_encoder;
    std::vector<std::uint8_t> m_reference;
    CExpanderBus m_decoder;
};

} // namespace tessary_test
