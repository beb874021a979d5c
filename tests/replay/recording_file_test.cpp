// The recording file's header and records, read back as the replay devices play them.
#include "link/recording_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Recording Parsed(const Bytes& file) {
    Recording recording;
    std::string error;
    EXPECT_TRUE(ParseRecording(file, recording, error)) << error;
    return recording;
}

// The layout of docs/recording-format.md, byte by byte.
TEST(RecordingFile, TheHeaderIsLaidOutAsDocumented) {
    const Bytes header = RecordingHeader{RecordingSource::Port, "Tessary 1.0", 0}.Encode();
    const Bytes expected = {'T',  'E',  'S',  'S',  'R', 'E', 'C', 0x1A, // magic
                            0x01,                                        // version
                            29,   0x00,                                  // header size
                            0x00,                                        // flags: no times
                            0x01,                                        // source: a port
                            0x00, 0x00, 0x00, 0x00,                      // ticks per second
                            11,   'T',  'e',  's',  's', 'a', 'r', 'y',  ' ', '1', '.', '0'};
    EXPECT_EQ(header, expected);
    const Bytes timed = RecordingHeader{RecordingSource::Import, "", 1'000'000}.Encode();
    EXPECT_EQ(Bytes(timed.begin() + 11, timed.end()), (Bytes{0x01, 0x05, 0x40, 0x42, 0x0F, 0x00, 0x00}));
}

TEST(RecordingFile, AHeaderReadsBackAsWritten) {
    const RecordingHeader cases[] = {
        {RecordingSource::Port, "Tessary 1.0.0.1", 0},
        {RecordingSource::Replay, "", 0},
        {RecordingSource::SimulatedBoard, "board", 16'000'000},
        {RecordingSource::TimedLink, std::string(300, 'x'), 1},
    };
    for (const RecordingHeader& header : cases) {
        SCOPED_TRACE(header.producer.substr(0, 20));
        Bytes file = header.Encode();
        file.push_back(0x00);
        const Recording recording = Parsed(file);
        EXPECT_TRUE(recording.hasHeader);
        EXPECT_EQ(recording.header.source, header.source);
        EXPECT_EQ(recording.header.producer, header.producer.substr(0, RecordingHeader::kMaxProducer));
        EXPECT_EQ(recording.header.ticksPerSecond, header.ticksPerSecond);
    }
}

// A bare stream begins with a frame's control byte, 0x00 to 0x03, never with the magic's 'T'.
TEST(RecordingFile, ABareStreamPlaysAsItStands) {
    for (const Bytes& stream : {Bytes{}, Bytes{0x00, 0x38}, Bytes{0x01, 0x80}, Bytes{0x02, 0x41}, Bytes{0x03, 0x20},
                                Bytes{'T', 'E', 'S', 'S'}}) {
        const Recording recording = Parsed(stream);
        EXPECT_FALSE(recording.hasHeader);
        EXPECT_EQ(recording.stream, stream);
        EXPECT_TRUE(recording.schedule.empty());
    }
}

TEST(RecordingFile, AnUntimedBodyIsTheStreamAndUnknownHeaderFieldsAreSkipped) {
    Bytes file = RecordingHeader{RecordingSource::Port, "p", 0}.Encode();
    file[9] = static_cast<std::uint8_t>(file.size() + 3); // a later revision's three more bytes
    file.insert(file.end(), {0xEE, 0xEE, 0xEE, 0x00, 0x28, 0x02});
    const Recording recording = Parsed(file);
    EXPECT_EQ(recording.stream, (Bytes{0x00, 0x28, 0x02}));
    EXPECT_EQ(recording.header.producer, "p");
}

TEST(RecordingFile, TimedRecordsGiveEachPartItsTime) {
    Bytes file = RecordingHeader{RecordingSource::SimulatedBoard, "", 32'768}.Encode();
    AppendTimedRecord(file, 0, Bytes{0x00, 0x38});
    AppendTimedRecord(file, 16'384, Bytes{0x02, 0x41});          // half a second on
    AppendTimedRecord(file, 300ULL * 32'768, Bytes{0x02, 0x42}); // a varint of three bytes
    AppendTimedRecord(file, 1, Bytes{});                         // a time with no bytes
    const Recording recording = Parsed(file);
    EXPECT_EQ(recording.stream, (Bytes{0x00, 0x38, 0x02, 0x41, 0x02, 0x42}));
    ASSERT_EQ(recording.schedule.size(), 4U);
    using std::chrono::nanoseconds;
    EXPECT_EQ(recording.schedule[0].at, nanoseconds(0));
    EXPECT_EQ(recording.schedule[1].at, nanoseconds(500'000'000));
    EXPECT_EQ(recording.schedule[1].end, 4U);
    EXPECT_EQ(recording.schedule[2].at, nanoseconds(300'500'000'000));
    EXPECT_EQ(recording.schedule[3].at, nanoseconds(300'500'030'517)); // one tick of 30.5 us, rounded down
    EXPECT_EQ(recording.schedule[3].end, 6U);
}

// Cut while it was written: the whole records and what there is of the last one play.
TEST(RecordingFile, ATimedFileCutShortPlaysWhatItHas) {
    Bytes file = RecordingHeader{RecordingSource::TimedLink, "", 1000}.Encode();
    AppendTimedRecord(file, 5, Bytes{0x00, 0x38});
    AppendTimedRecord(file, 5, Bytes{0x02, 0x41, 0x02, 0x42});
    for (const std::size_t cut : {1U, 4U}) {
        const Recording recording = Parsed(Bytes(file.begin(), file.end() - static_cast<std::ptrdiff_t>(cut)));
        EXPECT_EQ(recording.stream.size(), 6U - cut);
        ASSERT_EQ(recording.schedule.size(), 2U);
        EXPECT_EQ(recording.schedule[1].end, 6U - cut);
    }
    Bytes headOnly = file;
    headOnly.resize(file.size() - 5); // the second record's size cut away
    EXPECT_EQ(Parsed(headOnly).schedule.size(), 1U);
}

TEST(RecordingFile, AFileThisProgramCannotPlayIsRefusedWithAReason) {
    const Bytes good = RecordingHeader{RecordingSource::Port, "p", 0}.Encode();
    const auto changed = [&good](std::size_t at, std::uint8_t value) {
        Bytes file = good;
        file[at] = value;
        return file;
    };
    Bytes timed = RecordingHeader{RecordingSource::Port, "", 1000}.Encode();
    timed.insert(timed.end(), 11, 0xFF); // a varint longer than 64 bits
    const struct {
        const char* name;
        Bytes file;
        std::string error;
    } cases[] = {
        {"LaterVersion", changed(8, 2), "a recording of format version 2; this program reads version 1"},
        {"UnknownFlag", changed(11, 0x02), "the recording's header has flags this program does not know"},
        {"TimedWithoutUnit", changed(11, 0x01), "the recording's header has flags this program does not know"},
        {"CutHeader", Bytes(good.begin(), good.begin() + 12), "the recording's header is cut short"},
        {"SizePastTheEnd", changed(9, 200), "the recording's header is cut short"},
        {"SizeShortOfTheProducer", changed(9, 18), "the recording's header is cut short"},
        {"BrokenRecord", timed, "a broken record at byte 0 of the recording's body"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recording recording;
        std::string error;
        EXPECT_FALSE(ParseRecording(c.file, recording, error));
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
