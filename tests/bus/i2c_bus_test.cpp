// SDA/SCL edges to conditions, addresses, bytes and acknowledges.
#include "bus/i2c_bus.h"
#include "i2c_wave.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// "S", "Sr", "A27w+" (address, direction, acknowledged or not), "B34+", "P".
class CI2cText final : public II2cSink {
public:
    void OnStart(std::uint64_t, bool repeated) override { Add(repeated ? "Sr" : "S"); }
    void OnAddress(std::uint64_t, std::uint8_t address, bool read, bool acknowledged) override {
        Add("A" + Hex(address) + (read ? "r" : "w") + (acknowledged ? "+" : "-"));
    }
    void OnByte(std::uint64_t, std::uint8_t byte, bool acknowledged) override {
        Add("B" + Hex(byte) + (acknowledged ? "+" : "-"));
    }
    void OnStop(std::uint64_t) override { Add("P"); }

    std::string text;

private:
    static std::string Hex(std::uint8_t value) {
        char digits[3] = {};
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(value));
        return digits;
    }
    void Add(const std::string& event) { text += (text.empty() ? "" : " ") + event; }
};

std::string Decode(const CI2cWave& wave) {
    CI2cText sink;
    CI2cBus bus(sink);
    for (const I2cChange& change : wave.Changes()) {
        bus.Change(change);
    }
    bus.Flush();
    return sink.text;
}

TEST(I2cBus, DecodesAWriteWithAcknowledges) {
    CI2cWave wave;
    wave.Write(0x27, {0x34, 0xA5});
    EXPECT_EQ(Decode(wave), "S A27w+ B34+ BA5+ P");
}

TEST(I2cBus, ReportsWhatNoOneAcknowledged) {
    CI2cWave wave;
    wave.Write(0x3F, {0x01}, false);
    EXPECT_EQ(Decode(wave), "S A3Fw- B01- P");
}

TEST(I2cBus, DecodesRepeatedStartAndRead) {
    CI2cWave wave;
    wave.Start();
    wave.Address(0x27, false, true);
    wave.Byte(0x00, true);
    wave.Start(); // again, without a stop
    wave.Address(0x27, true, true);
    wave.Byte(0xF0, false); // the controller ends the read
    wave.Stop();
    EXPECT_EQ(Decode(wave), "S A27w+ B00+ Sr A27r+ BF0- P");
}

TEST(I2cBus, AStartInsideAByteBeginsAnew) {
    CI2cWave wave;
    wave.Start();
    wave.Address(0x27, false, true);
    wave.Byte(0x55, true);
    std::vector<I2cChange> changes = wave.Changes();
    const std::uint64_t endNs = changes.back().timeNs;
    // SDA high then a clock pulse: a 1 bit; then SDA falls while SCL is high.
    changes.push_back({endNs + 2000, I2cLine::SDA, true});
    changes.push_back({endNs + 4000, I2cLine::SCL, true});
    changes.push_back({endNs + 6000, I2cLine::SDA, false});
    CI2cText sink;
    CI2cBus bus(sink);
    for (const I2cChange& change : changes) {
        bus.Change(change);
    }
    bus.Flush();
    EXPECT_EQ(sink.text, "S A27w+ B55+ Sr");
}

// A sampled source may see SCL fall and SDA change in one sample, or SDA change and SCL rise:
// neither is a start or a stop, whatever order the changes come in.
TEST(I2cBus, SimultaneousClockAndDataChangesAreNoConditions) {
    CI2cWave wave;
    wave.Write(0x27, {0xFF, 0x00, 0xAA});
    std::vector<I2cChange> merged;
    for (const I2cChange& change : wave.Changes()) {
        merged.push_back(change);
        // Data changes move to the instant of the clock edge before them, and come first.
        if (change.line == I2cLine::SDA && merged.size() >= 2) {
            const I2cChange previous = merged[merged.size() - 2];
            if (previous.line == I2cLine::SCL && !previous.level) {
                merged[merged.size() - 2] = {previous.timeNs, I2cLine::SDA, change.level};
                merged.back() = previous;
            }
        }
    }
    ASSERT_NE(merged, wave.Changes()) << "the fixture merged nothing";
    CI2cText sink;
    CI2cBus bus(sink);
    for (const I2cChange& change : merged) {
        bus.Change(change);
    }
    bus.Flush();
    EXPECT_EQ(sink.text, "S A27w+ BFF+ B00+ BAA+ P");
}

TEST(I2cBus, ByteTimeIsTheAcknowledgeClock) {
    CI2cWave wave;
    wave.Start();
    wave.Address(0x27, false, true);
    wave.Byte(0x12, true);
    const std::uint64_t ackRise = wave.LastRiseNs();
    wave.Stop();

    struct CTimes final : II2cSink {
        void OnByte(std::uint64_t timeNs, std::uint8_t, bool) override { byteNs = timeNs; }
        std::uint64_t byteNs = 0;
    } sink;
    CI2cBus bus(sink);
    for (const I2cChange& change : wave.Changes()) {
        bus.Change(change);
    }
    bus.Flush();
    EXPECT_EQ(sink.byteNs, ackRise);
}

} // namespace
