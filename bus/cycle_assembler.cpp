#include "bus/cycle_assembler.h"

void CCycleAssembler::OnCycle(const BusCycle& cycle) {
    const std::optional<BusTransfer> transfer = m_pairing.Cycle(cycle.rs, cycle.rw, cycle.dataLines);
    if (transfer) {
        m_sink.OnTimedTransfer({*transfer, cycle.eFallNs}, m_count++);
    }
}

void CCycleAssembler::Restart() {
    m_pairing.Restart();
    m_count = 0;
}
