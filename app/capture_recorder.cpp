#include "app/capture_recorder.h"

#include "platform/file_path.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

namespace {

constexpr std::uint8_t kInstruction = 0x00;
constexpr std::uint8_t kData = 0x02;
constexpr int kLine2Base = 0x40;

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

void Frame(std::vector<std::uint8_t>& out, std::uint8_t control, std::uint8_t value) {
    out.push_back(control);
    out.push_back(value);
}

} // namespace

std::vector<std::uint8_t> ControllerStateFrames(const CLcdController& controller) {
    std::vector<std::uint8_t> out;
    Frame(out, kInstruction, 0x38); // 8 bits wide, as the receiver is after the acknowledgement
    for (int line = 0; line < CLcdController::kRows; ++line) {
        Frame(out, kInstruction, static_cast<std::uint8_t>(0x80 + line * kLine2Base));
        for (const std::uint8_t code : controller.DdramLine(line)) {
            Frame(out, kData, code);
        }
    }
    Frame(out, kInstruction, controller.IsIncrement() ? 0x06 : 0x04);
    Frame(out, kInstruction, controller.IsDisplayOn() ? 0x0C : 0x08);
    // Set DDRAM address reaches every counter from 0 to 0x7F; only cursor shifts go beyond.
    if (const std::int32_t counter = controller.AddressCounter(); counter >= 0 && counter <= 0x7F) {
        Frame(out, kInstruction, static_cast<std::uint8_t>(0x80 | counter));
    }
    if (!controller.IsEightBitInterface()) {
        Frame(out, kInstruction, 0x28); // the frames after this one are 4 bytes long
    }
    return out;
}

bool CCaptureRecorder::Start(const std::string& path, bool replace, std::string& error) {
    Stop();
    m_error.clear();
    m_file.reset(OpenForWriting(path, !replace));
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
    }
}

void CCaptureRecorder::OnBytes(std::span<const std::uint8_t> bytes) {
    if (m_file && !bytes.empty()) {
        const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), m_file.get());
        m_bytes += written;
        m_dirty = true;
        if (written < bytes.size()) {
            Fail(errno);
        }
    }
}
