#include "capture/sigrok_reader.h"

#include "capture/sigrok_metadata.h"

#include <zip.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr std::uint64_t kNsPerSecond = 1'000'000'000;
// sigrok writes chunks of 4 MiB; an entry that says it holds more than this is not one of its.
constexpr zip_uint64_t kMostEntryBytes = zip_uint64_t{1} << 30;

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

Archive OpenArchive(std::span<const std::uint8_t> file, std::string& error) {
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* const source = zip_source_buffer_create(file.data(), file.size(), 0, &zipError);
    zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zipError) : nullptr;
    if (archive == nullptr) {
        error = std::string("not a readable zip archive (cut short?): ") + zip_error_strerror(&zipError);
        if (source != nullptr) {
            zip_source_free(source);
        }
    }
    zip_error_fini(&zipError);
    return Archive(archive);
}

// The entry's bytes; nothing when the archive has no such entry.
std::optional<std::vector<std::uint8_t>> ReadEntry(zip_t* archive, const std::string& name, std::string& error) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, name.c_str(), 0, &stat) != 0) {
        return std::nullopt;
    }
    if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > kMostEntryBytes) {
        error = name + " in the archive is larger than a session's entries are (damaged?)";
        return std::nullopt;
    }
    const Entry entry(zip_fopen(archive, name.c_str(), 0));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stat.size));
    if (!entry || zip_fread(entry.get(), bytes.data(), bytes.size()) != static_cast<zip_int64_t>(bytes.size())) {
        error = "cannot read " + name + " from the archive (damaged?)";
        return std::nullopt;
    }
    return bytes;
}

// Samples to level changes: a sample's probes are compared with the sample before.
class CSampleReader {
public:
    CSampleReader(const SigrokMetadata& metadata, LogicCapture& capture)
        : m_metadata(metadata), m_builder(capture), m_capture(capture) {
        for (const SigrokMetadata::Probe& probe : metadata.probes) {
            m_builder.AddChannel(probe.name);
            m_mask |= std::uint64_t{1} << probe.bit;
        }
    }

    void Take(std::span<const std::uint8_t> bytes) {
        const std::size_t unit = m_metadata.unitSize;
        for (std::size_t at = 0; at + unit <= bytes.size(); at += unit) {
            std::uint64_t sample = 0;
            for (std::size_t i = unit; i-- > 0;) {
                sample = (sample << 8U) | bytes[at + i];
            }
            sample &= m_mask;
            if (m_count == 0 || sample != m_last) {
                Set(sample);
            }
            m_last = sample;
            ++m_count;
        }
        if (bytes.size() % unit != 0) {
            m_capture.notes.emplace_back("the samples end inside a sample: its part was left out");
        }
    }

    std::uint64_t Count() const { return m_count; }
    void End() { m_builder.End(TimeNs(m_count == 0 ? 0 : m_count - 1)); }

private:
    std::uint64_t TimeNs(std::uint64_t sample) const {
        const std::uint64_t rate = m_metadata.sampleRateHz;
        return sample / rate * kNsPerSecond + sample % rate * kNsPerSecond / rate;
    }

    void Set(std::uint64_t sample) {
        const std::uint64_t timeNs = TimeNs(m_count);
        for (std::uint32_t channel = 0; channel < m_metadata.probes.size(); ++channel) {
            m_builder.Set(timeNs, channel, ((sample >> m_metadata.probes[channel].bit) & 1U) != 0);
        }
    }

    const SigrokMetadata& m_metadata;
    CCaptureBuilder m_builder;
    LogicCapture& m_capture;
    std::uint64_t m_mask = 0;
    std::uint64_t m_last = 0;
    std::uint64_t m_count = 0;
};

// The samples of logic-1-1, logic-1-2, ... in order, or of logic-1 in an older file.
bool ReadSamples(zip_t* archive, const SigrokMetadata& metadata, CSampleReader& reader, std::string& error) {
    bool any = false;
    for (unsigned chunk = 1;; ++chunk) {
        const auto bytes = ReadEntry(archive, metadata.captureFile + "-" + std::to_string(chunk), error);
        if (!bytes) {
            break;
        }
        reader.Take(*bytes);
        any = true;
    }
    if (!any && error.empty()) {
        if (const auto bytes = ReadEntry(archive, metadata.captureFile, error)) {
            reader.Take(*bytes);
            any = true;
        }
    }
    if (!error.empty()) {
        return false;
    }
    if (!any) {
        error = "the archive holds no samples (" + metadata.captureFile + "-1 or " + metadata.captureFile + ")";
        return false;
    }
    return true;
}

} // namespace

bool LooksLikeZip(std::span<const std::uint8_t> file) {
    return file.size() >= 4 && file[0] == 'P' && file[1] == 'K' && file[2] == 3 && file[3] == 4;
}

bool ReadSigrokSession(std::span<const std::uint8_t> file, LogicCapture& capture, std::string& error) {
    capture = LogicCapture{};
    capture.format = "sigrok session";
    const Archive archive = OpenArchive(file, error);
    if (!archive) {
        return false;
    }
    const auto metadataBytes = ReadEntry(archive.get(), "metadata", error);
    if (!metadataBytes) {
        error = error.empty() ? "the archive has no metadata file: not a sigrok session" : error;
        return false;
    }
    SigrokMetadata metadata;
    if (!ParseSigrokMetadata(std::string(metadataBytes->begin(), metadataBytes->end()), metadata, error)) {
        return false;
    }
    CSampleReader reader(metadata, capture);
    if (!ReadSamples(archive.get(), metadata, reader, error)) {
        return false;
    }
    if (reader.Count() == 0) {
        error = "the archive holds no whole sample";
        return false;
    }
    reader.End();
    capture.samplePeriodNs = kNsPerSecond / metadata.sampleRateHz;
    return true;
}
