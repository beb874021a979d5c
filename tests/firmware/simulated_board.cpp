#include "tests/firmware/simulated_board.h"

#include <avr_eeprom.h>
#include <avr_ioport.h>
#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_elf.h>
#include <sim_irq.h>

#include <cstdarg>
#include <cstdlib>

// simavr 1.6 keeps its interrupt-line tables past avr_terminate; the leak checker is not to count
// the library's own allocations against the bench.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libsimavr.so\n";
}

namespace tessary_test {

namespace {

constexpr std::uint32_t kClockHz = 16'000'000;

struct PinOf {
    char port;
    int bit;
};

PinOf Pin(BusLine line) {
    switch (line) {
    case BusLine::E:
        return {'D', 2};
    case BusLine::RS:
        return {'C', 5};
    case BusLine::RW:
        return {'C', 4};
    case BusLine::D0:
    case BusLine::D1:
    case BusLine::D2:
    case BusLine::D3:
        return {'C', static_cast<int>(line) - static_cast<int>(BusLine::D0)};
    case BusLine::D4:
    case BusLine::D5:
    case BusLine::D6:
    case BusLine::D7:
        return {'D', 4 + static_cast<int>(line) - static_cast<int>(BusLine::D4)};
    case BusLine::WiringStrap:
        return {'B', 0};
    case BusLine::ModeStrap:
        return {'B', 1};
    }
    return {'B', 0};
}

// simavr reports through a process-wide logger; the bench reads results, not its chatter.
void QuietLogger(avr_t*, const int, const char*, va_list) {}

void FreeFirmware(elf_firmware_t& firmware) {
    std::free(firmware.flash);
    std::free(firmware.eeprom);
    std::free(firmware.fuse);
    std::free(firmware.lockbits);
#if ELF_SYMBOLS
    for (std::uint32_t i = 0; i < firmware.symbolcount; ++i) {
        std::free(firmware.symbol[i]);
    }
    std::free(firmware.symbol);
#endif
}

} // namespace

CSimulatedBoard::CSimulatedBoard(const std::string& elfPath) {
    avr_global_logger_set(QuietLogger);
    elf_firmware_t firmware{};
    if (elf_read_firmware(elfPath.c_str(), &firmware) != 0) {
        FreeFirmware(firmware);
        return;
    }
    m_avr = avr_make_mcu_by_name("atmega328p");
    if (m_avr == nullptr) {
        FreeFirmware(firmware);
        return;
    }
    avr_init(m_avr);
    firmware.frequency = kClockHz;
    avr_load_firmware(m_avr, &firmware);
    FreeFirmware(firmware);
    m_avr->frequency = kClockHz;
    m_avr->log = LOG_NONE;
    // At power-up the registers and the RAM hold anything, not the simulator's zeros.
    for (std::uint16_t address = 0; address <= m_avr->ramend; ++address) {
        if (address < 32 || address >= 0x100) {
            m_avr->data[address] = static_cast<std::uint8_t>(0xA5U ^ (address * 7U));
        }
    }

    // No console echo and no sleeping while the firmware polls the UART: the bench runs flat out.
    std::uint32_t flags = 0;
    avr_ioctl(m_avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
    avr_irq_register_notify(avr_io_getirq(m_avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT), OnUartByte, this);
    avr_irq_register_notify(avr_io_getirq(m_avr, AVR_IOCTL_IOPORT_GETIRQ('B'), 5), OnLedPin, this);
    SetLine(BusLine::WiringStrap, true);
    SetLine(BusLine::ModeStrap, true);
}

CSimulatedBoard::~CSimulatedBoard() {
    if (m_avr != nullptr) {
        avr_terminate(m_avr);
        std::free(m_avr);
    }
}

bool CSimulatedBoard::IsRunning() const {
    return m_avr != nullptr && m_avr->state != cpu_Done && m_avr->state != cpu_Crashed;
}

std::uint64_t CSimulatedBoard::NowNs() const {
    return m_avr->cycle * 1000U / (kClockHz / 1'000'000U);
}

void CSimulatedBoard::RunUntilNs(std::uint64_t ns) {
    const avr_cycle_count_t target = ns * (kClockHz / 1'000'000U) / 1000U;
    while (m_avr->cycle < target && IsRunning()) {
        avr_run(m_avr);
    }
}

void CSimulatedBoard::Step() {
    if (IsRunning()) {
        avr_run(m_avr);
    }
}

std::uint64_t CSimulatedBoard::Cycle() const {
    return m_avr->cycle;
}

std::uint16_t CSimulatedBoard::StackPointer() const {
    return static_cast<std::uint16_t>(m_avr->data[R_SPL] | (m_avr->data[R_SPH] << 8U));
}

void CSimulatedBoard::Play(const std::vector<LineChange>& changes) {
    for (const LineChange& change : changes) {
        RunUntilNs(change.ns);
        SetLine(change.line, change.level);
    }
}

void CSimulatedBoard::SetLine(BusLine line, bool level) {
    const PinOf pin = Pin(line);
    if (line == BusLine::ModeStrap) {
        // Read right after the firmware turns its pull-up on: driven from outside, or simavr
        // would let the pull-up win.
        avr_ioport_external_t external{};
        external.name = static_cast<unsigned long>(pin.port) & 0x7FU;
        external.mask = static_cast<std::uint8_t>(1U << static_cast<unsigned>(pin.bit));
        external.value = level ? external.mask : 0U;
        avr_ioctl(m_avr, static_cast<std::uint32_t>(AVR_IOCTL_IOPORT_SET_EXTERNAL(pin.port)), &external);
    }
    avr_raise_irq(avr_io_getirq(m_avr, static_cast<std::uint32_t>(AVR_IOCTL_IOPORT_GETIRQ(pin.port)), pin.bit),
                  level ? 1U : 0U);
}

void CSimulatedBoard::Receive(std::uint8_t byte) {
    avr_raise_irq(avr_io_getirq(m_avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT), byte);
}

void CSimulatedBoard::WriteEeprom(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> copy = bytes;
    avr_eeprom_desc_t eeprom{};
    eeprom.ee = copy.data();
    eeprom.offset = 0;
    eeprom.size = static_cast<std::uint32_t>(copy.size());
    avr_ioctl(m_avr, AVR_IOCTL_EEPROM_SET, &eeprom);
}

bool CSimulatedBoard::RunUntilQuiet(std::uint64_t quietNs) {
    for (;;) {
        const std::size_t count = m_sent.size();
        const std::uint64_t since = count == 0 ? 0 : m_sentAtNs.back();
        const std::uint64_t deadline = std::max(NowNs(), since + quietNs);
        RunUntilNs(deadline);
        if (!IsRunning()) {
            return false;
        }
        if (m_sent.size() == count) {
            return true;
        }
    }
}

void CSimulatedBoard::OnUartByte(avr_irq_t*, std::uint32_t value, void* param) {
    auto* board = static_cast<CSimulatedBoard*>(param);
    board->m_sent.push_back(static_cast<std::uint8_t>(value));
    board->m_sentAtNs.push_back(board->NowNs());
}

void CSimulatedBoard::OnLedPin(avr_irq_t*, std::uint32_t value, void* param) {
    auto* board = static_cast<CSimulatedBoard*>(param);
    const bool on = value != 0;
    if (on != board->m_led) {
        board->m_led = on;
        ++board->m_ledChanges;
    }
}

} // namespace tessary_test
