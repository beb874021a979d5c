#include "capture/sigrok_metadata.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// "1 MHz", "200 kHz", "1.5 MHz", "500 Hz", "24000000".
bool ParseRate(std::string_view text, std::uint64_t& hertz) {
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc{} || !std::isfinite(number) || number <= 0) {
        return false;
    }
    const std::string_view unit = Trimmed(text.substr(static_cast<std::size_t>(end - text.data())));
    const std::pair<std::string_view, double> units[] = {{"", 1}, {"Hz", 1}, {"kHz", 1e3}, {"MHz", 1e6}, {"GHz", 1e9}};
    for (const auto& [name, scale] : units) {
        if (unit == name) {
            hertz = static_cast<std::uint64_t>(std::llround(number * scale));
            return hertz > 0;
        }
    }
    return false;
}

// One key of the [device 1] section; false with error set for a value that cannot be read.
bool TakeKey(std::string_view key, std::string_view value, SigrokMetadata& metadata, std::string& error) {
    unsigned number = 0;
    if (key == "capturefile") {
        metadata.captureFile = value;
    } else if (key == "samplerate" && !ParseRate(value, metadata.sampleRateHz)) {
        error = "the metadata's sample rate \"" + std::string(value) + "\" is not one this program reads";
        return false;
    } else if (key == "unitsize") {
        std::from_chars(value.data(), value.data() + value.size(), metadata.unitSize);
    } else if (key.starts_with("probe") &&
               std::from_chars(key.data() + 5, key.data() + key.size(), number).ptr == key.data() + key.size() &&
               number >= 1) {
        metadata.probes.push_back({number - 1, std::string(value)});
    }
    return true;
}

bool Check(SigrokMetadata& metadata, std::string& error) {
    if (metadata.captureFile.empty()) {
        error = "the metadata names no logic capture ([device 1] with capturefile=)";
        return false;
    }
    if (metadata.unitSize < 1 || metadata.unitSize > 8) {
        error = "the metadata's unit size (unitsize=) must be 1 to 8 bytes a sample";
        return false;
    }
    if (metadata.sampleRateHz == 0) {
        error = "the metadata gives no sample rate (samplerate=)";
        return false;
    }
    std::sort(metadata.probes.begin(), metadata.probes.end(),
              [](const SigrokMetadata::Probe& a, const SigrokMetadata::Probe& b) { return a.bit < b.bit; });
    const auto beyond = std::find_if(metadata.probes.begin(), metadata.probes.end(),
                                     [&](const SigrokMetadata::Probe& p) { return p.bit >= metadata.unitSize * 8; });
    if (beyond != metadata.probes.end() || metadata.probes.empty()) {
        error = metadata.probes.empty() ? "the metadata names no probes"
                                        : "probe" + std::to_string(beyond->bit + 1) + " lies beyond the unit size";
        return false;
    }
    return true;
}

} // namespace

bool ParseSigrokMetadata(std::string_view text, SigrokMetadata& metadata, std::string& error) {
    metadata = SigrokMetadata{};
    bool inDevice = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = Trimmed(text.substr(at, end - at));
        at = end + 1;
        const std::size_t equals = line.find('=');
        if (line.starts_with('[')) {
            inDevice = line == "[device 1]";
        } else if (inDevice && equals != std::string_view::npos &&
                   !TakeKey(Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1)), metadata, error)) {
            return false;
        }
    }
    return Check(metadata, error);
}
