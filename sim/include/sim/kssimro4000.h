// What an RO4000 video chip is, as its data sheet gives it to a board designer: the host's address
// map, the registers and their bits, the instruction words that a host may execute one at a time,
// and the small programs that the chip is known to run. The simulated chips take their rules from
// here and from nowhere else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace simro4000 {

// ---- The host's address space: byte addresses of 32-bit words ----

constexpr uint32_t gknWordBytes = 4;
constexpr uint32_t gknDRAMWords = 0x80000;  // at byte addresses 0 to 0x1FFFFC
constexpr uint32_t gknDRAMUpperHalf = 0x40000;
constexpr uint32_t gknSmallPageWords = 256;
constexpr uint32_t gknLargePageWords = 512;
constexpr uint32_t gknGBusBase = 0x800000;  // the host interface registers
constexpr uint32_t gknGBusWords = 64;
constexpr uint32_t gknWBusBase = 0xA00000;  // the second register block
constexpr uint32_t gknWBusWords = 32;

// ---- Memories without a host address, in words ----

constexpr uint32_t gknIMemWords = 1024;
constexpr uint32_t gknPMemWords = 4;
constexpr uint32_t gknQMemWords = 8;
constexpr uint32_t gknCPURegisters = 32;
constexpr uint32_t gknSMemIndexMask = 0x3FF;
constexpr uint32_t gknWMemWindowWords = 256;
constexpr uint32_t gknWMemGroupWords = 4;
constexpr uint32_t gknZMemWords = 16;
constexpr uint32_t gknZMemWordEntries = 4;
constexpr uint32_t gknZMemEntries = 64;
constexpr uint32_t gknVideoFIFOWords = 32;

// ---- Registers ----

constexpr uint32_t gknRegVAData = 0x80000C;
constexpr uint32_t gknRegVBData = 0x800010;
constexpr uint32_t gknRegIMemData = 0x80001C;
constexpr uint32_t gknRegHostData = 0x800024;
constexpr uint32_t gknRegPC = 0x80002C;
constexpr uint32_t gknRegDRAMConfig = 0x800034;
constexpr uint32_t gknRegHCtl = 0x800038;
constexpr uint32_t gknRegSemaphore = 0x80003C;
constexpr uint32_t gknRegMEControl = 0x800048;
constexpr uint32_t gknRegWMemData = 0x80004C;
constexpr uint32_t gknRegVAControl = 0x800058;
constexpr uint32_t gknRegVBControl = 0x80005C;
constexpr uint32_t gknRegVLCControl = 0x800060;
constexpr uint32_t gknRegUpperBits = 0x80006C;
constexpr uint32_t gknRegIR = 0x80008C;
constexpr uint32_t gknRegVLDCommand = 0x800090;
constexpr uint32_t gknRegWBus8 = 0xA00020;
constexpr uint32_t gknRegZMemData = 0xA00030;

// ---- Their bits ----

// HCtl: the CPU state in bits 31 to 16, device id enable, device id, PC load and semaphore.
enum teState : uint32_t {
    keStateHalt = 0x5000,
    keStateStep = 0x6000,
    keStateStepAll = 0xA000,
    keStateReset = 0xC000,
    keStateRun = 0xF000,
};
constexpr uint32_t gknHCtlStateShift = 16;
constexpr uint32_t gknHCtlSemaphore = 0x1;
constexpr uint32_t gknHCtlIDShift = 4;
constexpr uint32_t gknDeviceIDMask = 0xF;
constexpr uint32_t gknHCtlPCLoad = 0x200;  // read: the instruction register is busy
constexpr uint32_t gknHCtlFetch = 0x400;   // a PC load goes into the instruction register
constexpr uint32_t gknHCtlIDEnable = 0x1000;

// The PC port: reads give both stages and which one is current, writes load one.
constexpr uint32_t gknPCMask = 0x3FF;
constexpr uint32_t gknPCFirstShift = 10;
constexpr uint32_t gknPCSecondShift = 20;
constexpr uint32_t gknPCSecondIsCurrent = 0x80000000;
constexpr uint32_t gknPCLoadSelect = 0x40000000;
constexpr uint32_t gknPCLoadSecond = 0x80000000;

constexpr uint32_t gknDRAMPages512 = 0x40;

// Bits 35 to 32 of a wide word: written in bits 3 to 0, read in bits 7 to 4.
constexpr uint32_t gknUpperBitsMask = 0xF;
constexpr uint32_t gknUpperBitsReadShift = 4;

constexpr uint32_t gknVideoFIFOIndexShift = 22;
constexpr uint32_t gknVBStepShift = 6;  // bits 8 to 6 of video port B: the step of a B chip
constexpr uint32_t gknVBStepMask = 0x7;
constexpr uint32_t gknWBus8SeriesB = 0x40;  // a chip of series A lacks it

constexpr uint32_t gknVLCZMemWrite = 0x100;
constexpr uint32_t gknVLCZMemSelectShift = 9;
constexpr uint32_t gknMEGroupMask = 0x3F;
constexpr uint32_t gknWMemSwapBits = 0x84;  // a group whose index has both is stored 1, 0, 3, 2
constexpr uint32_t gknVLDBusy = 0x80000000;

// ---- Revisions, by the two characters of their names ----

enum teRevision : uint32_t {
    keRevisionA2 = 0x4132,
    keRevisionB0 = 0x4230,
    keRevisionB1 = 0x4231,
};

// ---- Instructions that a host executes one at a time ----

constexpr uint32_t gknOpPQSet = 0x980;
constexpr uint32_t gknOpPQClear = 0x9C0;
constexpr uint32_t gknFirstPQRegister = 24;
constexpr uint32_t gknOpPQ0Store = 0x2800;
constexpr uint32_t gknOpPQ4Store = 0x2A00;
constexpr uint32_t gknOpLoad = 0x0BC14000;   // SMem at register 1 into register 2
constexpr uint32_t gknOpStore = 0x0AC14000;  // register 2 into SMem at register 1
constexpr uint32_t gknSMemAddressRegister = 1;
constexpr uint32_t gknSMemValueRegister = 2;
constexpr uint32_t gknOpWMemTransfer = 0x3000;
constexpr uint32_t gknOpRevisionTest = 0x12C50006;
constexpr uint32_t gknRevisionTestRegister = 6;
constexpr uint32_t gknRevisionTestB1 = 0x01000001;
constexpr uint32_t gknOpRegisterShift = 26;  // of a register read, 0x02008000 | index << 26
constexpr uint32_t gknOpReadRegister = 0x02008000;
constexpr uint32_t gknOpWriteRegister = 0x13C0;  // plus the index

// Kill and brk trap to vector 15 and leave their own word in register 31.
constexpr uint32_t gknOpKindMask = 0xFFE00000;
constexpr uint32_t gknOpKillSeriesA = 0x0C600000;
constexpr uint32_t gknOpKillSeriesB = 0x51E00000;
constexpr uint32_t gknOpBrkSeriesA = 0x08600000;
constexpr uint32_t gknOpBrkSeriesB = 0x41E00000;
constexpr uint32_t gknTrapRegister = 31;
constexpr uint32_t gknVector15 = 0x3C;

// ---- Programs that a chip is known to run, from IMem word 0 ----

// Both begin with this table of sixteen trap vectors; vectors 1 to 15 are 0, 0x8C0, 0, 0.
constexpr std::array<uint32_t, 4> gkaVector0{0x880, 0x9C0, 0x80001000, 0x04000021};
constexpr uint32_t gknVectorReturn = 0x8C0;
constexpr uint32_t gknProgramCode = 64;

// Zeroes the DRAM and sets the semaphore: its words from 64 on.
constexpr std::array<uint32_t, 28> gkaClearCode{
    0x09410037, 0x19800C00, 0x1946002C, 0x11800003, 0x11441A3E, 0x7FC24034, 0x7CC4001F,
    0x7EC24034, 0x00001C00, 0x4187FFFF, 0x00000011, 0x02D14000, 0x40008003, 0x40210010,
    0x800002C0, 0x44110024, 0x418003DF, 0x00060011, 0x02D14000, 0x40008003, 0x40210010,
    0x80000480, 0x44110024, 0x06C2403C, 0x80000600, 0,          0,          0};

// Fetches the DRAM of the chip whose device id is in register 16, and sets the semaphore.
constexpr uint32_t gknCopySourceRegister = 16;
constexpr std::array<uint32_t, 20> gkaCopyCode{
    0x09410037, 0x02C2403C, 0x11800003, 0x11441A3E, 0x4D87FFFF, 0x00000012, 0x45500038,
    0x44C00011, 0x53D14000, 0x44110024, 0x52D24000, 0x4C008003, 0x4C210013, 0x80000200,
    0x48120024, 0,          0x06C2403C, 0x80000440, 0,          0};

// Counts clock cycles in register 1, at 54 MHz.
constexpr uint32_t gknSpeedCountRegister = 1;
constexpr uint32_t gknNominalSpeed = 54000000;
constexpr std::array<uint32_t, 12> gkaSpeedProgram{0,          0, 1,          2, 0x4C018024, 0,
                                                   0x80000100, 0, 0x88020121, 0, 0,          0};

// The whole of a program that begins with the trap vectors.
template <std::size_t count>
constexpr std::array<uint32_t, gknProgramCode + count> WithVectors(
    const std::array<uint32_t, count>& code) {
    std::array<uint32_t, gknProgramCode + count> program{};
    for (uint32_t at = 0; at < gkaVector0.size(); ++at)
        program[at] = gkaVector0[at];
    for (uint32_t vector = 4; vector < gknProgramCode; vector += 4)
        program[vector + 1] = gknVectorReturn;
    for (uint32_t at = 0; at < count; ++at)
        program[gknProgramCode + at] = code[at];
    return program;
}

}  // namespace simro4000
