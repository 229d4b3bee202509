// The frame header of ISO 11172-3 audio, cheap enough to decode for every frame.
#pragma once

#include <array>

#include "common/kstypes.h"

// The enumerations carry the codes of the header's fields.
enum teAudioLayer : int32_t {
    keAudioLayerReserved = 0,
    keAudioLayerIII = 1,
    keAudioLayerII = 2,
    keAudioLayerI = 3,
};

enum teAudioMode : int32_t {
    keAudioModeStereo = 0,
    keAudioModeJointStereo = 1,
    keAudioModeDualChannel = 2,
    keAudioModeSingleChannel = 3,
};

enum teAudioFrequency : int32_t {
    keAudioFrequency44_1kHz = 0,
    keAudioFrequency48kHz = 1,
    keAudioFrequency32kHz = 2,
    keAudioFrequencyReserved = 3,
};

enum teAudioEmphasis : int32_t {
    keAudioEmphasisNone = 0,
    keAudioEmphasis50_15usec = 1,
    keAudioEmphasisReserved = 2,
    keAudioEmphasisCCITT_J_17 = 3,
};

inline constexpr uint32_t gknAudioHeaderSize = 4;
inline constexpr uint32_t gknAudioSyncWord = 0xFFF;
inline constexpr uint32_t gknAudioBitRateIndexMax = 14;

// In kbit/s, for bitrate_index 1 to 14.
inline constexpr std::array<uint16_t, 3 * gknAudioBitRateIndexMax> gkaBitRate{
    32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448,  // Layer I
    32, 48, 56, 64,  80,  96,  112, 128, 160, 192, 224, 256, 320, 384,  // Layer II
    32, 40, 48, 56,  64,  80,  96,  112, 128, 160, 192, 224, 256, 320,  // Layer III
};

constexpr bool kclIsAudioLayer(teAudioLayer layer) {
    return layer >= keAudioLayerIII && layer <= keAudioLayerI;
}

// In bit/s; 0 for the free format, the forbidden index and an unknown layer.
constexpr uint32_t kclAudioBitRate(teAudioLayer layer, uint32_t index) {
    if (!kclIsAudioLayer(layer) || index == 0 || index > gknAudioBitRateIndexMax)
        return 0;
    return gkaBitRate[(keAudioLayerI - layer) * gknAudioBitRateIndexMax + index - 1] * 1000u;
}

// 0 for an unknown code.
constexpr uint32_t kclAudioSamplingRate(teAudioFrequency frequency) {
    constexpr uint32_t rates[] = {44100, 48000, 32000};
    return frequency >= 0 && frequency < keAudioFrequencyReserved ? rates[frequency] : 0;
}

constexpr uint32_t kclAudioSamplesPerFrame(teAudioLayer layer) {
    return layer == keAudioLayerI ? 384 : 1152;
}

// In bytes, the header included; 0 when either rate is 0.
constexpr uint32_t kclAudioFrameSize(teAudioLayer layer, uint32_t bitRate, uint32_t samplingRate,
                                     bool padding) {
    if (bitRate == 0 || samplingRate == 0)
        return 0;
    const uint32_t slotSize = layer == keAudioLayerI ? 4 : 1;
    const uint64_t slotsPerBit = kclAudioSamplesPerFrame(layer) / 8 / slotSize;
    return static_cast<uint32_t>(slotsPerBit * bitRate / samplingRate + padding) * slotSize;
}

struct trAudioHeader {
    bool hasSyncWord;
    bool isMPEG1;  // the ID bit; the rates and the size are those of MPEG-1 even without it
    teAudioLayer layer;
    bool hasCRC;
    uint32_t bitRateIndex;
    teAudioFrequency frequency;
    bool padding;
    teAudioMode mode;
    uint32_t modeExtension;
    bool copyright;
    bool original;
    teAudioEmphasis emphasis;

    // What follows from the fields, as the functions above give it.
    uint32_t bitRate;
    uint32_t samplingRate;
    uint32_t samplesPerFrame;
    uint32_t frameSize;

    // The next frame begins `frameSize` bytes after this one.
    constexpr bool IsValid() const { return hasSyncWord && isMPEG1 && frameSize != 0; }
};

// `word` is the frame's first four bytes, most significant first. Any word can be decoded.
constexpr trAudioHeader kclAudioHeaderDecode(uint32_t word) {
    uint32_t bitsLeft = 32;
    const auto read = [&](uint32_t count) {
        bitsLeft -= count;
        return word >> bitsLeft & ((1u << count) - 1);
    };

    // ISO 11172-3, 2.4.1.3
    trAudioHeader header{};
    header.hasSyncWord = read(12) == gknAudioSyncWord;
    header.isMPEG1 = read(1);
    header.layer = static_cast<teAudioLayer>(read(2));
    header.hasCRC = !read(1);
    header.bitRateIndex = read(4);
    header.frequency = static_cast<teAudioFrequency>(read(2));
    header.padding = read(1);
    read(1);  // private_bit
    header.mode = static_cast<teAudioMode>(read(2));
    header.modeExtension = read(2);
    header.copyright = read(1);
    header.original = read(1);
    header.emphasis = static_cast<teAudioEmphasis>(read(2));

    header.bitRate = kclAudioBitRate(header.layer, header.bitRateIndex);
    header.samplingRate = kclAudioSamplingRate(header.frequency);
    header.samplesPerFrame = kclAudioSamplesPerFrame(header.layer);
    header.frameSize =
        kclAudioFrameSize(header.layer, header.bitRate, header.samplingRate, header.padding);
    return header;
}

// The frame of ISO 13818-3 at half the sampling rates, whose ID bit is 0, or of the extension to a
// quarter of them, whose syncword lacks its last bit: what a reader of MPEG-1 audio must know to
// leave it alone.
struct trAudioLowRateHeader {
    uint32_t samplingRate;  // in Hz; 0 when the word begins no such frame
    uint32_t frameSize;     // in bytes, the header included
};

constexpr trAudioLowRateHeader kclAudioLowRateHeaderDecode(uint32_t word) {
    // ISO 13818-3, 2.4.2.3: bitrate_index 1 to 14 of Layer I, and of Layers II and III.
    constexpr uint16_t layerI[] = {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256};
    constexpr uint16_t layersIIAndIII[] = {8,  16, 24, 32,  40,  48,  56,
                                           64, 80, 96, 112, 128, 144, 160};
    constexpr uint32_t halfRates[] = {22050, 24000, 16000};
    constexpr uint32_t versionHalf = 0b10;
    constexpr uint32_t versionQuarter = 0b00;

    const uint32_t version = word >> 19 & 3;
    const auto layer = static_cast<teAudioLayer>(word >> 17 & 3);
    const uint32_t index = word >> 12 & 0xF;
    const uint32_t frequency = word >> 10 & 3;
    const bool padding = (word >> 9 & 1) != 0;
    if (word >> 21 != gknAudioSyncWord >> 1 ||
        (version != versionHalf && version != versionQuarter) || !kclIsAudioLayer(layer) ||
        index == 0 || index > gknAudioBitRateIndexMax || frequency == keAudioFrequencyReserved)
        return {0, 0};
    const uint32_t rate = halfRates[frequency] / (version == versionQuarter ? 2 : 1);
    const uint32_t bitRate =
        (layer == keAudioLayerI ? layerI : layersIIAndIII)[index - 1] * uint32_t{1000};
    // A Layer III frame holds 576 samples at these rates, the others as many as in MPEG-1.
    uint32_t size = 0;
    if (layer == keAudioLayerI)
        size = (12 * bitRate / rate + padding) * 4;
    else if (layer == keAudioLayerII)
        size = 144 * bitRate / rate + padding;
    else
        size = 72 * bitRate / rate + padding;
    return {rate, size};
}
