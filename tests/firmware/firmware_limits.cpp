// tessary-firmware-limits: measures the capture firmware on the simulated board and prints the
// figures the wiring guide states: how soon after E falls the bus is sampled, the shortest E period
// kept up with, the cycles an interrupt takes, the line's byte time and the longest burst the ring
// absorbs. Every figure comes from running the firmware; nothing is computed from assumptions.

#include "tests/firmware/bus_host.h"
#include "tests/firmware/simulated_board.h"

#include <cstdio>
#include <vector>

namespace {

using namespace tessary_test;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kMs = 1'000'000;
constexpr std::uint64_t kUs = 1'000;
constexpr double kNsPerCycle = 62.5;

std::uint64_t Started(CSimulatedBoard& board) {
    board.RunUntilNs(1 * kMs);
    board.Receive(0xF5);
    return board.NowNs() + 1 * kMs;
}

void DriveByte(std::vector<LineChange>& changes, std::uint64_t ns, std::uint8_t value) {
    for (int bit = 0; bit < 8; ++bit) {
        changes.push_back({ns, static_cast<BusLine>(static_cast<int>(BusLine::D0) + bit), ((value >> bit) & 1) != 0});
    }
}

// Data writes whose lines change to another value holdNs after E falls; the count reported wrong.
int WrongWithHold(std::uint64_t holdNs) {
    CSimulatedBoard board(TESSARY_FIRMWARE_ELF);
    std::uint64_t t = Started(board);
    std::vector<LineChange> changes{{t, BusLine::RS, true}};
    Bytes expected{0x5F};
    for (int i = 0; i < 200; ++i) {
        const auto value = static_cast<std::uint8_t>(i % 2 == 0 ? 0x55 : 0xAA);
        t += 40 * kUs + static_cast<std::uint64_t>(i % 16) * 7; // edges at every phase of the main loop
        DriveByte(changes, t, value);
        changes.push_back({t + 60, BusLine::E, true});
        changes.push_back({t + 510, BusLine::E, false});
        DriveByte(changes, t + 510 + holdNs, static_cast<std::uint8_t>(~value));
        expected.push_back(0x02);
        expected.push_back(value);
    }
    board.Play(changes);
    board.RunUntilQuiet(2 * kMs);
    const Bytes& sent = board.Sent();
    int wrong = static_cast<int>(expected.size()) - static_cast<int>(sent.size());
    for (std::size_t i = 0; i < std::min(sent.size(), expected.size()); ++i) {
        wrong += sent[i] != expected[i] ? 1 : 0;
    }
    return wrong;
}

// Back-to-back writes, each held until the next cycle begins: are all of them reported right?
bool KeepsUpWithPeriod(bool fourBit, std::uint64_t periodNs, std::uint64_t pulseNs) {
    const std::uint64_t gap = periodNs - 60 - pulseNs;
    const HostTiming timing{"Sweep", 0, 60, pulseNs, gap, gap, 360};
    CSimulatedBoard board(TESSARY_FIRMWARE_ELF);
    board.SetLine(BusLine::WiringStrap, !fourBit);
    CBusHost host(fourBit, timing, Started(board));
    if (fourBit) {
        host.Nibble(0x2);
    }
    for (int i = 0; i < 300; ++i) {
        host.Write(true, static_cast<std::uint8_t>(i * 37));
    }
    board.Play(host.TakeChanges());
    board.RunUntilQuiet(2 * kMs);
    Bytes expected{0x5F};
    expected.insert(expected.end(), host.Expected().begin(), host.Expected().end());
    return board.Sent() == expected;
}

// Cycles from an E edge to the interrupt's first instruction, and from there to its return.
void InterruptCycles(bool fourBit) {
    CSimulatedBoard board(TESSARY_FIRMWARE_ELF);
    board.RunUntilNs(Started(board));
    if (fourBit) { // a function set nibble 0x2 makes the interface 4 bits wide
        board.SetLine(BusLine::D5, true);
        board.SetLine(BusLine::E, true);
        board.RunUntilNs(board.NowNs() + 1 * kUs);
        board.SetLine(BusLine::E, false);
        board.RunUntilNs(board.NowNs() + 10 * kUs);
        board.SetLine(BusLine::D5, false);
    }
    board.SetLine(BusLine::E, true);
    board.RunUntilNs(board.NowNs() + 10 * kUs);
    const std::uint16_t idleSp = board.StackPointer();
    std::uint64_t longest = 0;
    for (int i = 0; i < 40; ++i) {
        board.RunUntilNs(board.NowNs() + 20 * kUs + static_cast<std::uint64_t>(i) * 70);
        board.SetLine(BusLine::E, false);
        const std::uint64_t edge = board.Cycle();
        while (board.StackPointer() == idleSp) {
            board.Step();
        }
        while (board.StackPointer() != idleSp) {
            board.Step();
        }
        longest = std::max(longest, board.Cycle() - edge);
        board.SetLine(BusLine::E, true);
    }
    std::printf("%s interface: edge to return from the interrupt, longest of 40: %llu cycles (%.2f us)\n",
                fourBit ? "4-bit" : "8-bit", static_cast<unsigned long long>(longest),
                static_cast<double>(longest) * kNsPerCycle / 1000.0);
}

// Writes at a steady interval until the ring overflows; how many transfers were reported whole.
void BurstAbsorbed(const char* what, bool fourBit, const HostTiming& timing) {
    CSimulatedBoard board(TESSARY_FIRMWARE_ELF);
    board.SetLine(BusLine::WiringStrap, !fourBit);
    CBusHost host(fourBit, timing, Started(board));
    if (fourBit) {
        host.Nibble(0x2);
    }
    const std::uint64_t begin = host.Now();
    std::vector<std::uint64_t> transferEnds;
    for (int i = 0; i < 6000; ++i) {
        host.Write(true, static_cast<std::uint8_t>(i));
        transferEnds.push_back(host.Now());
    }
    board.Play(host.TakeChanges());
    board.RunUntilQuiet(2 * kMs);
    const std::size_t lead = fourBit ? 3 : 1; // the acknowledgement, and the 4-bit host's lone nibble
    const std::size_t reported = (board.Sent().size() - lead) / (fourBit ? 4 : 2);
    const double burstMs = reported == 0 ? 0.0 : static_cast<double>(transferEnds[reported - 1] - begin) / 1e6;
    const auto& at = board.SentAtNs();
    std::printf("%s: %zu transfers (%zu bytes) reported before the ring overflowed, a burst of %.1f ms;"
                " line byte time %.1f us\n",
                what, reported, reported * (fourBit ? 4 : 2), burstMs,
                static_cast<double>(at[200] - at[100]) / 100.0 / 1000.0);
}

} // namespace

int main() {
    InterruptCycles(false);
    InterruptCycles(true);

    std::uint64_t hold = 0;
    for (std::uint64_t d = 0; d <= 3000; d += 62) {
        const int wrong = WrongWithHold(d);
        if (wrong == 0 && hold == 0) {
            hold = d;
        }
        if (wrong != 0) {
            hold = 0;
        }
    }
    std::printf("Data and RS/R/W must stay on the lines after E falls: %llu ns (all 200 writes right from there on)\n",
                static_cast<unsigned long long>(hold));

    for (const bool fourBit : {false, true}) {
        for (const std::uint64_t pulse : {450ULL, 125ULL}) {
            std::uint64_t shortest = 0;
            for (std::uint64_t period = 10'000; period >= 1'000; period -= 125) {
                if (!KeepsUpWithPeriod(fourBit, period, pulse)) {
                    break;
                }
                shortest = period;
            }
            std::printf("%s interface, E pulse %llu ns: shortest E period with every cycle right: %llu ns\n",
                        fourBit ? "4-bit" : "8-bit", static_cast<unsigned long long>(pulse),
                        static_cast<unsigned long long>(shortest));
        }
    }

    const HostTiming fastest{"Fastest", 0, 60, 450, 490, 6'000, 360};
    BurstAbsorbed("8-bit writes every 6.5 us", false, fastest);
    BurstAbsorbed("4-bit writes every 7.5 us", true, fastest);
    BurstAbsorbed("4-bit Arduino library", true, kArduinoLibrary);
    return 0;
}
