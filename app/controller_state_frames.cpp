#include "app/controller_state_frames.h"

#include "bus/hd44780.h"

#include <span>

namespace {

constexpr std::uint8_t kInstruction = 0x00;
constexpr std::uint8_t kData = 0x02;
constexpr std::uint8_t kRead = 0x01;
constexpr int kLine2Base = 0x40;
constexpr int kLineLength = CModuleController::kLineLength2;
constexpr int kShiftPeriod = CModuleController::kDdramSize; // display shifts wrap after 80
constexpr int kMostCursorSteps = 128;

using namespace hd44780; // the instruction set's opcodes and bits

// The two ways each shift instruction can go.
constexpr std::uint8_t kShiftDisplayLeft = kCursorOrDisplayShift | kShiftDisplay;
constexpr std::uint8_t kShiftDisplayRight = kCursorOrDisplayShift | kShiftDisplay | kShiftRight;
constexpr std::uint8_t kShiftCursorLeft = kCursorOrDisplayShift;
constexpr std::uint8_t kShiftCursorRight = kCursorOrDisplayShift | kShiftRight;

class CFrameWriter {
public:
    explicit CFrameWriter(std::vector<std::uint8_t>& out) : m_out(out) {}
    void Instruction(std::uint8_t value) { Frame(kInstruction, value); }
    void Data(std::uint8_t value) { Frame(kData, value); }
    // A data read: the device reports whatever the bus held; only the counter's step matters here.
    void Read() { Frame(kData | kRead, 0x20); }
    void Repeat(std::uint8_t instruction, int count) {
        for (int i = 0; i < count; ++i) {
            Instruction(instruction);
        }
    }

private:
    void Frame(std::uint8_t control, std::uint8_t value) {
        m_out.push_back(control);
        m_out.push_back(value);
    }
    std::vector<std::uint8_t>& m_out;
};

std::uint8_t FunctionSet(const CModuleController& module, bool eightBits) {
    return static_cast<std::uint8_t>(kFunctionSet | (eightBits ? kEightBit : 0U) |
                                     (module.IsTwoLine() ? kTwoLines : 0U) | (module.IsTallFont() ? kTallFont : 0U));
}

// Both models run 8-bit frames as the receiver would.
void Run(std::span<const std::uint8_t> frames, CModuleController& module, CLcdController& classic) {
    for (std::size_t at = 0; at + 1 < frames.size(); at += 2) {
        const BusTransfer transfer{(frames[at] & kData) != 0, (frames[at] & kRead) != 0, frames[at + 1]};
        classic.Execute(transfer);
        module.Execute(transfer);
    }
}

// Written in 2-line mode with increment, the lines land in both models: the classic model's
// display memory is then complete, the module's is overwritten next.
void WriteClassicLines(const CLcdController& classic, CFrameWriter& frames) {
    frames.Instruction(kEntryModeSet | kIncrement);
    for (int line = 0; line < CLcdController::kRows; ++line) {
        frames.Instruction(static_cast<std::uint8_t>(kSetDdramAddress | (line * kLine2Base)));
        for (const std::uint8_t code : classic.DdramLine(line)) {
            frames.Data(code);
        }
    }
}

// Decrementing from 0x40 the module's counter wraps from line 2 back to line 1 (0x40 -> 0x27)
// and from line 1 to line 2's end (0x00 -> 0x67), while the classic one stops at 0x3F, outside
// its lines, where writes are dropped: after the first write the module's RAM is written alone.
void WriteModuleDdram(const CModuleController& module, const CLcdController& classic, CFrameWriter& frames) {
    const std::span<const std::uint8_t, CModuleController::kDdramSize> ddram = module.Ddram();
    frames.Instruction(kEntryModeSet);
    frames.Instruction(kSetDdramAddress | kLine2Base);
    frames.Data(classic.DdramLine(1)[0]); // both: the classic model keeps its own byte
    for (int index = kLineLength - 1; index >= 0; --index) {
        frames.Data(ddram[static_cast<std::size_t>(index)]);
    }
    for (int index = 2 * kLineLength - 1; index >= kLineLength; --index) {
        frames.Data(ddram[static_cast<std::size_t>(index)]);
    }
}

// The classic model's counter stops at 0x3F, outside its lines, and drops every byte; the
// module's runs down through the whole CGRAM.
void WriteCgram(const CModuleController& module, CFrameWriter& frames) {
    frames.Instruction(kSetCgramAddress | (CModuleController::kCgramSize - 1));
    const std::span<const std::uint8_t, CModuleController::kCgramSize> cgram = module.Cgram();
    for (int index = CModuleController::kCgramSize - 1; index >= 0; --index) {
        frames.Data(cgram[static_cast<std::size_t>(index)]);
    }
}

// The shorter way round; a display shift leaves the classic model alone.
void ShiftDisplay(const CModuleController& module, CFrameWriter& frames) {
    const int shift = module.DisplayShift();
    if (shift <= kShiftPeriod / 2) {
        frames.Repeat(kShiftDisplayLeft, shift);
    } else {
        frames.Repeat(kShiftDisplayRight, kShiftPeriod - shift);
    }
}

// A set address, then cursor steps (both counters move), then data reads (only the module's moves:
// the classic model ignores reads).
struct CounterMove {
    std::uint8_t setAddress = 0;
    std::uint8_t shift = kShiftCursorRight;
    int steps = 0;
    bool readForward = true;
    int reads = 0;

    void Write(CFrameWriter& frames) const {
        frames.Instruction(setAddress);
        frames.Repeat(shift, steps);
        if (reads > 0) {
            frames.Instruction(static_cast<std::uint8_t>(kEntryModeSet | (readForward ? kIncrement : 0U)));
            for (int i = 0; i < reads; ++i) {
                frames.Read();
            }
        }
    }
};

bool Reaches(const CounterMove& move, const CModuleController& module, const CLcdController& classic,
             CModuleController rebuiltModule, CLcdController rebuiltClassic) {
    std::vector<std::uint8_t> frames;
    CFrameWriter writer(frames);
    move.Write(writer);
    Run(frames, rebuiltModule, rebuiltClassic);
    return rebuiltModule.AddressCounter() == module.AddressCounter() &&
           rebuiltModule.AddressesCgram() == module.AddressesCgram() &&
           rebuiltClassic.AddressCounter() == classic.AddressCounter();
}

// Moves that leave both counters where they were. The classic counter steps by one without
// wrapping, so each number of cursor steps leaves one address to try; the module's lines and CGRAM
// wrap, so where the counters went apart, steps across a wrap bring them back; where reads moved
// the module's alone, reads do it again.
CounterMove CounterMoves(const CModuleController& module, const CLcdController& classic,
                         const CModuleController& rebuiltModule, const CLcdController& rebuiltClassic) {
    const bool cgram = module.AddressesCgram();
    const std::uint8_t base = cgram ? kSetCgramAddress : kSetDdramAddress;
    const int addressMask = cgram ? CModuleController::kCgramSize - 1 : 0x7F;
    const std::int64_t target = classic.AddressCounter();
    for (int steps = 0; steps <= kMostCursorSteps; ++steps) {
        for (const int direction : {1, -1}) {
            const std::int64_t start = target - std::int64_t{direction} * steps;
            CounterMove move;
            move.setAddress = static_cast<std::uint8_t>(base | (start & addressMask));
            move.shift = direction > 0 ? kShiftCursorRight : kShiftCursorLeft;
            move.steps = steps;
            if (start >= 0 && start <= addressMask && Reaches(move, module, classic, rebuiltModule, rebuiltClassic)) {
                return move;
            }
        }
    }
    if (target >= 0 && target <= addressMask) {
        for (int reads = 1; reads <= kMostCursorSteps; ++reads) {
            for (const bool forward : {true, false}) {
                CounterMove move;
                move.setAddress = static_cast<std::uint8_t>(base | target);
                move.readForward = forward;
                move.reads = reads;
                if (Reaches(move, module, classic, rebuiltModule, rebuiltClassic)) {
                    return move;
                }
            }
        }
    }
    CounterMove direct;
    direct.setAddress = static_cast<std::uint8_t>(base | module.AddressCounter());
    return direct;
}

} // namespace

std::vector<std::uint8_t> ControllerStateFrames(const CModuleController& module, const CLcdController& classic) {
    std::vector<std::uint8_t> out;
    CFrameWriter frames(out);
    // 8 bits wide, as the receiver is after the acknowledgement; 2 lines for the writes' address map.
    frames.Instruction(kFunctionSet | kEightBit | kTwoLines);
    WriteClassicLines(classic, frames);
    WriteModuleDdram(module, classic, frames);
    WriteCgram(module, frames);
    ShiftDisplay(module, frames);
    frames.Instruction(FunctionSet(module, true));

    CModuleController rebuiltModule;
    CLcdController rebuiltClassic;
    rebuiltClassic.Reset();
    Run(out, rebuiltModule, rebuiltClassic);
    CounterMoves(module, classic, rebuiltModule, rebuiltClassic).Write(frames);

    // Last, so that no write above moved the display or the counter by the entry mode's rules.
    frames.Instruction(static_cast<std::uint8_t>(kEntryModeSet | (module.IsIncrement() ? kIncrement : 0U) |
                                                 (module.ShiftsOnWrite() ? kShiftOnWrite : 0U)));
    frames.Instruction(static_cast<std::uint8_t>(kDisplayControl | (module.IsDisplayOn() ? kDisplayOn : 0U) |
                                                 (module.IsCursorOn() ? kCursorOn : 0U) |
                                                 (module.IsBlinkOn() ? kBlinkOn : 0U)));
    if (!module.IsEightBitInterface()) {
        // One 8-bit frame, as a 4-bit host's init sends it; the frames after it are 4 bytes long.
        frames.Instruction(FunctionSet(module, false));
    }
    return out;
}
