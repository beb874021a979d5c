#include "sim/twi_expander.h"

#include <avr_twi.h>
#include <sim_avr.h>
#include <sim_irq.h>

namespace {

avr_irq_t* TwiIrq(CAvrBoard& board, std::uint32_t which) {
    return avr_io_getirq(&board.Avr(), AVR_IOCTL_TWI_GETIRQ(0), static_cast<int>(which));
}

bool Bit(std::uint8_t byte, unsigned bit) {
    return ((static_cast<unsigned>(byte) >> bit) & 1U) != 0;
}

} // namespace

CTwiExpander::CTwiExpander(CAvrBoard& board, std::uint8_t address, const ExpanderLayout& layout, CLcdSimulation& lcd)
    : m_board(board), m_address(address), m_layout(layout), m_lcd(lcd) {
    m_bus.emplace(m_address, m_layout, m_lcd);
    avr_irq_register_notify(TwiIrq(m_board, TWI_IRQ_OUTPUT), OnMessage, this);
}

CTwiExpander::~CTwiExpander() {
    avr_irq_unregister_notify(TwiIrq(m_board, TWI_IRQ_OUTPUT), OnMessage, this);
}

void CTwiExpander::Restart() {
    m_bus.emplace(m_address, m_layout, m_lcd);
    m_selectedForRead.reset();
    m_lcdDrives.reset();
    m_touched = false;
}

void CTwiExpander::OnMessage(avr_irq_t* /*irq*/, std::uint32_t value, void* param) {
    avr_twi_msg_irq_t message{};
    message.u.v = value;
    static_cast<CTwiExpander*>(param)->Message(static_cast<std::uint8_t>(message.u.twi.msg),
                                               static_cast<std::uint8_t>(message.u.twi.addr),
                                               static_cast<std::uint8_t>(message.u.twi.data));
}

// The controller's messages: a start carries the address byte (7-bit address and R/W), then
// writes carry a byte each and reads ask for one.
void CTwiExpander::Message(std::uint8_t condition, std::uint8_t addressByte, std::uint8_t data) {
    const std::uint64_t now = m_board.NowNs();
    II2cSink& expander = m_bus->Expander();
    if ((condition & TWI_COND_STOP) != 0) {
        m_selectedForRead.reset();
        expander.OnStop(now);
    }
    if ((condition & TWI_COND_START) != 0) {
        const bool repeated = m_selectedForRead.has_value();
        m_selectedForRead.reset();
        expander.OnStart(now, repeated);
        const auto address = static_cast<std::uint8_t>(addressByte >> 1U);
        const bool read = (addressByte & 1U) != 0;
        const bool ours = address == m_address;
        expander.OnAddress(now, address, read, ours);
        if (ours) {
            m_touched = true;
            m_selectedForRead = read;
            Reply(TWI_COND_ACK, addressByte, 1);
        }
    }
    if (!m_selectedForRead) {
        return;
    }
    if ((condition & TWI_COND_WRITE) != 0 && !*m_selectedForRead) {
        Reply(TWI_COND_ACK, addressByte, 1);
        expander.OnByte(now, data, true);
        Written(now, data);
    }
    if ((condition & TWI_COND_READ) != 0 && *m_selectedForRead) {
        Reply(TWI_COND_READ, addressByte, PinLevels());
    }
}

// A rise of E with R/W high starts a read cycle: the module drives D7-D4 until E falls.
void CTwiExpander::Written(std::uint64_t now, std::uint8_t byte) {
    if (!Bit(byte, m_layout.e)) {
        m_lcdDrives.reset();
    } else if (!m_lcdDrives && Bit(byte, m_layout.rw)) {
        m_lcdDrives = m_lcd.ReadLines(Bit(byte, m_layout.rs), now);
    }
}

// The PCF8574's pins are quasi-bidirectional: an output latched high is a weak pull-up that the
// LCD may pull low while it drives; one latched low reads low.
std::uint8_t CTwiExpander::PinLevels() const {
    std::uint8_t levels = m_bus->Outputs();
    if (m_lcdDrives) {
        for (unsigned index = 0; index < m_layout.data.size(); ++index) {
            if (!Bit(*m_lcdDrives, 4 + index)) {
                levels = static_cast<std::uint8_t>(levels & ~(1U << m_layout.data[index]));
            }
        }
    }
    return levels;
}

void CTwiExpander::Reply(std::uint8_t condition, std::uint8_t addressByte, std::uint8_t data) {
    avr_raise_irq(TwiIrq(m_board, TWI_IRQ_INPUT), avr_twi_irq_msg(condition, addressByte, data));
}
