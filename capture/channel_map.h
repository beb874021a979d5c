#pragma once
// Which of a capture's channels carries which LCD line: found by the names the file gives them
// (RS; RW, R/W, R_W, WR; E, EN, ENABLE; D0-D7, DB0-DB7, DATA0-DATA7; SDA, SCL; any case, with
// spaces, "_", "-", "/", "[" "]" or a scope in front ignored), or given as "rs=1,e=3,d4=4,..."
// where each value is a channel's place in the file (counted from 0) or its name.

#include "bus/bus_lines.h"
#include "bus/i2c_bus.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ChannelMap {
    bool i2c = false;
    std::array<std::optional<std::uint32_t>, kBusLineCount> lines{}; // the parallel bus's, by BusLine
    std::optional<std::uint32_t> sda;
    std::optional<std::uint32_t> scl;

    const std::optional<std::uint32_t>& Line(BusLine line) const { return lines[static_cast<std::size_t>(line)]; }
    // D0-D3 are wired: the host may use 8-bit transfers.
    bool EightBitWiring() const;
    // "RS=2 (rs), E=3 (enable), ...": what was matched, for the note.
    std::string Describe(const std::vector<std::string>& channels) const;
};

// The line a channel's name means, if it names one. I2C lines: SDA and SCL.
std::optional<BusLine> BusLineOfName(std::string_view name);
std::optional<I2cLine> I2cLineOfName(std::string_view name);

// The channels as the message about an unmatched capture lists them: "0 \"RS\", 1 \"E\", ...".
std::string ListChannels(const std::vector<std::string>& channels);

// The lines of a parallel bus (RS, E and D4-D7 or D0-D7; R/W when there is one) or of an I2C
// backpack (SDA and SCL). channelList: the --channels text, or empty to go by the names. False with a
// message (listing the file's channels where that helps) when they cannot be matched.
bool MatchChannels(const std::vector<std::string>& channels, std::string_view channelList, ChannelMap& map,
                   std::string& error);
