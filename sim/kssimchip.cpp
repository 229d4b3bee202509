/*
 * Models one chip as the host sees it: every access is counted and checked, then goes to the DRAM
 * or to a register. Registers are plain storage with side effects for some addresses, and through
 * them the host fills IMem, loads the PC, steps single instructions and sets the CPU state.
 * Programs are not interpreted: on entering the run state the chip compares IMem with the cycle
 * counter, asks its set for a program object, or else looks for the next trap. Simulated time
 * passes only through Advance.
 */
#include "sim/kssimchip.h"

#include <algorithm>
#include <utility>

#include "sim/kssimchipset.h"

using namespace simro4000;

namespace {

constexpr uint32_t gknDRAMBytes = gknDRAMWords * gknWordBytes;
constexpr uint32_t gknCyclesPerMicrosecond = gknNominalSpeed / 1000000;

// The bits of the host control register that read back as they were written.
constexpr uint32_t gknHCtlPlainBits =
    0xFFFF & ~(gknDeviceIDMask << gknHCtlIDShift | gknHCtlSemaphore);

constexpr bool IsInBlock(uint32_t address, uint32_t base, uint32_t words) {
    return address >= base && address < base + words * gknWordBytes;
}

// Bursts are for DRAM only and must end inside it: at 0x1FFFFC just one word fits. A register
// access is exactly one word, which lets Read and Write use words[0].
constexpr bool IsMapped(uint32_t address, size_t count) {
    if (address % gknWordBytes != 0)
        return false;
    if (address < gknDRAMBytes)
        return count <= gknDRAMWords - address / gknWordBytes;
    return count == 1 && (IsInBlock(address, gknGBusBase, gknGBusWords) ||
                          IsInBlock(address, gknWBusBase, gknWBusWords));
}

}  // namespace

KSCSimChip::KSCSimChip(KSCSimChipSet& set, uint32_t deviceID, KSCSimChipModel model)
    : m_set(set), m_uDeviceID(deviceID), m_rModel(model), m_dram(gknDRAMWords, gknUnwrittenDRAM) {}

// ---- Accesses ----

size_t KSCSimChip::BusIndex(uint32_t address) {
    // The second block follows the 64 words of the first, so 0xA00020 becomes 64 + 8 = 72. The
    // address must have passed IsMapped.
    return address >= gknWBusBase ? gknGBusWords + (address - gknWBusBase) / gknWordBytes
                                  : (address - gknGBusBase) / gknWordBytes;
}

bool KSCSimChip::BeginAccess(uint32_t address, size_t count) {
    // Refused accesses count too, and a burst counts once. The busy bit in ReadHostControl depends
    // on this count.
    ++m_uAccesses;
    return m_uAccesses <= m_rFaults.lastAcknowledged.value_or(m_uAccesses) &&
           IsMapped(address, count);
}

// Calls `transfer(offset in the block, words of DRAM)`. Large pages that are driven as small ones
// show the lower half of the DRAM twice.
template <class Transfer>
void KSCSimChip::ForEachDRAMRun(uint32_t address, size_t count, Transfer transfer) {
    const bool aliased =
        m_rModel.pageSize == gknLargePageWords && !(Stored(gknRegDRAMConfig) & gknDRAMPages512);
    const size_t visible = aliased ? gknDRAMUpperHalf : gknDRAMWords;
    for (size_t done = 0; done < count;) {
        // A burst is split where the visible DRAM wraps. When aliased, two words from word 0x3FFFF
        // on become one run at 0x3FFFF and one at 0.
        const size_t first = (address / gknWordBytes + done) % visible;
        const size_t length = std::min(count - done, visible - first);
        transfer(done, DRAM().subspan(first, length));
        done += length;
    }
}

bool KSCSimChip::Read(uint32_t address, std::span<uint32_t> words) {
    if (!BeginAccess(address, words.size())) {
        std::fill(words.begin(), words.end(), gknFloatingBus);
        return false;
    }
    if (address < gknDRAMBytes) {
        ForEachDRAMRun(address, words.size(), [&](size_t offset, std::span<uint32_t> run) {
            std::copy(run.begin(), run.end(), &words[offset]);
            // The program hears the position in the real DRAM, after aliasing.
            if (m_pProgram)
                m_pProgram->DRAMRead(run.data() - m_dram.data(), run.size());
        });
        return true;
    }
    words[0] = ReadRegister(address);
    // The fault changes only what the host sees. The register's side effects, such as clearing the
    // semaphore, have already happened.
    if (const auto& stuck = m_rFaults.stuck; address == stuck.address)
        words[0] = (words[0] & ~stuck.mask) | stuck.value;
    return true;
}

bool KSCSimChip::Write(uint32_t address, std::span<const uint32_t> words) {
    if (!BeginAccess(address, words.size()))
        return false;
    if (address < gknDRAMBytes) {
        ForEachDRAMRun(address, words.size(), [&](size_t offset, std::span<uint32_t> run) {
            std::copy_n(&words[offset], run.size(), run.begin());
            if (m_pProgram)
                m_pProgram->DRAMWritten(run.data() - m_dram.data(), run.size());
        });
    } else {
        WriteRegister(address, words[0]);
    }
    return true;
}

// ---- Registers: plain storage, except for these ----

uint32_t KSCSimChip::ReadRegister(uint32_t address) {
    const uint32_t stored = Stored(address);
    switch (address) {
    case gknRegHCtl:
        return ReadHostControl();
    case gknRegSemaphore:
        // Reading takes the semaphore: a second read gives 0 until it is set again. Reading it
        // through the host control register leaves it alone.
        return std::exchange(m_bSemaphore, false);
    case gknRegPC:
        // After a trap, with the IMem pointer at 0, this reads 0x83D0F000: first stage 0x3C,
        // second stage 0x3D, second one current.
        return m_uIMemPointer | m_rPC.first << gknPCFirstShift | m_rPC.second << gknPCSecondShift |
               (m_rPC.select ? gknPCSecondIsCurrent : 0);
    case gknRegUpperBits:
        // These are the upper bits of the last register read by an instruction, not the ones the
        // host wrote here.
        return m_uUpperBitsRead << gknUpperBitsReadShift;
    case gknRegVAData:
    case gknRegVBData:
        return VideoFIFOWord(address);
    case gknRegVBControl: {
        // Revisions up to B1 give step 0, and the maximum keeps the older ones from underflowing.
        const uint32_t step = std::max(m_rModel.revision, keRevisionB1) - keRevisionB1;
        return (stored & ~(gknVBStepMask << gknVBStepShift)) | step << gknVBStepShift;
    }
    case gknRegWBus8:
        return IsSeriesA() ? stored & ~gknWBus8SeriesB : stored;
    case gknRegWMemData:
        // The pointer runs on and wraps at the window's size; any write to the ME control register
        // sets it back to 0.
        return m_wMem[m_uWMemPointer++ % m_wMem.size()];
    case gknRegZMemData:
        return ReadZMemEntry();
    case gknRegVLDCommand:
        return stored & ~gknVLDBusy;
    default:
        return stored;
    }
}

void KSCSimChip::WriteRegister(uint32_t address, uint32_t value) {
    switch (address) {
    case gknRegHCtl:
        WriteHostControl(value);
        break;
    case gknRegSemaphore:
        m_bSemaphore = value & 1;
        break;
    case gknRegPC:
        WritePC(value);
        break;
    case gknRegIMemData:
        m_iMem[m_uIMemPointer] = value;
        // Successive writes fill IMem from the address last written to the PC port, wrapping from
        // 1023 to 0.
        m_uIMemPointer = (m_uIMemPointer + 1) & gknPCMask;
        break;
    case gknRegVAData:
    case gknRegVBData:
        VideoFIFOWord(address) = value;
        break;
    case gknRegMEControl:
        m_uWMemPointer = 0;
        break;
    case gknRegVLCControl:
        // Only a change of the write bit from 0 to 1 rewinds the pointer, so rewriting the
        // register with the bit set does not disturb a load.
        if (value & ~Stored(address) & gknVLCZMemWrite)
            m_uZMemPointer = 0;
        break;
    case gknRegZMemData:
        if (Stored(gknRegVLCControl) & gknVLCZMemWrite && m_uZMemPointer < m_zMem.size())
            m_zMem[m_uZMemPointer++] = WithUpperBits(value);
        break;
    default:
        break;
    }
    // Stored last, because the cases above compare the new value with the old one.
    Stored(address) = value;
}

uint32_t KSCSimChip::ReadHostControl() {
    // The state comes from the CPU and not from the last write, so a step reads back as halt.
    return m_eState << gknHCtlStateShift | (Stored(gknRegHCtl) & gknHCtlPlainBits) |
           m_uLatchedID << gknHCtlIDShift | (m_uAccesses == m_uBusyAccess ? gknHCtlPCLoad : 0) |
           (m_bSemaphore ? gknHCtlSemaphore : 0);
}

void KSCSimChip::WriteHostControl(uint32_t value) {
    if (value & gknHCtlIDEnable)
        m_uLatchedID = value >> gknHCtlIDShift & gknDeviceIDMask;

    // A PC load, unlike a fetch, stays busy for exactly one more access. The host demands that
    // access to see it, and the next one not to.
    const uint32_t modes = Stored(gknRegHCtl) & (gknHCtlPCLoad | gknHCtlFetch);
    // This write is already counted. If it is access 100, access 101 shows busy and 102 does not.
    if (modes == gknHCtlPCLoad && !(value & gknHCtlPCLoad))
        m_uBusyAccess = m_uAccesses + 1;

    // Taken before the state changes, so that writing run to a running chip does not start it
    // again.
    const bool wasRunning = IsRunning();
    m_eState = static_cast<teState>(value >> gknHCtlStateShift);
    switch (m_eState) {
    case keStateStep:
    case keStateStepAll:
        // A step finishes within the write itself.
        Execute(Stored(gknRegIR));
        m_eState = keStateHalt;
        break;
    case keStateReset:
        Stored(gknRegIR) = 0;
        // Dropping the program makes the next run look at IMem afresh; memories and CPU registers
        // keep their contents.
        m_pProgram.reset();
        break;
    case keStateRun:
        if (!wasRunning)
            StartRunning();
        break;
    default:
        break;
    }
}

void KSCSimChip::WritePC(uint32_t value) {
    // The IMem pointer moves even when no PC load is selected.
    m_uIMemPointer = value & gknPCMask;
    const uint32_t control = Stored(gknRegHCtl);
    if (!(control & gknHCtlPCLoad))
        return;
    if (control & gknHCtlFetch)
        Stored(gknRegIR) = m_iMem[m_uIMemPointer];
    else if (value & gknPCLoadSecond)
        m_rPC = {m_rPC.first, m_uIMemPointer, (value & gknPCLoadSelect) != 0};
    else
        m_rPC.first = m_uIMemPointer;
}

uint32_t KSCSimChip::ReadZMemEntry() {
    // Each run of 16 selections takes the even entries first and then the odd ones.
    const uint32_t select = (Stored(gknRegVLCControl) >> gknVLCZMemSelectShift) % gknZMemEntries;
    // Selection 19 gives 16 + 6 + 0 = 22, and selection 27 gives 16 + 6 + 1 = 23.
    const uint32_t entry = select / 16 * 16 + select % 8 * 2 + select / 8 % 2;
    const uint64_t word = m_zMem[entry / gknZMemWordEntries];
    // A word holds four 9-bit entries, the first one highest. Entry 22 is in word 5 at place 1:
    // its low byte in bits 15 to 8, its ninth bit in bit 33.
    const uint32_t place = gknZMemWordEntries - 1 - entry % gknZMemWordEntries;
    return static_cast<uint32_t>((word >> (32 + place) & 1) << 8 | (word >> 8 * place & 0xFF));
}

uint32_t& KSCSimChip::VideoFIFOWord(uint32_t dataRegister) {
    const bool isA = dataRegister == gknRegVAData;
    const uint32_t control = Stored(isA ? gknRegVAControl : gknRegVBControl);
    return (isA ? m_vaFIFO : m_vbFIFO)[(control >> gknVideoFIFOIndexShift) % gknVideoFIFOWords];
}

uint64_t KSCSimChip::WithUpperBits(uint32_t lower) {
    return uint64_t{Stored(gknRegUpperBits) & gknUpperBitsMask} << 32 | lower;
}

// ---- The CPU ----

void KSCSimChip::Execute(uint32_t instruction) {
    // Register 1 holds a byte address, which wraps at 1024 words: 0x1004 selects word 1.
    uint64_t& sMemWord =
        m_sMem[m_registers[gknSMemAddressRegister] / gknWordBytes & gknSMemIndexMask];
    switch (instruction) {
    case gknOpPQSet:
    case gknOpPQClear:
        m_bPQMode = instruction == gknOpPQSet;
        break;
    case gknOpPQ0Store:
        std::copy(m_p.begin(), m_p.end(), m_q.begin());
        break;
    case gknOpPQ4Store:
        // Lines up the ends, so the P words land in the last words of Q.
        std::copy_backward(m_p.begin(), m_p.end(), m_q.end());
        break;
    case gknOpLoad:
        m_registers[gknSMemValueRegister] = sMemWord;
        break;
    case gknOpStore:
        sMemWord = m_registers[gknSMemValueRegister];
        break;
    case gknOpWMemTransfer: {
        const uint32_t first = (Stored(gknRegMEControl) & gknMEGroupMask) * gknWMemGroupWords;
        // Group 33 starts at word 132, which is 0x84, and is swapped; group 32 starts at 128 and
        // is not.
        const bool swapped = (first & gknWMemSwapBits) == gknWMemSwapBits;
        for (uint32_t i = 0; i < gknWMemGroupWords; ++i)
            m_wMem[first + i] = static_cast<uint32_t>(m_sMem[swapped ? i ^ 1 : i]);
        break;
    }
    case gknOpRevisionTest:
        // Other revisions leave register 6 as it was.
        if (m_rModel.revision == keRevisionB1)
            m_registers[gknRevisionTestRegister] = gknRevisionTestB1;
        break;
    default:
        ExecuteRegisterMove(instruction);
        break;
    }
}

// Any other instruction does nothing.
void KSCSimChip::ExecuteRegisterMove(uint32_t instruction) {
    const uint32_t source = (instruction >> gknOpRegisterShift) % gknCPURegisters;
    const uint32_t target = instruction % gknCPURegisters;
    // Rebuilding the whole word rejects instructions that merely share the register field:
    // 0x62008000 reads register 24, or the first Q word in PQ mode.
    if (instruction == (source << gknOpRegisterShift | gknOpReadRegister)) {
        const bool fromQ = m_bPQMode && source >= gknFirstPQRegister;
        const UINT48 value =
            UINT48::From(fromQ ? m_q[source - gknFirstPQRegister] : m_registers[source]);
        Stored(gknRegHostData) = value.lower;
        m_uUpperBitsRead = value.upper;
    } else if (instruction == gknOpWriteRegister + target && target != 0) {
        // Below register 24 this wraps to a huge number and fails the range test, so the ordinary
        // register is written. Register 0 is not writable.
        const uint32_t p = target - gknFirstPQRegister;
        (m_bPQMode && p < m_p.size() ? m_p[p] : m_registers[target]) =
            WithUpperBits(Stored(gknRegHostData));
    }
}

// The host halts and resumes a chip to look into it, so a program that has started just goes on.
void KSCSimChip::StartRunning() {
    m_bCountingCycles = std::equal(gkaSpeedProgram.begin(), gkaSpeedProgram.end(), m_iMem.begin());
    if (m_bCountingCycles) {
        // Unlike other programs, the counter begins again at each start.
        m_registers[gknSpeedCountRegister] = 0;
        return;
    }
    if (!m_pProgram)
        m_pProgram = m_set.StartProgram(*this);
    if (!m_pProgram)
        RunToTrap();
}

void KSCSimChip::RunToTrap() {
    const auto traps = [this](uint32_t instruction) {
        const uint32_t kind = instruction & gknOpKindMask;
        return IsSeriesA() ? kind == gknOpBrkSeriesA || kind == gknOpKillSeriesA
                           : kind == gknOpBrkSeriesB || kind == gknOpKillSeriesB;
    };
    const uint32_t pc = m_rPC.select ? m_rPC.second : m_rPC.first;
    // A straight scan from the current stage, with no branches followed. Without a trap the chip
    // stays in the run state and its registers do not change.
    const auto trap = std::find_if(m_iMem.begin() + pc, m_iMem.end(), traps);
    if (trap == m_iMem.end())
        return;
    m_registers[gknTrapRegister] = *trap;
    m_rPC = {gknVector15, gknVector15 + 1, true};
}

void KSCSimChip::Advance(std::chrono::microseconds duration) {
    if (!IsRunning() || m_rFaults.stalled)
        return;
    if (m_bCountingCycles) {
        uint64_t& cycles = m_registers[gknSpeedCountRegister];
        // The count wraps at 32 bits, as 54 cycles per microsecond do after about 79.5 seconds.
        cycles = static_cast<uint32_t>(cycles + duration.count() * gknCyclesPerMicrosecond);
    } else if (m_pProgram) {
        m_pProgram->Advance(duration);
    }
}
