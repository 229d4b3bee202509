// Where DOZ microcode keeps its variables, and what the host and the microcode say to each other.
#pragma once

#include <cstdint>

namespace doz {

// Holds the key of the image that was downloaded into a chip.
constexpr uint32_t gknKeyAddress = 0x7FFFF;

// What the microcode writes into the audio-start word once the audio may start.
constexpr uint32_t gknAudioMayStart = 2;

// Of an aspect ratio, the microcode gets the code that goes into the sequence header.
constexpr uint32_t gknAspectMask = 15;

// The bits that every device id has above the four that tell the chips apart.
constexpr uint32_t gknDeviceIDHighBits = 0xF0;

// ---- Authoring microcode ----

// The entries of its map: DRAM word addresses.
enum tkeAddress : uint32_t {
    keAddressParameterBlock = 1,  // the 4500's nine words
    keAddressXClip = 2,
    keAddressYClip = 3,
    keAddressBTable = 4,
    keAddressPTable = 5,
    keAddressNarrowWindows = 6,
    keAddressWideWindows = 7,
    keAddressStart = 9,
    keAddressMessages = 10,
    keAddressBitRate = 18,
    keAddressVBVReciprocal = 19,
    keAddressVBVInitialBits = 20,
    keAddressVBVBits = 21,
    keAddressTicksPerBit = 22,
    keAddressWord24 = 24,  // those that are named by number get constants of unknown meaning
    keAddressBlock25 = 25,
    keAddressAudioStart = 26,
    keAddressAudioStartPointer = 27,
    keAddressSTC = 28,
    keAddressWord29 = 29,
    keAddressWord30 = 30,
    keAddressWord31 = 31,
    keAddressFirstParameter = 32,
    keAddressSecondParameter = 33,
    keAddressThirdParameter = 34,
    keAddressPackedParameters = 35,
    keAddressWord36 = 36,
    keAddressWord37 = 37,
    keAddressRole = 38,
    keAddressFirstDeviceID = 39,  // and three more entries
};

constexpr uint32_t gknAuthoringMapLength = 43;
constexpr uint32_t gknAuthoringEntry0Default = 10;
constexpr uint32_t gknMessagesDefault = 0x7F900;
constexpr uint32_t gknBlock25Words = 8;
constexpr uint32_t gknRoles = 4;

// The words at `keAddressParameterBlock`.
enum tkeBlockWord : uint32_t {
    keBlockBitsPerMacroblock = 0,
    keBlockBitRate = 3,
    keBlockVBVReciprocal,
    keBlockVBVInitialBits,
    keBlockVBVBits,
    keBlockTicksPerBit,
    keBlockBitsPerPicture,
    keBlockWords,
};

// The clip tables have a word for each column or line, and mark the first and the last macroblock.
struct trClipWords {
    uint32_t first;
    uint32_t inner;
    uint32_t last;
};
constexpr trClipWords gkrXClip{0x100E1C0, 0xE1C0, 0xE100};
constexpr trClipWords gkrYClip{0x40007, 7, 4};
constexpr uint32_t gknMacroblockSize = 16;

// The words of the message area. A ring is empty when its head, the next free word, is its tail.
enum tkeOffset : uint32_t {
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

constexpr uint32_t RingWordsBetween(uint32_t from, uint32_t to) {
    return (to - from) % gknRingWords;
}

enum tkeMsg : uint32_t {
    keMsgOutputTimecode = 1,
    keMsgDefaults = 2,
    keMsgStart = 3,  // these four and `keMsgSetTimecode` go through the priority word
    keMsgStop = 4,
    keMsgPause = 5,
    keMsgContinue = 6,
    keMsgParameters = 8,
    keMsgPictureReport = 9,
    keMsgSceneChange = 10,
    keMsgSetTimecode = 14,
    keMsgFilter = 16,
};

// The length counts the header too. In the priority word it is 0 once the command has been taken.
constexpr uint32_t MsgHeader(tkeMsg id, uint32_t length) {
    return length << 16 | id;
}
constexpr uint32_t MsgLength(uint32_t header) {
    return header >> 16;
}
constexpr tkeMsg MsgID(uint32_t header) {
    return static_cast<tkeMsg>(header & 0xFFFF);
}

// The first data word of every message in the host's ring.
constexpr uint32_t gknMsgLead = 0x19000000;

// A `keMsgParameters` has a group and then pairs of an index and a value.
struct trParameter {
    uint32_t group;
    uint32_t index;
};
constexpr trParameter gkrWindowOffset{2, 3};
constexpr trParameter gkrInputPolarity{2, 5};
constexpr trParameter gkrBitRate{3, 1};
constexpr trParameter gkrVBVSize{3, 2};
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

// Frame rates, by the video standard of `keMsgDefaults` and by the value of `gkrTimecodeRate`.
constexpr uint32_t gkaStandardRates[] = {29970, 23976, 25000};
constexpr uint32_t gkaTimecodeRates[] = {23976, 24000, 25000, 29970, 30000};

enum tkeFilterItem : uint32_t {
    keFilterEvenFieldLuma = 1,
    keFilterOddFieldLuma,
    keFilterChroma,
    keFilterSecondField,
    keFilterThirdField,
    keFilterFirstField,
};

// The data of a `keMsgPictureReport`.
enum tkeReportWord : uint32_t {
    keReportType = 2,  // 0 for I, 1 for P, 2 for B
    keReportQuality = 4,
    keReportDetail = 5,
    keReportQuantizerSum = 6,
    keReportValid = 7,
    keReportWords = 8,
};

// ---- Broadcast microcode ----

// The entries of its map: DRAM word addresses.
enum tkeEntry : uint32_t {
    keEntryFOOptions = 1,
    keEntryWidth = 2,  // the size is known only to the 4700 and the 4710
    keEntryHeight = 3,
    keEntryIntraDistance = 5,
    keEntryHeaderlessGroups = 7,  // between two sequence headers
    keEntryInputPolarity = 8,
    keEntryPelAspectRatio = 9,
    keEntryCommand = 12,
    keEntryPES = 13,
    keEntryAudioStartPointer = 14,
    keEntryAudioStart = 15,
    keEntrySTC = 16,
    keEntryBitsPerField = 17,
    keEntryVBVBits = 18,
    keEntryBitRate = 27,
    keEntryTransport = 28,
    keEntryChipIndex = 31,
    keEntryChipIDs = 32,  // a word for each chip
    keEntryWord33 = 33,
    keEntryWord34 = 34,
    keEntryWord35 = 35,
    keEntryWord36 = 36,
    keEntryWord37 = 37,
    keEntryStart = 38,
    keEntryOutputTimecode = 68,
};

constexpr uint32_t gknBroadcastMapLength = 75;

// No word gives M: there are always two B pictures in a row.
constexpr uint32_t gknBroadcastReferenceDistance = 3;

// The words that are in no map.
enum tkeFixedWord : uint32_t {
    keFixedMode = 0x386,
    keFixedReportReady = 0x3D2,
    keFixedReportBroadcast = 0x3E8,
    keFixedReportValid = 0x3EB,
    keFixedReportQuantizerSum = 0x3EC,
    keFixedReportQuality = 0x3ED,
    keFixedReportDetail = 0x3EE,
    keFixedReportType = 0x3EF,  // 1 for I, 2 for P, 4 for B
    keFixedVariableRate = 0x4E7,
    keFixedQuantizerScaleCode = 0x4E8,
};

constexpr uint32_t gknModeFO = 1 << 1;

enum tkeCommandWord : uint32_t { keCommandTaken = 0, keCommandNewRate = 2 };

enum tkeTransportWord : uint32_t {
    keWordRun = 0,
    keWordStop = 2,
    keWordPause = 3,
    keWordIdle = 4,  // from the microcode
    keWordStopNonFO = 6,
};

// The frame rate is in thousandths, and at least 2.
constexpr uint32_t BitsPerField(uint32_t bitsPerSecond, uint32_t frameRate) {
    return static_cast<uint32_t>(uint64_t{bitsPerSecond} * 250 / (frameRate / 2));
}

// The fields of the output time code; the frames are in the lowest bits.
constexpr uint32_t gknHoursShift = 19;
constexpr uint32_t gknMinutesShift = 13;
constexpr uint32_t gknSecondsShift = 6;
constexpr uint32_t gknHoursMask = 31;
constexpr uint32_t gknTimecodeFieldMask = 63;

}  // namespace doz
