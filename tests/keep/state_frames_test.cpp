// A recording started in the middle of a capture begins with frames that rebuild both models: a
// replay from there must reach the state either view showed, and go on from it as the capture did.
#include "app/controller_state_frames.h"
#include "link/bus_frame.h"
#include "tests/keep/keep_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using keep_test::DeviceBytes;

struct Models {
    CModuleController module;
    CLcdController classic;
    Models() {
        classic.Reset(); // as the poller leaves it at a start
        classic.RefreshVisibleRows();
    }
};

// The receiver's road: frames cut at the classic model's width, both models executing them.
void Receive(const std::vector<std::uint8_t>& stream, Models& models) {
    for (std::size_t offset = 0; offset < stream.size();) {
        const bool eightBit = models.classic.IsEightBitInterface();
        const std::size_t size = CBusFrameDecoder::FrameSize(eightBit);
        ASSERT_LE(offset + size, stream.size()) << "a partial frame at the end";
        const BusTransfer transfer = CBusFrameDecoder::Decode(std::span(stream).subspan(offset, size), eightBit);
        models.classic.Execute(transfer);
        models.classic.RefreshVisibleRows();
        models.module.Execute(transfer);
        offset += size;
    }
}

void ExpectSameModule(const CModuleController& want, const CModuleController& got) {
    EXPECT_TRUE(std::ranges::equal(want.Ddram(), got.Ddram())) << "DDRAM";
    EXPECT_TRUE(std::ranges::equal(want.Cgram(), got.Cgram())) << "CGRAM";
    EXPECT_EQ(want.AddressCounter(), got.AddressCounter());
    EXPECT_EQ(want.AddressesCgram(), got.AddressesCgram());
    EXPECT_EQ(want.IsIncrement(), got.IsIncrement());
    EXPECT_EQ(want.ShiftsOnWrite(), got.ShiftsOnWrite());
    EXPECT_EQ(want.IsDisplayOn(), got.IsDisplayOn());
    EXPECT_EQ(want.IsCursorOn(), got.IsCursorOn());
    EXPECT_EQ(want.IsBlinkOn(), got.IsBlinkOn());
    EXPECT_EQ(want.IsEightBitInterface(), got.IsEightBitInterface());
    EXPECT_EQ(want.IsTwoLine(), got.IsTwoLine());
    EXPECT_EQ(want.IsTallFont(), got.IsTallFont());
    EXPECT_EQ(want.DisplayShift(), got.DisplayShift());
    for (int address = 0; address < 0x80; ++address) {
        ASSERT_EQ(want.ShownCode(static_cast<std::uint8_t>(address)), got.ShownCode(static_cast<std::uint8_t>(address)))
            << "glass cell at address " << address;
    }
}

void ExpectSameClassic(const CLcdController& want, const CLcdController& got) {
    for (int line = 0; line < CLcdController::kRows; ++line) {
        EXPECT_TRUE(std::ranges::equal(want.DdramLine(line), got.DdramLine(line))) << "line " << line;
        EXPECT_TRUE(std::ranges::equal(want.VisibleRow(line), got.VisibleRow(line))) << "row " << line;
    }
    EXPECT_EQ(want.IsDisplayOn(), got.IsDisplayOn());
    EXPECT_EQ(want.IsEightBitInterface(), got.IsEightBitInterface());
    EXPECT_EQ(want.IsIncrement(), got.IsIncrement());
    EXPECT_EQ(want.AddressCounter(), got.AddressCounter());
}

struct Session {
    const char* name;
    std::string before; // the capture up to the recording's start
    std::string after;  // what the recording then holds of the capture
};

void PrintTo(const Session& session, std::ostream* out) {
    *out << session.name;
}

constexpr const char* kFourBitInit = "nibble 3\nnibble 3\nnibble 3\nnibble 2\n";
constexpr const char* kTwoPatterns = "instruction 0x40\n"
                                     "data 0x0E\ndata 0x11\ndata 0x11\ndata 0x1F\ndata 0x1B\ndata 0x1B\ndata 0x1F\n"
                                     "data 0x00\n"
                                     "data 0x04\ndata 0x0E\ndata 0x1F\ndata 0x04\ndata 0x04\ndata 0x04\ndata 0x04\n"
                                     "data 0x00\n";

class StateFramesTable : public ::testing::TestWithParam<Session> {};

TEST_P(StateFramesTable, BothModelsReplayToTheStateShownAndGoOnAsTheCaptureDid) {
    const Session& session = GetParam();
    Models shown;
    const std::vector<std::uint8_t> before = DeviceBytes(session.before);
    Receive(before, shown);
    std::vector<std::uint8_t> recording = ControllerStateFrames(shown.module, shown.classic);

    Models replayed;
    Receive(recording, replayed);
    {
        SCOPED_TRACE("at the recording's start");
        ExpectSameModule(shown.module, replayed.module);
        ExpectSameClassic(shown.classic, replayed.classic);
    }
    // The capture's own frames follow at the width it was at.
    const std::vector<std::uint8_t> all = DeviceBytes(session.before + session.after);
    const std::vector<std::uint8_t> after(all.begin() + static_cast<std::ptrdiff_t>(before.size()), all.end());
    Receive(after, shown);
    Receive(after, replayed);
    SCOPED_TRACE("after the frames recorded");
    ExpectSameModule(shown.module, replayed.module);
    ExpectSameClassic(shown.classic, replayed.classic);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, StateFramesTable,
    ::testing::Values(
        Session{"FreshFromTheStart", "", "instruction 0x38\ntext \"A\"\n"},
        Session{"EightBitTwoLinesText",
                "instruction 0x38\ninstruction 0x0C\ninstruction 0x06\ninstruction 0x01\ntext \"Hello\"\n"
                "instruction 0xC0\ntext \"World\"\n",
                "text \"!\"\ninstruction 0x02\ntext \"J\"\n"},
        // The cases of the first format: width, display, entry mode and where the counter was.
        Session{"FourBitOnIncrementLine2",
                std::string(kFourBitInit) + "instruction 0x28\ntext \"Hi\"\n"
                                            "instruction 0x0C\ninstruction 0x06\ninstruction 0xC5\n",
                "text \"x\"\n"},
        Session{"EightBitOffDecrementLine1",
                "instruction 0x38\ntext \"Hi\"\ninstruction 0x08\ninstruction 0x04\n"
                "instruction 0x8F\n",
                "text \"ab\"\n"},
        Session{"CounterBetweenTheLines", "instruction 0x38\ninstruction 0x0C\ninstruction 0x06\ninstruction 0xB0\n",
                "text \"lost\"\ninstruction 0x14\n"},
        Session{"FourBitCustomCharactersCursorBlinkAndShift",
                std::string(kFourBitInit) + "instruction 0x28\ninstruction 0x0F\ninstruction 0x06\ninstruction 0x01\n" +
                    kTwoPatterns +
                    "instruction 0x80\ntext \"\\x00\\x01 custom\"\ninstruction 0xC3\ntext \"line 2\"\n"
                    "instruction 0x18\ninstruction 0x18\ninstruction 0x18\ninstruction 0x14\nread 0x4A\n",
                "text \"Z\"\ninstruction 0x1C\ninstruction 0x0E\ntext \"\\x01\"\n"},
        Session{"EightBitOneLineTallFontShiftOnWrite",
                "instruction 0x34\ninstruction 0x0D\ninstruction 0x07\n" + std::string(kTwoPatterns) +
                    "instruction 0x80\ntext \"a line that scrolls as it is written\"\n",
                "text \"!?\"\ninstruction 0x05\ntext \"<\"\n"},
        Session{"OneLineShiftedMoreThanHalfWayRound",
                "instruction 0x30\ninstruction 0x0C\ninstruction 0x80\ntext \"one line\"\n"
                "instruction 0x1C\ninstruction 0x1C\ninstruction 0x1C\n",
                "instruction 0x18\ntext \"+\"\n"},
        Session{"CounterLeftInCgram", "instruction 0x38\ninstruction 0x0C\ninstruction 0x48\ndata 0x1F\ndata 0x11\n",
                "data 0x15\ndata 0x1F\ninstruction 0x80\ndata 0x01\n"},
        Session{"FourBitCgramCounterWrapsDownward",
                std::string(kFourBitInit) + "instruction 0x28\ninstruction 0x04\ninstruction 0x40\ndata 0x0A\n",
                "data 0x15\ndata 0x0A\n"},
        // A full line: the module's counter goes on at 0x40, the classic one stops at 0x28.
        Session{"FullFirstLineTheCountersPart",
                "instruction 0x38\ninstruction 0x0C\ninstruction 0x06\ninstruction 0x80\n"
                "text \"0123456789012345678901234567890123456789\"\n",
                "text \"Q\"\n"},
        // In 1-line mode 0x55 is nothing to the module and line 2's position 21 to the classic model.
        Session{"OneLineCounterOnlyTheClassicModelWritesAt",
                "instruction 0x30\ninstruction 0x0C\ninstruction 0xD5\ntext \"xy\"\n", "text \"z\"\n"},
        Session{"FourBitDataReadsStepTheCounter",
                std::string(kFourBitInit) + "instruction 0x28\ninstruction 0x0C\ninstruction 0x06\n"
                                            "text \"read me\"\ninstruction 0x80\nreaddata 0x72\nreaddata 0x65\n",
                "text \"X\"\n"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The width the capture is at is what the frames after the rebuild are cut by.
TEST(StateFrames, EndWithTheCapturesWidthAndNoPartialFrame) {
    for (const bool fourBit : {false, true}) {
        SCOPED_TRACE(fourBit ? "4-bit" : "8-bit");
        Models shown;
        Receive(DeviceBytes(fourBit ? std::string(kFourBitInit) + "instruction 0x28\n" : "instruction 0x38\n"), shown);
        const std::vector<std::uint8_t> frames = ControllerStateFrames(shown.module, shown.classic);
        ASSERT_EQ(frames.size() % 2, 0U) << "8-bit frames only";
        EXPECT_EQ(std::vector<std::uint8_t>(frames.end() - 2, frames.end()),
                  (std::vector<std::uint8_t>{0x00, static_cast<std::uint8_t>(fourBit ? 0x28 : 0x08)}));
    }
}

} // namespace
