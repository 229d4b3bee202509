// What DOZ encoder microcode is, as its makers describe it to a host's programmer: the products,
// the chips that each uses, where its variables lie in a chip's DRAM, and the messages and words
// through which a host speaks to it. The stand-in microcode takes its rules from here alone.
#pragma once

#include <array>
#include <cstdint>

namespace simdoz {

// ---- Products, and the low four bits of the device ids of their chips in working order ----

enum teProduct : uint32_t {
    keProduct4400 = 4400,  // half resolution MPEG-2, authoring, four chips
    keProduct4500 = 4500,  // SIF MPEG-1, authoring, two chips
    keProduct4550 = 4550,  // SIF MPEG-1, authoring, four chips
    keProduct4700 = 4700,  // full resolution MPEG-2, broadcast, NTSC on twelve chips, film on 13
    keProduct4710 = 4710,  // the same for PAL
    keProduct4750 = 4750,  // full resolution MPEG-1, broadcast FO, NTSC
    keProduct4760 = 4760,  // the same for PAL
};

constexpr uint32_t gknMaxChips = 16;
constexpr uint32_t gknRoles = 4;  // the chips of a four-chip authoring model
constexpr std::array<uint32_t, 8> gkaChips4750{3, 2, 6, 7, 5, 10, 15, 11};
constexpr std::array<uint32_t, 9> gkaChips4760{3, 2, 6, 7, 5, 10, 13, 15, 11};
constexpr std::array<uint32_t, 13> gkaChips47x0{3, 2, 6, 7, 5, 10, 13, 15, 11, 1, 4, 9, 12};

// The image of a chip ends with the key of the image in its last DRAM word.
constexpr uint32_t gknKeyAddress = 0x7FFFF;

// The audio-start word, once the audio may start.
constexpr uint32_t gknAudioMayStart = 2;

// Frame rates in thousandths, by the video standard of the defaults message and by the time-code
// rate code.
constexpr std::array<uint32_t, 3> gkaStandardRates{29970, 23976, 25000};
constexpr std::array<uint32_t, 5> gkaTimecodeRates{23976, 24000, 25000, 29970, 30000};

// ---- Authoring microcode ----

// Its map: the DRAM word addresses of its variables, by entry.
enum teAddress : uint32_t {
    keAddressParameterBlock = 1,  // the nine words of the 4500
    keAddressXClip = 2,
    keAddressYClip = 3,
    keAddressBTable = 4,
    keAddressPTable = 5,
    keAddressNarrowWindows = 6,
    keAddressWideWindows = 7,
    keAddressStart = 9,
    keAddressMessages = 10,
    keAddressVBVBits = 21,
    keAddressBlock25 = 25,
    keAddressAudioStart = 26,
    keAddressRole = 38,
};
constexpr uint32_t gknAuthoringMapLength = 43;
constexpr uint32_t gknAuthoringEntry0 = 10;
constexpr uint32_t gknBlock25Words = 8;

// The parameter block of the 4500, by word.
enum teBlockWord : uint32_t {
    keBlockBitRate = 3,
    keBlockVBVBits = 6,
    keBlockWords = 9,
};

// The clip tables have a word for each column or line; the first and the last differ.
struct trClipWords {
    uint32_t first;
    uint32_t inner;
    uint32_t last;
};
constexpr trClipWords gkrXClip{0x100E1C0, 0xE1C0, 0xE100};
constexpr trClipWords gkrYClip{0x40007, 7, 4};
constexpr uint32_t gknMacroblockSize = 16;

// The message area, by word.
enum teOffset : uint32_t {
    keOffsetHostRing = 0,
    keOffsetHostHead = 256,
    keOffsetHostTail = 257,
    keOffsetReportRing = 258,
    keOffsetReportHead = 514,
    keOffsetReportTail = 515,
    keOffsetPriority = 516,
    keOffsetPriorityParameter = 517,
    keOffsetTimecode = 519,
};
constexpr uint32_t gknRingWords = 256;
constexpr uint32_t gknMessageAreaWords = 520;

// The time-code word has a byte each for the hours, minutes, seconds and frames, in that order.
constexpr uint32_t gknTimecodeFramesByte = 0xFF;

constexpr uint32_t RingWordsBetween(uint32_t from, uint32_t to) {
    return (to - from) % gknRingWords;
}

enum teMsg : uint32_t {
    keMsgOutputTimecode = 1,
    keMsgDefaults = 2,
    keMsgStart = 3,
    keMsgStop = 4,
    keMsgPause = 5,
    keMsgContinue = 6,
    keMsgParameters = 8,
    keMsgPictureReport = 9,
    keMsgSceneChange = 10,
    keMsgSetTimecode = 14,
    keMsgFilter = 16,
};

// A header has the length of the whole message in words in its upper half, and the id below.
constexpr uint32_t MsgHeader(teMsg id, uint32_t length) {
    return length << 16 | id;
}
constexpr uint32_t MsgLength(uint32_t header) {
    return header >> 16;
}
constexpr teMsg MsgID(uint32_t header) {
    return static_cast<teMsg>(header & 0xFFFF);
}

// How many data words each message from the host has, the lead word included; 0 for any count.
constexpr uint32_t MsgDataWords(teMsg id) {
    switch (id) {
    case keMsgOutputTimecode:
    case keMsgDefaults:
    case keMsgSceneChange:
        return 2;
    default:
        return 0;
    }
}

constexpr uint32_t gknMsgLead = 0x19000000;

// A parameters message has a group, and then pairs of an index and a value.
struct trParameter {
    uint32_t group;
    uint32_t index;
};
constexpr trParameter gkrWindowOffset{2, 3};
constexpr trParameter gkrInputPolarity{2, 5};
constexpr trParameter gkrBitRate{3, 1};  // in units of 400 bit/s
constexpr trParameter gkrVBVSize{3, 2};  // in units of 2048 bytes
constexpr trParameter gkrVBVInitialBits{3, 3};
constexpr trParameter gkrQuantizerScaleCode{3, 4};  // 0 for a constant rate
constexpr trParameter gkrPelAspectRatio{4, 2};
constexpr trParameter gkrTimecodeRate{4, 4};
constexpr trParameter gkrGOPSize{5, 1};
constexpr trParameter gkrIntraDistance{5, 2};
constexpr trParameter gkrReferenceDistance{5, 3};
constexpr trParameter gkrRepeatInterval{5, 5};
constexpr trParameter gkrSliceHeaderInterval{6, 1};
constexpr trParameter gkrPTSInsertion{9, 2};
constexpr trParameter gkrPTSTime{9, 3};
constexpr std::array<trParameter, 15> gkaParameters{gkrWindowOffset,
                                                    gkrInputPolarity,
                                                    gkrBitRate,
                                                    gkrVBVSize,
                                                    gkrVBVInitialBits,
                                                    gkrQuantizerScaleCode,
                                                    gkrPelAspectRatio,
                                                    gkrTimecodeRate,
                                                    gkrGOPSize,
                                                    gkrIntraDistance,
                                                    gkrReferenceDistance,
                                                    gkrRepeatInterval,
                                                    gkrSliceHeaderInterval,
                                                    gkrPTSInsertion,
                                                    gkrPTSTime};

// A group of pictures as those parameters give it: `size` pictures, an intra picture every
// `intraDistance`, a reference picture every `referenceDistance`, and a sequence header before
// every `repeatInterval`-th group (0: before the first alone). At reset the microcode codes groups
// of 15 with two B pictures between references and a header before each.
struct trGroupOfPictures {
    // The most that the microcode's buffers and counters hold.
    static constexpr uint32_t gknMaxSize = 36;
    static constexpr uint32_t gknMaxReferenceDistance = 3;
    static constexpr uint32_t gknMaxRepeatInterval = 32;

    uint32_t size = 15;
    uint32_t intraDistance = 15;
    uint32_t referenceDistance = 3;
    uint32_t repeatInterval = 1;

    // Within those limits, with whole intra periods in a group and whole reference periods in an
    // intra period.
    constexpr bool IsCodable() const {
        return intraDistance >= 1 && referenceDistance >= 1 &&
               referenceDistance <= gknMaxReferenceDistance && size >= intraDistance &&
               size <= gknMaxSize && size % intraDistance == 0 &&
               intraDistance % referenceDistance == 0 && repeatInterval <= gknMaxRepeatInterval;
    }
};

constexpr uint32_t gknBitRateUnit = 400;    // bit/s
constexpr uint32_t gknVBVUnitBits = 16384;  // 2048 bytes
constexpr uint32_t gknVariableRateUnits = 0x3FFFF;

// Items of the filter message.
constexpr uint32_t gknFilterItemFirst = 1;
constexpr uint32_t gknFilterItemLast = 6;

// A picture report: its words after the header.
enum teReportWord : uint32_t {
    keReportType = 2,  // 0 I, 1 P, 2 B
    keReportQuantizerSum = 6,
    keReportValid = 7,
    keReportWords = 8,
};

// ---- Broadcast microcode ----

// Its map, by entry.
enum teEntry : uint32_t {
    keEntryWidth = 2,
    keEntryHeight = 3,
    keEntryIntraDistance = 5,
    keEntryHeaderlessGroups = 7,
    keEntryPelAspectRatio = 9,
    keEntryCommand = 12,
    keEntryAudioStart = 15,
    keEntryBitsPerField = 17,
    keEntryVBVBits = 18,
    keEntryBitRate = 27,
    keEntryTransport = 28,
    keEntryChipIndex = 31,
    keEntryChipIDs = 32,
    keEntryStart = 38,
    keEntryOutputTimecode = 68,
};
constexpr uint32_t gknBroadcastMapLength = 75;

// Words at fixed DRAM addresses.
enum teFixedWord : uint32_t {
    keFixedMode = 0x386,
    keFixedReportReady = 0x3D2,
    keFixedReportValid = 0x3EB,
    keFixedReportQuantizerSum = 0x3EC,
    keFixedReportType = 0x3EF,  // 1 I, 2 P, 4 B
    keFixedVariableRate = 0x4E7,
    keFixedQuantizerScaleCode = 0x4E8,
};
constexpr uint32_t gknModeFO = 0x2;

enum teCommandWord : uint32_t { keCommandTaken = 0, keCommandNewRate = 2 };

enum teTransportWord : uint32_t {
    keWordRun = 0,
    keWordStop = 2,
    keWordPause = 3,
    keWordIdle = 4,
    keWordStopNonFO = 6,
};

// Of a frame rate in thousandths.
constexpr uint32_t BitsPerField(uint32_t bitsPerSecond, uint32_t frameRate) {
    return static_cast<uint32_t>(uint64_t{bitsPerSecond} * 250 / (frameRate / 2));
}

// The output time code has the frames in its lowest bits.
constexpr uint32_t gknHoursShift = 19;
constexpr uint32_t gknMinutesShift = 13;
constexpr uint32_t gknSecondsShift = 6;
constexpr uint32_t gknHoursMask = 31;
constexpr uint32_t gknTimecodeFieldMask = 63;

}  // namespace simdoz
