// The RO4000 as the host sees it: addresses, register bits and the instructions that the host uses.
#pragma once

#include <cstdint>

namespace ro4000 {

// ---- Address spaces: byte addresses of 32-bit words ----

constexpr uint32_t gknWordBytes = 4;
constexpr uint32_t gknDRAMWords = 0x80000;
constexpr uint32_t gknSmallPageWords = 256;
constexpr uint32_t gknLargePageWords = 512;
constexpr uint32_t gknGBusBase = 0x800000;
constexpr uint32_t gknGBusWords = 64;
constexpr uint32_t gknWBusBase = 0xA00000;
constexpr uint32_t gknWBusWords = 32;

// An index beyond its space wraps around.
constexpr uint32_t DRAMAddress(uint32_t index) {
    return index % gknDRAMWords * gknWordBytes;
}
constexpr uint32_t GBusAddress(uint32_t index) {
    return gknGBusBase + index % gknGBusWords * gknWordBytes;
}
constexpr uint32_t WBusAddress(uint32_t index) {
    return gknWBusBase + index % gknWBusWords * gknWordBytes;
}

// ---- Memories that have no host address, in words ----

constexpr uint32_t gknAMemWords = 8;
constexpr uint32_t gknIMemWords = 1024;
constexpr uint32_t gknPMemWords = 4;
constexpr uint32_t gknQMemWords = 8;
constexpr uint32_t gknCPURegisters = 32;  // register 0 is always zero
constexpr uint32_t gknSMemWords = 992;
constexpr uint32_t gknWMemWords = 192;
constexpr uint32_t gknZMemWords = 16;
constexpr uint32_t gknVideoFIFOWords = 32;

// ---- Registers ----

constexpr uint32_t gknRegVAData = GBusAddress(3);
constexpr uint32_t gknRegVBData = GBusAddress(4);
constexpr uint32_t gknRegIMemData = GBusAddress(7);
constexpr uint32_t gknRegHostData = GBusAddress(9);
constexpr uint32_t gknRegPC = GBusAddress(11);
constexpr uint32_t gknRegDRAMConfig = GBusAddress(13);
constexpr uint32_t gknRegHCtl = GBusAddress(14);
constexpr uint32_t gknRegSemaphore = GBusAddress(15);
constexpr uint32_t gknRegME0 = GBusAddress(16);
constexpr uint32_t gknRegME1 = GBusAddress(17);
constexpr uint32_t gknRegMEControl = GBusAddress(18);
constexpr uint32_t gknRegWMemData = GBusAddress(19);
constexpr uint32_t gknRegVAControl = GBusAddress(22);
constexpr uint32_t gknRegVBControl = GBusAddress(23);
constexpr uint32_t gknRegVLCControl = GBusAddress(24);
constexpr uint32_t gknRegVLCControl2 = GBusAddress(25);
constexpr uint32_t gknRegUpperBits = GBusAddress(27);
constexpr uint32_t gknRegPSW = GBusAddress(34);
constexpr uint32_t gknRegIR = GBusAddress(35);
constexpr uint32_t gknRegVLDCommand = GBusAddress(36);
constexpr uint32_t gknRegVLDData = GBusAddress(37);
constexpr uint32_t gknRegAMem = GBusAddress(40);

// DMA and bitstream control. Of most of these only the number and the values to write are known.
constexpr uint32_t gknRegWBus0 = WBusAddress(0);
constexpr uint32_t gknRegBitstream = WBusAddress(5);
constexpr uint32_t gknRegWBus8 = WBusAddress(8);
constexpr uint32_t gknRegWBus9 = WBusAddress(9);
constexpr uint32_t gknRegWBus10 = WBusAddress(10);
constexpr uint32_t gknRegWBus11 = WBusAddress(11);
constexpr uint32_t gknRegZMemData = WBusAddress(12);
constexpr uint32_t gknRegWBus16 = WBusAddress(16);
constexpr uint32_t gknRegWBus17 = WBusAddress(17);

// ---- Their bits ----

constexpr uint32_t gknHCtlSemaphore = 1 << 0;
constexpr uint32_t gknHCtlBit3 = 1 << 3;
constexpr uint32_t gknHCtlIDShift = 4;
constexpr uint32_t gknHCtlPCLoad = 1 << 9;  // when read: the instruction register is busy
constexpr uint32_t gknHCtlFetch = 1 << 10;  // a PC load fetches into the instruction register
constexpr uint32_t gknHCtlIDEnable = 1 << 12;
constexpr uint32_t gknHCtlStateShift = 16;
constexpr uint32_t gknDeviceIDMask = 15;

constexpr uint32_t gknPCMask = gknIMemWords - 1;
// As read.
constexpr uint32_t gknPCFirstShift = 10;
constexpr uint32_t gknPCSecondShift = 20;
constexpr uint32_t gknPCStepUnfinished = 1U << 30;
constexpr uint32_t gknPCSecondIsCurrent = 1U << 31;
// As written.
constexpr uint32_t gknPCLoadEnable = 1U << 29;
constexpr uint32_t gknPCLoadSelect = 1U << 30;
constexpr uint32_t gknPCLoadSecond = 1U << 31;

constexpr uint32_t gknDRAMPages512 = 1 << 6;
constexpr uint32_t gknDRAMUpperHalf = gknDRAMWords / 2;  // word 0 again if the pages are set small

// Bits 35 to 32 of a wide word are written to bits 3 to 0, and read from bits 7 to 4.
constexpr uint32_t gknUpperBitsMask = 15;
constexpr uint32_t gknUpperBitsReadShift = 4;

constexpr uint32_t gknVideoFIFOWrite = 1 << 3;
constexpr uint32_t gknVideoFIFOIndexShift = 22;
constexpr uint32_t gknVBStepShift = 6;  // the revision step of a B chip
constexpr uint32_t gknVBStepMask = 7;
constexpr uint32_t gknWBus8SeriesB = 1 << 6;  // an A chip lacks this bit

constexpr uint32_t gknVLCZMemWrite = 1 << 8;
constexpr uint32_t gknVLCZMemSelectShift = 9;
constexpr uint32_t gknZMemWordEntries = 4;
constexpr uint32_t gknZMemEntries = gknZMemWords * gknZMemWordEntries;

constexpr uint32_t gknMEGroupMask = 0x3F;
constexpr uint32_t gknWMemGroupWords = 4;
constexpr uint32_t gknWMemWindowWords = 256;
constexpr uint32_t gknWMemSwapBits = 0x84;  // a group whose index has both is stored 1, 0, 3, 2

constexpr uint32_t gknVLDBusy = 1U << 31;
constexpr uint32_t gknVLDNegative = 1U << 30;
constexpr uint32_t gknVLDValueMask = 0x7FFF;

// ---- Instructions ----

constexpr uint32_t gknOpReturnFromTrap = 0x8C0;
constexpr uint32_t gknOpNoop = 0x80000700;

// In PQ mode, CPU registers 24 to 27 write P and 24 to 31 read Q.
constexpr uint32_t gknOpPQSet = 0x980;
constexpr uint32_t gknOpPQClear = 0x9C0;
constexpr uint32_t gknFirstPQRegister = 24;
constexpr uint32_t gknOpPQ0Store = 0x2800;
constexpr uint32_t gknOpPQ4Store = 0x2A00;

// Between SMem, at the address in CPU register 1, and CPU register 2.
constexpr uint32_t gknOpLoad = 0x0BC14000;
constexpr uint32_t gknOpStore = 0x0AC14000;
constexpr uint32_t gknSMemAddressRegister = 1;
constexpr uint32_t gknSMemValueRegister = 2;
constexpr uint32_t gknSMemBase = 0xC00000;
constexpr uint32_t gknSMemIndexMask = 0x3FF;

// From SMem words 0 to 3 to the WMem group in the ME control register.
constexpr uint32_t gknOpWMemTransfer = 0x3000;

// Combines CPU registers 4 and 5 into 6, with a result that tells B1 from B0.
constexpr uint32_t gknOpRevisionTest = 0x12C50006;
constexpr uint32_t gknRevisionTestRegister = 6;
constexpr uint32_t gknRevisionTestB1 = 0x01000001;

// Between a CPU register and the host data register.
constexpr uint32_t gknOpRegisterShift = 26;
constexpr uint32_t OpReadRegister(uint32_t index) {
    return index << gknOpRegisterShift | 0x02008000;
}
constexpr uint32_t OpWriteRegister(uint32_t index) {
    return 0x13C0 + index;
}

// Kill and brk trap to vector 15 and leave their own word, which holds their address, in CPU
// register 31.
constexpr uint32_t gknOpKindMask = 0xFFE00000;
constexpr uint32_t gknOpKillSeriesA = 0x0C600000;
constexpr uint32_t gknOpKillSeriesB = 0x51E00000;
constexpr uint32_t gknOpBrkSeriesA = 0x08600000;
constexpr uint32_t gknOpBrkSeriesB = 0x41E00000;
constexpr uint32_t gknTrapRegister = 31;
constexpr uint32_t gknVectorWords = 4;
constexpr uint32_t gknVector15 = 15 * gknVectorWords;

}  // namespace ro4000
