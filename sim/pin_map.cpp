#include "sim/pin_map.h"

#include <algorithm>
#include <charconv>

namespace {

// The Arduino Uno's and Nano's numbering (variants/standard): 0-7 PD0-PD7, 8-13 PB0-PB5,
// A0-A5 (14-19) PC0-PC5.
constexpr std::string_view kUnoPins[] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "B0", "B1",
                                         "B2", "B3", "B4", "B5", "C0", "C1", "C2", "C3", "C4", "C5"};

// The Arduino Mega 2560's numbering (variants/mega): 0-53, A0-A15 (54-69).
constexpr std::string_view kMegaPins[] = {
    "E0", "E1", "E4", "E5", "G5", "E3", "H3", "H4", "H5", "H6", "B4", "B5", "B6", "B7", "J1", "J0", "H1", "H0",
    "D3", "D2", "D1", "D0", "A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7", "C7", "C6", "C5", "C4", "C3", "C2",
    "C1", "C0", "D7", "G2", "G1", "G0", "L7", "L6", "L5", "L4", "L3", "L2", "L1", "L0", "B3", "B2", "B1", "B0",
    "F0", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "K0", "K1", "K2", "K3", "K4", "K5", "K6", "K7"};

constexpr std::string_view kUnoInterrupts[] = {"D2", "D3"};
constexpr std::string_view kMegaInterrupts[] = {"D0", "D1", "D2", "D3", "E4", "E5", "E6", "E7"};

constexpr McuInfo kMcus[] = {
    {"atmega328p", "Arduino Uno or Nano", "BCD", kUnoPins, 14, 6, kUnoInterrupts},
    {"atmega2560", "Arduino Mega 2560", "ABCDEFGHJKL", kMegaPins, 54, 16, kMegaInterrupts},
};

PortPin FromTable(std::string_view entry) {
    return {entry[0], static_cast<std::uint8_t>(entry[1] - '0')};
}

std::optional<int> Number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

struct LineName {
    std::string_view name;
    BusLine line;
};

constexpr LineName kLineNames[] = {
    {"rs", BusLine::RS}, {"rw", BusLine::RW}, {"en", BusLine::E},  {"e", BusLine::E},
    {"d0", BusLine::D0}, {"d1", BusLine::D1}, {"d2", BusLine::D2}, {"d3", BusLine::D3},
    {"d4", BusLine::D4}, {"d5", BusLine::D5}, {"d6", BusLine::D6}, {"d7", BusLine::D7},
};

std::string_view NameOf(BusLine line) {
    const auto* const found = std::find_if(std::begin(kLineNames), std::end(kLineNames),
                                           [line](const LineName& entry) { return entry.line == line; });
    return found->name;
}

std::string ToLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

std::string PinsHint(const McuInfo& mcu) {
    const auto digital = static_cast<int>(mcu.arduinoPins.size()) - mcu.analogPins;
    return "0-" + std::to_string(digital - 1) + ", A0-A" + std::to_string(mcu.analogPins - 1) +
           ", or a port pin such as PB4";
}

bool ParseExpander(std::string_view text, std::span<const std::string_view> layouts, LcdWiring& wiring,
                   std::string& error) {
    wiring.kind = LcdWiring::Kind::Expander;
    while (!text.empty()) {
        const std::size_t colon = text.find(':');
        const std::string_view part = text.substr(0, colon);
        text = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
        unsigned address = 0;
        const bool hex = part.starts_with("0x") || part.starts_with("0X");
        const std::string_view digits = hex ? part.substr(2) : part;
        const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), address, 16);
        if (hex && failure == std::errc{} && end == digits.data() + digits.size()) {
            if ((address < 0x20 || address > 0x27) && (address < 0x38 || address > 0x3F)) {
                error =
                    "i2c: " + std::string(part) + " is no PCF8574 address (0x20-0x27, or 0x38-0x3F for the PCF8574A)";
                return false;
            }
            wiring.expanderAddress = static_cast<std::uint8_t>(address);
        } else if (std::find(layouts.begin(), layouts.end(), part) != layouts.end()) {
            wiring.expanderLayout = std::string(part);
        } else {
            std::string names;
            for (const std::string_view name : layouts) {
                names += (names.empty() ? "" : ", ") + std::string(name);
            }
            error =
                "i2c: \"" + std::string(part) + "\" is neither an address such as 0x3F nor a layout (" + names + ")";
            return false;
        }
    }
    return true;
}

bool TakePin(std::string_view item, const McuInfo& mcu, LcdWiring& wiring, std::string& error) {
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) {
        error = "\"" + std::string(item) + "\": write LINE=PIN, such as rs=12";
        return false;
    }
    const std::string name = ToLower(item.substr(0, equals));
    const std::string_view pinText = item.substr(equals + 1);
    const auto* const line = std::find_if(std::begin(kLineNames), std::end(kLineNames),
                                          [&name](const LineName& entry) { return entry.name == name; });
    if (line == std::end(kLineNames)) {
        error = "\"" + name + "\" is no LCD line (rs, rw, en, d0-d7)";
        return false;
    }
    std::optional<PortPin>& slot = wiring.pins[static_cast<std::size_t>(line->line)];
    if (slot) {
        error = std::string(NameOf(line->line)) + " is given twice";
        return false;
    }
    slot = ParsePin(mcu, pinText);
    if (!slot) {
        error = name + "=" + std::string(pinText) + ": the " + std::string(mcu.name) + " (" + std::string(mcu.board) +
                ") has no pin \"" + std::string(pinText) + "\" (" + PinsHint(mcu) + ")";
        return false;
    }
    return true;
}

bool CheckComplete(const LcdWiring& wiring, std::string& error) {
    for (const BusLine line : {BusLine::RS, BusLine::E, BusLine::D4, BusLine::D5, BusLine::D6, BusLine::D7}) {
        if (!wiring.Pin(line)) {
            error = "no pin for " + std::string(NameOf(line)) + " (rs, en and d4-d7 are needed; rw and d0-d3 optional)";
            return false;
        }
    }
    const int low = static_cast<int>(std::count_if(wiring.pins.begin() + static_cast<int>(BusLine::D0),
                                                   wiring.pins.begin() + static_cast<int>(BusLine::D4),
                                                   [](const std::optional<PortPin>& pin) { return pin.has_value(); }));
    if (low != 0 && low != 4) {
        error = "d0-d3: give all four (8-bit wiring) or none (4-bit wiring)";
        return false;
    }
    for (std::size_t i = 0; i < wiring.pins.size(); ++i) {
        for (std::size_t j = i + 1; j < wiring.pins.size(); ++j) {
            if (wiring.pins[i] && wiring.pins[i] == wiring.pins[j]) {
                error = std::string(NameOf(static_cast<BusLine>(i))) + " and " +
                        std::string(NameOf(static_cast<BusLine>(j))) + " are both on " + PortPinName(*wiring.pins[i]);
                return false;
            }
        }
    }
    return true;
}

} // namespace

std::string PortPinName(PortPin pin) {
    return std::string("P") + pin.port + static_cast<char>('0' + pin.bit);
}

std::span<const McuInfo> KnownMcus() {
    return kMcus;
}

const McuInfo* FindMcu(std::string_view name) {
    const std::string lower = ToLower(name);
    const auto* const found =
        std::find_if(std::begin(kMcus), std::end(kMcus), [&lower](const McuInfo& mcu) { return mcu.name == lower; });
    return found == std::end(kMcus) ? nullptr : found;
}

std::optional<PortPin> ParsePin(const McuInfo& mcu, std::string_view text) {
    const std::string upper = [&text] {
        std::string copy(text);
        std::transform(copy.begin(), copy.end(), copy.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
        return copy;
    }();
    if (upper.size() == 3 && upper[0] == 'P' && mcu.ports.find(upper[1]) != std::string_view::npos && upper[2] >= '0' &&
        upper[2] <= '7') {
        return PortPin{upper[1], static_cast<std::uint8_t>(upper[2] - '0')};
    }
    std::optional<int> number;
    if (upper.starts_with("A")) {
        const std::optional<int> analog = Number(std::string_view(upper).substr(1));
        if (analog && *analog >= 0 && *analog < mcu.analogPins) {
            number = mcu.firstAnalogPin + *analog;
        }
    } else {
        number = Number(upper);
    }
    if (!number || *number < 0 || *number >= static_cast<int>(mcu.arduinoPins.size())) {
        return std::nullopt;
    }
    return FromTable(mcu.arduinoPins[static_cast<std::size_t>(*number)]);
}

std::optional<std::uint8_t> ExternalInterruptOn(const McuInfo& mcu, PortPin pin) {
    for (std::size_t n = 0; n < mcu.externalInterruptPins.size(); ++n) {
        if (FromTable(mcu.externalInterruptPins[n]) == pin) {
            return static_cast<std::uint8_t>(n);
        }
    }
    return std::nullopt;
}

std::string LcdWiring::Describe() const {
    if (kind == Kind::Expander) {
        constexpr std::string_view kHex = "0123456789ABCDEF";
        return std::string("i2c:0x") + kHex[expanderAddress >> 4U] + kHex[expanderAddress & 0x0FU] + ":" +
               expanderLayout;
    }
    std::string text;
    for (std::size_t i = 0; i < pins.size(); ++i) {
        if (pins[i]) {
            text +=
                (text.empty() ? "" : ",") + std::string(NameOf(static_cast<BusLine>(i))) + "=" + PortPinName(*pins[i]);
        }
    }
    return text;
}

bool ParseLcdWiring(std::string_view text, const McuInfo& mcu, std::span<const std::string_view> layouts,
                    LcdWiring& wiring, std::string& error) {
    wiring = LcdWiring{};
    const std::string lower = ToLower(text);
    if (lower == "i2c" || lower.starts_with("i2c:")) {
        return ParseExpander(std::string_view(text).substr(std::min<std::size_t>(4, text.size())), layouts, wiring,
                             error);
    }
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        if (!TakePin(text.substr(0, comma), mcu, wiring, error)) {
            return false;
        }
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return CheckComplete(wiring, error);
}
