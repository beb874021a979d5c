#include "app/capture_recorder.h"

#include <cerrno>
#include <cstring>

bool CCaptureRecorder::Start(const std::string& path, bool replace, std::string& error) {
    Stop();
    // "x": the open fails on an existing file, so nothing is replaced behind the user's back.
    m_file.reset(std::fopen(path.c_str(), replace ? "wb" : "wbx"));
    if (!m_file) {
        error = errno == EEXIST ? "the file exists (add --force to replace it)" : std::strerror(errno);
        return false;
    }
    m_path = path;
    m_bytes = 0;
    return true;
}

void CCaptureRecorder::Stop() {
    m_file.reset();
    m_dirty = false;
}

void CCaptureRecorder::Flush() {
    if (m_file && m_dirty) {
        std::fflush(m_file.get());
        m_dirty = false;
    }
}

void CCaptureRecorder::OnCaptureBegin() {
    if (m_file) {
        m_file.reset(std::fopen(m_path.c_str(), "wb"));
        m_bytes = 0;
        m_dirty = false;
    }
}

void CCaptureRecorder::OnBytes(std::span<const std::uint8_t> bytes) {
    if (m_file && !bytes.empty()) {
        m_bytes += std::fwrite(bytes.data(), 1, bytes.size(), m_file.get());
        m_dirty = true;
    }
}
