#include "tools/device/board_device_run.h"

#include "bus/pcf8574.h"
#include "platform/source_device.h"
#include "sim/board_device.h"
#include "tools/device/device_line.h"

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Timing findings as they come, up to this many; the rest are counted at the end.
constexpr std::uint64_t kFindingsShown = 20;

std::vector<std::string_view> LayoutNames() {
    std::vector<std::string_view> names;
    for (const ExpanderLayout& layout : kExpanderLayouts) {
        names.push_back(layout.name);
    }
    return names;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

std::string CheckBoardOptions(const BoardOptions& options) {
    const McuInfo* const mcu = options.mcu.empty() ? &KnownMcus().front() : FindMcu(options.mcu);
    if (mcu == nullptr) {
        return "--mcu: unknown microcontroller \"" + options.mcu + "\" (atmega328p or atmega2560)";
    }
    LcdWiring wiring;
    if (std::string error;
        !ParseLcdWiring(options.lcd.empty() ? kDefaultLcdPins : options.lcd, *mcu, LayoutNames(), wiring, error)) {
        return "--lcd: " + error;
    }
    return {};
}

namespace {

// The board the options ask for, its serial output and its findings wired to this process's
// streams; nullptr when it cannot start (said on standard error).
std::unique_ptr<CBoardDevice> MakeBoard(const BoardOptions& options, std::FILE* uart) {
    BoardSettings settings;
    settings.board.firmware = options.firmware;
    settings.board.mcu = options.mcu.empty() ? &KnownMcus().front() : FindMcu(options.mcu);
    if (options.clockHz) {
        settings.board.clockHz = *options.clockHz;
    }
    std::string error;
    // CheckBoardOptions has accepted the wiring.
    ParseLcdWiring(options.lcd.empty() ? kDefaultLcdPins : options.lcd, *settings.board.mcu, LayoutNames(),
                   settings.wiring, error);
    settings.fast = options.fast;
    std::unique_ptr<CBoardDevice> board = CBoardDevice::Make(settings, error);
    if (!board) {
        std::fprintf(stderr, "tessary-device: --avr: %s\n", error.c_str());
        return nullptr;
    }
    board->OnUartByte([uart](std::uint8_t byte) {
        std::fputc(byte, uart);
        if (byte == '\n') {
            std::fflush(uart);
        }
    });
    board->OnFinding([shown = std::uint64_t{0}](const TimingFinding& finding) mutable {
        if (shown++ < kFindingsShown) {
            std::fprintf(stderr, "tessary-device: timing: %s\n", DescribeFinding(finding).c_str());
        }
    });
    return board;
}

} // namespace

int RunBoardDevice(const BoardOptions& options, int signalFd, unsigned comNumber) {
    std::unique_ptr<std::FILE, FileCloser> uartFile;
    if (!options.uart.empty()) {
        uartFile.reset(std::fopen(options.uart.c_str(), "ab"));
        if (!uartFile) {
            std::fprintf(stderr, "tessary-device: --uart: cannot write %s\n", options.uart.c_str());
            return EXIT_FAILURE;
        }
    }
    std::FILE* const uart = uartFile ? uartFile.get() : stdout;
    const std::unique_ptr<CBoardDevice> board = MakeBoard(options, uart);
    if (!board) {
        return EXIT_FAILURE;
    }
    platform::CSourceDevice line(*board, !options.fast);
    if (!line.Start()) {
        std::fprintf(stderr, "tessary-device: cannot set up the pseudo-terminal\n");
        return EXIT_FAILURE;
    }
    CPortLink link;
    if (std::string error; comNumber != 0 && !link.Create(comNumber, line.Path(), error)) {
        std::fprintf(stderr, "tessary-device: %s\n", error.c_str());
        return EXIT_FAILURE;
    }
    std::printf("%s\n", line.Path().c_str());
    if (!link.Path().empty()) {
        std::printf("linked as Com%u: %s\n", comNumber, link.Path().c_str());
    }
    std::fflush(stdout);
    pollfd signal{signalFd, POLLIN, 0};
    while (poll(&signal, 1, -1) < 0) {
    }
    std::fflush(uart);
    std::fprintf(stderr, "%s", board->Problems().c_str());
    if (board->TimingFindings() > 0) {
        std::fprintf(stderr, "%s", board->TimingSummary().c_str());
    }
    return EXIT_SUCCESS;
}
