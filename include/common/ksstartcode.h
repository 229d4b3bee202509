// Start codes of ISO 11172 and ISO 13818, and the search for them.
#pragma once

#include <cstddef>
#include <vector>

#include "common/kstypes.h"

// The bytes 00 00 01 and a value.
inline constexpr uint32_t gknStartCodePrefix = 0x000001;
inline constexpr uint32_t gknStartCodePrefixSize = 3;
inline constexpr uint32_t gknStartCodeSize = 4;

// The byte after the prefix. From `keCodeProgramStreamMap` up it is a packet's stream_id.
enum teStartCode : uint32_t {
    keCodePicture = 0x00,
    keCodeSliceFirst = 0x01,
    keCodeSliceLast = 0xAF,
    keCodeUserData = 0xB2,
    keCodeSequenceHeader = 0xB3,
    keCodeSequenceError = 0xB4,
    keCodeExtension = 0xB5,
    keCodeSequenceEnd = 0xB7,
    keCodeGroup = 0xB8,
    keCodeProgramEnd = 0xB9,
    keCodePack = 0xBA,
    keCodeSystemHeader = 0xBB,
    keCodeProgramStreamMap = 0xBC,
    keCodePrivate1 = 0xBD,
    keCodePadding = 0xBE,
    keCodePrivate2 = 0xBF,
    keCodeAudioFirst = 0xC0,
    keCodeAudioLast = 0xDF,
    keCodeVideoFirst = 0xE0,
    keCodeVideoLast = 0xEF,
    keCodeECM = 0xF0,
    keCodeEMM = 0xF1,
    keCodeDSMCC = 0xF2,
    keCodeProgramStreamDirectory = 0xFF,
};

// The four bytes as a big-endian word.
constexpr uint32_t kclStartCodeWord(uint32_t code) {
    return gknStartCodePrefix << 8 | code;
}

constexpr bool kclIsStartCodeWord(uint32_t word) {
    return word >> 8 == gknStartCodePrefix;
}

constexpr bool kclIsAudioStreamID(uint32_t id) {
    return id >= keCodeAudioFirst && id <= keCodeAudioLast;
}

constexpr bool kclIsVideoStreamID(uint32_t id) {
    return id >= keCodeVideoFirst && id <= keCodeVideoLast;
}

// The first prefix that lies wholly in the bytes, or `end`. Its value byte may be beyond `end`.
const uint8_t* kclStartCodeFind(const uint8_t* begin, const uint8_t* end);

// Where the first start code of the system layer (the end code, a pack, a system header or a
// packet) begins in the bytes, or else the zero bytes at their end that may begin one with the
// bytes after them; `end` where there is neither. A prefix at the very end, whose value byte lies
// beyond, counts.
const uint8_t* kclSystemCodeFind(const uint8_t* begin, const uint8_t* end);

// What comes after the end of a packet of a program or system stream, a byte at a time: zero bytes,
// and then a start code of the system layer.
class KSCPacketEnd {
public:
    enum teStep : int32_t {
        keStepMore,
        keStepCode,  // the byte was its value
        keStepDamage,
    };

    teStep Follow(uint8_t byte);
    uint32_t CountZeros() const { return m_uZeros; }

private:
    uint32_t m_uZeros = 0;
    bool m_bHasPrefix = false;
};

// Copies `size` bytes from `from` to `to`, which do not overlap, and adds to `found`, in order,
// `base` plus the offset of every prefix that lies wholly among them. The bytes are read once for
// both.
void kclStartCodeCopy(uint8_t* to, const uint8_t* from, size_t size, uint64_t base,
                      std::vector<uint64_t>& found);
