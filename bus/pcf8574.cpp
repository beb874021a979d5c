#include "bus/pcf8574.h"

#include <algorithm>
#include <array>
#include <bit>

const ExpanderLayout* FindExpanderLayout(std::string_view name) {
    const auto* found = std::find_if(std::begin(kExpanderLayouts), std::end(kExpanderLayouts),
                                     [name](const ExpanderLayout& layout) { return layout.name == name; });
    return found == std::end(kExpanderLayouts) ? nullptr : found;
}

void CPcf8574::OnStart(std::uint64_t, bool) {
    m_selected = false;
}

void CPcf8574::OnAddress(std::uint64_t, std::uint8_t address, bool read, bool acknowledged) {
    m_selected = address == m_address && !read && acknowledged;
}

void CPcf8574::OnByte(std::uint64_t timeNs, std::uint8_t byte, bool acknowledged) {
    if (m_selected && acknowledged) {
        m_outputs = byte;
        m_sink.OnOutput(timeNs, byte);
    }
}

void CPcf8574::OnStop(std::uint64_t) {
    m_selected = false;
}

CExpanderLines::CExpanderLines(const ExpanderLayout& layout, CParallelBus& bus) : m_layout(layout), m_bus(bus) {
    for (unsigned bit = 0; bit < 8; ++bit) {
        if (const std::optional<BusLine> line = LineOf(bit)) {
            m_bus.Preset(*line, ((static_cast<unsigned>(m_outputs) >> bit) & 1U) != 0);
        }
    }
}

std::optional<BusLine> CExpanderLines::LineOf(unsigned bit) const {
    if (bit == m_layout.rs) {
        return BusLine::RS;
    }
    if (bit == m_layout.rw) {
        return BusLine::RW;
    }
    if (bit == m_layout.e) {
        return BusLine::E;
    }
    for (unsigned index = 0; index < m_layout.data.size(); ++index) {
        if (bit == m_layout.data[index]) {
            return DataLine(4 + index);
        }
    }
    return std::nullopt;
}

// Every output that changed changes its line at the same instant; the bus sorts out what a
// simultaneous change of E and the others means.
void CExpanderLines::OnOutput(std::uint64_t timeNs, std::uint8_t outputs) {
    const auto changed = static_cast<unsigned>(outputs ^ m_outputs);
    m_outputs = outputs;
    for (unsigned bit = 0; bit < 8; ++bit) {
        const std::optional<BusLine> line = LineOf(bit);
        if (line && ((changed >> bit) & 1U) != 0) {
            m_bus.Change({timeNs, *line, ((static_cast<unsigned>(outputs) >> bit) & 1U) != 0});
        }
    }
}

CExpanderBus::CExpanderBus(std::uint8_t address, const ExpanderLayout& layout, ICycleSink& sink)
    : m_bus(CExpanderLines::kWiring, sink), m_lines(layout, m_bus), m_expander(address, m_lines), m_i2c(m_expander) {}

void CExpanderBus::Flush() {
    m_i2c.Flush();
    m_bus.Flush();
}

void CI2cWriteLog::OnStart(std::uint64_t, bool) {
    m_writingTo.reset();
}

void CI2cWriteLog::OnAddress(std::uint64_t, std::uint8_t address, bool read, bool acknowledged) {
    m_writingTo.reset();
    if (!read && acknowledged) {
        m_writingTo = address;
    }
}

void CI2cWriteLog::OnByte(std::uint64_t timeNs, std::uint8_t byte, bool acknowledged) {
    if (m_writingTo && acknowledged && m_writes.size() < m_limit) {
        m_writes.push_back({timeNs, *m_writingTo, byte});
    }
}

void CI2cWriteLog::OnStop(std::uint64_t) {
    m_writingTo.reset();
}

namespace {

// How often each bit fell alone between consecutive bytes written to the address.
std::array<unsigned, 8> LoneFalls(std::span<const I2cWrite> writes, std::uint8_t address) {
    std::array<unsigned, 8> falls{};
    std::optional<std::uint8_t> previous;
    for (const I2cWrite& write : writes) {
        if (write.address != address) {
            continue;
        }
        if (previous) {
            const auto changed = static_cast<unsigned>(*previous ^ write.byte);
            const bool oneBit = changed != 0 && (changed & (changed - 1)) == 0;
            if (oneBit && (write.byte & changed) == 0) {
                ++falls[static_cast<std::size_t>(std::countr_zero(changed))];
            }
        }
        previous = write.byte;
    }
    return falls;
}

constexpr unsigned kLeastFalls = 2;

unsigned MostFalls(const std::array<unsigned, 8>& falls) {
    return *std::max_element(falls.begin(), falls.end());
}

} // namespace

std::optional<unsigned> LoneFallingBit(std::span<const I2cWrite> writes, std::uint8_t address) {
    const std::array<unsigned, 8> falls = LoneFalls(writes, address);
    const auto* most = std::max_element(falls.begin(), falls.end());
    if (*most < kLeastFalls) {
        return std::nullopt;
    }
    return static_cast<unsigned>(most - falls.begin());
}

std::optional<std::uint8_t> FindExpanderAddress(std::span<const I2cWrite> writes) {
    std::optional<std::uint8_t> best;
    unsigned bestFalls = kLeastFalls - 1;
    for (unsigned address = 0; address < 0x80; ++address) {
        const auto candidate = static_cast<std::uint8_t>(address);
        if (!IsExpanderAddress(candidate)) {
            continue;
        }
        const unsigned falls = MostFalls(LoneFalls(writes, candidate));
        if (falls > bestFalls) {
            bestFalls = falls;
            best = candidate;
        }
    }
    return best;
}

const ExpanderLayout* GuessExpanderLayout(std::span<const I2cWrite> writes, std::uint8_t address) {
    const std::optional<unsigned> eBit = LoneFallingBit(writes, address);
    if (!eBit) {
        return nullptr;
    }
    const auto* found = std::find_if(std::begin(kExpanderLayouts), std::end(kExpanderLayouts),
                                     [&](const ExpanderLayout& layout) { return layout.e == *eBit; });
    return found == std::end(kExpanderLayouts) ? nullptr : found;
}
