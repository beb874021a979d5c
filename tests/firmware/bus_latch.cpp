#include "tests/firmware/bus_latch.h"

#include <algorithm>
#include <array>

namespace tessary_test {

std::vector<LineChange> ThroughLatch(const std::vector<LineChange>& hostChanges, const LatchTiming& timing) {
    constexpr std::size_t kLines = static_cast<std::size_t>(BusLine::WiringStrap) + 1;
    std::array<bool, kLines> input{};
    std::array<bool, kLines> output{};
    bool enabled = false;
    std::uint64_t fallNs = 0;
    std::vector<LineChange> pins;
    auto drive = [&](std::size_t line, std::uint64_t ns) {
        if (output[line] != input[line]) {
            output[line] = input[line];
            pins.push_back({ns, static_cast<BusLine>(line), output[line]});
        }
    };
    for (const LineChange& change : hostChanges) {
        const auto line = static_cast<std::size_t>(change.line);
        if (change.line == BusLine::E || change.line == BusLine::WiringStrap) {
            pins.push_back(change);
            if (change.line == BusLine::E && change.level != enabled) {
                enabled = change.level;
                fallNs = change.ns;
                if (enabled) { // transparent again: the outputs take up what changed while closed
                    for (std::size_t other = 0; other < kLines; ++other) {
                        drive(other, change.ns + timing.propagationNs);
                    }
                }
            }
            continue;
        }
        input[line] = change.level;
        if (enabled || change.ns < fallNs + timing.holdNs) {
            drive(line, change.ns + timing.propagationNs);
        }
    }
    std::stable_sort(pins.begin(), pins.end(), [](const LineChange& a, const LineChange& b) { return a.ns < b.ns; });
    return pins;
}

} // namespace tessary_test
