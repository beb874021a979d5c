// The in-process capture device on Windows: a line inside the process, driven by a thread of its
// own, that the port opens by name.
#include "platform/replay_device.h"

#include "platform/in_process_line.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace platform {

namespace {

// What the port box shows; the port reaches the line by this name only while the device runs.
constexpr std::u16string_view kLineName = u"Replay";
// As much as the program's receive queue may ever hold, like the serial layer's own queue.
constexpr std::size_t kLineCapacity = std::size_t{64} << 20;
// Bytes handed over at a time, so that a start byte is noticed soon even with --fast.
constexpr std::size_t kChunk = 4096;
constexpr auto kPacing = std::chrono::milliseconds(2);
constexpr auto kIdleWait = std::chrono::seconds(1);

} // namespace

struct CReplayDevice::Line {
    explicit Line(CReplayPacer& streamPacer)
        : pacer(streamPacer), line(std::make_shared<CInProcessLine>(std::u16string(kLineName), kLineCapacity)) {}
    ~Line() {
        if (thread.joinable()) {
            stopping = true;
            line->Stop();
            thread.join();
        }
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    void Run();

    CReplayPacer& pacer;
    const std::shared_ptr<CInProcessLine> line;
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> played{0};
    std::thread thread;
};

// One loop: take what the program sent (a start byte restarts the stream), then send what the
// line could have carried by now.
void CReplayDevice::Line::Run() {
    while (!stopping) {
        const auto wait = pacer.Pending() ? (pacer.Due().empty() ? kPacing : std::chrono::milliseconds(0))
                                          : std::chrono::duration_cast<std::chrono::milliseconds>(kIdleWait);
        const std::vector<std::uint8_t> input = line->Receive(CReplayPacer::Clock::now() + wait);
        if (pacer.TakeInput(input)) {
            played = 0;
            continue;
        }
        const std::span<const std::uint8_t> due = pacer.Due();
        if (!due.empty()) {
            const std::span<const std::uint8_t> chunk = due.first(std::min(kChunk, due.size()));
            line->Send(chunk);
            pacer.Sent(chunk.size());
            played = pacer.Played();
        }
    }
}

CReplayDevice::CReplayDevice(Recording recording, bool fast) : m_pacer(std::move(recording), fast) {}

CReplayDevice::~CReplayDevice() = default;

bool CReplayDevice::Start() {
    m_line = std::make_unique<Line>(m_pacer);
    m_path.assign(kLineName.begin(), kLineName.end());
    m_line->thread = std::thread([device = m_line.get()] { device->Run(); });
    return true;
}

SerialOpenOptions CReplayDevice::OpenOptions() const {
    SerialOpenOptions options;
    if (m_line) {
        options.inProcessLine = m_line->line;
    }
    return options;
}

std::size_t CReplayDevice::BytesPlayed() const {
    return m_line ? m_line->played.load() : 0;
}

} // namespace platform
