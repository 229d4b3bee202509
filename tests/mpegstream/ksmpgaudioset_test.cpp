/*
 * Fills audio settings from frame headers or by setters, then checks the stored words, the printed
 * text, the verdict of Verify and the effect of the disc packages. StoredWords gives the settings
 * as one flat list, so a single comparison covers them together. The package test is one long
 * sequence in which each step starts from what the last one left.
 */
#include "common/ksmpgaudioset.h"

#include <gtest/gtest.h>

#include "support/errors.h"
#include "support/settings.h"

namespace {

using Audio = KSCMPEGStreamAudioSettings;

// ExtractFromHeader gets a bare pointer without a length, so the array must hold a whole header;
// the callers here pass four bytes.
Audio FromHeader(const Bytes& header) {
    Audio audio;
    audio.ExtractFromHeader(header.data());
    return audio;
}

TEST(AudioSettings, FrameHeadersGiveTheirWordsAndPrintForm) {
    // The first three were written by ffmpeg.
    const struct {
        Bytes header;
        // The fifth word is the bit rate in units of 400 bit/s (224000 / 400 = 560), and the last
        // four are layer, mode, sampling frequency and emphasis.
        SettingsWords words;
        // Ticks of 90 kHz with the fraction dropped: 384 samples at 44.1 kHz last 783.67 ticks and
        // give 783. The reserved codes of the last row give 0.
        uint64_t ticks;
        const char* printed;
    } cases[] = {
        {{0xFF, 0xFD, 0xB2, 0x04},
         {0, 1, 0, 0, 560, 32, 32, 0xC0, 481, 0, 2, 0, 0, 0},
         2351,
         R"(Elementary Audio Stream Parameters {
ISO_11172-3_audio_stream_1
Stream ID: 0xc0
Stream Type: Elementary Audio
Bit Rate: 224.0 kb/s
Format: raw
STD Buffer Size: 4 kBytes
Layer: Layer II
Compression Mode: Stereo
Sampling Frequency: 44.1 kHz
Emphasis: Off
Bit Rate Index: 11
Frame Size (Compressed)  : 731 bytes (732 bytes with padding)
Frame Size (Uncompressed): 4608 bytes
}
)"},
        {{0xFF, 0xFD, 0x44, 0xC4},
         {0, 1, 0, 0, 160, 32, 32, 0xC0, 481, 0, 2, 3, 1, 0},
         2160,
         ": 192 bytes\nFrame Size (Uncompressed): 2304 bytes\n"},
        {{0xFF, 0xFB, 0x98, 0x64},
         {0, 1, 0, 0, 320, 32, 32, 0xC0, 481, 0, 1, 1, 2, 0},
         3240,
         "Layer III\nCompression Mode: Joint Stereo\nSampling Frequency: 32 kHz\n"},
        {{0xFF, 0xFF, 0xC0, 0x8B},
         {1, 0, 0, 0, 960, 32, 32, 0xC0, 481, 0, 3, 2, 0, 3},
         783,
         "CCITT J.17\nBit Rate Index: 12\nFrame Size (Compressed)  : 416 bytes (420 bytes"},
        {{0xFF, 0xF9, 0xFC, 0x02},
         {0, 0, 0, 0, 0, 32, 32, 0xC0, 481, 0, 0, 0, 3, 2},
         0,
         "<Unknown>\nEmphasis: <Unknown>\nBit Rate Index: 4294967295\n"
         "Frame Size (Compressed)  : 4294967295 bytes\n"},
    };
    for (const auto& [header, words, ticks, printed] : cases) {
        const Audio audio = FromHeader(header);
        EXPECT_EQ(StoredWords(audio), words);
        EXPECT_EQ(audio.GetSTCTicksPerFrame().GetTicks(), ticks);
        EXPECT_PRED_FORMAT2(testing::IsSubstring, printed, Printed(audio));
    }
}

TEST(AudioSettings, VerifyNamesWhatIsWrong) {
    const struct {
        int layer, mode;
        uint32_t kbps;
        // An empty reason marks valid settings. The range is tested before the exact value: 16
        // kbit/s in Layer III fails both, and the range is what gets reported.
        std::string reason;
    } cases[] = {
        {3, 0, 448, ""},
        {2, 3, 80, ""},
        {2, 1, 224, ""},
        {2, 4, 224, "Unknown audio compression mode"},
        {2, 0, 80, "Audio layer II does not allow a bit rate of 80 kbits/s in stereo"},
        {2, 0, 256, "Audio bit rate must be 64 to 224, not <256>, kbits/s"},
        {2, 3, 224, "Audio bit rate must be 32 to 192, not <224>, kbits/s"},
        {1, 0, 16, "Audio bit rate must be 32 to 320, not <16>, kbits/s"},
        {0, 0, 64, "Audio bit rate must be 0 to 0, not <64>, kbits/s"},
        {0, 0, 0, "Audio bit rate is within range but not exact"},
        {1, 0, 100, "Audio bit rate is within range but not exact"},
    };
    for (const auto& [layer, mode, kbps, reason] : cases) {
        Audio audio = AudioSettings(kbps * 1000);
        audio.SetLayer(static_cast<Audio::tkeLayer>(layer));
        audio.SetMode(static_cast<Audio::tkeMode>(mode));
        // Without this, the error recorded for one row would still be there when the quiet call of
        // the next row is checked.
        ResetError();
        // FALSE gives the verdict alone, while TRUE also records the error. The quiet call must
        // come first, or its check for no error would see the other's.
        EXPECT_EQ(audio.Verify(FALSE), reason.empty());
        EXPECT_EQ(LastError(), keErrorNone);
        EXPECT_EQ(audio.Verify(TRUE), reason.empty());
        EXPECT_EQ(LastError(), reason.empty() ? keErrorNone : keErrorRange);
        EXPECT_EQ(LastExtra(), reason);
    }
    EXPECT_EQ(Audio().CalculateBitRateMax().bps(), 384000u);
}

TEST(AudioSettings, PackagesChangeOnlyWhatTheDiscForbids) {
    // Layer III, single channel, 48 kHz, 128 kbit/s, J.17.
    Audio audio = FromHeader({0xFF, 0xFB, 0x94, 0xC7});
    audio.SetStreamID(0xC4);
    EXPECT_FALSE(audio.SetPackage(Audio::kePackageVideoCD, 2));
    EXPECT_FALSE(audio.IsPackage(Audio::kePackageCDI, 1));
    EXPECT_TRUE(audio.IsPackage(Audio::kePackageCDROM, 1));

    EXPECT_TRUE(audio.SetPackage(Audio::kePackageCDI, 2));
    // CD-I turns the layer to II, the sampling frequency to 44.1 kHz and the emphasis off, but
    // keeps the 128 kbit/s (320 units), the single channel and the stream ID C4.
    EXPECT_EQ(StoredWords(audio),
              (SettingsWords{0, 1, 2, 2, 320, 32, 32, 0xC4, 481, 0, 2, 3, 0, 0}));
    EXPECT_TRUE(audio.IsPackage(Audio::kePackageCDI, 2));
    EXPECT_FALSE(audio.IsPackage(Audio::kePackageVideoCD, 1));

    audio.SetLayer(keAudioLayerI);
    audio.SetEmphasis(keAudioEmphasis50_15usec);
    EXPECT_TRUE(audio.SetPackage(Audio::kePackageVideoCD, 0));
    // Video-CD also brings 224 kbit/s, stereo and the stream ID C0, while the 50/15 emphasis may
    // stay. The speed of 0 is stored as 1.
    EXPECT_EQ(StoredWords(audio),
              (SettingsWords{0, 1, 3, 1, 560, 32, 32, 0xC0, 481, 0, 2, 0, 0, 1}));
    EXPECT_TRUE(audio.IsPackage(Audio::kePackageVideoCD, 1));

    // In Layer II, index 12 is 256 kbit/s, one step above the 224 that the package had set.
    audio.SetBitRateIndex(12);
    EXPECT_FALSE(audio.IsPackage(Audio::kePackageCDI, 1));
}

}  // namespace
