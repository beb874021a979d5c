#include "tests/firmware/i2c_host.h"

#include "bus/pcf8574.h"
#include "sim/avr_board.h"
#include "sim/lcd_simulation.h"
#include "sim/twi_expander.h"

#include <avr_twi.h>
#include <sim_avr.h>
#include <sim_cycle_timers.h>
#include <sim_io.h>
#include <sim_irq.h>

#include <array>
#include <cstring>
#include <string>

namespace tessary_test {

namespace {

constexpr std::uint16_t kTwbr = 0xB8;
constexpr std::uint16_t kTwsr = 0xB9;
constexpr std::uint16_t kTwcr = 0xBC;
constexpr std::uint8_t kTwint = 0x80;
constexpr std::uint8_t kTwsta = 0x20;
constexpr std::uint8_t kTwsto = 0x10;
constexpr std::uint8_t kTwen = 0x04;
constexpr std::uint8_t kOtherAddress = 0x68;

avr_irq_t* TwiIrq(avr_t& avr, std::uint32_t which) {
    return avr_io_getirq(&avr, AVR_IOCTL_TWI_GETIRQ(0), static_cast<int>(which));
}

avr_twi_msg_t Message(std::uint32_t value) {
    avr_twi_msg_irq_t message{};
    message.u.v = value;
    return message.u.twi;
}

avr_cycle_count_t Cycles(avr_t& avr, std::uint64_t ns) {
    return ns * avr.frequency / 1'000'000'000U;
}

// The TWI's own pending timer (the one that sets TWINT), moved to the given time from now.
void MoveTwiTimer(avr_t& avr, std::uint64_t ns) {
    void* twi = nullptr;
    for (avr_io_t* io = avr.io_port; io != nullptr; io = io->next) {
        if (std::strcmp(io->kind, "twi") == 0) {
            twi = io;
        }
    }
    for (avr_cycle_timer_slot_t* slot = avr.cycle_timers.timer; slot != nullptr; slot = slot->next) {
        if (slot->param == twi) {
            const avr_cycle_timer_t timer = slot->timer;
            avr_cycle_timer_cancel(&avr, timer, twi);
            avr_cycle_timer_register(&avr, Cycles(avr, ns), timer, twi);
            return;
        }
    }
}

avr_cycle_count_t ClearStop(avr_t* avr, avr_cycle_count_t /*when*/, void* /*param*/) {
    avr->data[kTwcr] = static_cast<std::uint8_t>(avr->data[kTwcr] & ~kTwsto);
    return 0;
}

} // namespace

// A device with a few registers at 0x68, as clocks and sensors have: a write sets the register
// pointer and then registers, a read returns registers from the pointer on. The first three
// count milliseconds of simulated time, so what the host prints from them changes.
class CTwiRegisters {
public:
    explicit CTwiRegisters(CAvrBoard& board) : m_board(board) {
        avr_irq_register_notify(TwiIrq(m_board.Avr(), TWI_IRQ_OUTPUT), OnMessage, this);
    }
    ~CTwiRegisters() { avr_irq_unregister_notify(TwiIrq(m_board.Avr(), TWI_IRQ_OUTPUT), OnMessage, this); }
    CTwiRegisters(const CTwiRegisters&) = delete;
    CTwiRegisters& operator=(const CTwiRegisters&) = delete;

private:
    static void OnMessage(avr_irq_t* /*irq*/, std::uint32_t value, void* param) {
        static_cast<CTwiRegisters*>(param)->Take(Message(value));
    }

    void Take(const avr_twi_msg_t& message) {
        if ((message.msg & TWI_COND_STOP) != 0) {
            m_selected.reset();
        }
        if ((message.msg & TWI_COND_START) != 0) {
            m_selected.reset();
            m_first = true;
            if ((message.addr >> 1U) == kOtherAddress) {
                m_selected = (message.addr & 1U) != 0;
                Reply(TWI_COND_ACK, message.addr, 1);
            }
        }
        if (!m_selected) {
            return;
        }
        if ((message.msg & TWI_COND_WRITE) != 0 && !*m_selected) {
            Reply(TWI_COND_ACK, message.addr, 1);
            if (m_first) {
                m_pointer = message.data;
                m_first = false;
            } else {
                m_registers[m_pointer++ % m_registers.size()] = message.data;
            }
        }
        if ((message.msg & TWI_COND_READ) != 0 && *m_selected) {
            const std::uint64_t ms = m_board.NowNs() / 1'000'000U;
            m_registers[0] = static_cast<std::uint8_t>(ms);
            m_registers[1] = static_cast<std::uint8_t>(ms >> 8U);
            m_registers[2] = static_cast<std::uint8_t>(ms >> 16U);
            Reply(TWI_COND_READ, message.addr, m_registers[m_pointer++ % m_registers.size()]);
        }
    }

    void Reply(std::uint8_t condition, std::uint8_t addressByte, std::uint8_t data) {
        avr_raise_irq(TwiIrq(m_board.Avr(), TWI_IRQ_INPUT), avr_twi_irq_msg(condition, addressByte, data));
    }

    CAvrBoard& m_board;
    std::optional<bool> m_selected; // addressed: for a read, or a write
    bool m_first = true;
    std::uint8_t m_pointer = 0;
    std::array<std::uint8_t, 8> m_registers{};
};

CI2cHost::CI2cHost(const I2cHostOptions& options) : m_options(options), m_wave(options.model) {
    CAvrBoard::Settings settings;
    settings.firmware = std::string(TESSARY_TEST_FIRMWARE_DIR) + "/tessary_fw_i2c_stream.elf";
    settings.mcu = FindMcu("atmega328p");
    std::string error;
    m_board = CAvrBoard::Load(settings, error);
    if (m_board == nullptr) {
        return;
    }
    avr_t& avr = m_board->Avr();
    // The recorder hears each byte before the devices answer it, and then their answers.
    avr_irq_register_notify(TwiIrq(avr, TWI_IRQ_OUTPUT), OnOutput, this);
    avr_irq_register_notify(TwiIrq(avr, TWI_IRQ_INPUT), OnInput, this);
    avr_register_io_write(&avr, kTwcr, OnControl, this);
    m_lcd = std::make_unique<CLcdSimulation>(TimingSettings{}, nullptr);
    m_address = options.d0Rs4 ? 0x3F : kDefaultExpanderAddress;
    m_expander = std::make_unique<CTwiExpander>(*m_board, m_address,
                                                *FindExpanderLayout(options.d0Rs4 ? "d0-rs4" : "standard"), *m_lcd);
    m_other = std::make_unique<CTwiRegisters>(*m_board);
    // The host's straps: D8 low for 400 kHz, D9 low for the other expander.
    m_board->DriveInputs('B', 0x03, static_cast<std::uint8_t>((options.fast ? 0U : 1U) | (options.d0Rs4 ? 0U : 2U)));
}

CI2cHost::~CI2cHost() {
    if (m_board != nullptr) {
        avr_irq_unregister_notify(TwiIrq(m_board->Avr(), TWI_IRQ_OUTPUT), OnOutput, this);
        avr_irq_unregister_notify(TwiIrq(m_board->Avr(), TWI_IRQ_INPUT), OnInput, this);
    }
}

void CI2cHost::RunUntilNs(std::uint64_t ns) {
    m_board->RunUntilNs(ns);
}

std::uint64_t CI2cHost::NowNs() const {
    return m_board->NowNs();
}

const std::vector<std::uint8_t>& CI2cHost::LcdFrames() {
    m_expander->Flush();
    return m_lcd->Frames();
}

const CModuleController& CI2cHost::Module() const {
    return m_lcd->Module();
}

I2cClock CI2cHost::Clock() const {
    const avr_t& avr = m_board->Avr();
    return I2cClock::FromTwi(avr.data[kTwbr], avr.data[kTwsr] & 3U, m_board->ClockHz());
}

void CI2cHost::OnOutput(avr_irq_t* /*irq*/, std::uint32_t value, void* param) {
    auto& host = *static_cast<CI2cHost*>(param);
    const avr_twi_msg_t message = Message(value);
    const std::uint64_t now = host.m_board->NowNs();
    if ((message.msg & TWI_COND_START) != 0) {
        host.m_addressByte = static_cast<std::uint8_t>(message.addr);
        host.m_pending = PendingByte{now, static_cast<std::uint8_t>(message.addr), false, true, false};
    } else if ((message.msg & TWI_COND_WRITE) != 0) {
        host.m_pending = PendingByte{now, static_cast<std::uint8_t>(message.data), false, false, false};
    } else if ((message.msg & TWI_COND_READ) != 0) {
        // The controller acknowledges a byte it reads unless it is the last.
        host.m_pending = PendingByte{now, 0xFF, (message.msg & TWI_COND_ACK) != 0, false, true};
    }
}

// The devices' answers, heard before or after the byte itself (simavr calls the newest listener
// first): kept until the write that sent the byte is done.
void CI2cHost::OnInput(avr_irq_t* /*irq*/, std::uint32_t value, void* param) {
    auto& host = *static_cast<CI2cHost*>(param);
    const avr_twi_msg_t message = Message(value);
    if ((message.msg & TWI_COND_READ) != 0) {
        host.m_readData = static_cast<std::uint8_t>(message.data);
    } else if ((message.msg & TWI_COND_ACK) != 0) {
        host.m_answeredAck = (message.data & 1U) != 0;
    }
}

// After the TWI has taken the write (and the devices have answered): what the write started goes
// on the bus, and the TWI's flags wait for it there.
void CI2cHost::OnControl(avr_t* /*avr*/, std::uint16_t /*address*/, std::uint8_t value, void* param) {
    static_cast<CI2cHost*>(param)->Control(value);
}

void CI2cHost::Control(std::uint8_t value) {
    const std::uint8_t rising = static_cast<std::uint8_t>(value & ~m_lastControl);
    struct Forget {
        CI2cHost& host;
        ~Forget() {
            host.m_answeredAck.reset();
            host.m_readData.reset();
        }
    } forget{*this};
    m_lastControl = value;
    if ((value & kTwen) == 0) {
        return;
    }
    const std::uint64_t now = m_board->NowNs();
    const I2cClock clock = Clock();
    if (m_pending) {
        if (m_pending->read) {
            m_pending->byte = m_readData.value_or(0xFF);
        } else {
            m_pending->acknowledged = m_answeredAck.value_or(false);
        }
        Emit(*m_pending);
        m_pending.reset();
        Pace(m_wave.EndNs() - std::min(m_wave.EndNs(), now));
    } else if ((rising & kTwsta) != 0) {
        // Not paced: Wire writes the address without waiting for TWINT after a repeated start
        // (the real TWI makes it wait through TWWC, simavr does not), so the start's time on the
        // bus goes into the address byte's instead.
        ++m_traffic.starts;
        m_traffic.repeatedStarts += m_open ? 1U : 0U;
        m_wave.Start(now, clock);
        m_open = true;
    }
    if ((rising & kTwsto) != 0 && (value & kTwint) != 0) {
        m_wave.Stop(now, clock);
        m_open = false;
        HoldStop(m_wave.EndNs() - std::min(m_wave.EndNs(), now));
    }
}

void CI2cHost::Emit(const PendingByte& pending) {
    Count(pending);
    m_wave.Byte(pending.ns, Clock(), pending.byte, pending.acknowledged);
}

void CI2cHost::Count(const PendingByte& pending) {
    const auto address = static_cast<std::uint8_t>(m_addressByte >> 1U);
    const bool read = (m_addressByte & 1U) != 0;
    if (pending.address) {
        m_traffic.unanswered += pending.acknowledged ? 0U : 1U;
        m_traffic.expanderReads += address == m_address && read && pending.acknowledged ? 1U : 0U;
    } else if (address == m_address) {
        m_traffic.expanderWrites += !read && pending.acknowledged ? 1U : 0U;
    } else {
        ++m_traffic.otherBytes;
    }
}

void CI2cHost::Pace(std::uint64_t ns) {
    MoveTwiTimer(m_board->Avr(), ns);
}

// simavr clears TWSTO at once; the TWI clears it when the stop is on the bus, and Wire waits.
void CI2cHost::HoldStop(std::uint64_t ns) {
    avr_t& avr = m_board->Avr();
    avr.data[kTwcr] = static_cast<std::uint8_t>(avr.data[kTwcr] | kTwsto);
    avr_cycle_timer_register(&avr, Cycles(avr, ns), ClearStop, nullptr);
}

} // namespace tessary_test
