#include "sim/avr_board.h"

#include <avr_extint.h>
#include <avr_ioport.h>
#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_elf.h>
#include <sim_hex.h>
#include <sim_irq.h>

#include <cstdarg>
#include <cstdlib>
#include <filesystem>

namespace {

// simavr reports through a process-wide logger; its chatter is not ours to print.
void QuietLogger(avr_t* /*avr*/, const int /*level*/, const char* /*format*/, va_list /*args*/) {}

// simavr's own sleep keeps a sleeping chip in step with the wall clock by calling usleep; the
// board keeps its own pace, so a sleeping chip only skips ahead to its next event.
void NoSleep(avr_t* /*avr*/, avr_cycle_count_t /*howLong*/) {}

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

bool LoadElf(avr_t* avr, const std::string& path, std::uint32_t clockHz) {
    elf_firmware_t firmware{};
    if (elf_read_firmware(path.c_str(), &firmware) != 0 || firmware.flashsize == 0) {
        FreeFirmware(firmware);
        return false;
    }
    firmware.frequency = clockHz;
    avr_load_firmware(avr, &firmware);
    FreeFirmware(firmware);
    return true;
}

bool LoadHex(avr_t* avr, const std::string& path) {
    ihex_chunk_p chunks = nullptr;
    const int count = read_ihex_chunks(path.c_str(), &chunks);
    if (count <= 0) {
        return false;
    }
    bool loaded = false;
    for (int i = 0; i < count; ++i) {
        const ihex_chunk_t& chunk = chunks[i];
        // Only the flash: a .hex's EEPROM section sits at 0x810000 and up.
        if (chunk.baseaddr + chunk.size <= avr->flashend + 1U) {
            avr_loadcode(avr, chunk.data, chunk.size, chunk.baseaddr);
            loaded = true;
        }
    }
    free_ihex_chunks(chunks);
    return loaded;
}

} // namespace

std::unique_ptr<CAvrBoard> CAvrBoard::Load(const Settings& settings, std::string& error) {
    avr_global_logger_set(QuietLogger);
    const McuInfo& mcu = settings.mcu != nullptr ? *settings.mcu : KnownMcus().front();
    avr_t* const avr = avr_make_mcu_by_name(std::string(mcu.name).c_str());
    if (avr == nullptr) {
        error = "simavr does not know the " + std::string(mcu.name);
        return nullptr;
    }
    std::unique_ptr<CAvrBoard> board(new CAvrBoard(avr, mcu, settings.clockHz));
    avr_init(avr);
    avr->log = LOG_NONE;
    avr->frequency = settings.clockHz;
    avr->sleep = NoSleep;
    const std::filesystem::path path(settings.firmware);
    const bool hex = path.extension() == ".hex" || path.extension() == ".HEX";
    if (!(hex ? LoadHex(avr, settings.firmware) : LoadElf(avr, settings.firmware, settings.clockHz))) {
        error = "cannot load " + settings.firmware + (hex ? " as Intel hex" : " as an AVR .elf (or give a .hex)");
        return nullptr;
    }
    avr->frequency = settings.clockHz;
    // No console echo, and no sleeping while the firmware polls the UART: the board keeps its own pace.
    std::uint32_t flags = 0;
    avr_ioctl(avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT), UartByte, board.get());
    return board;
}

CAvrBoard::CAvrBoard(avr_t* avr, const McuInfo& mcu, std::uint32_t clockHz)
    : m_avr(avr), m_mcu(mcu), m_clockHz(clockHz) {}

CAvrBoard::~CAvrBoard() {
    avr_terminate(m_avr);
    std::free(m_avr);
}

void CAvrBoard::PowerOn() {
    avr_reset(m_avr);
    m_avr->sleep = NoSleep;
    m_powerOnCycle = m_avr->cycle;
}

std::uint64_t CAvrBoard::NowNs() const {
    const std::uint64_t cycles = m_avr->cycle - m_powerOnCycle;
    return cycles / m_clockHz * 1'000'000'000U + cycles % m_clockHz * 1'000'000'000U / m_clockHz;
}

// The first cycle at or after the time: rounding down would leave NowNs short of it for ever.
void CAvrBoard::RunUntilNs(std::uint64_t ns) {
    constexpr std::uint64_t kSecond = 1'000'000'000U;
    const std::uint64_t target =
        m_powerOnCycle + ns / kSecond * m_clockHz + (ns % kSecond * m_clockHz + kSecond - 1) / kSecond;
    while (m_avr->cycle < target && IsRunning()) {
        avr_run(m_avr);
    }
}

bool CAvrBoard::IsRunning() const {
    return m_avr->state != cpu_Done && m_avr->state != cpu_Crashed;
}

avr_irq_t* CAvrBoard::PinIrq(PortPin pin) {
    return avr_io_getirq(m_avr, static_cast<std::uint32_t>(AVR_IOCTL_IOPORT_GETIRQ(pin.port)), pin.bit);
}

void CAvrBoard::DriveInputs(char port, std::uint8_t mask, std::uint8_t value) {
    avr_ioport_external_t external{};
    external.name = static_cast<unsigned long>(port) & 0x7FU;
    external.mask = mask;
    external.value = value;
    avr_ioctl(m_avr, static_cast<std::uint32_t>(AVR_IOCTL_IOPORT_SET_EXTERNAL(port)), &external);
    // The setting applies at the port's next write; the levels reach the PIN register now.
    for (std::uint8_t bit = 0; bit < 8; ++bit) {
        if (((static_cast<unsigned>(mask) >> bit) & 1U) != 0) {
            avr_raise_irq(PinIrq({port, bit}), (static_cast<unsigned>(value) >> bit) & 1U);
        }
    }
}

void CAvrBoard::StopLevelPolling(PortPin pin) {
    if (const std::optional<std::uint8_t> interrupt = ExternalInterruptOn(m_mcu, pin)) {
        avr_extint_set_strict_lvl_trig(m_avr, *interrupt, 0);
    }
}

void CAvrBoard::UartByte(avr_irq_t* /*irq*/, std::uint32_t value, void* param) {
    auto* const board = static_cast<CAvrBoard*>(param);
    if (board->m_uart) {
        board->m_uart(static_cast<std::uint8_t>(value));
    }
}
