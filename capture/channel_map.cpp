#include "capture/channel_map.h"

#include <algorithm>
#include <charconv>

namespace {

// Lower case, scope and separators gone: "top.lcd.R/W" -> "rw", "DB[4]" -> "db4", "LCD_EN" -> "lcden".
std::string Normalised(std::string_view name) {
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot + 1 < name.size()) {
        name = name.substr(dot + 1);
    }
    std::string text;
    for (const char c : name) {
        if (c >= 'A' && c <= 'Z') {
            text += static_cast<char>(c - 'A' + 'a');
        } else if (std::string_view(" _-/[]()\"").find(c) == std::string_view::npos) {
            text += c;
        }
    }
    // "lcd_rs", "lcdE": a prefix naming the display says nothing about the line.
    if (text.size() > 3 && text.starts_with("lcd")) {
        text.erase(0, 3);
    }
    return text;
}

struct Spelling {
    std::string_view text;
    BusLine line;
};

constexpr Spelling kControlSpellings[] = {
    {"rs", BusLine::RS}, {"rw", BusLine::RW}, {"wr", BusLine::RW},    {"e", BusLine::E},
    {"en", BusLine::E},  {"ena", BusLine::E}, {"enable", BusLine::E},
};

constexpr std::string_view kDataPrefixes[] = {"d", "db", "data"};

std::string LineName(BusLine line) {
    if (IsDataLine(line)) {
        return {'D', static_cast<char>('0' + DataBit(line))};
    }
    return line == BusLine::RS ? "RS" : line == BusLine::RW ? "RW" : "E";
}

// "rs", "e", "d4", "sda": the keys --channels takes.
bool KeyOf(std::string_view key, ChannelMap& map, std::optional<std::uint32_t>*& slot) {
    const std::string text = Normalised(key);
    if (text == "sda" || text == "scl") {
        map.i2c = true;
        slot = text == "sda" ? &map.sda : &map.scl;
        return true;
    }
    if (const std::optional<BusLine> line = BusLineOfName(key)) {
        slot = &map.lines[static_cast<std::size_t>(*line)];
        return true;
    }
    return false;
}

std::optional<std::uint32_t> ChannelOf(std::string_view value, const std::vector<std::string>& channels) {
    std::uint32_t index = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), index);
    if (error == std::errc{} && end == value.data() + value.size()) {
        return index < channels.size() ? std::optional(index) : std::nullopt;
    }
    const auto same = [value](const std::string& name) {
        return name.size() == value.size() && std::equal(name.begin(), name.end(), value.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    };
    const auto found = std::find_if(channels.begin(), channels.end(), same);
    return found == channels.end() ? std::nullopt : std::optional(static_cast<std::uint32_t>(found - channels.begin()));
}

bool ParseChannelList(const std::vector<std::string>& channels, std::string_view channelList, ChannelMap& map,
                      std::string& error) {
    for (std::size_t start = 0; start <= channelList.size();) {
        const std::size_t comma = std::min(channelList.find(',', start), channelList.size());
        const std::string_view item = channelList.substr(start, comma - start);
        start = comma + 1;
        const std::size_t equals = item.find('=');
        std::optional<std::uint32_t>* slot = nullptr;
        if (equals == std::string_view::npos || !KeyOf(item.substr(0, equals), map, slot)) {
            error = "--channels: \"" + std::string(item) +
                    "\" is not LINE=CHANNEL (lines rs, rw, e, d0-d7, sda, scl; a channel by place from 0 or name)";
            return false;
        }
        *slot = ChannelOf(item.substr(equals + 1), channels);
        if (!*slot) {
            error = "--channels: the file has no channel \"" + std::string(item.substr(equals + 1)) + "\"; it has " +
                    ListChannels(channels);
            return false;
        }
    }
    return true;
}

void MatchByName(const std::vector<std::string>& channels, ChannelMap& map) {
    for (std::uint32_t i = 0; i < channels.size(); ++i) {
        if (const std::optional<BusLine> line = BusLineOfName(channels[i])) {
            auto& slot = map.lines[static_cast<std::size_t>(*line)];
            slot = slot ? slot : std::optional(i);
        } else if (const std::optional<I2cLine> i2c = I2cLineOfName(channels[i])) {
            auto& slot = *i2c == I2cLine::SDA ? map.sda : map.scl;
            slot = slot ? slot : std::optional(i);
        }
    }
    const bool parallel = map.Line(BusLine::RS) && map.Line(BusLine::E);
    map.i2c = !parallel && map.sda && map.scl;
}

// What a parallel map lacks, or empty.
std::string Missing(const ChannelMap& map) {
    std::string missing;
    const auto need = [&](BusLine line) {
        if (!map.Line(line)) {
            missing += (missing.empty() ? "" : ", ") + LineName(line);
        }
    };
    need(BusLine::RS);
    need(BusLine::E);
    const bool lowData =
        map.Line(BusLine::D0) || map.Line(BusLine::D1) || map.Line(BusLine::D2) || map.Line(BusLine::D3);
    for (unsigned bit = lowData ? 0 : 4; bit < 8; ++bit) {
        need(DataLine(bit));
    }
    return missing;
}

} // namespace

bool ChannelMap::EightBitWiring() const {
    return Line(BusLine::D0) && Line(BusLine::D1) && Line(BusLine::D2) && Line(BusLine::D3);
}

std::string ChannelMap::Describe(const std::vector<std::string>& channels) const {
    std::string text;
    const auto add = [&](const std::string& line, const std::optional<std::uint32_t>& channel) {
        if (channel) {
            text +=
                (text.empty() ? "" : ", ") + line + "=" + std::to_string(*channel) + " (" + channels[*channel] + ")";
        }
    };
    if (i2c) {
        add("SDA", sda);
        add("SCL", scl);
        return text;
    }
    for (std::size_t line = 0; line < kBusLineCount; ++line) {
        add(LineName(static_cast<BusLine>(line)), lines[line]);
    }
    return text;
}

std::optional<BusLine> BusLineOfName(std::string_view name) {
    const std::string text = Normalised(name);
    for (const Spelling& spelling : kControlSpellings) {
        if (text == spelling.text) {
            return spelling.line;
        }
    }
    for (const std::string_view prefix : kDataPrefixes) {
        if (text.size() == prefix.size() + 1 && text.starts_with(prefix) && text.back() >= '0' && text.back() <= '7') {
            return DataLine(static_cast<unsigned>(text.back() - '0'));
        }
    }
    return std::nullopt;
}

std::optional<I2cLine> I2cLineOfName(std::string_view name) {
    const std::string text = Normalised(name);
    if (text == "sda") {
        return I2cLine::SDA;
    }
    if (text == "scl" || text == "sck") {
        return I2cLine::SCL;
    }
    return std::nullopt;
}

std::string ListChannels(const std::vector<std::string>& channels) {
    std::string text;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(i) + " \"" + channels[i] + "\"";
    }
    return text.empty() ? "no channels" : text;
}

bool MatchChannels(const std::vector<std::string>& channels, std::string_view channelList, ChannelMap& map,
                   std::string& error) {
    map = ChannelMap{};
    if (!channelList.empty()) {
        if (!ParseChannelList(channels, channelList, map, error)) {
            return false;
        }
    } else {
        MatchByName(channels, map);
    }
    if (map.i2c) {
        if (map.sda && map.scl) {
            return true;
        }
        error = "an I2C capture needs SDA and SCL; the file has " + ListChannels(channels);
        return false;
    }
    if (const std::string missing = Missing(map); !missing.empty()) {
        error = "no channel for " + missing + (channelList.empty() ? " among the names" : " in --channels") +
                "; the file has " + ListChannels(channels) +
                " (give them with --channels rs=N,e=N,d4=N,d5=N,d6=N,d7=N or sda=N,scl=N)";
        return false;
    }
    return true;
}
