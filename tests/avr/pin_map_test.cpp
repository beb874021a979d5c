// The --lcd text as users write it: Arduino pin numbers, analogue pins and port pins on the Uno
// and the Mega, 8-bit and I2C wiring, and the messages for what is wrong.
#include "sim/pin_map.h"

#include <gtest/gtest.h>

namespace {

constexpr std::string_view kLayouts[] = {"standard", "d0-rs4", "d0-e4"};

const McuInfo& Uno() {
    return *FindMcu("atmega328p");
}
const McuInfo& Mega() {
    return *FindMcu("ATmega2560");
}

} // namespace

TEST(PinMap, PinsAsUsersWriteThem) {
    const struct {
        const McuInfo& mcu;
        std::string_view text;
        std::optional<PortPin> pin;
    } cases[] = {
        {Uno(), "0", PortPin{'D', 0}},    {Uno(), "7", PortPin{'D', 7}},    {Uno(), "8", PortPin{'B', 0}},
        {Uno(), "13", PortPin{'B', 5}},   {Uno(), "A0", PortPin{'C', 0}},   {Uno(), "a5", PortPin{'C', 5}},
        {Uno(), "14", PortPin{'C', 0}},   {Uno(), "PB4", PortPin{'B', 4}},  {Uno(), "pd7", PortPin{'D', 7}},
        {Uno(), "20", std::nullopt},      {Uno(), "A6", std::nullopt},      {Uno(), "PA0", std::nullopt},
        {Uno(), "PB8", std::nullopt},     {Uno(), "-1", std::nullopt},      {Uno(), "", std::nullopt},
        {Uno(), "1x", std::nullopt},      {Mega(), "2", PortPin{'E', 4}},   {Mega(), "4", PortPin{'G', 5}},
        {Mega(), "12", PortPin{'B', 6}},  {Mega(), "53", PortPin{'B', 0}},  {Mega(), "A0", PortPin{'F', 0}},
        {Mega(), "A15", PortPin{'K', 7}}, {Mega(), "PL3", PortPin{'L', 3}}, {Mega(), "PI0", std::nullopt},
        {Mega(), "70", std::nullopt},
    };
    for (const auto& [mcu, text, pin] : cases) {
        EXPECT_EQ(ParsePin(mcu, text), pin) << mcu.name << " " << text;
    }
}

TEST(PinMap, Wirings) {
    LcdWiring wiring;
    std::string error;
    ASSERT_TRUE(ParseLcdWiring(kDefaultLcdPins, Uno(), kLayouts, wiring, error)) << error;
    EXPECT_EQ(wiring.kind, LcdWiring::Kind::Pins);
    EXPECT_FALSE(wiring.HasRw());
    EXPECT_FALSE(wiring.IsEightBit());
    EXPECT_EQ(wiring.Describe(), "rs=PB4,en=PB3,d4=PD5,d5=PD4,d6=PD3,d7=PD2");

    ASSERT_TRUE(
        ParseLcdWiring("RS=12,RW=10,E=11,d0=2,d1=3,d2=4,d3=5,d4=6,d5=7,d6=8,d7=9", Uno(), kLayouts, wiring, error))
        << error;
    EXPECT_TRUE(wiring.HasRw());
    EXPECT_TRUE(wiring.IsEightBit());
    EXPECT_EQ(wiring.Pin(BusLine::D7), (PortPin{'B', 1}));

    ASSERT_TRUE(ParseLcdWiring("i2c", Uno(), kLayouts, wiring, error)) << error;
    EXPECT_EQ(wiring.kind, LcdWiring::Kind::Expander);
    EXPECT_EQ(wiring.Describe(), "i2c:0x27:standard");
    ASSERT_TRUE(ParseLcdWiring("i2c:0x3F:d0-e4", Uno(), kLayouts, wiring, error)) << error;
    EXPECT_EQ(wiring.Describe(), "i2c:0x3F:d0-e4");
    ASSERT_TRUE(ParseLcdWiring("I2C:d0-rs4", Uno(), kLayouts, wiring, error)) << error;
    EXPECT_EQ(wiring.Describe(), "i2c:0x27:d0-rs4");
}

TEST(PinMap, WhatIsWrongIsSaid) {
    const struct {
        std::string_view text;
        std::string_view message;
    } cases[] = {
        {"rs=12,en=11,d4=5,d5=4,d6=3", "no pin for d7"},
        {"rs=12,en=12,d4=5,d5=4,d6=3,d7=2", "rs and en are both on PB4"},
        {"rs=12,en=11,d4=5,d5=4,d6=3,d7=PD5", "d4 and d7 are both on PD5"},
        {"rs=12,rs=11", "rs is given twice"},
        {"rs=12,en=11,d4=5,d5=4,d6=3,d7=2,d0=6", "d0-d3: give all four"},
        {"rs=12,en=11,d4=5,d5=4,d6=3,d7=99", "has no pin \"99\" (0-13, A0-A5, or a port pin such as PB4)"},
        {"rs=12,en=11,d4=5,d5=4,d6=3,cs=2", "\"cs\" is no LCD line"},
        {"rs12", "write LINE=PIN"},
        {"i2c:0x28", "no PCF8574 address"},
        {"i2c:backwards", "neither an address such as 0x3F nor a layout (standard, d0-rs4, d0-e4)"},
    };
    for (const auto& [text, message] : cases) {
        LcdWiring wiring;
        std::string error;
        EXPECT_FALSE(ParseLcdWiring(text, Uno(), kLayouts, wiring, error)) << text;
        EXPECT_NE(error.find(message), std::string::npos) << text << ": " << error;
    }
}

TEST(PinMap, ExternalInterruptPins) {
    EXPECT_EQ(ExternalInterruptOn(Uno(), {'D', 2}), 0);
    EXPECT_EQ(ExternalInterruptOn(Uno(), {'D', 3}), 1);
    EXPECT_EQ(ExternalInterruptOn(Uno(), {'D', 4}), std::nullopt);
    EXPECT_EQ(ExternalInterruptOn(Mega(), {'E', 4}), 4);
}
