#pragma once
// One E pulse as the pins showed it, with the instants the timing rules measure from, and the
// hold time the host gave after it. Sources of pin levels produce these; the assembler turns them
// into transfers and the timing checker judges them.

#include <cstdint>

struct BusCycle {
    bool rs = false;
    bool rw = false;
    std::uint8_t dataLines = 0; // D7-D0 latched at E's fall; lines not wired read 0
    std::uint64_t eRiseNs = 0;
    std::uint64_t eFallNs = 0;
    // When RS or R/W last changed before E fell. Normally before E rose; a change while E was high
    // lies after eRiseNs, and its set-up time counts as none.
    std::uint64_t addressSetNs = 0;
    std::uint64_t dataSetNs = 0; // when a wired data line last changed before E fell

    bool operator==(const BusCycle&) const = default;
};

// The first change after a cycle's E fall of RS or R/W (address) or of a wired data line (data),
// before the next E rise: the hold time the host gave. A change at the very time of the fall
// holds 0. Lines that do not change until the next cycle report no hold.
struct BusHold {
    bool address = false;
    std::uint64_t holdNs = 0;

    bool operator==(const BusHold&) const = default;
};

class ICycleSink {
public:
    virtual ~ICycleSink() = default;
    virtual void OnCycle(const BusCycle& cycle) = 0;
    virtual void OnHold(const BusHold& /*hold*/) {}
};

// Hands every cycle and hold to two sinks in turn: a source whose cycles both become frames and
// are checked needs no second bus.
class CCycleSplitter final : public ICycleSink {
public:
    CCycleSplitter(ICycleSink& first, ICycleSink& second) : m_first(first), m_second(second) {}

    void OnCycle(const BusCycle& cycle) override {
        m_first.OnCycle(cycle);
        m_second.OnCycle(cycle);
    }
    void OnHold(const BusHold& hold) override {
        m_first.OnHold(hold);
        m_second.OnHold(hold);
    }

private:
    ICycleSink& m_first;
    ICycleSink& m_second;
};
