#include "app/board_session.h"

#include "bus/pcf8574.h"
#include "platform/file_path.h"
#include "platform/source_device.h"
#include "sim/board_device.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

class CBoardSession final : public IBoardSession {
public:
    ~CBoardSession() override;
    const std::string& Path() const override { return m_line->Path(); }
    bool Done() const override { return m_board->Finished() && m_line->Drained(); }
    std::uint64_t Transfers() const override { return m_board->Transfers(); }
    bool Report(bool checkTiming) const override;

    bool Start(const BoardSettings& settings, const std::string& uartPath,
               std::function<void(const TimingFinding&)> onFinding, std::string& error);

private:
    std::FILE* Uart() const { return m_uartFile ? m_uartFile.get() : stdout; }

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, FileCloser> m_uartFile;
    std::unique_ptr<CBoardDevice> m_board;
    std::unique_ptr<platform::CSourceDevice> m_line;
};

std::vector<std::string_view> LayoutNames() {
    std::vector<std::string_view> names;
    for (const ExpanderLayout& layout : kExpanderLayouts) {
        names.push_back(layout.name);
    }
    return names;
}

// The command line has checked the wiring and the microcontroller already.
bool MakeSettings(const CommandLineOptions& options, BoardSettings& settings, std::string& error) {
    settings.board.firmware = options.avr;
    settings.board.mcu = options.mcu.empty() ? &KnownMcus().front() : FindMcu(options.mcu);
    if (options.clockHz) {
        settings.board.clockHz = *options.clockHz;
    }
    if (settings.board.mcu == nullptr || !ParseLcdWiring(options.lcd.empty() ? kDefaultLcdPins : options.lcd,
                                                         *settings.board.mcu, LayoutNames(), settings.wiring, error)) {
        error = "--lcd: " + error;
        return false;
    }
    settings.fast = options.fast || options.headless;
    if (options.headless && options.forSeconds) {
        settings.stopAtNs = static_cast<std::uint64_t>(std::llround(*options.forSeconds * 1e9));
    }
    return true;
}

bool CBoardSession::Start(const BoardSettings& settings, const std::string& uartPath,
                          std::function<void(const TimingFinding&)> onFinding, std::string& error) {
    if (!uartPath.empty()) {
        m_uartFile.reset(std::fopen(uartPath.c_str(), "ab"));
        if (!m_uartFile) {
            error = "--uart: cannot write " + uartPath;
            return false;
        }
    }
    m_board = CBoardDevice::Make(settings, error);
    if (!m_board) {
        error = "--avr: " + error;
        return false;
    }
    m_board->OnUartByte([uart = Uart()](std::uint8_t byte) {
        std::fputc(byte, uart);
        if (byte == '\n') {
            std::fflush(uart);
        }
    });
    m_board->OnFinding(std::move(onFinding));
    m_line = std::make_unique<platform::CSourceDevice>(*m_board, !settings.fast);
    if (!m_line->Start()) {
        error = "--avr: cannot set up the board's terminal";
        return false;
    }
    return true;
}

// The line's thread goes first: it runs the board.
CBoardSession::~CBoardSession() {
    m_line.reset();
    std::fflush(Uart());
}

bool CBoardSession::Report(bool checkTiming) const {
    std::fflush(Uart());
    const std::string problems = m_board->Problems();
    for (std::size_t begin = 0; begin < problems.size();) {
        const std::size_t end = problems.find('\n', begin);
        std::fprintf(stderr, "tessary: --avr: %s\n", problems.substr(begin, end - begin).c_str());
        begin = end == std::string::npos ? problems.size() : end + 1;
    }
    const std::uint64_t findings = m_board->TimingFindings();
    if (findings > 0 || checkTiming) {
        std::fprintf(stderr, "%s", m_board->TimingSummary().c_str());
    }
    return problems.empty() && (!checkTiming || findings == 0);
}

} // namespace

std::unique_ptr<IBoardSession> StartBoardSession(const CommandLineOptions& options,
                                                 std::function<void(const TimingFinding&)> onFinding,
                                                 std::string& error) {
    BoardSettings settings;
    if (!MakeSettings(options, settings, error)) {
        return nullptr;
    }
    auto session = std::make_unique<CBoardSession>();
    if (!session->Start(settings, options.uart, std::move(onFinding), error)) {
        return nullptr;
    }
    return session;
}
