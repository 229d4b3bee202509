// Decoders of the video sequence header and its MPEG-2 extension. Neither records an error.
#pragma once

#include <cstdint>
#include <span>

// The fields of a sequence header as it codes them, without the quantiser matrices.
struct trSequenceHeader {
    uint32_t horizontalSize = 0;
    uint32_t verticalSize = 0;
    uint32_t aspectRatio = 0;
    uint32_t pictureRate = 0;
    uint32_t bitRateUnits = 0;  // 400 bit/s; the low 18 bits in MPEG-2
    bool marker = false;
    uint32_t vbvUnits = 0;  // 2048 bytes; the low 10 bits in MPEG-2
    bool constrained = false;
    bool loadIntraMatrix = false;

    // Only where there is no intra matrix; otherwise the flag follows the matrix.
    bool loadNonIntraMatrix = false;

    // A size above 0 and the marker in place, which chance rarely gives.
    constexpr bool IsPlausible() const {
        return marker && horizontalSize != 0 && verticalSize != 0;
    }
};

// The fixed part of the header, after the start code.
inline constexpr uint32_t gknSequenceFieldsSize = 8;

// Takes the bytes after the start code. Fields past their end decode as 0, and the answer is then
// false.
bool kclSequenceHeaderDecode(std::span<const uint8_t> bytes, trSequenceHeader& header);

// The fields of a sequence extension, each as it codes them: the high bits of the fields that the
// sequence header holds the low bits of.
struct trSequenceExtension {
    uint32_t profileAndLevel = 0;
    bool progressive = false;
    uint32_t chromaFormat = 0;
    uint32_t horizontalExtension = 0;
    uint32_t verticalExtension = 0;
    uint32_t bitRateExtension = 0;
    uint32_t vbvExtension = 0;
    bool lowDelay = false;
    uint32_t rateExtensionN = 0;
    uint32_t rateExtensionD = 0;

    constexpr uint32_t BitRateUnits(uint32_t low) const { return low | bitRateExtension << 18; }
    constexpr uint32_t VBVUnits(uint32_t low) const { return low | vbvExtension << 10; }
};

// Takes the bytes after the extension's start code, which begin with the identifier that marks a
// sequence extension; the caller checks it. Fields past their end decode as 0, and the answer is
// then false.
bool kclSequenceExtensionDecode(std::span<const uint8_t> bytes, trSequenceExtension& extension);
