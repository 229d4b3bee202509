/*
 * Makes streams through the two factories, one taking a type number and one taking settings, and
 * checks that both give the same class with the same settings. Further tests change streams
 * through their setters and read the result back, either from the stream or from SettingsWatcher,
 * which must be registered with DependUpon before the changes it is to record. A system stream
 * collects the settings of several streams, while an elementary one refuses those of another kind.
 */
#include "common/ksmpgstream.h"

#include <sstream>

#include "support/errors.h"

namespace {

using Stream = KSCMPEGStream;
using StreamPtr = std::unique_ptr<KSCMPEGStream>;

struct SettingsWatcher : KSCCollaborator {
    // The data argument is an untyped pointer, so id and change are both checked before the cast
    // to Stream.
    boolean_t ProviderChanged(KSCCollaborator*, teKSClassID id, int change, uint32_t, uintptr_t,
                              void* data) override {
        if (id == keClassMPEGStream && change == Stream::keNotifySettings)
            changed.push_back(static_cast<Stream*>(data));
        return FALSE;
    }
    // Holds one entry per announcement, repeats included, so a test can check the order as well as
    // the count.
    std::vector<Stream*> changed;
};

TEST(MPEGStream, BothFactoriesMakeTheClassOfEachType) {
    const struct {
        int type;
        int classID;
        char letter;
        bool elementary;
    } cases[] = {{1, 108, 'v', true}, {2, 88, 'a', true},  {3, 93, 's', false},
                 {4, 95, 'p', false}, {5, 97, 't', false}, {7, 102, '2', true}};

    for (const auto& [number, classID, letter, elementary] : cases) {
        SCOPED_TRACE(number);
        const auto type = static_cast<Stream::teType>(number);
        const StreamPtr byType(Stream::NewByType(type, 3, 1000));
        ASSERT_NE(byType, nullptr);
        // Moves the settings away from their initial rate, so the comparison below shows that
        // NewBySettings takes over the values it is given.
        byType->SetBitRate(KSCMPEGBitRate::FromBps(192000));
        const StreamPtr bySettings(Stream::NewBySettings(byType->GetCommonSettings(), 3, 1000));
        ASSERT_NE(bySettings, nullptr);
        EXPECT_TRUE(bySettings->GetCommonSettings().IsEqualTo(byType->GetCommonSettings()));
        // The numbers follow on from each other because the two streams are made in succession;
        // constructing another stream between them could break this.
        EXPECT_EQ(bySettings->GetLocalNumber(), byType->GetLocalNumber() + 1);

        for (Stream* stream : {byType.get(), bySettings.get()}) {
            EXPECT_EQ(stream->GetType(), type);
            EXPECT_EQ(stream->GetClassID(), classID);
            EXPECT_TRUE(stream->IsA(keClassChannel) && stream->IsA(keClassBufferPool));
            EXPECT_EQ(stream->GetCapacity(), 3000U);
            EXPECT_EQ(stream->IsMultiplexed(), !elementary);
            EXPECT_EQ(stream->HasVideo(), number == 1);
            EXPECT_EQ(stream->GetFirstAudioStreamSettings() != nullptr, number == 2);
            // The cast gives null for a stream of the other family, and null never equals stream,
            // so one comparison covers both outcomes.
            EXPECT_EQ(KSCMPEGStreamElementary::TypeSafeDownCast(stream) == stream, elementary);
            EXPECT_EQ(KSCMPEGStreamSystem::TypeSafeDownCast(stream) == stream, !elementary);
        }
        EXPECT_EQ(Stream::TypeToChar(type), letter);

        std::ostringstream printed;
        std::ostringstream expected;
        bySettings->PrintfSettings(printed);
        expected << byType->GetCommonSettings();
        EXPECT_EQ(printed.str(), expected.str());
    }
}

TEST(MPEGStream, FactoriesAnswerNullQuietly) {
    for (const int type : {-1, 0, 6, 8})
        EXPECT_EQ(Stream::NewByType(static_cast<Stream::teType>(type), 4, 4096), nullptr);
    // 0x10000 * 0x10000 is 2^32, which wraps to 0 in 32 bits. Since a pool of 0 by 0 is accepted
    // below, a wrapped product would pass for an empty pool instead of being refused.
    EXPECT_EQ(Stream::NewByType(Stream::keTypeVideo, 0x10000, 0x10000), nullptr);
    EXPECT_EQ(Stream::NewBySettings(KSCMPEGStreamAudioSettings(), 0x10000, 0x10000), nullptr);
    EXPECT_EQ(KSCMPEGStreamSystem::NewBySettings(KSCMPEGStreamAudioSettings(), 1, 1), nullptr);
    EXPECT_EQ(LastError(), keErrorNone);

    EXPECT_NE(StreamPtr(Stream::NewByType(Stream::keTypeVideo, 0, 0)), nullptr);
    KSCChannel plain;
    EXPECT_EQ(Stream::TypeSafeDownCast(&plain), nullptr);
    EXPECT_EQ(Stream::TypeSafeDownCast(nullptr), nullptr);
}

TEST(MPEGStream, ASystemStreamCollectsSettingsByStreamID) {
    KSCMPEGStreamMPEG1System stream(0, 0);
    EXPECT_EQ(stream.GetAudioSamplingFrequency(), 5);

    KSCMPEGStreamAudioSettings audio;
    audio.SetSamplingFrequency(keAudioFrequency32kHz);
    ASSERT_TRUE(stream.SetAudioSettings(audio));
    EXPECT_TRUE(stream.HasAudio() && !stream.HasVideo());
    EXPECT_EQ(stream.GetFirstVideoStreamSettings(), nullptr);
    EXPECT_EQ(stream.GetAudioSamplingFrequency(), keAudioFrequency32kHz);

    KSCMPEGStreamVideoSettings video;
    for (const uint32_t id : {0xE0, 0xE0, 0xE1}) {
        video.SetStreamID(id);
        ASSERT_TRUE(stream.SetVideoSettings(video));
    }
    // One audio entry plus 0xE0 and 0xE1: the second 0xE0 replaced the first.
    EXPECT_EQ(stream.GetSystemSettings().GetSettingsList().GetNumItems(), 3U);
    EXPECT_EQ(stream.GetFirstVideoStreamSettings()->GetStreamID(), 0xE0U);

    stream.SetBitRate(KSCMPEGBitRate::FromBps(1'411'200));
    stream.SetRateBound(1);
    // 1,411,200 / 400 = 3528. The bound of 1 lies below that rate and does not come through; the
    // getter answers 3528 as well.
    EXPECT_EQ(stream.GetMuxRate(), 3528U);
    EXPECT_EQ(stream.GetRateBound(), 3528U);
}

TEST(MPEGStream, AnnouncesEveryChangeAndIgnoresARefusal) {
    KSCMPEGStreamAudio audio(0, 0);
    KSCMPEGStreamVideo video(0, 0);
    SettingsWatcher watcher;
    ASSERT_TRUE(watcher.DependUpon(&audio) && watcher.DependUpon(&video));

    KSCMPEGStreamVideoSettings settings;
    settings.SetStreamID(0xE3);
    EXPECT_TRUE(video.SetVideoSettings(settings));
    EXPECT_FALSE(video.SetAudioSettings({}));
    EXPECT_TRUE(audio.SetAudioSettings({}));
    EXPECT_TRUE(audio.SetAudioSamplingFrequency(keAudioFrequency48kHz));
    EXPECT_TRUE(video.SetBitRate(KSCMPEGBitRate::Variable()));

    // Four entries for five calls: the refused SetAudioSettings on the video stream announces
    // nothing, while the setters of a single field announce just as whole settings do.
    EXPECT_EQ(watcher.changed, (std::vector<Stream*>{&video, &audio, &audio, &video}));
    EXPECT_EQ(video.GetFirstVideoStreamSettings()->GetStreamID(), 0xE3U);
    EXPECT_EQ(audio.GetAudioSamplingFrequency(), keAudioFrequency48kHz);
}

TEST(MPEGStream, NamesEveryPictureType) {
    std::string letters;
    for (int type = -1; type <= 8; ++type)
        letters += KSCMPEGStreamVideo::PictureTypeToChar(KSCMPEGStreamVideo::tkePictureType(type));
    // Types 1 to 4 give I, P, B and D, and 5 to 7 share R. The F at both ends stands for -1, 0 and
    // 8, which are outside that range.
    EXPECT_EQ(letters, "FFIPBDRRRF");
}

}  // namespace
