/*
 * Decodes single 32-bit header words and compares rates and frame sizes with known values. One
 * test adds up the sizes as a parser steps through a file, one samples all three layers, and one
 * feeds in reserved codes.
 */
#include "common/ksmpgaudiohdr.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(AudioHeader, FrameSizesWalkAPaddedStreamExactly) {
    // Half a second of Layer II at 224 kbit/s and 44.1 kHz from ffmpeg: which frames it padded, and
    // where ffprobe finds them.
    const std::string_view padded = "00101010010101001010";
    const uint32_t ends[] = {731,  1462, 2194, 2925,  3657,  4388,  5120,  5851,  6582,  7314,
                             8045, 8777, 9508, 10240, 10971, 11702, 12434, 13165, 13897, 14628};
    uint32_t position = 0;
    // 144 * 224000 / 44100 is 731.43, so a plain frame has 731 bytes and a padded one 732; the
    // first three frames end at 731, 1462 and 2194.
    for (size_t frame = 0; frame < padded.size(); ++frame) {
        const trAudioHeader header =
            kclAudioHeaderDecode(padded[frame] == '1' ? 0xFFFDB204 : 0xFFFDB004);
        ASSERT_TRUE(header.IsValid());
        position += header.frameSize;
        ASSERT_EQ(position, ends[frame]);
    }
}

TEST(AudioHeader, GivesRatesAndSizesForEveryLayer) {
    // Padding adds one slot, which is 4 bytes in Layer I (416 becomes 420) but a single byte in
    // Layers II and III (104 becomes 105 in the last row).
    const struct {
        uint32_t word, bitRate, samplingRate, samples, size;
    } cases[] = {
        {0xFFFFC000, 384000, 44100, 384, 416},   {0xFFFFC200, 384000, 44100, 384, 420},
        {0xFFFEE800, 448000, 32000, 384, 672},   {0xFFFD44C4, 64000, 48000, 1152, 192},
        {0xFFFDE800, 384000, 32000, 1152, 1728}, {0xFFFB9864, 128000, 32000, 1152, 576},
        {0xFFFB1200, 32000, 44100, 1152, 105},
    };
    for (const auto& [word, bitRate, samplingRate, samples, size] : cases) {
        SCOPED_TRACE(word);
        const trAudioHeader header = kclAudioHeaderDecode(word);
        EXPECT_EQ(header.bitRate, bitRate);
        EXPECT_EQ(header.samplingRate, samplingRate);
        EXPECT_EQ(header.samplesPerFrame, samples);
        EXPECT_EQ(header.frameSize, size);
        EXPECT_EQ(header.hasCRC, word == 0xFFFEE800);
    }
}

// Adding the padding slot before checking the codes would give a small nonzero size, which a
// parser would take for a real step.
TEST(AudioHeader, ReservedCodesGiveNoFrame) {
    // Layer, free format, forbidden index, sampling frequency; all with padding.
    for (const uint32_t word : {0xFFF9B204, 0xFFFD0204, 0xFFFDF204, 0xFFFDBE04})
        EXPECT_EQ(kclAudioHeaderDecode(word).frameSize, 0u) << word;
    // Syncword, ID bit.
    for (const uint32_t word : {0xFFEDB004, 0xFFF5B004})
        EXPECT_FALSE(kclAudioHeaderDecode(word).IsValid()) << word;
}

}  // namespace
