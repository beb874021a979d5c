#pragma once
// Timed cycles -> timed transfers, paired by the interface width exactly as the device's frame
// encoder pairs them (CNibblePairing). A transfer's time is its last cycle's E fall; its index
// counts transfers since the last Restart, as the transfer log counts its rows.

#include "bus/bus_cycle.h"
#include "bus/bus_transfer.h"
#include "bus/nibble_pairing.h"

#include <cstdint>

class ITimedTransferSink {
public:
    virtual ~ITimedTransferSink() = default;
    virtual void OnTimedTransfer(const TimedTransfer& transfer, std::uint64_t index) = 0;
};

class CCycleAssembler final : public ICycleSink {
public:
    explicit CCycleAssembler(ITimedTransferSink& sink) : m_sink(sink) {}

    void OnCycle(const BusCycle& cycle) override;

    // A new capture: the 8-bit interface, nothing pending, indices from 0.
    void Restart();

    bool IsEightBit() const { return m_pairing.IsEightBit(); }
    bool HasPendingNibble() const { return m_pairing.HasPendingNibble(); }
    // Transfers made since the last Restart: the index the next one gets.
    std::uint64_t Count() const { return m_count; }

private:
    ITimedTransferSink& m_sink;
    CNibblePairing m_pairing;
    std::uint64_t m_count = 0;
};
