#pragma once
// Every frame since the last "Connect && Begin", kept compact in a bounded ring for the transfer
// log window. The per-frame work is one clock read and one 16-byte store; the readable meaning is
// made only when a row is shown or saved.

#include "bus/bus_transfer.h"
#include "link/transfer_sink.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TransferRecord {
    std::int64_t nanoseconds = 0; // since the capture began
    BusTransfer transfer{};
    bool eightBit = true; // the width the frame was read with
    // A data write lands in the character generator: after set CGRAM address, until set DDRAM
    // address, clear display or return home.
    bool toCharacterGenerator = false;
    // Transfers the device reported lost just before this one (a timed link's loss record). The
    // mark rides on the next transfer so that rows keep the transfers' own numbering.
    std::uint32_t lostBefore = 0;
};

// "Function set: 4-bit, 2 lines, 5x8 dots", "Set DDRAM address 0x40", "Data 0x48 'H'"...
std::string TransferMeaning(const TransferRecord& record);
// The columns of the log besides the meaning.
std::string TransferTime(const TransferRecord& record);      // seconds, "12.345678"
std::string TransferDirection(const TransferRecord& record); // "Write" or "Read"
std::string TransferRegister(const TransferRecord& record);  // "Instruction" or "Data"
std::string TransferValue(const TransferRecord& record);     // "0x28"

class CTransferLog final : public ITransferSink {
public:
    static constexpr std::size_t kCapacity = std::size_t{1} << 17;

    CTransferLog();

    void OnCaptureBegin() override;
    // A transfer that carries its time keeps it; others are timed by the log's clock as they come,
    // unless the capture's own times were given.
    void OnTransfer(std::span<const std::uint8_t> frame, bool eightBit, const TimedTransfer& transfer) override;
    // The times of this capture's transfers by index, from a source that knows them but sends its
    // frames over a line that cannot carry them (an imported capture played by a replay device).
    // Forgotten at the next capture start.
    void UseCaptureTimes(std::shared_ptr<const std::vector<std::uint64_t>> times) { m_captureTimes = std::move(times); }
    void OnLoss(std::uint32_t transfers, std::uint64_t firstNs) override;

    // Changes at every capture start; the rows of an older capture are gone.
    std::uint64_t Generation() const { return m_generation; }
    // Frames logged since the capture began; the oldest kCapacity of them may be gone.
    std::uint64_t Total() const { return m_total; }
    std::uint64_t Oldest() const { return m_total > kCapacity ? m_total - kCapacity : 0; }
    // index runs from Oldest() to Total() - 1.
    const TransferRecord& At(std::uint64_t index) const { return m_ring[index & (kCapacity - 1)]; }

private:
    using Clock = std::chrono::steady_clock;

    std::vector<TransferRecord> m_ring;
    std::uint64_t m_total = 0;
    std::uint64_t m_generation = 0;
    Clock::time_point m_begin = Clock::now();
    bool m_toCharacterGenerator = false;
    std::shared_ptr<const std::vector<std::uint64_t>> m_captureTimes;
    std::uint32_t m_lost = 0; // reported, not yet marked on a transfer
};
