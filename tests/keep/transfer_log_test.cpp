// The transfer log's columns and meanings, its bounds, and the screen text: no window needed.
#include "app/capture_recorder.h"
#include "app/screen_text.h"
#include "app/timing_marks.h"
#include "app/transfer_log.h"
#include "app/transfer_log_table.h"
#include "link/bus_frame.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

struct MeaningCase {
    const char* name;
    BusTransfer transfer;
    bool toCharacterGenerator;
    const char* meaning;
};

void PrintTo(const MeaningCase& meaning, std::ostream* out) {
    *out << meaning.name;
}

class TransferMeaningTable : public ::testing::TestWithParam<MeaningCase> {};

TEST_P(TransferMeaningTable, SaysWhatTheTransferDoes) {
    TransferRecord record;
    record.transfer = GetParam().transfer;
    record.toCharacterGenerator = GetParam().toCharacterGenerator;
    EXPECT_EQ(TransferMeaning(record), GetParam().meaning);
}

INSTANTIATE_TEST_SUITE_P(
    EachFamily, TransferMeaningTable,
    ::testing::Values(
        MeaningCase{"Zero", {false, false, 0x00}, false, "No instruction"},
        MeaningCase{"Clear", {false, false, 0x01}, false, "Clear display"},
        MeaningCase{"Home", {false, false, 0x03}, false, "Return home"},
        MeaningCase{"EntryIncrement", {false, false, 0x06}, false, "Entry mode set: increment, no shift"},
        MeaningCase{"EntryShift", {false, false, 0x05}, false, "Entry mode set: decrement, display shift"},
        MeaningCase{"DisplayOn", {false, false, 0x0C}, false, "Display control: display on, cursor off, blink off"},
        MeaningCase{
            "DisplayOffCursorBlink", {false, false, 0x0B}, false, "Display control: display off, cursor on, blink on"},
        MeaningCase{"CursorLeft", {false, false, 0x10}, false, "Cursor shift: left"},
        MeaningCase{"DisplayRight", {false, false, 0x1C}, false, "Display shift: right"},
        MeaningCase{"FunctionSet4Bit", {false, false, 0x28}, false, "Function set: 4-bit, 2 lines, 5x8 dots"},
        MeaningCase{"FunctionSet8Bit", {false, false, 0x34}, false, "Function set: 8-bit, 1 line, 5x10 dots"},
        MeaningCase{"Cgram", {false, false, 0x48}, false, "Set CGRAM address 0x08"},
        MeaningCase{"Ddram", {false, false, 0xC0}, false, "Set DDRAM address 0x40"},
        MeaningCase{"BusyRead", {false, true, 0x8D}, false, "Read busy flag and address: busy, address 0x0D"},
        MeaningCase{"IdleRead", {false, true, 0x05}, false, "Read busy flag and address: not busy, address 0x05"},
        MeaningCase{"Letter", {true, false, 0x48}, false, "Data 0x48 'H'"},
        MeaningCase{"Custom", {true, false, 0x01}, false, "Data 0x01 (custom character 1)"},
        MeaningCase{"Katakana", {true, false, 0xDF}, false, "Data 0xDF"},
        MeaningCase{"Yen", {true, false, 0x5C}, false, "Data 0x5C"},
        MeaningCase{"Pattern", {true, false, 0x0E}, true, "CGRAM data 0x0E"},
        MeaningCase{"DataRead", {true, true, 0x41}, false, "Read data 0x41 'A'"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Frames go to the log as the poller hands them over.
void Feed(CTransferLog& log, const std::vector<BusTransfer>& transfers) {
    const std::uint8_t frame[2] = {0, 0};
    for (const BusTransfer& transfer : transfers) {
        log.OnTransfer(frame, true, {transfer, std::nullopt});
    }
}

TEST(TransferLog, DataAfterSetCgramAddressGoesToTheCharacterGeneratorUntilSetDdramAddress) {
    CTransferLog log;
    log.OnCaptureBegin();
    Feed(log, {{true, false, 0x41},
               {false, false, 0x40},
               {true, false, 0x1F},
               {false, true, 0x00},
               {false, false, 0x80},
               {true, false, 0x42}});
    CTransferLogTable table(log);
    table.Accept(table.Pending());
    ASSERT_EQ(table.RowCount(), 6u);
    const char* const expected[] = {"Data 0x41 'A'",          "Set CGRAM address 0x00",
                                    "CGRAM data 0x1F",        "Read busy flag and address: not busy, address 0x00",
                                    "Set DDRAM address 0x00", "Data 0x42 'B'"};
    for (std::size_t row = 0; row < 6; ++row) {
        EXPECT_EQ(table.CellText(row, CTransferLogTable::kMeaning), expected[row]) << row;
    }
    EXPECT_EQ(table.CellText(3, CTransferLogTable::kDirection), "Read");
    EXPECT_EQ(table.CellText(3, CTransferLogTable::kRegister), "Instruction");
    EXPECT_EQ(table.CellText(5, CTransferLogTable::kValue), "0x42");
}

// Clear display and return home set DDRAM address 0, so the data after them is text again.
TEST(TransferLog, ClearDisplayAndReturnHomeSendDataBackToTheDisplay) {
    CTransferLog log;
    log.OnCaptureBegin();
    Feed(log, {{false, false, 0x48},
               {true, false, 0x1F},
               {false, false, 0x01},
               {true, false, 0x41},
               {false, false, 0x50},
               {true, false, 0x0E},
               {false, false, 0x02},
               {true, false, 0x42}});
    const char* const expected[] = {"CGRAM data 0x1F", "Data 0x41 'A'", "CGRAM data 0x0E", "Data 0x42 'B'"};
    for (std::size_t write = 0; write < 4; ++write) {
        EXPECT_EQ(TransferMeaning(log.At(2 * write + 1)), expected[write]) << write;
    }
}

TEST(TransferLog, TimesCountFromTheCaptureStartAndRiseFrameByFrame) {
    CTransferLog log;
    log.OnCaptureBegin();
    Feed(log, {{true, false, 0x41}, {true, false, 0x42}});
    EXPECT_GE(log.At(1).nanoseconds, log.At(0).nanoseconds);
    EXPECT_LT(log.At(0).nanoseconds, 60'000'000'000);
    TransferRecord record;
    record.nanoseconds = 12'345'678'901;
    EXPECT_EQ(TransferTime(record), "12.345678");
}

// A timed source's times are the log's times; an untimed transfer between them still gets the
// log's own clock, which counts from the capture start and so lies far below the source's.
TEST(TransferLog, ATransferThatCarriesItsTimeKeepsIt) {
    CTransferLog log;
    log.OnCaptureBegin();
    const std::uint8_t frame[2] = {0x02, 0x41};
    log.OnTransfer(frame, true, {{true, false, 0x41}, 3'600'000'250'000});
    log.OnTransfer(frame, true, {{true, false, 0x42}, std::nullopt});
    log.OnTransfer(frame, true, {{true, false, 0x43}, 3'600'000'500'000});
    EXPECT_EQ(TransferTime(log.At(0)), "3600.000250");
    EXPECT_LT(log.At(1).nanoseconds, 60'000'000'000);
    EXPECT_EQ(TransferTime(log.At(2)), "3600.000500");
}

TEST(TransferLogTable, FollowsTheLogKeepsItsBoundAndStartsOverWithANewCapture) {
    CTransferLog log;
    CTransferLogTable table(log);
    log.OnCaptureBegin();
    Feed(log, std::vector<BusTransfer>(10, {true, false, 0x41}));
    auto change = table.Pending();
    EXPECT_TRUE(change.reset);
    table.Accept(change);
    EXPECT_EQ(table.RowCount(), 10u);

    Feed(log, std::vector<BusTransfer>(CTransferLogTable::kMaxRows - 5, {true, false, 0x42}));
    change = table.Pending();
    EXPECT_FALSE(change.reset);
    EXPECT_EQ(change.dropped, 5u);
    EXPECT_EQ(change.appended, CTransferLogTable::kMaxRows - 5);
    table.Accept({false, change.dropped, 0});
    EXPECT_EQ(table.RowCount(), 5u);
    table.Accept({false, 0, change.appended});
    EXPECT_EQ(table.RowCount(), CTransferLogTable::kMaxRows);
    EXPECT_EQ(table.CellText(4, CTransferLogTable::kValue), "0x41") << "the newest of the first ten";
    EXPECT_EQ(table.CellText(5, CTransferLogTable::kValue), "0x42");
    EXPECT_EQ(table.Pending().appended, 0u);

    log.OnCaptureBegin();
    Feed(log, {{false, false, 0x01}});
    change = table.Pending();
    EXPECT_TRUE(change.reset);
    table.Accept(change);
    ASSERT_EQ(table.RowCount(), 1u);
    EXPECT_EQ(table.CellText(0, CTransferLogTable::kMeaning), "Clear display");
}

TEST(TransferLogTable, FallingFurtherBehindThanTheLogHoldsTakesTheNewestRows) {
    CTransferLog log;
    CTransferLogTable table(log);
    log.OnCaptureBegin();
    table.Accept(table.Pending());
    std::vector<BusTransfer> many(CTransferLog::kCapacity + 7, {true, false, 0x41});
    many.back().value = 0x5A;
    Feed(log, many);
    const auto change = table.Pending();
    EXPECT_TRUE(change.reset);
    table.Accept(change);
    EXPECT_EQ(table.RowCount(), CTransferLogTable::kMaxRows);
    EXPECT_EQ(table.CellText(table.RowCount() - 1, CTransferLogTable::kMeaning), "Data 0x5A 'Z'");
}

TEST(TransferLogTable, CsvQuotesTheMeaningsThatHoldCommas) {
    CTransferLog log;
    log.OnCaptureBegin();
    Feed(log, {{false, false, 0x28}, {true, false, 0x22}});
    CTransferLogTable table(log);
    table.Accept(table.Pending());
    const std::string csv = table.CsvText();
    const auto firstLineEnd = csv.find('\n');
    EXPECT_EQ(csv.substr(0, firstLineEnd), "time_s,direction,register,value,meaning,timing");
    EXPECT_NE(csv.find(",Write,Instruction,0x28,\"Function set: 4-bit, 2 lines, 5x8 dots\",\n"), std::string::npos);
    EXPECT_NE(csv.find(",Write,Data,0x22,\"Data 0x22 '\"\"'\",\n"), std::string::npos);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3);
}

struct RowCase {
    std::vector<std::uint8_t> codes;
    const char* text;
};

TEST(ScreenText, PrintableAsciiStandsOtherCodesAreEscapedTrailingSpacesGo) {
    const RowCase cases[] = {
        {{'H', 'i', ' ', ' '}, "Hi"},
        {{0xDF, 0x7E, ' ', 'x', 0xFF}, "\\xDF\\x7E x\\xFF"},
        {{'\\', '}', 0x00, ' '}, "\\x5C}\\x00"},
        {{' ', ' '}, ""},
    };
    for (const RowCase& c : cases) {
        EXPECT_EQ(RowText(c.codes), c.text);
        EXPECT_TRUE(RowMatches(c.codes, c.text)) << c.text;
    }
    const std::vector<std::uint8_t> row = {'A', 'B', ' '};
    EXPECT_TRUE(RowMatches(row, "\\x41B   "));
    EXPECT_FALSE(RowMatches(row, "AB C"));
    EXPECT_FALSE(RowMatches(row, "A"));
    EXPECT_FALSE(RowMatches(row, "AB\\x4"));
}

class RecorderTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string FileText() const {
        std::ifstream file(m_path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    // The stream the file holds behind its header.
    std::string Stream() const {
        const std::string text = FileText();
        Recording recording;
        std::string error;
        EXPECT_TRUE(ParseRecording(std::vector<std::uint8_t>(text.begin(), text.end()), recording, error)) << error;
        EXPECT_TRUE(recording.hasHeader);
        return {recording.stream.begin(), recording.stream.end()};
    }
    const std::filesystem::path m_dir = [] {
        auto dir = std::filesystem::temp_directory_path() / ("tessary-rec-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        return dir;
    }();
    const std::string m_path = (m_dir / "capture.bin").string();
    CCaptureRecorder m_recorder;
};

TEST_F(RecorderTest, WritesEveryByteAsReadPartialFramesIncludedAndFlushesOnRequest) {
    std::string error;
    ASSERT_TRUE(m_recorder.Start(m_path, false, error)) << error;
    const std::uint8_t head[] = {0x02, 0x41, 0x00};
    const std::uint8_t tail[] = {0x28};
    m_recorder.OnBytes(head);
    m_recorder.OnBytes(tail);
    m_recorder.Flush();
    EXPECT_EQ(Stream(), std::string("\x02\x41\x00\x28", 4)) << "readable while recording";
    m_recorder.TakeTail(std::span(head).first(1));
    m_recorder.Stop();
    EXPECT_EQ(Stream(), std::string("\x02\x41\x00\x28\x02", 5));
    EXPECT_EQ(m_recorder.BytesRecorded(), 5U);
    EXPECT_FALSE(m_recorder.IsRecording());
    const std::size_t size = FileText().size();
    m_recorder.OnBytes(head);
    EXPECT_EQ(FileText().size(), size) << "nothing after Stop";
}

// The header, byte by byte as docs/recording-format.md has it; --record-raw leaves it out.
TEST_F(RecorderTest, TheFileBeginsWithAHeaderThatNamesTheProgramAndTheSourceUnlessBare) {
    const std::uint8_t frame[] = {0x00, 0x38};
    const std::string producer = "Tessary " TESSARY_TEST_VERSION;
    std::string header("TESSREC\x1A\x01", 9);
    header += static_cast<char>(18 + producer.size());
    header += std::string("\x00\x00\x02\x00\x00\x00\x00", 7); // size's high byte, flags, source, ticks
    header += static_cast<char>(producer.size()) + producer;
    struct Case {
        CCaptureRecorder::Format format;
        std::string expected;
    };
    for (const Case& c : {Case{CCaptureRecorder::Format::WithHeader, header + std::string("\x00\x38", 2)},
                          Case{CCaptureRecorder::Format::Bare, std::string("\x00\x38", 2)}}) {
        std::string error;
        m_recorder.SetSource(RecordingSource::Replay);
        ASSERT_TRUE(m_recorder.Start(m_path, true, error, c.format)) << error;
        m_recorder.OnBytes(frame);
        m_recorder.Stop();
        EXPECT_EQ(FileText(), c.expected);
    }
}

// Between ticks the poller may hold a frame's first bytes, already handed on: a recording started
// then must have them behind the rebuilding frames, or every frame after would be cut wrongly.
TEST_F(RecorderTest, ARecordingStartedMidCaptureTakesTheFrameThePollerHoldsInPart) {
    const std::uint8_t read[] = {0x00, 0x28, 0x02, 0x41, 0x02, 0x40, 0x02};
    m_recorder.OnBytes(read);
    m_recorder.OnTransfer(std::span(read).first(2), true, {{false, false, 0x28}, {}});
    m_recorder.OnTransfer(std::span(read).subspan(2, 4), false, {{true, false, 0x44}, {}});
    std::string error;
    ASSERT_TRUE(m_recorder.Start(m_path, false, error)) << error;
    const std::uint8_t state[] = {0x00, 0x38, 0x00, 0x28};
    m_recorder.ResumeFrom(state);
    const std::uint8_t rest[] = {0x10};
    m_recorder.OnBytes(rest);
    m_recorder.Stop();
    EXPECT_EQ(Stream(), std::string("\x00\x38\x00\x28\x02\x10", 6));

    m_recorder.OnCaptureBegin(); // a new capture holds nothing in part
    ASSERT_TRUE(m_recorder.Start(m_path, true, error)) << error;
    m_recorder.ResumeFrom(state);
    m_recorder.Stop();
    EXPECT_EQ(Stream(), std::string("\x00\x38\x00\x28", 4));
}

TEST_F(RecorderTest, AnExistingFileIsReplacedOnlyWhenAsked) {
    std::ofstream(m_path) << "keep me";
    std::string error;
    EXPECT_FALSE(m_recorder.Start(m_path, false, error));
    EXPECT_EQ(error, "the file exists (add --force to replace it)");
    EXPECT_EQ(FileText(), "keep me");
    ASSERT_TRUE(m_recorder.Start(m_path, true, error));
    m_recorder.Stop();
    EXPECT_EQ(Stream(), "");
}

TEST_F(RecorderTest, ANewCaptureStartsTheFileOver) {
    std::string error;
    ASSERT_TRUE(m_recorder.Start(m_path, false, error));
    // The first capture is the longer: bytes of it still buffered must not land after the second.
    const std::uint8_t first[] = {0x00, 0x38, 0x02, 0x41};
    const std::uint8_t second[] = {0x5F, 0x00};
    m_recorder.OnBytes(first);
    m_recorder.OnCaptureBegin();
    m_recorder.OnBytes(second);
    m_recorder.Stop();
    EXPECT_EQ(Stream(), std::string("\x5F\x00", 2));
}

} // namespace

// The timing column: a timed source's findings on the rows of their transfers, nothing on others,
// gone when a new capture clears them.
TEST(TransferLog, TimingColumnShowsTheFindingsOfEachRow) {
    CTransferLog log;
    CTimingMarks marks;
    log.OnCaptureBegin();
    Feed(log, std::vector<BusTransfer>(CTransferLogTable::kMaxRows + 3, {true, false, 0x41}));
    marks.Add({1000, 5, TimingRule::WhileBusy, 20'000, 41'000});
    marks.Add({1200, 5, TimingRule::DataHold, 0, 10});
    marks.Add({9000, CTransferLogTable::kMaxRows + 2, TimingRule::EnablePulseWidth, 200, 230});
    CTransferLogTable table(log, &marks);
    table.Accept(table.Pending());
    ASSERT_EQ(table.RowCount(), CTransferLogTable::kMaxRows);
    // The table keeps the newest kMaxRows: its row 0 is transfer 3.
    EXPECT_EQ(table.CellText(2, CTransferLogTable::kTiming),
              "transfer while busy 20.000 us, needs at least 41.000 us (21.000 us short); data hold 0 ns, needs at "
              "least 10 ns (10 ns short)");
    EXPECT_EQ(table.CellText(1, CTransferLogTable::kTiming), "");
    EXPECT_EQ(table.CellText(3, CTransferLogTable::kTiming), "");
    EXPECT_EQ(table.CellText(CTransferLogTable::kMaxRows - 1, CTransferLogTable::kTiming),
              "E pulse width 200 ns, needs at least 230 ns (30 ns short)");
    EXPECT_NE(table.CsvText().find(
                  ",Write,Data,0x41,Data 0x41 'A',\"E pulse width 200 ns, needs at least 230 ns (30 ns short)\"\n"),
              std::string::npos);
    marks.Clear();
    EXPECT_EQ(table.CellText(2, CTransferLogTable::kTiming), "");
    EXPECT_EQ(marks.MarkedTransfers(), 0U);
    EXPECT_EQ(CTransferLogTable(log).CellText(2, CTransferLogTable::kTiming), "") << "no marks, no text";
}

// A source adds from its own thread while the window reads rows.
TEST(TransferLog, TimingMarksTakeFindingsFromAnotherThread) {
    CTimingMarks marks;
    constexpr std::uint64_t kFindings = 20000;
    std::thread source([&] {
        for (std::uint64_t index = 0; index < kFindings; ++index) {
            marks.OnFinding({index, index, TimingRule::WhileBusy, 1, 37'000});
        }
    });
    const std::string whole = FindingText({0, 0, TimingRule::WhileBusy, 1, 37'000});
    std::size_t torn = 0;
    for (std::uint64_t index = 0; index < kFindings; ++index) {
        const std::string text = marks.Text(index); // empty until added, then whole
        torn += !text.empty() && text != whole ? 1U : 0U;
    }
    source.join();
    EXPECT_EQ(torn, 0U);
    EXPECT_EQ(marks.MarkedTransfers(), kFindings);
    EXPECT_EQ(marks.Text(kFindings - 1).substr(0, 19), "transfer while busy");
}

// Findings usually come in transfer order; one that comes late still lands on its transfer.
TEST(TransferLog, TimingMarksTakeAFindingThatComesLate) {
    CTimingMarks marks;
    marks.Add({50, 5, TimingRule::WhileBusy, 1, 37'000});
    marks.Add({30, 3, TimingRule::DataHold, 0, 10});
    marks.Add({51, 5, TimingRule::DataSetup, 0, 80});
    EXPECT_EQ(marks.MarkedTransfers(), 2U);
    EXPECT_EQ(marks.Text(3), FindingText({30, 3, TimingRule::DataHold, 0, 10}));
    EXPECT_EQ(marks.Text(5), FindingText({50, 5, TimingRule::WhileBusy, 1, 37'000}) + "; " +
                                 FindingText({51, 5, TimingRule::DataSetup, 0, 80}));
    EXPECT_EQ(marks.Text(4), "");
}

TEST(TransferLog, TimingMarksKeepTheNewestTransfers) {
    CTimingMarks marks;
    for (std::uint64_t index = 0; index < CTimingMarks::kCapacity + 2; ++index) {
        marks.Add({index, index, TimingRule::DataHold, 0, 10});
    }
    EXPECT_EQ(marks.MarkedTransfers(), CTimingMarks::kCapacity);
    EXPECT_EQ(marks.Text(1), "");
    EXPECT_NE(marks.Text(2), "");
}
