#pragma once
// Pin changes in time order -> bus cycles at every E fall, with the instants the set-up rules
// measure from, and the hold times after each fall.
//
// Changes with the same time are simultaneous: they are held until a later time (or Flush) and
// applied together, so a line that changes at E's fall is latched at its old level and holds 0,
// whatever order the source reported them in. R/W not wired reads low; on 4-bit wiring D3-D0
// read 0. Changes of lines that are not wired are ignored.

#include "bus/bus_cycle.h"
#include "bus/bus_lines.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class CParallelBus {
public:
    struct Wiring {
        bool rw = true;
        bool eightBit = false;
    };

    CParallelBus(Wiring wiring, ICycleSink& sink);

    // Sets a level the source found the line at when it began, without an edge. E found high
    // makes the first fall the host taking its pins, not a cycle.
    void Preset(BusLine line, bool level);
    void Change(const LineChange& change); // in time order; earlier times are taken as now
    void Flush();                          // changes held for their timestamp are applied now
    bool Level(BusLine line) const;        // after the changes applied so far
    bool IsWired(BusLine line) const;

private:
    struct Pending {
        BusLine line;
        bool level;
    };

    void Apply(std::uint64_t timeNs);
    void Fall(std::uint64_t timeNs);
    void Rise(std::uint64_t timeNs);
    void NoteChange(BusLine line, std::uint64_t timeNs);
    std::uint8_t DataLines() const;

    const Wiring m_wiring;
    ICycleSink& m_sink;
    std::array<bool, kBusLineCount> m_levels{};
    std::vector<Pending> m_pending;
    std::uint64_t m_pendingTimeNs = 0;
    std::optional<std::uint64_t> m_eRiseNs; // E is high after a rise this bus saw
    std::uint64_t m_addressSetNs = 0;
    std::uint64_t m_dataSetNs = 0;
    // After a fall, until the next rise: the fall's time while a hold of that kind is awaited.
    std::optional<std::uint64_t> m_addressHoldFrom;
    std::optional<std::uint64_t> m_dataHoldFrom;
};
