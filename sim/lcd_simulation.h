#pragma once
// The LCD module on the simulated board, behind whatever wiring brings its cycles: each cycle goes
// out as frames exactly as a capture device makes them, and into the timing checker; each transfer
// into the module model, which answers the host's reads (busy flag and address counter, or RAM
// data) and stays busy for as long as the datasheet's execution times say.

#include "bus/bus_cycle.h"
#include "bus/hd44780_timing.h"
#include "bus/timing_checker.h"
#include "lcd/module_controller.h"
#include "link/frame_encoder.h"

#include <cstdint>
#include <vector>

class CLcdSimulation final : public ICycleSink, private ITimedTransferSink {
public:
    // findings, when given, hears every timing finding as it is made.
    CLcdSimulation(const TimingSettings& timing, ITimingFindingSink* findings);

    // Power-on: the module's reset, the 8-bit interface, no frames, transfers from 0.
    void Restart();

    void OnCycle(const BusCycle& cycle) override;
    void OnHold(const BusHold& hold) override;

    // What the module drives on D7-D0 for a read cycle whose E rises now: on 4-bit wiring the
    // transfer's high nibble in the first cycle and its low nibble in the second, both on D7-D4.
    std::uint8_t ReadLines(bool rs, std::uint64_t nowNs);
    // True while the module is still executing the last transfer.
    bool IsBusy(std::uint64_t nowNs) const { return nowNs < m_busyUntilNs; }

    // The frame bytes made since the last take.
    std::vector<std::uint8_t>& Frames() { return m_frames; }
    std::uint64_t Transfers() const { return m_checker.Transfers(); }
    std::uint64_t Cycles() const { return m_cycles; }
    const CTimingChecker& Checker() const { return m_checker; }
    const CModuleController& Module() const { return m_module; }

private:
    void OnTimedTransfer(const TimedTransfer& transfer, std::uint64_t index) override;

    const std::uint32_t m_oscillatorHz;
    CTimingChecker m_checker;
    CFrameEncoder m_encoder;
    CModuleController m_module;
    std::vector<std::uint8_t> m_frames;
    std::uint64_t m_busyUntilNs = 0;
    std::uint64_t m_cycles = 0;
    std::uint8_t m_readValue = 0; // a 4-bit read's byte, between its two cycles
};
