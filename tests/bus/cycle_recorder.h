#pragma once
// What a cycle sink was given, in order, for the bus tests.

#include "bus/bus_cycle.h"

#include <variant>
#include <vector>

using BusEvent = std::variant<BusCycle, BusHold>;

class CCycleRecorder final : public ICycleSink {
public:
    void OnCycle(const BusCycle& cycle) override { events.emplace_back(cycle); }
    void OnHold(const BusHold& hold) override { events.emplace_back(hold); }

    std::vector<BusEvent> events;
};
