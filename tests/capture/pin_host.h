#pragma once
// Captures made here, from code: a host driving an LCD's pins (parallel, or through an I2C
// backpack) with known times, and the files a logic analyser would write of those pins: VCD, Saleae
// CSV, and the samples of a sigrok session.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace capture_test {

struct PinChange {
    std::uint64_t timeNs;
    std::size_t pin;
    bool level;
};

// Pins by name, each starting low, and their changes in time order.
class CPinTimeline {
public:
    explicit CPinTimeline(std::vector<std::string> names) : m_names(std::move(names)), m_levels(m_names.size()) {}

    void Set(std::size_t pin, bool level) {
        if (m_levels[pin] != level) {
            m_levels[pin] = level;
            m_changes.push_back({m_nowNs, pin, level});
        }
    }
    void Wait(std::uint64_t ns) { m_nowNs += ns; }
    std::uint64_t Now() const { return m_nowNs; }
    const std::vector<std::string>& Names() const { return m_names; }
    const std::vector<PinChange>& Changes() const { return m_changes; }

    // The levels at a time, and the changes after it: a capture started then.
    std::vector<bool> LevelsAt(std::uint64_t timeNs) const {
        std::vector<bool> levels(m_names.size());
        for (const PinChange& change : m_changes) {
            if (change.timeNs <= timeNs) {
                levels[change.pin] = change.level;
            }
        }
        return levels;
    }

private:
    std::vector<std::string> m_names;
    std::vector<bool> m_levels;
    std::vector<PinChange> m_changes;
    std::uint64_t m_nowNs = 0;
};

// A host on the parallel bus: pins RS, RW, E, then D4-D7 (4-bit) or D0-D7 (8-bit) in the order
// the timeline names them. Each cycle sets RS, R/W and data, raises E 1 us later for 1 us, and
// leaves 50 us for the controller.
class CParallelHost {
public:
    struct Pins {
        std::size_t rs, rw, e;
        std::vector<std::size_t> data; // D0 first (4-bit: D4 first)
    };
    CParallelHost(CPinTimeline& timeline, Pins pins) : m_timeline(timeline), m_pins(std::move(pins)) {}

    void Cycle(bool rs, bool rw, std::uint8_t lines) {
        m_timeline.Set(m_pins.rs, rs);
        m_timeline.Set(m_pins.rw, rw);
        const unsigned first = m_pins.data.size() == 4 ? 4 : 0;
        for (std::size_t i = 0; i < m_pins.data.size(); ++i) {
            m_timeline.Set(m_pins.data[i], ((static_cast<unsigned>(lines) >> (first + i)) & 1U) != 0);
        }
        m_timeline.Wait(1000);
        m_timeline.Set(m_pins.e, true);
        m_timeline.Wait(1000);
        m_timeline.Set(m_pins.e, false);
        m_timeline.Wait(50'000);
    }
    // A whole transfer at the host's width.
    void Write(bool rs, std::uint8_t value) {
        if (m_pins.data.size() == 8) {
            Cycle(rs, false, value);
            return;
        }
        Cycle(rs, false, static_cast<std::uint8_t>(value & 0xF0U));
        Cycle(rs, false, static_cast<std::uint8_t>(value << 4U));
    }
    void Text(const std::string& text) {
        for (const char c : text) {
            Write(true, static_cast<std::uint8_t>(c));
        }
    }
    // The power-on initialisation by instruction, then two lines, display on, entry increment.
    void Initialise() {
        m_timeline.Wait(20'000'000);
        const bool eightBit = m_pins.data.size() == 8;
        for (int i = 0; i < 3; ++i) {
            Cycle(false, false, 0x30);
            m_timeline.Wait(5'000'000);
        }
        if (!eightBit) {
            Cycle(false, false, 0x20);
        }
        Write(false, eightBit ? 0x38 : 0x28);
        Write(false, 0x08);
        Write(false, 0x01);
        m_timeline.Wait(2'000'000);
        Write(false, 0x06);
        Write(false, 0x0C);
    }

private:
    CPinTimeline& m_timeline;
    Pins m_pins;
};

// A host writing an I2C backpack (PCF8574 at `address`, the common layout: P0 RS, P1 R/W, P2 E, P3
// backlight, P4-P7 D4-D7) at 100 kHz: pins SDA 0, SCL 1. The expander acknowledges every byte.
class CI2cHost {
public:
    CI2cHost(CPinTimeline& timeline, std::uint8_t address) : m_timeline(timeline), m_address(address) {
        m_timeline.Set(0, true);
        m_timeline.Set(1, true);
        m_timeline.Wait(100'000);
    }

    void Nibble(bool rs, std::uint8_t high) {
        const auto base = static_cast<std::uint8_t>((high & 0xF0U) | 0x08U | (rs ? 0x01U : 0U));
        Transaction({base, static_cast<std::uint8_t>(base | 0x04U), base});
    }
    void Write(bool rs, std::uint8_t value) {
        Nibble(rs, value);
        Nibble(rs, static_cast<std::uint8_t>(value << 4U));
    }
    void Initialise() {
        for (const int nibble : {0x30, 0x30, 0x30, 0x20}) {
            Nibble(false, static_cast<std::uint8_t>(nibble));
            m_timeline.Wait(5'000'000);
        }
        for (const int instruction : {0x28, 0x08, 0x01, 0x06, 0x0C}) {
            Write(false, static_cast<std::uint8_t>(instruction));
            m_timeline.Wait(2'000'000);
        }
    }
    void Text(const std::string& text) {
        for (const char c : text) {
            Write(true, static_cast<std::uint8_t>(c));
        }
    }

private:
    static constexpr std::uint64_t kHalfBitNs = 5000;

    void Transaction(const std::vector<std::uint8_t>& bytes) {
        m_timeline.Set(0, false); // start: SDA falls while SCL is high
        m_timeline.Wait(kHalfBitNs);
        m_timeline.Set(1, false);
        Byte(static_cast<std::uint8_t>(m_address << 1U));
        for (const std::uint8_t byte : bytes) {
            Byte(byte);
        }
        m_timeline.Set(0, false); // stop: SDA rises while SCL is high
        m_timeline.Wait(kHalfBitNs);
        m_timeline.Set(1, true);
        m_timeline.Wait(kHalfBitNs);
        m_timeline.Set(0, true);
        m_timeline.Wait(4 * kHalfBitNs);
    }

    void Byte(std::uint8_t byte) {
        for (int bit = 7; bit >= -1; --bit) {
            // The ninth bit is the target's acknowledge: it holds SDA low.
            m_timeline.Set(0, bit >= 0 && ((static_cast<unsigned>(byte) >> bit) & 1U) != 0);
            m_timeline.Wait(kHalfBitNs);
            m_timeline.Set(1, true);
            m_timeline.Wait(kHalfBitNs);
            m_timeline.Set(1, false);
        }
    }

    CPinTimeline& m_timeline;
    std::uint8_t m_address;
};

// The timeline from `fromNs` on as a VCD with the pins in a scope, one change line per time; at
// 1 us a tick when the times allow it, else 1 ns.
inline std::string ToVcd(const CPinTimeline& timeline, std::uint64_t fromNs = 0) {
    const std::vector<std::string>& names = timeline.Names();
    std::string text = "$date made by a test $end\n$version capture_test $end\n$timescale 1ns $end\n"
                       "$scope module lcd $end\n";
    for (std::size_t pin = 0; pin < names.size(); ++pin) {
        text += "$var wire 1 " + std::string(1, static_cast<char>('!' + pin)) + " " + names[pin] + " $end\n";
    }
    text += "$upscope $end\n$enddefinitions $end\n#" + std::to_string(fromNs) + "\n$dumpvars\n";
    const std::vector<bool> levels = timeline.LevelsAt(fromNs);
    for (std::size_t pin = 0; pin < names.size(); ++pin) {
        text += std::string(levels[pin] ? "1" : "0") + static_cast<char>('!' + pin) + "\n";
    }
    text += "$end\n";
    std::uint64_t at = fromNs;
    for (const PinChange& change : timeline.Changes()) {
        if (change.timeNs <= fromNs) {
            continue;
        }
        if (change.timeNs != at) {
            at = change.timeNs;
            text += "#" + std::to_string(at) + "\n";
        }
        text += std::string(change.level ? "1" : "0") + static_cast<char>('!' + change.pin) + "\n";
    }
    return text + "#" + std::to_string(timeline.Now()) + "\n";
}

// The timeline as a Saleae Logic 2 CSV export: a row at the start and at every time a pin changed.
inline std::string ToSaleaeCsv(const CPinTimeline& timeline, std::uint64_t fromNs = 0) {
    std::string text = "Time [s]";
    for (const std::string& name : timeline.Names()) {
        text += "," + name;
    }
    text += "\n";
    std::vector<bool> levels = timeline.LevelsAt(fromNs);
    const auto row = [&](std::uint64_t timeNs) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%llu.%09llu", static_cast<unsigned long long>(timeNs / 1'000'000'000),
                      static_cast<unsigned long long>(timeNs % 1'000'000'000));
        text += seconds;
        for (const bool level : levels) {
            text += level ? ",1" : ",0";
        }
        text += "\n";
    };
    row(fromNs);
    const std::vector<PinChange>& changes = timeline.Changes();
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (changes[i].timeNs <= fromNs) {
            continue;
        }
        levels[changes[i].pin] = changes[i].level;
        if (i + 1 == changes.size() || changes[i + 1].timeNs != changes[i].timeNs) {
            row(changes[i].timeNs);
        }
    }
    return text;
}

// The timeline sampled every periodNs, one byte a sample, bit N pin N: a sigrok session's samples.
inline std::vector<std::uint8_t> ToSamples(const CPinTimeline& timeline, std::uint64_t periodNs,
                                           std::size_t unitSize = 1) {
    std::vector<std::uint8_t> samples;
    std::uint64_t levels = 0;
    std::size_t next = 0;
    const std::vector<PinChange>& changes = timeline.Changes();
    for (std::uint64_t t = 0; t <= timeline.Now(); t += periodNs) {
        for (; next < changes.size() && changes[next].timeNs <= t; ++next) {
            const std::uint64_t bit = std::uint64_t{1} << changes[next].pin;
            levels = changes[next].level ? levels | bit : levels & ~bit;
        }
        for (std::size_t i = 0; i < unitSize; ++i) {
            samples.push_back(static_cast<std::uint8_t>(levels >> (8 * i)));
        }
    }
    return samples;
}

} // namespace capture_test
