#include "link/recording_file.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::uint8_t kTimedFlag = 0x01;
constexpr std::size_t kMaxVarintBytes = 10; // 64 bits, 7 a byte
constexpr std::uint8_t kMoreBit = 0x80;

// Offsets of the fixed fields.
constexpr std::size_t kVersionAt = 8;
constexpr std::size_t kSizeAt = 9;
constexpr std::size_t kFlagsAt = 11;
constexpr std::size_t kSourceAt = 12;
constexpr std::size_t kTicksAt = 13;
constexpr std::size_t kProducerSizeAt = 17;

void AppendVarint(std::vector<std::uint8_t>& out, std::uint64_t value) {
    while (value >= kMoreBit) {
        out.push_back(static_cast<std::uint8_t>((value & 0x7FU) | kMoreBit));
        value >>= 7U;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

enum class VarintRead { Read, Ended, TooLong };

// Reads a varint at `at` and moves past it.
VarintRead ReadVarint(std::span<const std::uint8_t> bytes, std::size_t& at, std::uint64_t& value) {
    value = 0;
    for (std::size_t i = 0; i < kMaxVarintBytes; ++i) {
        if (at == bytes.size()) {
            return VarintRead::Ended;
        }
        const std::uint8_t byte = bytes[at++];
        value |= static_cast<std::uint64_t>(byte & 0x7FU) << (7U * i);
        if ((byte & kMoreBit) == 0) {
            return VarintRead::Read;
        }
    }
    return VarintRead::TooLong;
}

std::uint32_t ReadLittleEndian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;) {
        value = (value << 8U) | bytes[at + i];
    }
    return value;
}

// Ticks since the start as a duration; a time beyond some 292 years stays there.
std::chrono::nanoseconds TicksToTime(std::uint64_t ticks, std::uint32_t ticksPerSecond) {
    constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const std::uint64_t seconds = ticks / ticksPerSecond;
    if (seconds >= kMax / kNanosPerSecond) {
        return std::chrono::nanoseconds(std::numeric_limits<std::int64_t>::max());
    }
    const std::uint64_t rest = (ticks % ticksPerSecond) * kNanosPerSecond / ticksPerSecond;
    return std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * kNanosPerSecond + rest));
}

bool ParseHeader(std::span<const std::uint8_t> file, RecordingHeader& header, std::size_t& bodyAt, std::string& error) {
    if (file.size() <= kVersionAt) {
        error = "the recording's header is cut short";
        return false;
    }
    if (file[kVersionAt] != RecordingHeader::kVersion) {
        error = "a recording of format version " + std::to_string(file[kVersionAt]) + "; this program reads version " +
                std::to_string(RecordingHeader::kVersion);
        return false;
    }
    if (file.size() < RecordingHeader::kFixedSize) {
        error = "the recording's header is cut short";
        return false;
    }
    bodyAt = ReadLittleEndian(file, kSizeAt, 2);
    const std::size_t producerSize = file[kProducerSizeAt];
    if (bodyAt < RecordingHeader::kFixedSize + producerSize || bodyAt > file.size()) {
        error = "the recording's header is cut short";
        return false;
    }
    const std::uint8_t flags = file[kFlagsAt];
    header.ticksPerSecond = ReadLittleEndian(file, kTicksAt, 4);
    if ((flags & ~kTimedFlag) != 0 || ((flags & kTimedFlag) != 0) != header.IsTimed()) {
        error = "the recording's header has flags this program does not know";
        return false;
    }
    header.source = static_cast<RecordingSource>(file[kSourceAt]);
    const auto producer = file.subspan(RecordingHeader::kFixedSize, producerSize);
    header.producer.assign(producer.begin(), producer.end());
    return true;
}

bool ParseRecords(std::span<const std::uint8_t> body, Recording& recording, std::string& error) {
    std::uint64_t ticks = 0;
    for (std::size_t at = 0; at < body.size();) {
        const std::size_t start = at;
        std::uint64_t delta = 0;
        std::uint64_t size = 0;
        VarintRead read = ReadVarint(body, at, delta);
        if (read == VarintRead::Read) {
            read = ReadVarint(body, at, size);
        }
        if (read == VarintRead::TooLong) {
            error = "a broken record at byte " + std::to_string(start) + " of the recording's body";
            return false;
        }
        if (read == VarintRead::Ended) {
            break; // the file ends inside the record's head: nothing of it to play
        }
        ticks = delta > std::numeric_limits<std::uint64_t>::max() - ticks ? std::numeric_limits<std::uint64_t>::max()
                                                                          : ticks + delta;
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size, body.size() - at));
        recording.stream.insert(recording.stream.end(), body.begin() + static_cast<std::ptrdiff_t>(at),
                                body.begin() + static_cast<std::ptrdiff_t>(at + take));
        at += take;
        recording.schedule.push_back({TicksToTime(ticks, recording.header.ticksPerSecond), recording.stream.size()});
    }
    return true;
}

} // namespace

std::vector<std::uint8_t> RecordingHeader::Encode() const {
    const std::size_t producerSize = std::min(producer.size(), kMaxProducer);
    const std::size_t size = kFixedSize + producerSize;
    std::vector<std::uint8_t> out(kMagic.begin(), kMagic.end());
    out.push_back(kVersion);
    out.push_back(static_cast<std::uint8_t>(size & 0xFFU));
    out.push_back(static_cast<std::uint8_t>(size >> 8U));
    out.push_back(IsTimed() ? kTimedFlag : 0);
    out.push_back(static_cast<std::uint8_t>(source));
    for (unsigned shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>((ticksPerSecond >> shift) & 0xFFU));
    }
    out.push_back(static_cast<std::uint8_t>(producerSize));
    out.insert(out.end(), producer.begin(), producer.begin() + static_cast<std::ptrdiff_t>(producerSize));
    return out;
}

void AppendTimedRecord(std::vector<std::uint8_t>& out, std::uint64_t deltaTicks, std::span<const std::uint8_t> bytes) {
    AppendVarint(out, deltaTicks);
    AppendVarint(out, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
}

Recording Recording::Bare(std::vector<std::uint8_t> stream) {
    Recording recording;
    recording.stream = std::move(stream);
    return recording;
}

bool ParseRecording(std::span<const std::uint8_t> file, Recording& recording, std::string& error) {
    recording = Recording{};
    const std::size_t magicSize = RecordingHeader::kMagic.size();
    if (file.size() < magicSize ||
        !std::equal(RecordingHeader::kMagic.begin(), RecordingHeader::kMagic.end(), file.begin())) {
        recording.stream.assign(file.begin(), file.end());
        return true;
    }
    std::size_t bodyAt = 0;
    if (!ParseHeader(file, recording.header, bodyAt, error)) {
        return false;
    }
    recording.hasHeader = true;
    const std::span<const std::uint8_t> body = file.subspan(bodyAt);
    if (!recording.header.IsTimed()) {
        recording.stream.assign(body.begin(), body.end());
        return true;
    }
    return ParseRecords(body, recording, error);
}
