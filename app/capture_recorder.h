#pragma once
// Writes the capture's byte stream to a file as it arrives: every byte the poller reads after the
// acknowledgement, in order, whole frames or not. That is the raw stream a device replays after
// answering a start byte, so a recording can be played again as it was seen.

#include "lcd/lcd_controller.h"
#include "link/transfer_sink.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

// 8-bit frames that bring a receiver fresh from the acknowledgement to the controller's state:
// display memory, entry mode, display on or off, address counter and interface width. A recording
// started in the middle of a capture begins with them, so that it replays to what was shown.
std::vector<std::uint8_t> ControllerStateFrames(const CLcdController& controller);

class CCaptureRecorder final : public ITransferSink {
public:
    // Starts writing to path. An existing file is replaced only when replace is true. On failure
    // error says why, and nothing is recorded.
    bool Start(const std::string& path, bool replace, std::string& error);
    // Writes out what is buffered and closes the file.
    void Stop();
    bool IsRecording() const { return m_file != nullptr; }
    const std::string& Path() const { return m_path; }
    std::uint64_t BytesRecorded() const { return m_bytes; }

    // What is buffered goes to the file now (called at least once a second while recording).
    void Flush();
    // Bytes the port still held, unread, when it closed: the tail of the stream.
    void TakeTail(std::span<const std::uint8_t> bytes) { OnBytes(bytes); }

    // A new capture: the device starts its stream over, and so does the file.
    void OnCaptureBegin() override;
    void OnTransfer(std::span<const std::uint8_t>, bool, const TimedTransfer&) override {}
    void OnBytes(std::span<const std::uint8_t> bytes) override;

private:
    struct CloseFile {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    std::unique_ptr<std::FILE, CloseFile> m_file;
    std::string m_path;
    std::uint64_t m_bytes = 0;
    bool m_dirty = false;
};
