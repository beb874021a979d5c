// The three file readers on small files made here: what each yields, and a clear reason for each
// kind of wrong input.
#include "capture/capture_file.h"
#include "capture/saleae_csv_reader.h"
#include "capture/sigrok_metadata.h"
#include "capture/sigrok_reader.h"
#include "capture/vcd_reader.h"
#include "tests/capture/session_zip.h"

#include <gtest/gtest.h>

namespace {

using capture_test::Bytes;
using capture_test::MakeZip;
using capture_test::SessionMetadata;

// Changes as "time:channel=level" for short comparisons.
std::vector<std::string> Changes(const LogicCapture& capture) {
    std::vector<std::string> text;
    for (const LevelChange& change : capture.changes) {
        text.push_back(std::to_string(change.timeNs) + ":" + std::to_string(change.channel) + "=" +
                       (change.level ? "1" : "0"));
    }
    return text;
}

constexpr const char* kScopedVcd = R"($date today $end
$timescale 10 us $end
$scope module top $end
$scope module lcd $end
$var wire 1 ! RS $end
$var wire 1 " E $end
$var wire 4 # data [7:4] $end
$upscope $end
$scope module other $end
$var wire 1 $ E $end
$var reg 8 % bus $end
$var real 1 & level $end
$upscope $end
$upscope $end
$enddefinitions $end
$comment the values at the start $end
#0
$dumpvars
0!
x"
b101 #
0$
b0 %
r1.5 &
$end
#3
1"
b1100 #
1!
#5
0"
b10000001 %
z$
)";

TEST(VcdReader, ScopesVectorsTimescaleAndUnknownLevels) {
    LogicCapture capture;
    std::string error;
    ASSERT_TRUE(ReadVcd(kScopedVcd, capture, error)) << error;
    // A vector's bits are channels of their own, named by the declared range; the second E keeps
    // its scope so that the two can be told apart.
    EXPECT_EQ(capture.channels,
              (std::vector<std::string>{"RS", "E", "data[7]", "data[6]", "data[5]", "data[4]", "top.other.E", "bus[7]",
                                        "bus[6]", "bus[5]", "bus[4]", "bus[3]", "bus[2]", "bus[1]", "bus[0]"}));
    // b101 into 4 bits is 0101: data[6] and data[4] high; x reads low.
    const std::vector<bool> initial = {false, false, false, true,  false, true,  false, false,
                                       false, false, false, false, false, false, false};
    EXPECT_EQ(capture.initialLevels, initial);
    // 10 us a tick.
    EXPECT_EQ(Changes(capture), (std::vector<std::string>{"30000:1=1", "30000:2=1", "30000:5=0", "30000:0=1",
                                                          "50000:1=0", "50000:7=1", "50000:14=1"}));
    EXPECT_EQ(capture.startNs, 0U);
    EXPECT_EQ(capture.endNs, 50000U);
    EXPECT_EQ(capture.samplePeriodNs, 10000U);
    ASSERT_EQ(capture.notes.size(), 1U);
    EXPECT_EQ(capture.notes[0], "2 values of x or z were read as low");
}

TEST(VcdReader, WrongInputsSayWhy) {
    const std::string head = "$timescale 1ns $end\n$var wire 1 ! E $end\n";
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"cut in the definitions", "$timescale 1ns $end\n$var wire 1 ! E",
         "the file ends before $enddefinitions (cut short, or not a VCD file)"},
        {"no signals", "$timescale 1ns $end\n$enddefinitions $end\n#0\n", "the file declares no signals ($var)"},
        {"time goes back", head + "$enddefinitions $end\n#10\n1!\n#5\n0!\n", "time goes back at #5"},
        {"a broken change", head + "$enddefinitions $end\n#0\n1!\nQ!\n", "not a value change: \"Q!\""},
        {"an unknown timescale", "$timescale 3 ns $end\n$var wire 1 ! E $end\n$enddefinitions $end\n",
         "a $timescale this program does not understand"},
        {"no dollar", "hello\n", "not a VCD file: \"hello\" where a $ command belongs"},
        {"a time too far", "$timescale 1 s $end\n$var wire 1 ! E $end\n$enddefinitions $end\n#20000000000\n",
         "a time stamp beyond what 64 bits of nanoseconds hold: #20000000000"},
    };
    for (const auto& c : cases) {
        LogicCapture capture;
        std::string error;
        EXPECT_FALSE(ReadVcd(c.text, capture, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(VcdReader, AFileCutInsideItsChangesKeepsWhatItHas) {
    LogicCapture capture;
    std::string error;
    ASSERT_TRUE(ReadVcd("$var wire 4 # d $end\n$enddefinitions $end\n#0\nb0 #\n#7\nb1111 #\n#9\nb10", capture, error))
        << error;
    EXPECT_EQ(Changes(capture), (std::vector<std::string>{"7:0=1", "7:1=1", "7:2=1", "7:3=1"}));
    EXPECT_EQ(capture.notes, std::vector<std::string>{"the file ends inside a value change: read up to it"});
}

TEST(SaleaeCsvReader, NamesTimesAndATriggerBeforeZero) {
    const std::string csv = "Time [s],RS,E,Channel 2\n"
                            "-0.000010000,0,1,0\n"
                            "-0.000009000,0,0,0\n"
                            "0.000000000,1,0,1\n"
                            "0.001000500,1,1,1\n";
    LogicCapture capture;
    std::string error;
    ASSERT_TRUE(ReadSaleaeCsv(csv, capture, error)) << error;
    EXPECT_EQ(capture.channels, (std::vector<std::string>{"RS", "E", "Channel 2"}));
    EXPECT_EQ(capture.initialLevels, (std::vector<bool>{false, true, false}));
    // Times count from the first row: the trigger's negative times come first.
    EXPECT_EQ(Changes(capture), (std::vector<std::string>{"1000:1=0", "10000:0=1", "10000:2=1", "1010500:1=1"}));
    EXPECT_EQ(capture.samplePeriodNs, 500U);
    EXPECT_TRUE(capture.notes.empty());
}

TEST(SaleaeCsvReader, WrongInputsSayWhyAndACutLastRowIsLeftOut) {
    const std::string header = "Time [s],Channel 0,Channel 1\n";
    const struct {
        const char* name;
        std::string text;
        bool read;
        std::string said; // the error, or the note
    } cases[] = {
        {"cut last row", header + "0.0,0,0\n0.5,1", true, "the last row (line 3) is cut short: left out"},
        {"a level not 0 or 1", header + "0.0,0,0\n0.5,1,2\n0.6,0,0\n", false,
         "line 3: a time in seconds and 2 levels of 0 or 1 expected"},
        {"time goes back", header + "0.5,0,0\n0.4,1,0\n", false, "line 3: the time goes back"},
        {"a time too far", header + "0.0,0,0\n99999999999.0,1,0\n0.1,0,0\n", false,
         "line 3: a time in seconds and 2 levels of 0 or 1 expected"},
        {"no rows", header, false, "the file has a header and no rows"},
        {"not a time column", "Seconds,A\n0,1\n", false,
         "not a Saleae CSV export: its first line must be \"Time [s],Channel 0,...\""},
    };
    for (const auto& c : cases) {
        LogicCapture capture;
        std::string error;
        EXPECT_EQ(ReadSaleaeCsv(c.text, capture, error), c.read) << c.name;
        EXPECT_EQ(c.read ? (capture.notes.empty() ? "" : capture.notes[0]) : error, c.said) << c.name;
    }
}

TEST(SigrokSession, ChunksAreOneStreamAndProbesKeepTheirBits) {
    // Probe 2 is switched off: probe3 is still bit 2. The samples run on across the chunks.
    std::string metadata = SessionMetadata({"RS", "E", "D4"}, "1 MHz");
    metadata.replace(metadata.find("probe2=E\n"), 9, "");
    metadata.replace(metadata.find("probe3=D4"), 9, "probe3=E");
    const auto session = MakeZip({{"version", Bytes("2")},
                                  {"metadata", Bytes(metadata)},
                                  {"logic-1-1", {0x00, 0x01, 0x05}},
                                  {"logic-1-2", {0x07, 0x03, 0x01}}});
    LogicCapture capture;
    std::string error;
    ASSERT_TRUE(ReadSigrokSession(session, capture, error)) << error;
    EXPECT_EQ(capture.format, "sigrok session");
    EXPECT_EQ(capture.channels, (std::vector<std::string>{"RS", "E"}));
    // Bit 1 (the missing probe) changes at samples 3 and 4 and is no channel's.
    EXPECT_EQ(Changes(capture), (std::vector<std::string>{"1000:0=1", "2000:1=1", "4000:1=0"}));
    EXPECT_EQ(capture.samplePeriodNs, 1000U);
    EXPECT_EQ(capture.endNs, 5000U);
}

TEST(SigrokSession, AnOlderSingleFileAndWideSamples) {
    // Two bytes a sample at 200 kHz: probe 10 is bit 9, in the second byte.
    std::vector<std::string> probes(10, "x");
    probes[9] = "E";
    const auto session = MakeZip({{"metadata", Bytes(SessionMetadata(probes, "200 kHz", "2"))},
                                  {"logic-1", {0x00, 0x00, 0x00, 0x02, 0x00, 0x00}}});
    LogicCapture capture;
    std::string error;
    ASSERT_TRUE(ReadCaptureBytes(session, capture, error)) << error;
    EXPECT_EQ(Changes(capture), (std::vector<std::string>{"5000:9=1", "10000:9=0"}));
    EXPECT_EQ(capture.samplePeriodNs, 5000U);
}

TEST(SigrokSession, WrongInputsSayWhy) {
    const auto metadata = Bytes(SessionMetadata({"RS", "E"}, "1 MHz"));
    const std::vector<std::uint8_t> samples = {0, 1, 2, 3};
    std::vector<std::uint8_t> cut = MakeZip({{"metadata", metadata}, {"logic-1-1", samples}});
    cut.resize(cut.size() - 10);
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
        std::string error;
    } cases[] = {
        {"no metadata", MakeZip({{"logic-1-1", samples}}), "the archive has no metadata file: not a sigrok session"},
        {"unit size 9", MakeZip({{"metadata", Bytes(SessionMetadata({"E"}, "1 MHz", "9"))}, {"logic-1-1", samples}}),
         "the metadata's unit size (unitsize=) must be 1 to 8 bytes a sample"},
        {"unit size missing",
         MakeZip({{"metadata", Bytes("[device 1]\ncapturefile=logic-1\nsamplerate=1 MHz\nprobe1=E\n")},
                  {"logic-1-1", samples}}),
         "the metadata's unit size (unitsize=) must be 1 to 8 bytes a sample"},
        {"an odd rate", MakeZip({{"metadata", Bytes(SessionMetadata({"E"}, "fast"))}, {"logic-1-1", samples}}),
         "the metadata's sample rate \"fast\" is not one this program reads"},
        {"no samples", MakeZip({{"metadata", metadata}}), "the archive holds no samples (logic-1-1 or logic-1)"},
        {"empty samples", MakeZip({{"metadata", metadata}, {"logic-1-1", {}}}), "the archive holds no whole sample"},
    };
    for (const auto& c : cases) {
        LogicCapture capture;
        std::string error;
        EXPECT_FALSE(ReadSigrokSession(c.file, capture, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    LogicCapture capture;
    std::string error;
    EXPECT_FALSE(ReadCaptureBytes(cut, capture, error));
    EXPECT_TRUE(error.starts_with("not a readable zip archive (cut short?)")) << error;
}

TEST(CaptureFile, TheContentsDecideTheFormat) {
    const struct {
        std::string text;
        std::string format; // or the error
    } cases[] = {
        {"  \n$timescale 1 ns $end $var wire 1 ! E $end $enddefinitions $end #0 1!", "VCD"},
        {"Time [s],Channel 0\n0.0,1\n", "Saleae CSV"},
        {"", "the file is empty"},
        {"\x01\x02 a recording",
         "not a capture this program reads (a VCD, a sigrok session .sr or a Saleae CSV export)"},
    };
    for (const auto& c : cases) {
        LogicCapture capture;
        std::string error;
        const bool read = ReadCaptureBytes(Bytes(c.text), capture, error);
        EXPECT_EQ(read ? capture.format : error, c.format) << c.text;
    }
    LogicCapture capture;
    std::string error;
    EXPECT_FALSE(ReadCaptureFile("/nonexistent/capture.vcd", capture, error));
    EXPECT_EQ(error, "cannot read the file");
}

} // namespace
