#include "app/capture_recorder.h"

#include "platform/file_path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

#ifndef TESSARY_VERSION_TEXT
#define TESSARY_VERSION_TEXT "unknown"
#endif

namespace {

constexpr const char* kProducer = "Tessary " TESSARY_VERSION_TEXT;

// The file for binary writing, emptied; exclusive: the open fails (EEXIST) on an existing file, so
// nothing is replaced behind the user's back. The name is UTF-8: on Windows it opens by its wide form.
std::FILE* OpenForWriting(const std::string& path, bool exclusive) {
#ifdef _WIN32
    const int flags = _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | (exclusive ? _O_EXCL : 0);
    const int fd = _wopen(platform::PathFromUtf8(path).c_str(), flags, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* const file = _fdopen(fd, "wb");
    if (file == nullptr) {
        _close(fd);
    }
    return file;
#else
    return std::fopen(path.c_str(), exclusive ? "wbx" : "wb");
#endif
}

} // namespace

bool CCaptureRecorder::Start(const std::string& path, bool replace, std::string& error, Format format) {
    Stop();
    m_error.clear();
    m_file.reset(OpenForWriting(path, !replace));
    if (!m_file) {
        error = errno == EEXIST ? "the file exists (add --force to replace it)" : std::strerror(errno);
        return false;
    }
    m_path = path;
    m_format = format;
    m_bytes = 0;
    m_headerDue = true;
    if (m_timed) {
        WriteHeader();
    }
    return true;
}

void CCaptureRecorder::Stop() {
    WriteHeader(); // a capture that sent nothing yet still leaves a recording with its header
    m_file.reset();
    m_dirty = false;
}

void CCaptureRecorder::Flush() {
    if (m_file && m_dirty) {
        m_dirty = false;
        if (std::fflush(m_file.get()) != 0) {
            Fail(errno);
        }
    }
}

void CCaptureRecorder::Fail(int error) {
    m_error = std::strerror(error);
    m_file.reset();
    m_dirty = false;
}

void CCaptureRecorder::OnCaptureBegin() {
    if (m_file) {
        // The old stream is closed before the file is emptied: closed after, it would write what
        // it still buffered over the new capture's first bytes.
        m_file.reset();
        m_file.reset(OpenForWriting(m_path, false));
        m_bytes = 0;
        m_dirty = false;
        if (!m_file) {
            m_error = std::strerror(errno);
        }
        m_headerDue = true;
    }
    m_held = 0; // the device's stream starts over with a whole frame
    m_timed = false;
    m_lastUs = 0;
}

void CCaptureRecorder::OnTimedLink() {
    m_timed = true;
    m_lastUs = 0;
    WriteHeader();
}

void CCaptureRecorder::OnBytes(std::span<const std::uint8_t> bytes) {
    // Kept while not recording too: a recording started now must begin with a partial frame's bytes.
    m_held += bytes.size();
    const std::size_t keep = std::min(bytes.size(), m_lastBytes.size());
    std::move(m_lastBytes.begin() + static_cast<std::ptrdiff_t>(keep), m_lastBytes.end(), m_lastBytes.begin());
    std::copy(bytes.end() - static_cast<std::ptrdiff_t>(keep), bytes.end(),
              m_lastBytes.end() - static_cast<std::ptrdiff_t>(keep));
    if (!KeepsTimes()) {
        WriteHeader();
        Write(bytes);
    }
}

void CCaptureRecorder::OnTransfer(std::span<const std::uint8_t> frame, bool, const TimedTransfer& transfer) {
    m_held -= std::min(m_held, frame.size());
    if (m_timed && transfer.timeNs) {
        static constexpr std::uint64_t kNsPerUs = 1000;
        const std::uint64_t timeUs = *transfer.timeNs / kNsPerUs;
        if (KeepsTimes()) {
            WriteRecord(timeUs, frame);
        }
        m_lastUs = timeUs;
    }
}

// Kept as a time with no bytes: the lost transfers are missing from the replay as from the view.
void CCaptureRecorder::OnLoss(std::uint32_t /*transfers*/, std::uint64_t firstNs) {
    static constexpr std::uint64_t kNsPerUs = 1000;
    if (KeepsTimes()) {
        WriteRecord(std::max(m_lastUs, firstNs / kNsPerUs), {});
    }
}

void CCaptureRecorder::WriteRecord(std::uint64_t timeUs, std::span<const std::uint8_t> bytes) {
    WriteHeader();
    m_record.clear();
    AppendTimedRecord(m_record, timeUs - std::min(timeUs, m_lastUs), bytes);
    m_lastUs = std::max(m_lastUs, timeUs);
    const std::size_t before = m_record.size() - bytes.size();
    Write(m_record);
    m_bytes -= std::min<std::uint64_t>(m_bytes, before); // the stream's bytes, as for an untimed file
}

void CCaptureRecorder::ResumeFrom(std::span<const std::uint8_t> stateFrames) {
    if (KeepsTimes()) {
        WriteRecord(m_lastUs, stateFrames); // at the recording's start: the times count from here
        return;
    }
    WriteHeader();
    Write(stateFrames);
    const std::size_t held = std::min(m_held, m_lastBytes.size());
    Write(std::span(m_lastBytes).last(held));
}

void CCaptureRecorder::Write(std::span<const std::uint8_t> bytes) {
    if (m_file && !bytes.empty()) {
        const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), m_file.get());
        m_bytes += written;
        m_dirty = true;
        if (written < bytes.size()) {
            Fail(errno);
        }
    }
}

void CCaptureRecorder::WriteHeader() {
    if (!m_file || !std::exchange(m_headerDue, false) || m_format != Format::WithHeader) {
        return;
    }
    const RecordingHeader header = m_timed ? RecordingHeader{RecordingSource::TimedLink, kProducer, kTicksPerSecond}
                                           : RecordingHeader{m_source, kProducer, 0};
    const std::vector<std::uint8_t> bytes = header.Encode();
    std::fwrite(bytes.data(), 1, bytes.size(), m_file.get());
    m_dirty = true;
}
