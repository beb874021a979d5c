// The backpack: the expander's outputs from I2C traffic, every layout down to bus cycles, and the
// guesses of address and layout from traffic.
#include "bus/pcf8574.h"
#include "cycle_recorder.h"
#include "i2c_wave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Output {
    std::uint64_t timeNs;
    std::uint8_t outputs;
    bool operator==(const Output&) const = default;
};

class COutputRecorder final : public IExpanderOutputSink {
public:
    void OnOutput(std::uint64_t timeNs, std::uint8_t outputs) override { seen.push_back({timeNs, outputs}); }
    std::vector<Output> seen;
};

template <typename Sink> void Feed(const CI2cWave& wave, Sink& sink) {
    CI2cBus bus(sink);
    for (const I2cChange& change : wave.Changes()) {
        bus.Change(change);
    }
    bus.Flush();
}

TEST(Pcf8574, OutputsEachAcknowledgedByteAtItsAcknowledgeClock) {
    CI2cWave wave;
    wave.Start();
    wave.Address(0x27, false, true);
    wave.Byte(0x0C, true);
    const std::uint64_t first = wave.LastRiseNs();
    wave.Byte(0x08, true);
    const std::uint64_t second = wave.LastRiseNs();
    wave.Stop();
    COutputRecorder recorder;
    CPcf8574 expander(0x27, recorder);
    EXPECT_EQ(expander.Outputs(), 0xFF) << "high at power-on";
    Feed(wave, expander);
    EXPECT_EQ(recorder.seen, (std::vector<Output>{{first, 0x0C}, {second, 0x08}}));
    EXPECT_EQ(expander.Outputs(), 0x08);
}

TEST(Pcf8574, IgnoresOtherAddressesReadsAndWhatIsNotAcknowledged) {
    CI2cWave wave;
    wave.Write(0x26, {0x01});        // another expander
    wave.Write(0x27, {0x02}, false); // no acknowledge
    wave.Start();
    wave.Address(0x27, true, true); // a read of the port
    wave.Byte(0x03, true);
    wave.Start();
    wave.Address(0x3F, false, true); // a repeated start to another address
    wave.Byte(0x04, true);
    wave.Stop();
    wave.Start();
    wave.Address(0x27, false, true);
    wave.Byte(0x05, false); // the byte itself not acknowledged
    wave.Stop();
    COutputRecorder recorder;
    CPcf8574 expander(0x27, recorder);
    Feed(wave, expander);
    EXPECT_TRUE(recorder.seen.empty());
    EXPECT_EQ(expander.Outputs(), 0xFF);
}

// The byte a layout puts on the port for RS, E and a nibble, backlight on.
std::uint8_t PortByte(const ExpanderLayout& layout, bool rs, bool e, std::uint8_t nibble) {
    unsigned byte = layout.backlightActiveLow ? 0U : 1U << layout.backlight;
    byte |= rs ? 1U << layout.rs : 0U;
    byte |= e ? 1U << layout.e : 0U;
    for (unsigned bit = 0; bit < 4; ++bit) {
        byte |= ((static_cast<unsigned>(nibble) >> bit) & 1U) != 0 ? 1U << layout.data[bit] : 0U;
    }
    return static_cast<std::uint8_t>(byte);
}

// A common driver: each nibble as three transactions (set up, E high, E low).
void WriteNibble(CI2cWave& wave, std::uint8_t address, const ExpanderLayout& layout, bool rs, std::uint8_t nibble) {
    for (const bool e : {false, true, false}) {
        wave.Write(address, {PortByte(layout, rs, e, nibble)});
    }
}

void WriteByte(CI2cWave& wave, std::uint8_t address, const ExpanderLayout& layout, bool rs, std::uint8_t value) {
    WriteNibble(wave, address, layout, rs, static_cast<std::uint8_t>(value >> 4U));
    WriteNibble(wave, address, layout, rs, static_cast<std::uint8_t>(value & 0x0FU));
}

class LayoutTable : public ::testing::TestWithParam<ExpanderLayout> {};

TEST_P(LayoutTable, CyclesComeThroughTheLayout) {
    const ExpanderLayout& layout = GetParam();
    CI2cWave wave;
    wave.Write(0x27, {0x00}); // the first write: E falls from the power-on high, no cycle
    WriteByte(wave, 0x27, layout, true, 0x4B);
    WriteByte(wave, 0x27, layout, false, 0x01);
    CCycleRecorder recorder;
    CExpanderBus bus(0x27, *FindExpanderLayout(layout.name), recorder);
    for (const I2cChange& change : wave.Changes()) {
        bus.Change(change);
    }
    bus.Flush();
    std::string cycles;
    for (const BusEvent& event : recorder.events) {
        if (const auto* cycle = std::get_if<BusCycle>(&event)) {
            cycles += (cycle->rs ? "D" : "I") + std::to_string(cycle->dataLines >> 4U) + (cycle->rw ? "r " : " ");
        }
    }
    EXPECT_EQ(cycles, "D4 D11 I0 I1 ");
}

TEST_P(LayoutTable, IsGuessedFromTraffic) {
    const ExpanderLayout& layout = GetParam();
    CI2cWave wave;
    wave.Write(0x48, {0x10, 0x00, 0x10, 0x00, 0x10, 0x00}); // a sensor outside the expander ranges
    wave.Write(0x21, {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F}); // an expander driving no LCD
    for (const std::uint8_t value : std::vector<std::uint8_t>{0x28, 0x0C, 0x01, 0x41}) {
        WriteByte(wave, 0x3E, layout, value == 0x41, value);
    }
    CI2cWriteLog log;
    Feed(wave, log);
    EXPECT_EQ(FindExpanderAddress(log.Writes()), std::optional<std::uint8_t>(0x3E));
    const ExpanderLayout* guessed = GuessExpanderLayout(log.Writes(), 0x3E);
    ASSERT_NE(guessed, nullptr);
    EXPECT_EQ(guessed->name, layout.name);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTable, ::testing::ValuesIn(kExpanderLayouts), [](const auto& param) {
    std::string name(param.param.name);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

TEST(ExpanderGuess, NothingWithoutAnELine) {
    CI2cWave wave;
    wave.Write(0x27, {0x00, 0x01, 0x03});
    wave.Write(0x48, {0x04, 0x00, 0x04, 0x00, 0x04, 0x00}); // E-like, but no expander address
    CI2cWriteLog log;
    Feed(wave, log);
    EXPECT_EQ(FindExpanderAddress(log.Writes()), std::nullopt);
    EXPECT_EQ(GuessExpanderLayout(log.Writes(), 0x27), nullptr);
    EXPECT_EQ(LoneFallingBit(log.Writes(), 0x48), std::optional<unsigned>(2));
}

TEST(ExpanderGuess, WriteLogKeepsOnlyAcknowledgedWritesUpToItsLimit) {
    CI2cWave wave;
    wave.Write(0x27, {0x01, 0x02});
    wave.Write(0x27, {0x03}, false);
    wave.Start();
    wave.Address(0x27, true, true);
    wave.Byte(0x04, true);
    wave.Stop();
    wave.Write(0x27, {0x05, 0x06});
    CI2cWriteLog log(3);
    Feed(wave, log);
    std::vector<std::uint8_t> bytes;
    for (const I2cWrite& write : log.Writes()) {
        EXPECT_EQ(write.address, 0x27);
        bytes.push_back(write.byte);
    }
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x01, 0x02, 0x05}));
}

TEST(ExpanderLayouts, NamesAndAddressRanges) {
    EXPECT_EQ(FindExpanderLayout("nonesuch"), nullptr);
    for (const ExpanderLayout& layout : kExpanderLayouts) {
        EXPECT_EQ(FindExpanderLayout(layout.name), &layout);
        unsigned used = 1U << layout.rs | 1U << layout.rw | 1U << layout.e | 1U << layout.backlight;
        for (const std::uint8_t bit : layout.data) {
            used |= 1U << bit;
        }
        EXPECT_EQ(used, 0xFFU) << layout.name << ": every port bit drives one line";
    }
    EXPECT_FALSE(IsExpanderAddress(0x1F));
    EXPECT_TRUE(IsExpanderAddress(0x20));
    EXPECT_TRUE(IsExpanderAddress(0x27));
    EXPECT_FALSE(IsExpanderAddress(0x28));
    EXPECT_FALSE(IsExpanderAddress(0x37));
    EXPECT_TRUE(IsExpanderAddress(0x38));
    EXPECT_TRUE(IsExpanderAddress(0x3F));
    EXPECT_FALSE(IsExpanderAddress(0x40));
}

} // namespace
