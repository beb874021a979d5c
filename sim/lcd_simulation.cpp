#include "sim/lcd_simulation.h"

CLcdSimulation::CLcdSimulation(const TimingSettings& timing, ITimingFindingSink* findings)
    : m_oscillatorHz(timing.oscillatorHz), m_checker(timing, this, findings) {}

void CLcdSimulation::Restart() {
    m_checker.Restart();
    m_encoder.Restart();
    m_module.Reset();
    m_frames.clear();
    m_busyUntilNs = 0;
    m_cycles = 0;
}

void CLcdSimulation::OnCycle(const BusCycle& cycle) {
    ++m_cycles;
    m_encoder.Cycle(cycle.rs, cycle.rw, cycle.dataLines, m_frames);
    m_checker.OnCycle(cycle);
}

void CLcdSimulation::OnHold(const BusHold& hold) {
    m_checker.OnHold(hold);
}

// The model executes every transfer, also one written while busy: the glass shows what the
// firmware meant, and the checker says where real glass would have lost it.
void CLcdSimulation::OnTimedTransfer(const TimedTransfer& transfer, std::uint64_t /*index*/) {
    const hd44780::Instruction instruction = hd44780::Decode(transfer.transfer);
    m_module.Execute(transfer.transfer);
    if (instruction.kind != hd44780::Kind::ReadBusyFlagAndAddress) {
        m_busyUntilNs = transfer.timeNs.value_or(0) + hd44780::ExecutionTimeNs(instruction, m_oscillatorHz);
    }
}

std::uint8_t CLcdSimulation::ReadLines(bool rs, std::uint64_t nowNs) {
    if (!m_encoder.IsEightBitInterface() && m_encoder.HasPendingNibble()) {
        return static_cast<std::uint8_t>(m_readValue << 4U);
    }
    if (rs) {
        CModuleController peek = m_module; // the counter steps when the transfer completes
        m_readValue = peek.ReadData();
    } else {
        m_readValue = static_cast<std::uint8_t>((IsBusy(nowNs) ? hd44780::kBusyFlag : 0U) |
                                                (m_module.AddressCounter() & hd44780::kAddressCounterMask));
    }
    return m_encoder.IsEightBitInterface() ? m_readValue : static_cast<std::uint8_t>(m_readValue & 0xF0U);
}
