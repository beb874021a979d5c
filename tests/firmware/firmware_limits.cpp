// tessary-firmware-limits: measures the capture firmware on the simulated board and prints the
// figures the wiring guide states: how long the host must hold its lines after E falls, the
// shortest E pulse and E low time sampled right, the shortest E period kept up with, the cycles a
// bus cycle costs and the longest burst the ring absorbs. Every figure comes from running the
// firmware; nothing is computed from assumptions.
//
// Resolution: simavr applies a line change between two instructions, so a change lands on the
// next instruction boundary after its time: 62.5 ns (one cycle) in the board's sampling loops,
// whose instructions take 1 or 2 cycles, up to 250 ns where the main loop runs a 4-cycle call.

#include "bus/nibble_pairing.h"
#include "link/timed_link.h"
#include "tests/firmware/bus_host.h"
#include "tests/firmware/bus_latch.h"
#include "tests/firmware/simulated_board.h"

#include <cstdio>
#include <span>
#include <string>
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

void DriveAll(std::vector<LineChange>& changes, std::uint64_t ns, bool rs, std::uint8_t value) {
    changes.push_back({ns, BusLine::RS, rs});
    changes.push_back({ns, BusLine::RW, false});
    for (int bit = 0; bit < 8; ++bit) {
        changes.push_back({ns, static_cast<BusLine>(static_cast<int>(BusLine::D0) + bit), ((value >> bit) & 1) != 0});
    }
}

int CountWrong(const Bytes& sent, const Bytes& expected) {
    int wrong = static_cast<int>(expected.size()) - static_cast<int>(sent.size());
    for (std::size_t i = 0; i < std::min(sent.size(), expected.size()); ++i) {
        wrong += sent[i] != expected[i] ? 1 : 0;
    }
    return wrong < 0 ? -wrong : wrong;
}

// 8-bit data writes with the given E pulse; holdNs after each fall the host turns every line
// (data, RS, R/W) to other values, which must never be reported. Writes 40 us apart, at every
// phase of the board's main loop, while the line drains a growing backlog. Bytes reported wrong.
int WrongWithHold(std::uint64_t pulseNs, std::uint64_t holdNs, bool latched = false) {
    CSimulatedBoard board(TESSARY_FIRMWARE_ELF);
    std::uint64_t t = Started(board);
    std::vector<LineChange> changes;
    Bytes expected{0x5F};
    for (int i = 0; i < 300; ++i) {
        const auto value = static_cast<std::uint8_t>(i % 2 == 0 ? 0x55 : 0xAA);
        t += 40 * kUs + static_cast<std::uint64_t>(i % 16) * 7;
        DriveAll(changes, t, true, value);
        changes.push_back({t + 60, BusLine::E, true});
        changes.push_back({t + 60 + pulseNs, BusLine::E, false});
        DriveAll(changes, t + 60 + pulseNs + holdNs, false, static_cast<std::uint8_t>(~value));
        expected.push_back(0x02);
        expected.push_back(value);
    }
    board.Play(latched ? ThroughLatch(changes) : changes);
    board.RunUntilQuiet(2 * kMs);
    return CountWrong(board.Sent(), expected);
}

// A 4-bit host whose second nibble follows the first: its lines change lowNs - 60 after the first
// fall and E rises again 60 ns later. Transfers 37 us apart. Bytes reported wrong.
int WrongFourBitPairs(std::uint64_t pulseNs, std::uint64_t lowNs, bool latched = false) {
    const HostTiming timing{"Pairs", 0, 60, pulseNs, lowNs - 60, 37'000, 100};
    CSimulatedBoard board(TESSARY_FIRMWARE_ELF);
    board.SetLine(BusLine::WiringStrap, false);
    CBusHost host(true, timing, Started(board));
    host.Nibble(0x2);
    for (int i = 0; i < 300; ++i) {
        host.Write(true, static_cast<std::uint8_t>(i * 37 + 11));
        host.Wait(static_cast<std::uint64_t>(i % 16) * 7);
    }
    const std::vector<LineChange> changes = host.TakeChanges();
    board.Play(latched ? ThroughLatch(changes) : changes);
    board.RunUntilQuiet(2 * kMs);
    Bytes expected{0x5F};
    expected.insert(expected.end(), host.Expected().begin(), host.Expected().end());
    return CountWrong(board.Sent(), expected);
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

// Cycles from E's rise until the board is back in its main loop (the stack as it was), for one
// isolated cycle with a 450 ns pulse: the interrupt's (or the polling loop's) whole cost.
void CycleCost(bool fourBit) {
    CSimulatedBoard board(TESSARY_FIRMWARE_ELF);
    board.SetLine(BusLine::WiringStrap, !fourBit);
    board.RunUntilNs(Started(board));
    if (fourBit) { // a function set nibble 0x2 makes the interface 4 bits wide
        board.SetLine(BusLine::D5, true);
        board.SetLine(BusLine::E, true);
        board.RunUntilNs(board.NowNs() + 1 * kUs);
        board.SetLine(BusLine::E, false);
        board.RunUntilNs(board.NowNs() + 100 * kUs);
        board.SetLine(BusLine::D5, false);
    }
    std::uint64_t longest = 0;
    for (int i = 0; i < 40; ++i) {
        board.RunUntilNs(board.NowNs() + 200 * kUs + static_cast<std::uint64_t>(i) * 70);
        const std::uint16_t idleSp = board.StackPointer();
        board.SetLine(BusLine::E, true);
        const std::uint64_t edge = board.Cycle();
        board.RunUntilNs(board.NowNs() + 450);
        board.SetLine(BusLine::E, false);
        while (board.StackPointer() == idleSp && board.Cycle() - edge < 1000) {
            board.Step();
        }
        while (board.StackPointer() != idleSp && board.Cycle() - edge < 1000) {
            board.Step();
        }
        longest = std::max(longest, board.Cycle() - edge);
    }
    std::printf("%s interface: E rise to the main loop again, one cycle with a 450 ns pulse, longest of 40: "
                "%llu cycles (%.2f us)\n",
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

// The shortest hold, in 31 ns steps from 1 us down, from which every write is right.
std::uint64_t HoldNeeded(std::uint64_t pulseNs) {
    std::uint64_t needed = 0;
    for (std::uint64_t hold = 1'000; hold >= 31; hold -= 31) {
        if (WrongWithHold(pulseNs, hold) != 0) {
            return hold + 31;
        }
        needed = hold;
    }
    return needed;
}

// The shortest E low between a 4-bit transfer's nibbles, in 31 ns steps from 2 us down.
std::uint64_t ShortestNibbleGap(std::uint64_t pulseNs, bool latched) {
    std::uint64_t shortest = 0;
    for (std::uint64_t low = 2'000; low >= 124; low -= 31) {
        if (WrongFourBitPairs(pulseNs, low, latched) != 0) {
            break;
        }
        shortest = low;
    }
    return shortest;
}

std::uint64_t ShortestPeriod(bool fourBit, std::uint64_t pulseNs) {
    std::uint64_t shortest = 0;
    for (std::uint64_t period = 10'000; period >= 1'000; period -= 125) {
        if (!KeepsUpWithPeriod(fourBit, period, pulseNs)) {
            break;
        }
        shortest = period;
    }
    return shortest;
}

void HoldAndNibbleGaps() {
    for (const std::uint64_t pulse : {450ULL, 230ULL}) {
        std::printf("E pulse %llu ns: every line must stay %llu ns after E falls (all 300 writes right from there on;"
                    " %d of 600 bytes wrong when the lines change 20 ns after the fall)\n",
                    static_cast<unsigned long long>(pulse), static_cast<unsigned long long>(HoldNeeded(pulse)),
                    WrongWithHold(pulse, 20));
        std::printf("4-bit host, E pulse %llu ns, second nibble's lines set 60 ns before its rise: shortest E low"
                    " between the nibbles with every byte right: %llu ns\n",
                    static_cast<unsigned long long>(pulse),
                    static_cast<unsigned long long>(ShortestNibbleGap(pulse, false)));
    }
    // Through a transparent latch clocked by E (bus_latch.h): the lines are kept from E's fall to
    // its next rise, so the host's hold time no longer counts; E's low time does.
    for (const std::uint64_t pulse : {450ULL, 230ULL}) {
        std::printf("Through a latch clocked by E, E pulse %llu ns: %d of 600 bytes wrong with every line changed 10 ns"
                    " after the fall; 4-bit host: shortest E low between the nibbles with every byte right: %llu ns\n",
                    static_cast<unsigned long long>(pulse), WrongWithHold(pulse, 10, true),
                    static_cast<unsigned long long>(ShortestNibbleGap(pulse, true)));
    }
}

// Counts what the timed link delivers: transfers, and transfers reported lost.
struct CountingSink : ITimedLinkSink {
    void OnTransfer(const TimedTransfer& /*transfer*/, bool /*fourBit*/) override { ++transfers; }
    void OnLoss(const TimedLinkLoss& loss) override { lost += loss.transfers; }
    void OnFramesLost(std::uint32_t frames) override { framesLost += frames; }
    std::size_t transfers = 0;
    std::size_t lost = 0;
    std::size_t framesLost = 0;
};

// Writes every periodNs for a second; true if every one arrived: on the default link the whole
// stream (it stops at an overflow), on the timed link at 1,000,000 baud every transfer and no loss.
bool SustainsPeriod(bool timed, bool fourBit, std::uint64_t periodNs) {
    const std::uint64_t nibbleGap = 1'000;
    const std::uint64_t cycleNs = 510; // set-up and E pulse
    const std::uint64_t perTransfer = fourBit ? 2 * cycleNs + nibbleGap : cycleNs;
    const HostTiming timing{"Sustained", 0, 60, 450, nibbleGap, periodNs - perTransfer, 360};
    CSimulatedBoard board(TESSARY_FIRMWARE_ELF);
    board.SetLine(BusLine::WiringStrap, !fourBit);
    board.RunUntilNs(1 * kMs);
    std::size_t from = 0;
    if (timed) {
        for (const std::uint8_t byte : Bytes{0xF6, 0x54, 0x4C, 0x01, 0x01}) {
            board.Receive(byte);
        }
        board.RunUntilNs(board.NowNs() + 2 * kMs);
        from = board.Sent().size();
        for (int i = 0; i < 3; ++i) {
            board.Receive(0xF7);
        }
    } else {
        board.Receive(0xF5);
    }
    CBusHost host(fourBit, timing, board.NowNs() + 1 * kMs);
    if (fourBit) {
        host.Nibble(0x2);
    }
    std::size_t transfers = fourBit ? 1 : 0;
    const std::uint64_t end = host.Now() + 1'000 * kMs;
    while (host.Now() < end) {
        host.Write(true, static_cast<std::uint8_t>(transfers * 37));
        ++transfers;
    }
    board.Play(host.TakeChanges());
    board.RunUntilNs(board.NowNs() + 20 * kMs);
    if (!timed) {
        return board.Sent().size() == 1 + host.Expected().size();
    }
    CountingSink sink;
    CTimedLinkDecoder decoder(sink);
    decoder.Feed(std::span(board.Sent()).subspan(from));
    return sink.lost == 0 && sink.framesLost == 0 && sink.transfers == transfers;
}

// The shortest period sustained for a second, to 1 %, as transfers a second.
void SustainedRate(bool timed, bool fourBit) {
    std::uint64_t good = 400'000;
    std::uint64_t bad = fourBit ? 2'100 : 600;
    while (good - bad > good / 100) {
        const std::uint64_t mid = (good + bad) / 2;
        (SustainsPeriod(timed, fourBit, mid) ? good : bad) = mid;
    }
    std::printf("%s, %s transfers: largest rate sustained for 1 s without loss: %.0f a second (period %.2f us)\n",
                timed ? "timed link, 1,000,000 baud" : "default link, 115,200 baud", fourBit ? "4-bit" : "8-bit",
                1e9 / static_cast<double>(good), static_cast<double>(good) / 1000.0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--sustained") {
        for (const bool fourBit : {false, true}) {
            SustainedRate(false, fourBit);
            SustainedRate(true, fourBit);
        }
        return 0;
    }
    CycleCost(false);
    CycleCost(true);
    HoldAndNibbleGaps();
    for (const bool fourBit : {false, true}) {
        for (const std::uint64_t pulse : {450ULL, 230ULL}) {
            std::printf("%s interface, E pulse %llu ns: shortest E period with every cycle right: %llu ns\n",
                        fourBit ? "4-bit" : "8-bit", static_cast<unsigned long long>(pulse),
                        static_cast<unsigned long long>(ShortestPeriod(fourBit, pulse)));
        }
    }
    const HostTiming fastest{"Fastest", 0, 60, 450, 490, 6'000, 360};
    BurstAbsorbed("8-bit writes every 6.5 us", false, fastest);
    BurstAbsorbed("4-bit writes every 7.5 us", true, fastest);
    BurstAbsorbed("4-bit Arduino library", true, kArduinoLibrary);
    return 0;
}
