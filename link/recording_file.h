#pragma once
// The recording file: a header that says what made the file and whether it holds times, then the
// capture's byte stream, bare or as timed records. A file without the header is the bare stream of
// the first format and plays as before. Layout, byte by byte: docs/recording-format.md.
//
// This stands alone below the link and the platform, as the frame format does: the program, its
// replay device and the virtual capture device all read it.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// What sent the bytes a recording holds.
enum class RecordingSource : std::uint8_t {
    Unknown = 0,
    Port = 1,           // a capture device on a serial port
    Replay = 2,         // a recording played again
    Device = 3,         // the virtual capture device
    SimulatedBoard = 4, // firmware running on a simulated board
    Import = 5,         // a logic analyser's capture
    TimedLink = 6,      // a capture link that reports times
};

struct RecordingHeader {
    // 'T' cannot begin a bare stream: its first byte is a frame's control byte, 0x00 to 0x03.
    static constexpr std::array<std::uint8_t, 8> kMagic = {'T', 'E', 'S', 'S', 'R', 'E', 'C', 0x1A};
    static constexpr std::uint8_t kVersion = 1;
    static constexpr std::size_t kFixedSize = 18; // up to the producer's text
    static constexpr std::size_t kMaxProducer = 255;

    RecordingSource source = RecordingSource::Unknown;
    std::string producer;             // program and version, UTF-8; longer text is cut
    std::uint32_t ticksPerSecond = 0; // the unit of record times; 0: the file holds no times

    bool IsTimed() const { return ticksPerSecond != 0; }
    std::vector<std::uint8_t> Encode() const;
};

// One record of a timed file: the time since the record before (since the start for the first),
// then the bytes that arrived then.
void AppendTimedRecord(std::vector<std::uint8_t>& out, std::uint64_t deltaTicks, std::span<const std::uint8_t> bytes);

// A recording as it plays: the byte stream in order and, when the file holds times, when each part
// of it is due.
struct Recording {
    struct Mark {
        std::chrono::nanoseconds at; // after the start
        std::size_t end;             // the stream's bytes before this one are due at `at`
    };

    bool hasHeader = false; // false: a bare stream of the first format
    RecordingHeader header;
    std::vector<std::uint8_t> stream;
    std::vector<Mark> schedule; // one per record; empty when the file holds no times

    // An untimed recording of a bare stream.
    static Recording Bare(std::vector<std::uint8_t> stream);
};

// The file's contents as a recording. False, with error saying why, for a file that has the header
// but is not one this program can play: a later version, unknown flags, a cut header or a broken
// record. A timed file cut inside its last record plays the bytes it has.
bool ParseRecording(std::span<const std::uint8_t> file, Recording& recording, std::string& error);
