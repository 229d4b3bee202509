// The driver and the simulated board describe the decoder board apart. Both must give the board's
// own numbers, so each value is checked on each side against the number itself.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/ksproduct.h"
#include "mpeg2dec/ksdecfiles.h"
#include "mpeg2dec/ksdecprotocol.h"
#include "mpeg2dec/ksm2decdev.h"
#include "sim/kssimboard.h"
#include "sim/kssimdecboard.h"

namespace {

namespace board = simdec;

// One number of the board's interface as up to two sides state it. The two sides name their
// constants differently, so a row in a table is what pairs them.
struct trWireValue {
    // Printed after "the driver's" or "the simulated board's", so it is worded to follow either.
    const char* name;
    std::optional<uint32_t> driver;  // none where only the board needs it, or only the driver
    std::optional<uint32_t> simulated;
    // Written out as a literal. If the two sides were only compared with each other, the same
    // wrong change made to both would pass.
    uint32_t expected;
};

// Checks the sides that a row fills in and passes over an empty one; a row with both sides empty
// would check nothing. Failures do not stop the loop, so one run names every value that differs.
void ExpectEach(const std::initializer_list<trWireValue>& values) {
    for (const auto& [name, driver, simulated, expected] : values) {
        // This asks whether a value is present, not whether it is nonzero. Several rows expect 0,
        // such as the address register, and they must still be compared.
        if (driver) {
            EXPECT_EQ(*driver, expected) << "the driver's " << name;
        }
        if (simulated) {
            EXPECT_EQ(*simulated, expected) << "the simulated board's " << name;
        }
    }
}

// The rows mix three kinds of number: register offsets, bit masks and values of a field. Run,
// reset and halt are values within the control field 0x0007, not bits of their own: halt is 7 and
// contains the bit of run, 2, so the masked field has to be compared as a whole. The mask 0x3F
// covers the PAL output bit 0x10 but neither enable bit, 0x40 or 0x80. The last row pins half the
// driver's stream buffer, 0x40000, which is 16 times the FIFO size of 16384.
TEST(DecoderWire, TheRegistersAndTheirBits) {
    ExpectEach({
        {"address register", keDecRegAddress, board::keRegAddress, 0},
        {"SRAM data register", keDecRegSRAM, board::keRegSRAM, 4},
        {"SRA", keDecRegSRA, board::keRegStatusA, 8},
        {"SRB", keDecRegSRB, board::keRegStatusB, 12},
        {"FIFO data register", keDecRegFIFO, board::keRegFIFO, 20},
        {"dual-port RAM data register", keDecRegDPRAM, board::keRegDPRAM, 28},

        {"SRA control field", keSRAControl, board::keSRAControlField, 0x0007},
        {"SRA run", keSRARun, board::keSRAControlRun, 2},
        {"SRA reset", keSRAReset, board::keSRAControlReset, 5},
        {"SRA halt", keSRAHalt, board::keSRAControlHalt, 7},
        {"SRA replies waiting", keSRAMessages, board::keSRARepliesWaiting, 0x0400},
        {"SRA FIFO not empty", keSRANotEmpty, board::keSRAFIFONotEmpty, 0x2000},
        {"SRA FIFO not half full", keSRANotHalf, board::keSRAFIFONotHalfFull, 0x4000},
        {"SRA FIFO not full", keSRANotFull, board::keSRAFIFONotFull, 0x8000},

        {"SRB serial output PAL", keSRBSerialPAL, board::keSRBSerialOutputPAL, 0x10},
        {"SRB bits a reset keeps", keSRBOutputs, std::nullopt, 0x3F},
        {"SRB FIFO enable", keSRBFIFOEnable, board::keSRBFIFORunning, 0x40},
        {"SRB processor enable", keSRBProcessorEnable, board::keSRBProcessorOn, 0x80},

        {"FIFO size", gknDecoderFIFOSize, board::gknFIFOSize, 16384},
        {"word size", gknDecoderWordSize, board::gknWordSize, 4},
        {"board level after a start", gknDecoderStreamBufferSize / 2, std::nullopt, 0x40000},
    });
}

// The two rings of 256 lie end to end and finish at 512, exactly where the indices begin, so a
// larger ring would run into them. The index order is not the same for both rings: commands have
// read before write, at 512 and 513, but replies have write before read, at 514 and 515. One pair
// can therefore not be derived from the other by adding 2. The two signals take the last two
// places of the 1024.
TEST(DecoderWire, TheDualPortRAM) {
    ExpectEach({
        {"command ring", keDPRAMCommands, board::kePortCommandRing, 0x000},
        {"reply ring", keDPRAMReplies, board::kePortReplyRing, 0x100},
        {"command read index", keDPRAMCommandRead, board::kePortCommandRead, 512},
        {"command write index", keDPRAMCommandWrite, board::kePortCommandWrite, 513},
        {"reply write index", keDPRAMReplyWrite, board::kePortReplyWrite, 514},
        {"reply read index", keDPRAMReplyRead, board::kePortReplyRead, 515},
        {"acknowledgement", keDPRAMAck, board::kePortAcknowledgement, 516},
        {"heartbeat", keDPRAMHeartbeat, board::kePortHeartbeat, 517},
        {"signal to the host", keDPRAMSignalToHost, board::kePortSignalToHost, 1022},
        {"signal to the board", keDPRAMSignalToBoard, board::kePortSignalToBoard, 1023},
        {"size", gknDecoderDPRAMSize, board::gknPortSize, 1024},
        {"ring size", gknDecoderRingSize, board::gknRingSize, 256},
        {"acknowledgement value", gknDecoderAck, board::gknStarted, 0xAA},
        {"signal value", std::nullopt, board::gknSignalled, 0xAA},
        {"cleared signal", std::nullopt, board::gknSignalClear, 0},
        {"message header", gknDecoderMessageHeader, board::gknMessageHeader, 2},
    });
}

// The numbers rise through the table but leave gaps, so a message cannot be numbered by counting
// on from its neighbour: left attenuation is 70 and right attenuation 72. Messages with similar
// names are separate and far apart, such as mute at 74 and direct mute at 4, or play at 41 and
// play pictures at 81. A new message needs its row here with the number spelt out, since the two
// sides declare their constants independently.
TEST(DecoderWire, TheMessages) {
    ExpectEach({
        {"audio data", keDecMsgAudioData, board::keMsgAudioData, 1},
        {"direct mute", keDecMsgMuteDirect, board::keMsgMuteDirect, 4},
        {"sampling rate", keDecMsgSamplingRate, board::keMsgSamplingRate, 6},
        {"first set-up", keDecMsgSetUpFirst, board::keMsgSettingsFirst, 13},
        {"second set-up", keDecMsgSetUpSecond, board::keMsgSettingsSecond, 15},
        {"DRAM table", keDecMsgDRAMTable, board::keMsgDRAMTable, 16},
        {"DRAM table taken", keDecMsgDRAMTableTaken, board::keMsgDRAMTableTaken, 18},
        {"instruction table", keDecMsgInstructionTable, board::keMsgInstructions, 20},
        {"prefilled", keDecMsgPrefilled, board::keMsgPrefilled, 21},
        {"decode", keDecMsgDecode, board::keMsgDecode, 23},
        {"hardware state", keDecMsgHardwareState, board::keMsgHardwareState, 24},
        {"stop", keDecMsgStop, board::keMsgStop, 25},
        {"stream type", keDecMsgStreamType, board::keMsgStreamType, 26},
        {"multiplexed data", keDecMsgMultiplexedData, board::keMsgMultiplexedData, 28},
        {"drained", keDecMsgDrained, board::keMsgDrained, 34},
        {"time", keDecMsgTime, board::keMsgTime, 35},
        {"continue", keDecMsgContinue, board::keMsgContinue, 36},
        {"fast forward", keDecMsgFastForward, board::keMsgFastForward, 37},
        {"pause", keDecMsgPause, board::keMsgPause, 38},
        {"slow", keDecMsgSlow, board::keMsgSlow, 40},
        {"play", keDecMsgPlay, board::keMsgPlay, 41},
        {"step", keDecMsgStep, board::keMsgStep, 42},
        {"decoding", keDecMsgDecoding, board::keMsgDecoding, 43},
        {"blank", keDecMsgBlank, board::keMsgBlank, 45},
        {"video standard", keDecMsgVideoStandard, board::keMsgVideoStandard, 47},
        {"video data", keDecMsgVideoData, board::keMsgVideoData, 48},
        {"video size", keDecMsgVideoSize, board::keMsgVideoSize, 56},
        {"end of stream", keDecMsgEndOfStream, board::keMsgEndOfStream, 61},
        {"played out", keDecMsgPlayedOut, board::keMsgPlayedOut, 62},
        {"colour bars", keDecMsgColorBars, board::keMsgColorBars, 63},
        {"video status", keDecMsgVideoStatus, board::keMsgVideoStatus, 64},
        {"genlock delay", keDecMsgGenlockDelay, board::keMsgGenlockDelay, 65},
        {"set genlock delay", keDecMsgSetGenlockDelay, board::keMsgSetGenlockDelay, 66},
        {"genlock", keDecMsgGenlock, board::keMsgGenlock, 68},
        {"left attenuation", keDecMsgAttenuationLeft, board::keMsgAttenuationLeft, 70},
        {"right attenuation", keDecMsgAttenuationRight, board::keMsgAttenuationRight, 72},
        {"mute", keDecMsgMute, board::keMsgMute, 74},
        {"proceed", keDecMsgProceed, board::keMsgProceed, 76},
        {"scan", keDecMsgScan, board::keMsgScan, 77},
        {"board identifier", keDecMsgBoardID, board::keMsgBoardID, 78},
        {"stop frozen", keDecMsgStopFrozen, board::keMsgStopFrozen, 79},
        {"play pictures", keDecMsgPlayFrames, board::keMsgPlayPictures, 81},
        {"decode midstream", keDecMsgDecodeMidstream, board::keMsgDecodeMidstream, 82},
    });
}

// Zero is a real value for both stream type and standard, elementary video and NTSC, so a zero
// there cannot mean that nothing was chosen. Rows with one side empty hold numbers that only the
// driver or only the simulated board declares. The end-of-stream sentinel is one of them and is
// not the end-of-stream message, which is 61 in the table above.
TEST(DecoderWire, TheStreamTypesStandardsAndProducts) {
    ExpectEach({
        {"elementary video", keBoardVideo, board::keStreamVideo, 0},
        {"elementary audio", keBoardAudio, board::keStreamAudio, 1},
        {"MPEG-1 system", keBoardMPEG1System, board::keStreamMPEG1System, 2},
        {"MPEG-2 program", keBoardMPEG2Program, board::keStreamMPEG2Program, 3},
        {"MPEG-2 transport", keBoardMPEG2Transport, board::keStreamMPEG2Transport, 4},
        {"separate video and audio", keBoardSeparate, board::keStreamSeparate, 5},
        {"NTSC", keBoardNTSC, board::keStandardNTSC, 0},
        {"PAL", keBoardPAL, board::keStandardPAL, 1},
        {"third standard", keBoardThirdStandard, board::keStandardThird, 2},

        {"analog decoder", KSCProduct::keTypeM2D, board::gknProductAnalog, 16},
        {"serial digital decoder", KSCProduct::keTypeM2DSDI, board::gknProductSerialDigital, 96},
        {"analog revision with a serial output", std::nullopt, board::gknSerialAnalogRevision, 3},
        {"serial output settling, ms", std::nullopt, board::gknSerialSettleMilliseconds, 40},
        {"end-of-stream sentinel", static_cast<uint32_t>(khEndOfStream), std::nullopt, 0x454E4453},
        {"instruction table limit", gknInstructionTableLimit, std::nullopt, 8192},
        {"DRAM table limit", gknDRAMTableLimit, std::nullopt, 61440},
    });
    // Text does not fit the numeric rows, so the maker's name is compared here, by its characters
    // and not by its address.
    EXPECT_STREQ(KSCProduct::gkszManufacturer, "KSQ");
    EXPECT_STREQ(KSCSimBoard::gkszMaker, "KSQ");
}

// The driver and the simulated board each name the data files on their own, so a name changed on
// one side alone must fail here. There is a single microcode file, while the instruction and DRAM
// tables come in an NTSC and a PAL version; pinning each name in its own row also shows a swap of
// the two standards. The comparison is exact, down to the case of the letters, which matters on
// file systems that distinguish it.
TEST(DecoderWire, TheDataFiles) {
    const struct {
        const char* driver;
        const char* simulated;
        const char* expected;
    } files[] = {
        {gkszDecoderMicrocode, board::gkszMicrocode, "ksm2demb.dat"},
        {gkDecoderTablesNTSC.instructions, board::gkszInstructionsNTSC, "imemntsc.bin"},
        {gkDecoderTablesPAL.instructions, board::gkszInstructionsPAL, "imempal.bin"},
        {gkDecoderTablesNTSC.dram, board::gkszDRAMNTSC, "dramntsc.bin"},
        {gkDecoderTablesPAL.dram, board::gkszDRAMPAL, "drampal.bin"},
    };
    for (const auto& [driver, simulated, expected] : files) {
        EXPECT_STREQ(driver, expected) << "the driver's";
        EXPECT_STREQ(simulated, expected) << "the simulated board's";
    }
}

}  // namespace
