/*
 * Checks what a stream handle reports about a sample file, how settings are copied into and out of
 * it, and how the factories fail. The sample table drives the first three tests, so a new row is
 * checked by autodetection, by the C bit-rate call and by a round trip of settings of its type.
 * The remaining tests need no sample file: they build handles in memory or ask for ones that
 * cannot be made.
 */
#include <gtest/gtest.h>
#include <mpgkit.h>

#include "support/errors.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/toolkit.h"

namespace {

// What scripts/make-fixtures asks of ffmpeg.
struct trSample {
    const char* name;
    teStreamType type;
    const char* typeName;
    unsigned long bitRate;
    unsigned int width;          // 0 without video
    unsigned long audioBitRate;  // 0 without audio
    unsigned int samplesPerSecond;
};

// Zeros decide the expected answers too: a row with both a width and an audio rate, such as
// vcd.m1s with 352 and 224'000, must be a system stream. A row with only one of them must not.
constexpr trSample gkaSamples[] = {
    {"mpeg2.mpv", keStreamVideo, "Video", 4'000'000, 720, 0, 0},
    {"32k.mpa", keStreamAudio, "Audio", 96'000, 0, 96'000, 32000},
    {"vcd.m1s", keStreamMPEG1System, "MPEG-I System", 1'411'200, 352, 224'000, 44100},
    {"dvd.m2p", keStreamMPEG2Program, "MPEG-II Program", 10'080'000, 720, 384'000, 48000},
    {"transport.m2t", keStreamMPEG2Transport, "MPEG-II Transport", 5'000'000, 720, 384'000, 48000},
};

TEST(ToolkitStream, AFileOfEachTypeGivesTheSettingsItWasMadeWith) {
    for (const trSample& sample : gkaSamples) {
        SCOPED_TRACE(sample.name);
        const std::string path = Fixture(sample.name);
        const auto stream = Own(KSTKCMPEGStream::NewByAutoDetect(path.c_str(), 2, 32768));
        ASSERT_OK(stream);
        EXPECT_EQ(stream->GetType(), sample.type);
        EXPECT_EQ(stream->HasVideo(), sample.width != 0);
        EXPECT_EQ(stream->HasAudio(), sample.audioBitRate != 0);
        EXPECT_EQ(stream->IsSystemLayer(), sample.width != 0 && sample.audioBitRate != 0);
        EXPECT_EQ(stream->IsNTSCStream(), sample.type == keStreamMPEG2Program);

        const auto settings = Own(stream->GetSettings());
        EXPECT_STREQ(settings->StreamType(), sample.typeName);
        EXPECT_EQ(settings->GetBitRate(), sample.bitRate);
        const auto video = Own(settings->GetVideoSettings());
        // Missing settings count as 0, the same value that the table holds for a missing part.
        EXPECT_EQ(video ? video->GetHorizontalSize() : 0, sample.width);
        const auto audio = Own(settings->GetAudioSettings());
        EXPECT_EQ(audio ? audio->GetBitRate() : 0, sample.audioBitRate);
        EXPECT_EQ(audio ? audio->SamplesPerSecond() : 0, sample.samplesPerSecond);

        EXPECT_EQ(mpeg2GetBitrate(path.c_str()), sample.bitRate);
        // Asking for video or audio settings that a stream lacks is an answer, not an error.
        EXPECT_EQ(LastError(), keErrorNone) << LastMessage();
    }
}

TEST(ToolkitStream, ACProgramGetsTheBitRates) {
    std::string command = BuildPath("tests/bitrate");
    std::string expected;
    for (const trSample& sample : gkaSamples) {
        command += " " + Fixture(sample.name);
        expected += std::to_string(sample.bitRate) + "\n";
    }
    // An absent file and one that is not MPEG each give a line with 0, and the exit status stays
    // 0.
    const CommandResult result = RunCommand(command + " /absent " + Fixture("tone.wav"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, expected + "0\n0\n");
}

TEST(ToolkitStream, CopiesSettingsOfItsOwnTypeInAndOut) {
    for (const trSample& sample : gkaSamples) {
        SCOPED_TRACE(sample.typeName);
        const auto stream = Own(KSTKCMPEGStream::NewByType(sample.type, 2, 1000));
        const auto settings = Own(stream->GetSettings());
        settings->SetBitRate(640'000);
        // The settings are a copy, so the change must not show in the stream yet. This also proves
        // that 640'000 is not the type's initial rate, which would make the next checks pass by
        // themselves.
        EXPECT_NE(stream->GetBitRate(), 640'000u);
        EXPECT_TRUE(stream->SetSettings(settings.get()));
        EXPECT_EQ(stream->GetBitRate(), 640'000u);
        EXPECT_EQ(Own(KSTKCMPEGStream::NewBySettings(*settings, 2, 1000))->GetBitRate(), 640'000u);
    }

    KSTKCMPEGStreamVideo video(2, 1000);
    KSTKCMPEGStreamAudioSettings audio;
    // Settings of another type and null are refused by the return value alone: the rate stays as
    // it was and no error is recorded.
    EXPECT_FALSE(video.SetSettings(&audio));
    EXPECT_FALSE(video.SetSettings(nullptr));
    EXPECT_EQ(video.GetBitRate(), 1'856'000u);
    EXPECT_EQ(LastError(), keErrorNone);
}

TEST(ToolkitStream, AnswersFromItsSettings) {
    KSTKCMPEGStreamVideoSettings fields;
    fields.PictureRatePALField();
    KSTKCMPEGStreamMPEG1SystemSettings settings;
    settings.Add(&fields);
    KSTKCMPEGStreamMPEG1System stream(settings, 2, 1000);
    EXPECT_TRUE(stream.HasVideo() && stream.IsPALStream());
    EXPECT_FALSE(stream.HasVideoOnly() || stream.HasAudio() || stream.IsNTSCStream());

    // The rate is kept in units of 400 bit/s and rounded up: 1'000'001 needs 2501 units, which
    // read back as 1'000'400.
    stream.SetBitRate(1'000'001);
    EXPECT_EQ(stream.GetBitRate(), 1'000'400u);
    // The floating-point overload takes millions of bits per second, so 1.0 gives 1'000'000 / 400
    // = 2500 units.
    stream.SetBitRate(1.0);
    stream.SetRateBound(7);
    EXPECT_EQ(stream.GetMuxRate(), 2500u);
    EXPECT_EQ(stream.GetRateBound(), 2500u);

    EXPECT_EQ(stream.GetInputFileSize(), ~0ULL);
    EXPECT_FAILS(stream.GetSpoolingDirectory(), keErrorNoObject);
    EXPECT_EQ(LastExtra(), "no output file");
}

TEST(ToolkitStream, FactoriesSayWhyTheyMadeNothing) {
    EXPECT_FAILS(KSTKCMPEGStream::NewByType(teStreamType(7), 2, 1000), keErrorStreamType);
    EXPECT_FAILS(KSTKCMPEGStream::NewByType(teStreamType(6), 2, 1000), keErrorNoMemory);
    // The product is 2^32, which would wrap to 0 in 32 bits.
    EXPECT_FAILS(KSTKCMPEGStream::NewByType(keStreamVideo, 0x10000, 0x10000), keErrorNoMemory);
    EXPECT_FAILS(KSTKCMPEGStream::NewByAutoDetect(nullptr, 2, 1000), keErrorBadArgument);
    EXPECT_FAILS(KSTKCMPEGStream::NewByAutoDetect("/absent", 2, 1000), keErrorOpen);
}

TEST(ToolkitStream, AHandleWithoutAStreamAnswersZerosAndCannotBeAttached) {
    // Only GetSettings is overridden, so the other answers come from the base class with no stream
    // behind it.
    struct : KSTKCMPEGStream {
        KSTKCMPEGStreamSettings* GetSettings() const override { return nullptr; }
    } empty;
    KSTKCMPEGStreamVideoSettings settings;
    EXPECT_FALSE(empty.GetType() || empty.HasVideo() || empty.HasAudio() || empty.IsMultiplexed() ||
                 empty.IsPALStream() || empty.GetBitRate() || empty.IsInputAFile() ||
                 empty.SetBitRate(400) || empty.SetSettings(&settings));

    EXPECT_FAILS(KSTKCMPEGStreamSplitter().AttachIn(&empty), keErrorBadArgument);
    EXPECT_FAILS(KSTKCMPEGMultiplexer(keStreamNone).AttachOut(&empty), keErrorBadArgument);
}

}  // namespace
