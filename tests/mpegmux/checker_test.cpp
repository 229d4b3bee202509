// The checker is only worth trusting if it can fail.
#include "mpegmux/checker.h"

#include <gmock/gmock.h>

#include "mpegmux/muxjob.h"
#include "support/locations.h"

namespace {

using testing::HasSubstr;

TEST(Checker, CatchesAStreamThatIsLate) {
    for (const auto type : gkaSystemTypes) {
        MuxJob job(type);
        job.config.SetMode(KSCMPEGMultiplexerConfig::keModeFixedInterleave);
        job.Settings().SetBitRate(KSCMPEGBitRate::FromBps(700'000));
        job.AddFixture("mpeg1.mpv");
        EXPECT_THAT(job.RunAndCheck().modelFaults, HasSubstr("underflow")) << type;
    }
}

TEST(Checker, CatchesAStreamThatOverflows) {
    // It keeps the pace that it declares, which is twice what it needs.
    for (const auto type : gkaSystemTypes) {
        MuxJob job(type);
        job.config.SetMode(KSCMPEGMultiplexerConfig::keModeFixedInterleave);
        job.AddVideo(
            MadeUpVideo{.pictures = "I P P", .repeat = 12, .size = 5000, .vbvSize = 40960}.Make());
        EXPECT_THAT(job.RunAndCheck().modelFaults, HasSubstr("overflow")) << type;
    }
}

TEST(Checker, CatchesTheAudioBurstsOfAnotherMultiplexer) {
    const CheckedFile file = CheckFile(ReadFile(Fixture("transport.m2t")));
    EXPECT_EQ(AudioOf(file).data, ReadFile(Fixture("48k.mpa")));
    EXPECT_THAT(file.modelFaults, HasSubstr("transport buffer overflows"));
}

TEST(Checker, CatchesDamage) {
    MuxJob job(KSCMPEGStream::keTypeMPEG2Transport);
    job.AddFixture("32k.mpa");
    job.RunAndCheck();
    Bytes damaged = job.output;
    damaged[188 + 9] ^= 1;
    damaged[3] ^= 1;
    EXPECT_THAT(CheckFile(damaged).syntaxFaults,
                testing::AllOf(HasSubstr("CRC"), HasSubstr("continuity")));
}

}  // namespace
