#pragma once
// Writes the capture's byte stream to a file as it arrives: every byte the poller reads after the
// acknowledgement, in order, whole frames or not, behind a header that says what made the file
// (or bare, as the first format had it). That is the stream a device replays after answering a
// start byte, so a recording can be played again as it was seen. On a timed link the header says
// so and each frame goes in a record with the device's time; the header waits until the capture
// has shown which of the two it is.

#include "app/controller_state_frames.h"
#include "link/bus_frame.h"
#include "link/recording_file.h"
#include "link/transfer_sink.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CCaptureRecorder final : public ITransferSink {
public:
    enum class Format { WithHeader, Bare };

    // Starts writing to path. An existing file is replaced only when replace is true. On failure
    // error says why, and nothing is recorded.
    bool Start(const std::string& path, bool replace, std::string& error, Format format = Format::WithHeader);
    // Writes out what is buffered and closes the file.
    void Stop();
    bool IsRecording() const { return m_file != nullptr; }
    // Why the last recording ended by itself (the file could not be written); empty when it did not.
    const std::string& Error() const { return m_error; }
    const std::string& Path() const { return m_path; }
    // The stream's bytes written since the start or the last capture begin, the header not counted.
    std::uint64_t BytesRecorded() const { return m_bytes; }
    // What the header names as the bytes' source (a port unless told otherwise).
    void SetSource(RecordingSource source) { m_source = source; }

    // Started in the middle of a capture: the file begins with frames that rebuild the models'
    // state, then the bytes of a frame the poller has only in part.
    void ResumeFrom(std::span<const std::uint8_t> stateFrames);

    // What is buffered goes to the file now (called at least once a second while recording).
    void Flush();
    // Bytes the port still held, unread, when it closed: the tail of the stream. A timed link's
    // bytes are not the stream's: they are left out.
    void TakeTail(std::span<const std::uint8_t> bytes) {
        if (!m_timed) {
            OnBytes(bytes);
        }
    }

    // A new capture: the device starts its stream over, and so does the file.
    void OnCaptureBegin() override;
    void OnTransfer(std::span<const std::uint8_t> frame, bool, const TimedTransfer& transfer) override;
    void OnBytes(std::span<const std::uint8_t> bytes) override;
    void OnTimedLink() override;
    void OnLoss(std::uint32_t transfers, std::uint64_t firstNs) override;

    // The unit of a timed recording's times: the link's microseconds.
    static constexpr std::uint32_t kTicksPerSecond = 1000000;

private:
    // A write failed: the recording ends here rather than go on losing bytes unseen.
    void Fail(int error);

    struct CloseFile {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    void Write(std::span<const std::uint8_t> bytes);
    // The header, once the capture has shown whether it is timed; then nothing more.
    void WriteHeader();
    bool KeepsTimes() const { return m_timed && m_format == Format::WithHeader; }
    void WriteRecord(std::uint64_t timeUs, std::span<const std::uint8_t> bytes);

    std::unique_ptr<std::FILE, CloseFile> m_file;
    std::string m_path;
    Format m_format = Format::WithHeader;
    RecordingSource m_source = RecordingSource::Port;
    std::string m_error;
    std::uint64_t m_bytes = 0;
    bool m_dirty = false;
    bool m_headerDue = false;
    // The capture runs on a timed link; the time of its last transfer, microseconds since the timed
    // start (kept while not recording too: a recording started now counts from there).
    bool m_timed = false;
    std::uint64_t m_lastUs = 0;
    std::vector<std::uint8_t> m_record;
    // The stream read but not yet executed as frames (a frame's first bytes), and its last bytes.
    std::size_t m_held = 0;
    std::array<std::uint8_t, CBusFrameDecoder::kMaxFrameSize> m_lastBytes{};
};
