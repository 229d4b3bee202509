// The drivers of the encoder boards and the simulated boards describe the hardware apart. Both
// descriptions are pinned here to the numbers of the hardware's documentation, so that a wrong
// value on either side fails with its name.
#include <array>
#include <span>
#include <string>
#include <vector>

#include "common/ksauddev.h"
#include "common/ksaudenc.h"
#include "common/ksaudfifo.h"
#include "common/ksdozauth.h"
#include "common/ksdozbcast.h"
#include "common/ksencregs.h"
#include "common/ksgop.h"
#include "common/ksproduct.h"
#include "common/ksro4000prog.h"
#include "gtest/gtest.h"
#include "sim/kssimdozmap.h"
#include "sim/kssimencregs.h"
#include "sim/kssimro4000.h"

namespace {

struct Pin {
    const char* name;
    uint64_t driver;
    uint64_t board;
    uint64_t documented;
};

void Check(std::span<const Pin> pins) {
    for (const Pin& pin : pins) {
        EXPECT_EQ(pin.driver, pin.documented) << "the driver's " << pin.name;
        EXPECT_EQ(pin.board, pin.documented) << "the simulated board's " << pin.name;
    }
}

using Words = std::vector<uint32_t>;

template <class Container>
Words WordsOf(const Container& words) {
    return {words.begin(), words.end()};
}

// Vector 0 jumps behind the table, and the other fifteen return at once.
Words WithTrapVectors(const Words& code) {
    Words program{0x880, 0x9C0, 0x80001000, 0x04000021};
    for (int vector = 1; vector < 16; ++vector)
        program.insert(program.end(), {0, 0x8C0, 0, 0});
    program.insert(program.end(), code.begin(), code.end());
    return program;
}

TEST(EncoderWire, TheBoardsPortsRegistersAndProducts) {
    namespace d = encregs;
    namespace b = simenc;
    const Pin pins[] = {
        {"select port", d::kePortSelect, b::kePortSelect, 0},
        {"window port", d::kePortWindow, b::kePortWindow, 4},
        {"signature", d::gknSignature, b::gknSignature, 0x4B450000},
        {"no-acknowledge flag", d::gknNoAcknowledge, b::gknNoAcknowledge, 1},
        {"board space", d::keSpaceBoard, b::keSpaceBoard, 0},
        {"DSP RAM space", d::keSpaceDSPRAM, b::keSpaceDSPRAM, 1},
        {"chip space", d::keSpaceChip, b::keSpaceChip, 2},
        {"space shift", d::gknSpaceShift, b::gknSpaceShift, 28},
        {"chip shift", d::gknChipShift, b::gknChipShift, 24},
        {"chip mask", d::gknChipMask, b::gknChipMask, 0xF},
        {"address mask", d::gknAddressMask, b::gknAddressMask, 0xFFFFFF},
        {"status register", d::keRegStatus, b::keRegStatus, 0},
        {"next frame register", d::keRegNextFrame, b::keRegNextFrame, 1},
        {"wait register", d::keRegWait, b::keRegWait, 2},
        {"input register", d::keRegInput, b::keRegInput, 3},
        {"audio control register", d::keRegAudioControl, b::keRegAudioControl, 4},
        {"audio RAM size register", d::keRegAudioRAMSize, b::keRegAudioRAMSize, 5},
        {"audio FIFO size register", d::keRegAudioFIFOSize, b::keRegAudioFIFOSize, 6},
        {"audio FIFO reset register", d::keRegAudioFIFOReset, b::keRegAudioFIFOReset, 7},
        {"audio message register", d::keRegAudioMessage, b::keRegAudioMessage, 8},
        {"audio data register", d::keRegAudioData, b::keRegAudioData, 9},
        {"audio mute register", d::keRegAudioMute, b::keRegAudioMute, 10},
        {"chips fitted register", d::keRegChipsFitted, b::keRegChipsFitted, 11},
        {"chip reset register", d::keRegChipReset, b::keRegChipReset, 12},
        {"video FIFO size register", d::keRegVideoFIFOSize, b::keRegVideoFIFOSize, 13},
        {"video FIFO reset register", d::keRegVideoFIFOReset, b::keRegVideoFIFOReset, 14},
        {"video fullness register", d::keRegVideoFullness, b::keRegVideoFullness, 15},
        {"video data register", d::keRegVideoData, b::keRegVideoData, 16},
        {"video byte register", d::keRegVideoByte, b::keRegVideoByte, 17},
        {"encode FIFO empty bit", d::keStatusEncodeEmpty, b::keStatusEncodeEmpty, 0x01},
        {"encode FIFO half bit", d::keStatusEncodeHalf, b::keStatusEncodeHalf, 0x02},
        {"encode FIFO full bit", d::keStatusEncodeFull, b::keStatusEncodeFull, 0x04},
        {"message FIFO empty bit", d::keStatusMessageEmpty, b::keStatusMessageEmpty, 0x08},
        {"message FIFO half bit", d::keStatusMessageHalf, b::keStatusMessageHalf, 0x10},
        {"message FIFO full bit", d::keStatusMessageFull, b::keStatusMessageFull, 0x20},
        {"audio held bit", d::keStatusAudioHeld, b::keStatusAudioHeld, 0x40},
        {"live input bit", d::keStatusLiveInput, b::keStatusLiveInput, 0x80},
        {"left mute bit", d::keMuteLeft, b::keMuteLeft, 1},
        {"right mute bit", d::keMuteRight, b::keMuteRight, 2},
        {"half resolution product", KSCProduct::keTypeM2EHalf, b::keProductHalf, 32},
        {"full resolution product", KSCProduct::keTypeM2EFull, b::keProductFull, 48},
        {"full AFF product", KSCProduct::keTypeM2EFullAFF, b::keProductFullAFF, 64},
        {"SIF product", KSCProduct::keTypeM1EncSIF, b::keProductSIF, 80},
    };
    Check(pins);
}

TEST(EncoderWire, TheAudioDSPAndItsProgram) {
    using Encoder = KSCMPEGAudioEncoder;
    using Device = KSCMPEGAudioEncoderDevice;
    namespace b = simenc;
    const Pin pins[] = {
        {"run control", Device::CAudioDeviceInterface::keControlRun, b::keControlRun, 0x0F},
        {"halt control", Device::CAudioDeviceInterface::keControlHalt, b::keControlHalt, 0x0B},
        {"reset control", Device::CAudioDeviceInterface::keControlReset, b::keControlReset, 0x08},
        {"frequency command", Encoder::keCommandFrequency, b::keCommandFrequency, 0x10},
        {"mode command", Encoder::keCommandMode, b::keCommandMode, 0x30},
        {"bit rate command", Encoder::keCommandBitRate, b::keCommandBitRate, 0x61},
        {"gain command", Encoder::keCommandGain, b::keCommandGain, 0x60},
        {"PES on command", Encoder::keCommandPacketsOn, b::keCommandPacketsOn, 0x22},
        {"PES off command", Encoder::keCommandPacketsOff, b::keCommandPacketsOff, 0x23},
        {"start word command", Encoder::keCommandStartWord, b::keCommandStartWord, 0x83},
        {"flag 1 on command", Encoder::keCommandFlag1On, b::keCommandFlag1On, 0x26},
        {"flag 1 off command", Encoder::keCommandFlag1Off, b::keCommandFlag1Off, 0x27},
        {"flag 2 on command", Encoder::keCommandFlag2On, b::keCommandFlag2On, 0x90},
        {"flag 2 off command", Encoder::keCommandFlag2Off, b::keCommandFlag2Off, 0x91},
        {"flag 3 on command", Encoder::keCommandFlag3On, b::keCommandFlag3On, 0x92},
        {"flag 3 off command", Encoder::keCommandFlag3Off, b::keCommandFlag3Off, 0x93},
        {"start command", Encoder::keCommandStart, b::keCommandStart, 0x21},
        {"stop command", Encoder::keCommandStop, b::keCommandStop, 0x25},
        {"pause command", Encoder::keCommandPause, b::keCommandPause, 0x20},
        {"bit rate unit", Encoder::gknBitRateUnit, b::gknBitRateUnit, 8000},
        {"image key", Encoder::gknImageKey, b::gknAudioImageKey, 0x4B534145},  // "KSAE"
        {"image tag", Encoder::gknImageTag, b::gknAudioImageTag, 0},
        {"unknown trailing count", Device::CEncodeFIFO::gknTrailingCountUnknown,
         b::gknTrailingCountUnknown, 0xFFFFFFFF},
    };
    Check(pins);
    EXPECT_STREQ(Encoder::gkszMapName, "audiomap");
    EXPECT_STREQ(b::gkszAudioMapName, "audiomap");
    EXPECT_STREQ(Encoder::gkszImageName, "audio");
    EXPECT_STREQ(b::gkszAudioImageName, "audio");
}

TEST(EncoderWire, TheRO4000RegistersAndBits) {
    namespace d = ro4000;
    namespace b = simro4000;
    using Chip = KSCDeviceRO4000;
    const Pin pins[] = {
        {"DRAM words", d::gknDRAMWords, b::gknDRAMWords, 0x80000},
        {"GBus base", d::gknGBusBase, b::gknGBusBase, 0x800000},
        {"GBus registers", d::gknGBusWords, b::gknGBusWords, 64},
        {"WBus base", d::gknWBusBase, b::gknWBusBase, 0xA00000},
        {"WBus registers", d::gknWBusWords, b::gknWBusWords, 32},
        {"IMem words", d::gknIMemWords, b::gknIMemWords, 1024},
        {"video port A data", d::gknRegVAData, b::gknRegVAData, 0x80000C},
        {"video port B data", d::gknRegVBData, b::gknRegVBData, 0x800010},
        {"IMem data", d::gknRegIMemData, b::gknRegIMemData, 0x80001C},
        {"host data", d::gknRegHostData, b::gknRegHostData, 0x800024},
        {"PC port", d::gknRegPC, b::gknRegPC, 0x80002C},
        {"DRAM configuration", d::gknRegDRAMConfig, b::gknRegDRAMConfig, 0x800034},
        {"HCtl", d::gknRegHCtl, b::gknRegHCtl, 0x800038},
        {"semaphore", d::gknRegSemaphore, b::gknRegSemaphore, 0x80003C},
        {"ME control", d::gknRegMEControl, b::gknRegMEControl, 0x800048},
        {"video port A", d::gknRegVAControl, b::gknRegVAControl, 0x800058},
        {"video port B", d::gknRegVBControl, b::gknRegVBControl, 0x80005C},
        {"VLC control", d::gknRegVLCControl, b::gknRegVLCControl, 0x800060},
        {"upper bits", d::gknRegUpperBits, b::gknRegUpperBits, 0x80006C},
        {"IR", d::gknRegIR, b::gknRegIR, 0x80008C},
        {"VLD command", d::gknRegVLDCommand, b::gknRegVLDCommand, 0x800090},
        {"WBus 8", d::gknRegWBus8, b::gknRegWBus8, 0xA00020},
        {"HCtl semaphore bit", d::gknHCtlSemaphore, b::gknHCtlSemaphore, 0x1},
        {"HCtl device id shift", d::gknHCtlIDShift, b::gknHCtlIDShift, 4},
        {"device id mask", d::gknDeviceIDMask, b::gknDeviceIDMask, 0xF},
        {"HCtl PC load bit", d::gknHCtlPCLoad, b::gknHCtlPCLoad, 0x200},
        {"HCtl device id enable", d::gknHCtlIDEnable, b::gknHCtlIDEnable, 0x1000},
        {"HCtl state shift", d::gknHCtlStateShift, b::gknHCtlStateShift, 16},
        {"halt state", Chip::keStateHalt, b::keStateHalt, 0x5000},
        {"step state", Chip::keStateStep, b::keStateStep, 0x6000},
        {"step-all state", Chip::keStateStepAll, b::keStateStepAll, 0xA000},
        {"reset state", Chip::keStateReset, b::keStateReset, 0xC000},
        {"run state", Chip::keStateRun, b::keStateRun, 0xF000},
        {"PC first stage shift", d::gknPCFirstShift, b::gknPCFirstShift, 10},
        {"PC second stage shift", d::gknPCSecondShift, b::gknPCSecondShift, 20},
        {"PC stage select bit", d::gknPCSecondIsCurrent, b::gknPCSecondIsCurrent, 0x80000000},
        {"512-word pages bit", d::gknDRAMPages512, b::gknDRAMPages512, 0x40},
        {"upper bits read shift", d::gknUpperBitsReadShift, b::gknUpperBitsReadShift, 4},
        {"B step shift", d::gknVBStepShift, b::gknVBStepShift, 6},
        {"VLD busy bit", d::gknVLDBusy, b::gknVLDBusy, 0x80000000},
        {"revision A2", Chip::keRevisionA2, b::keRevisionA2, 0x4132},
        {"revision B0", Chip::keRevisionB0, b::keRevisionB0, 0x4230},
        {"revision B1", Chip::keRevisionB1, b::keRevisionB1, 0x4231},
        {"kill on A", d::gknOpKillSeriesA, b::gknOpKillSeriesA, 0x0C600000},
        {"kill on B", d::gknOpKillSeriesB, b::gknOpKillSeriesB, 0x51E00000},
        {"brk on A", d::gknOpBrkSeriesA, b::gknOpBrkSeriesA, 0x08600000},
        {"brk on B", d::gknOpBrkSeriesB, b::gknOpBrkSeriesB, 0x41E00000},
        {"instruction kind mask", d::gknOpKindMask, b::gknOpKindMask, 0xFFE00000},
        {"noop", d::gknOpNoop, 0x80000700, 0x80000700},
        {"return from trap", d::gknOpReturnFromTrap, b::gknVectorReturn, 0x8C0},
        {"nominal speed", d::gknNominalSpeed, b::gknNominalSpeed, 54000000},
    };
    Check(pins);
}

TEST(EncoderWire, TheChipPrograms) {
    const Words clear = WithTrapVectors(
        {0x09410037, 0x19800C00, 0x1946002C, 0x11800003, 0x11441A3E, 0x7FC24034, 0x7CC4001F,
         0x7EC24034, 0x00001C00, 0x4187FFFF, 0x00000011, 0x02D14000, 0x40008003, 0x40210010,
         0x800002C0, 0x44110024, 0x418003DF, 0x00060011, 0x02D14000, 0x40008003, 0x40210010,
         0x80000480, 0x44110024, 0x06C2403C, 0x80000600, 0,          0,          0});
    const Words copy = WithTrapVectors({0x09410037, 0x02C2403C, 0x11800003, 0x11441A3E, 0x4D87FFFF,
                                        0x00000012, 0x45500038, 0x44C00011, 0x53D14000, 0x44110024,
                                        0x52D24000, 0x4C008003, 0x4C210013, 0x80000200, 0x48120024,
                                        0,          0x06C2403C, 0x80000440, 0,          0});
    const Words speed{0, 0, 1, 2, 0x4C018024, 0, 0x80000100, 0, 0x88020121, 0, 0, 0};

    EXPECT_EQ(WordsOf(ro4000::gkaClearProgram), clear) << "the driver's clear program";
    EXPECT_EQ(WordsOf(simro4000::WithVectors(simro4000::gkaClearCode)), clear)
        << "the simulated chip's clear program";
    EXPECT_EQ(WordsOf(ro4000::gkaCopyProgram), copy) << "the driver's copy program";
    EXPECT_EQ(WordsOf(simro4000::WithVectors(simro4000::gkaCopyCode)), copy)
        << "the simulated chip's copy program";
    EXPECT_EQ(WordsOf(ro4000::gkaSpeedProgram), speed) << "the driver's speed program";
    EXPECT_EQ(WordsOf(simro4000::gkaSpeedProgram), speed) << "the simulated chip's speed program";
    const Pin pins[] = {
        {"copy source register", ro4000::gknCopySourceRegister, simro4000::gknCopySourceRegister,
         16},
        {"speed count register", ro4000::gknSpeedCountRegister, simro4000::gknSpeedCountRegister,
         1},
    };
    Check(pins);
}

TEST(EncoderWire, TheDOZProductsAndTheirChips) {
    namespace b = simdoz;
    const Pin pins[] = {
        {"4400", KSCMPEGVideoEncoderDOR4400::gknProduct, b::keProduct4400, 4400},
        {"4500", KSCMPEGVideoEncoderRAZ4500::gknProduct, b::keProduct4500, 4500},
        {"4550", KSCMPEGVideoEncoderDOV4550::gknProduct, b::keProduct4550, 4550},
        {"4700", KSCMPEGVideoEncoderDOZ4700::gknProduct, b::keProduct4700, 4700},
        {"4710", KSCMPEGVideoEncoderDOZ4710::gknProduct, b::keProduct4710, 4710},
        {"4750", KSCMPEGVideoEncoderDOZ4750::gknProduct, b::keProduct4750, 4750},
        {"4760", KSCMPEGVideoEncoderDOZ4760::gknProduct, b::keProduct4760, 4760},
        {"most chips", KSCMPEGVideoEncoderDOZ::gknMaxChips, b::gknMaxChips, 16},
        {"key address", doz::gknKeyAddress, b::gknKeyAddress, 0x7FFFF},
        {"audio may start", doz::gknAudioMayStart, b::gknAudioMayStart, 2},
    };
    Check(pins);
    const Words ids4750{3, 2, 6, 7, 5, 10, 15, 11};
    const Words ids4760{3, 2, 6, 7, 5, 10, 13, 15, 11};
    const Words ids47x0{3, 2, 6, 7, 5, 10, 13, 15, 11, 1, 4, 9, 12};
    EXPECT_EQ(WordsOf(gkaChipIDMap4750), ids4750) << "the driver's 4750 chips";
    EXPECT_EQ(WordsOf(b::gkaChips4750), ids4750) << "the simulated board's 4750 chips";
    EXPECT_EQ(WordsOf(gkaChipIDMap4760), ids4760) << "the driver's 4760 chips";
    EXPECT_EQ(WordsOf(b::gkaChips4760), ids4760) << "the simulated board's 4760 chips";
    EXPECT_EQ(WordsOf(gkaChipIDMapMPEG2), ids47x0) << "the driver's MPEG-2 chips";
    EXPECT_EQ(WordsOf(b::gkaChips47x0), ids47x0) << "the simulated board's MPEG-2 chips";
}

TEST(EncoderWire, TheAuthoringMessages) {
    namespace d = doz;
    namespace b = simdoz;
    const Pin pins[] = {
        {"host ring", d::keOffsetHostRing, b::keOffsetHostRing, 0},
        {"host ring head", d::keOffsetHostHead, b::keOffsetHostHead, 256},
        {"host ring tail", d::keOffsetHostTail, b::keOffsetHostTail, 257},
        {"report ring", d::keOffsetReportRing, b::keOffsetReportRing, 258},
        {"report ring head", d::keOffsetReportHead, b::keOffsetReportHead, 514},
        {"report ring tail", d::keOffsetReportTail, b::keOffsetReportTail, 515},
        {"priority word", d::keOffsetPriority, b::keOffsetPriority, 516},
        {"priority parameter", d::keOffsetPriorityParameter, b::keOffsetPriorityParameter, 517},
        {"time code word", d::keOffsetTimecode, b::keOffsetTimecode, 519},
        {"ring words", d::gknRingWords, b::gknRingWords, 256},
        {"output time code message", d::keMsgOutputTimecode, b::keMsgOutputTimecode, 1},
        {"defaults message", d::keMsgDefaults, b::keMsgDefaults, 2},
        {"start message", d::keMsgStart, b::keMsgStart, 3},
        {"stop message", d::keMsgStop, b::keMsgStop, 4},
        {"pause message", d::keMsgPause, b::keMsgPause, 5},
        {"continue message", d::keMsgContinue, b::keMsgContinue, 6},
        {"parameters message", d::keMsgParameters, b::keMsgParameters, 8},
        {"picture report", d::keMsgPictureReport, b::keMsgPictureReport, 9},
        {"scene change message", d::keMsgSceneChange, b::keMsgSceneChange, 10},
        {"set time code message", d::keMsgSetTimecode, b::keMsgSetTimecode, 14},
        {"filter message", d::keMsgFilter, b::keMsgFilter, 16},
        {"message header", d::MsgHeader(d::keMsgParameters, 7), b::MsgHeader(b::keMsgParameters, 7),
         0x00070008},
        {"report header", d::MsgHeader(d::keMsgPictureReport, 9),
         b::MsgHeader(b::keMsgPictureReport, 9), 0x00090009},
        {"lead word", d::gknMsgLead, b::gknMsgLead, 0x19000000},
        {"report type word", d::keReportType, b::keReportType, 2},
        {"report quantizer sum word", d::keReportQuantizerSum, b::keReportQuantizerSum, 6},
        {"report valid word", d::keReportValid, b::keReportValid, 7},
        {"report words", d::keReportWords, b::keReportWords, 8},
    };
    Check(pins);

    struct Parameter {
        const char* name;
        d::trParameter driver;
        b::trParameter board;
        uint32_t group, index;
    };
    const Parameter parameters[] = {
        {"window offset", d::gkrWindowOffset, b::gkrWindowOffset, 2, 3},
        {"input polarity", d::gkrInputPolarity, b::gkrInputPolarity, 2, 5},
        {"bit rate", d::gkrBitRate, b::gkrBitRate, 3, 1},
        {"VBV size", d::gkrVBVSize, b::gkrVBVSize, 3, 2},
        {"VBV initial fullness", d::gkrVBVInitialBits, b::gkrVBVInitialBits, 3, 3},
        {"quantizer scale code", d::gkrQuantizerScaleCode, b::gkrQuantizerScaleCode, 3, 4},
        {"pel aspect ratio", d::gkrPelAspectRatio, b::gkrPelAspectRatio, 4, 2},
        {"time code rate", d::gkrTimecodeRate, b::gkrTimecodeRate, 4, 4},
        {"G", d::gkrGOPSize, b::gkrGOPSize, 5, 1},
        {"N", d::gkrIntraDistance, b::gkrIntraDistance, 5, 2},
        {"M", d::gkrReferenceDistance, b::gkrReferenceDistance, 5, 3},
        {"R", d::gkrRepeatInterval, b::gkrRepeatInterval, 5, 5},
        {"slice header interval", d::gkrSliceHeaderInterval, b::gkrSliceHeaderInterval, 6, 1},
        {"PTS insertion", d::gkrPTSInsertion, b::gkrPTSInsertion, 9, 2},
        {"PTS time", d::gkrPTSTime, b::gkrPTSTime, 9, 3},
    };
    for (const Parameter& p : parameters) {
        EXPECT_EQ(p.driver.group * 100 + p.driver.index, p.group * 100 + p.index)
            << "the driver's " << p.name << " parameter";
        EXPECT_EQ(p.board.group * 100 + p.board.index, p.group * 100 + p.index)
            << "the simulated microcode's " << p.name << " parameter";
    }
}

TEST(EncoderWire, TheMicrocodeMaps) {
    namespace d = doz;
    namespace b = simdoz;
    const Pin pins[] = {
        {"authoring map length", d::gknAuthoringMapLength, b::gknAuthoringMapLength, 43},
        {"parameter block entry", d::keAddressParameterBlock, b::keAddressParameterBlock, 1},
        {"X clip entry", d::keAddressXClip, b::keAddressXClip, 2},
        {"Y clip entry", d::keAddressYClip, b::keAddressYClip, 3},
        {"B table entry", d::keAddressBTable, b::keAddressBTable, 4},
        {"P table entry", d::keAddressPTable, b::keAddressPTable, 5},
        {"start entry", d::keAddressStart, b::keAddressStart, 9},
        {"messages entry", d::keAddressMessages, b::keAddressMessages, 10},
        {"VBV bits entry", d::keAddressVBVBits, b::keAddressVBVBits, 21},
        {"audio start entry", d::keAddressAudioStart, b::keAddressAudioStart, 26},
        {"role entry", d::keAddressRole, b::keAddressRole, 38},
        {"block bit rate word", d::keBlockBitRate, b::keBlockBitRate, 3},
        {"block VBV word", d::keBlockVBVBits, b::keBlockVBVBits, 6},
        {"block words", d::keBlockWords, b::keBlockWords, 9},
        {"X clip first", d::gkrXClip.first, b::gkrXClip.first, 0x100E1C0},
        {"X clip inner", d::gkrXClip.inner, b::gkrXClip.inner, 0xE1C0},
        {"X clip last", d::gkrXClip.last, b::gkrXClip.last, 0xE100},
        {"Y clip first", d::gkrYClip.first, b::gkrYClip.first, 0x40007},
        {"Y clip inner", d::gkrYClip.inner, b::gkrYClip.inner, 7},
        {"Y clip last", d::gkrYClip.last, b::gkrYClip.last, 4},
        {"broadcast map length", d::gknBroadcastMapLength, b::gknBroadcastMapLength, 75},
        {"width entry", d::keEntryWidth, b::keEntryWidth, 2},
        {"height entry", d::keEntryHeight, b::keEntryHeight, 3},
        {"N entry", d::keEntryIntraDistance, b::keEntryIntraDistance, 5},
        {"R entry", d::keEntryHeaderlessGroups, b::keEntryHeaderlessGroups, 7},
        {"aspect entry", d::keEntryPelAspectRatio, b::keEntryPelAspectRatio, 9},
        {"command entry", d::keEntryCommand, b::keEntryCommand, 12},
        {"audio start word entry", d::keEntryAudioStart, b::keEntryAudioStart, 15},
        {"bits per field entry", d::keEntryBitsPerField, b::keEntryBitsPerField, 17},
        {"VBV entry", d::keEntryVBVBits, b::keEntryVBVBits, 18},
        {"bit rate entry", d::keEntryBitRate, b::keEntryBitRate, 27},
        {"transport entry", d::keEntryTransport, b::keEntryTransport, 28},
        {"chip index entry", d::keEntryChipIndex, b::keEntryChipIndex, 31},
        {"chip ids entry", d::keEntryChipIDs, b::keEntryChipIDs, 32},
        {"start address entry", d::keEntryStart, b::keEntryStart, 38},
        {"output time code entry", d::keEntryOutputTimecode, b::keEntryOutputTimecode, 68},
        {"FO mode word", d::keFixedMode, b::keFixedMode, 0x386},
        {"FO mode bit", d::gknModeFO, b::gknModeFO, 2},
        {"report ready word", d::keFixedReportReady, b::keFixedReportReady, 0x3D2},
        {"report valid word", d::keFixedReportValid, b::keFixedReportValid, 0x3EB},
        {"report sum word", d::keFixedReportQuantizerSum, b::keFixedReportQuantizerSum, 0x3EC},
        {"report type word", d::keFixedReportType, b::keFixedReportType, 0x3EF},
        {"variable rate word", d::keFixedVariableRate, b::keFixedVariableRate, 0x4E7},
        {"quantizer word", d::keFixedQuantizerScaleCode, b::keFixedQuantizerScaleCode, 0x4E8},
        {"new rate command", d::keCommandNewRate, b::keCommandNewRate, 2},
        {"run transport", d::keWordRun, b::keWordRun, 0},
        {"stop transport", d::keWordStop, b::keWordStop, 2},
        {"pause transport", d::keWordPause, b::keWordPause, 3},
        {"idle transport", d::keWordIdle, b::keWordIdle, 4},
        {"non-FO stop transport", d::keWordStopNonFO, b::keWordStopNonFO, 6},
        {"bits per field", d::BitsPerField(15000000, 29970), b::BitsPerField(15000000, 29970),
         250250},
    };
    Check(pins);
}

// The groups that the video microcode codes: at most 36 pictures, a reference distance of 1 to 3
// that divides the intra distance, which divides the group, and a header at most every 32 groups.
TEST(EncoderWire, TheGroupsOfPicturesThatTheMicrocodeCodes) {
    struct Group {
        uint32_t size, intraDistance, referenceDistance, repeatInterval;
        bool codable;
    };
    const Group groups[] = {
        {15, 15, 3, 1, true},   {36, 12, 3, 0, true},  {37, 37, 1, 1, false}, {12, 12, 1, 32, true},
        {12, 12, 1, 33, false}, {12, 12, 4, 1, false}, {12, 0, 1, 1, false},  {12, 12, 0, 1, false},
        {6, 12, 3, 1, false},   {15, 6, 3, 1, false},  {12, 6, 4, 1, false},  {12, 4, 3, 1, false},
        {1, 1, 1, 1, true},
    };
    for (const Group& group : groups) {
        SCOPED_TRACE(testing::Message() << group.size << "/" << group.intraDistance << "/"
                                        << group.referenceDistance << "/" << group.repeatInterval);
        KSCMPEGVideoEncoderGOP driver;
        driver.size = group.size;
        driver.intraDistance = group.intraDistance;
        driver.referenceDistance = group.referenceDistance;
        driver.uncertainty = 0;
        driver.repeatInterval = group.repeatInterval;
        KSCString rule;
        EXPECT_EQ(bool(driver.Validate(rule)), group.codable) << "the driver: " << rule.Text();
        const simdoz::trGroupOfPictures board{group.size, group.intraDistance,
                                              group.referenceDistance, group.repeatInterval};
        EXPECT_EQ(board.IsCodable(), group.codable) << "the simulated board";
    }
}

}  // namespace
