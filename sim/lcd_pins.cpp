#include "sim/lcd_pins.h"

#include <sim_irq.h>

#include <map>

namespace {

CParallelBus::Wiring BusWiring(const LcdWiring& wiring) {
    return {wiring.HasRw(), wiring.IsEightBit()};
}

} // namespace

CLcdPins::CLcdPins(CAvrBoard& board, const LcdWiring& wiring, CLcdSimulation& lcd)
    : m_board(board), m_wiring(wiring), m_lcd(lcd) {
    m_bus.emplace(BusWiring(m_wiring), m_lcd);
    for (std::size_t i = 0; i < kBusLineCount; ++i) {
        const auto line = static_cast<BusLine>(i);
        m_watches[i] = {this, line};
        if (const std::optional<PortPin> pin = m_wiring.Pin(line)) {
            avr_irq_register_notify(m_board.PinIrq(*pin), OnPin, &m_watches[i]);
        }
    }
}

CLcdPins::~CLcdPins() {
    for (std::size_t i = 0; i < kBusLineCount; ++i) {
        if (const std::optional<PortPin> pin = m_wiring.Pin(static_cast<BusLine>(i))) {
            avr_irq_unregister_notify(m_board.PinIrq(*pin), OnPin, &m_watches[i]);
        }
    }
}

void CLcdPins::Restart() {
    ReleaseData();
    m_bus.emplace(BusWiring(m_wiring), m_lcd);
    m_levels.fill(false);
    m_touched = false;
    // The board's reset has set its interrupts' defaults again.
    for (const std::optional<PortPin>& pin : m_wiring.pins) {
        if (pin) {
            m_board.StopLevelPolling(*pin);
        }
    }
}

// simavr calls on every write to the port, changed or not.
void CLcdPins::OnPin(avr_irq_t* /*irq*/, std::uint32_t value, void* param) {
    const auto* const watch = static_cast<const Watch*>(param);
    watch->owner->Change(watch->line, (value & 1U) != 0);
}

void CLcdPins::Change(BusLine line, bool level) {
    bool& current = m_levels[static_cast<std::size_t>(line)];
    if (current == level) {
        return;
    }
    current = level;
    m_touched = true;
    const std::uint64_t now = m_board.NowNs();
    m_bus->Change({now, line, level});
    if (line != BusLine::E) {
        return;
    }
    if (level && m_levels[static_cast<std::size_t>(BusLine::RW)]) {
        DriveData(m_lcd.ReadLines(m_levels[static_cast<std::size_t>(BusLine::RS)], now));
    } else if (!level) {
        ReleaseData();
    }
}

// Per port, the data pins the module drives and the levels it drives them to.
void CLcdPins::DriveData(std::uint8_t lines) {
    std::map<char, std::pair<std::uint8_t, std::uint8_t>> ports;
    for (unsigned bit = 0; bit < 8; ++bit) {
        if (const std::optional<PortPin> pin = m_wiring.Pin(DataLine(bit))) {
            auto& [mask, value] = ports[pin->port];
            mask = static_cast<std::uint8_t>(mask | (1U << pin->bit));
            value = static_cast<std::uint8_t>(value | (((static_cast<unsigned>(lines) >> bit) & 1U) << pin->bit));
        }
    }
    m_driving = true;
    for (const auto& [port, drive] : ports) {
        m_board.DriveInputs(port, drive.first, drive.second);
    }
}

void CLcdPins::ReleaseData() {
    if (!m_driving) {
        return;
    }
    m_driving = false;
    for (unsigned bit = 0; bit < 8; ++bit) {
        if (const std::optional<PortPin> pin = m_wiring.Pin(DataLine(bit))) {
            m_board.DriveInputs(pin->port, 0, 0);
        }
    }
}
