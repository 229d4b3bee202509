/*
 * Checks the command bytes that the audio encoder sends to the program on the DSP, and when it
 * sends none. Settings and gains made before Prepare() go out together when the program starts.
 * After that a call sends only what differs from the stored values, and a value is stored only if
 * it could be sent. The tests read the bytes with TakeSent(), which also empties the record, so
 * each comparison covers just the calls since the last one.
 */
#include "common/ksaudenc.h"

#include "common/ksgain.h"
#include "common/kstc.h"
#include "encoder/audiorig.h"
#include "support/settings.h"

namespace {

using namespace std::chrono_literals;

class AudioEncoder : public testing::Test, public AudioRig<> {
protected:
    void Prepare() {
        Download();
        ASSERT_OK(Encoder().Prepare());
        // The bytes of the start are thrown away, so a test sees only its own.
        dsp.TakeSent();
    }
};

TEST_F(AudioEncoder, RoundsGainsUpToStepsOfOneAndAHalfDecibels) {
    // The left step is the upper half of the byte and the right one the lower. The next step
    // begins 100 above the last: 1599 is still step 1 and 1600 is step 2. Negative gains become 0,
    // and 22500 is the top step 15, at which 90000 is cut off.
    const struct {
        int32_t left, right;
        uint32_t byte;
    } cases[] = {{0, 99, 0x00},       {100, 1500, 0x11},    {1599, 1600, 0x12},
                 {3000, 10000, 0x27}, {22500, 90000, 0xFF}, {INT32_MIN, -1500, 0x00}};
    for (const auto& [left, right, byte] : cases)
        EXPECT_EQ(KSCMPEGAudioEncoder::GetGainParam(KSCGain(left), KSCGain(right)), byte) << left;
}

TEST_F(AudioEncoder, TurnsOnlySoundSettingsIntoAMessage) {
    const auto toMessage = KSCMPEGAudioEncoder::SettingsToMessage;
    KSCMPEGStreamAudioSettings settings = AudioSettings(192000);
    settings.SetMode(keAudioModeSingleChannel);
    settings.SetSamplingFrequency(keAudioFrequency32kHz);
    Bytes message(4);
    EXPECT_EQ(toMessage(message.data(), 4, settings), 4u);
    // The last byte is the bit rate in units of 8000: 192000 / 8000 = 24. The first two bytes
    // change with the frequency and the mode.
    EXPECT_EQ(message, (Bytes{0x12, 0x33, 0x61, 24}));

    EXPECT_EQ(toMessage(message.data(), 3, settings), 0xFFFFFFFF);
    EXPECT_EQ(LastError(), keErrorFull);
    settings.SetSamplingFrequency(keAudioFrequencyReserved);
    EXPECT_EQ(toMessage(message.data(), 4, settings), 0xFFFFFFFF);
    EXPECT_EQ(LastError(), keErrorInvalid);
    // A bit rate that Layer II does not have gives 0, while a short buffer or an invalid frequency
    // gives 0xFFFFFFFF and an error.
    EXPECT_EQ(toMessage(message.data(), 4, AudioSettings(200000)), 0u);
}

TEST_F(AudioEncoder, StartsTheProgramWithWhatWasSetBefore) {
    Download();
    ASSERT_OK(Encoder().Prepare());
    EXPECT_EQ(dsp.TakeSent(),
              (Bytes{0x10, 0x30, 0x61, 28, 0x60, 0x00, 0x23, 0x83, 0, 0, 0, 0, 0x27}));

    ASSERT_OK(Encoder().Close() && Encoder().Initialize());
    KSCMPEGStreamAudioSettings settings;
    settings.SetPES(TRUE);
    settings.SetSamplingFrequency(keAudioFrequency48kHz);
    ASSERT_OK(Encoder().SetSettings(settings) && Encoder().SetGain(KSCGain(3000), KSCGain(0)));
    // This replaces the bit rate of the settings above, so the fourth byte is 128000 / 8000 = 16.
    // The left gain of 3000 is step 2 and gives the 0x20 after 0x60.
    ASSERT_OK(Encoder().SetBitRate(KSCMPEGBitRate::FromBps(128000)));
    Download(TRUE);
    ASSERT_OK(Encoder().Prepare());
    EXPECT_EQ(dsp.TakeSent(),
              (Bytes{0x11, 0x30, 0x61, 16, 0x60, 0x20, 0x22, 0x83, 0, 0, 0, 0, 0x27, 0x91, 0x93}));
}

TEST_F(AudioEncoder, GivesASilentProgramOneSecond) {
    // Nothing has been downloaded, so no program answers.
    EXPECT_FAILS(Encoder().Prepare(), keErrorDevice);
    EXPECT_EQ(LastExtra(), "Audio encoder software did not initialize");
    EXPECT_EQ(clock.Monotonic(), 1s);
    EXPECT_FALSE(Encoder().IsPrepared());
}

TEST_F(AudioEncoder, SendsOnlyRealChangesWhilePrepared) {
    Prepare();
    for (int repeat = 0; repeat < 2; ++repeat) {
        EXPECT_OK(Encoder().SetSettings(AudioSettings(128000)));
        EXPECT_OK(Encoder().SetGain(KSCGain(3000), KSCGain(10000)));
        EXPECT_OK(Encoder().MuteChannels(TRUE, FALSE));
    }
    // The second round repeats the same values and adds nothing. Of the first, the settings give
    // four bytes and the gain two, and the mute leaves no byte here.
    EXPECT_EQ(dsp.TakeSent(), (Bytes{0x10, 0x30, 0x61, 16, 0x60, 0x27}));

    ASSERT_OK(Encoder().Start() && Encoder().TransportStart() && Encoder().TransportPause() &&
              Encoder().TransportContinue() && Encoder().Stop());
    // After Stop() changed settings are accepted without a message, as the four bytes below belong
    // to the transport calls and Stop().
    EXPECT_OK(Encoder().SetSettings(AudioSettings(64000)));
    EXPECT_FAILS(Encoder().TransportStart(KSCTimecode(5)), keErrorNone);
    EXPECT_EQ(dsp.TakeSent(), (Bytes{0x21, 0x20, 0x21, 0x25}));
}

TEST_F(AudioEncoder, KeepsItsValuesWhenAChangeFails) {
    Prepare();
    KSCMPEGStreamAudioSettings otherFrequency;
    otherFrequency.SetSamplingFrequency(keAudioFrequency48kHz);
    EXPECT_FAILS(Encoder().SetSettings(otherFrequency), keErrorWrongState);
    KSCMPEGStreamAudioSettings packets;
    packets.SetPES(TRUE);
    EXPECT_FAILS(Encoder().SetSettings(packets), keErrorWrongState);
    EXPECT_FALSE(Encoder().SetSettings(AudioSettings(200000)));

    dsp.jammed = true;
    EXPECT_FAILS(Encoder().SetSettings(AudioSettings(128000)), keErrorDevice);
    EXPECT_FAILS(Encoder().SetGain(KSCGain(1500), KSCGain(0)), keErrorDevice);
    EXPECT_FAILS(Encoder().TransportStart(), keErrorDevice);
    dsp.jammed = false;

    // Neither the refused settings nor those that met the jammed FIFO have replaced the defaults.
    EXPECT_TRUE(Encoder().GetSettings() == KSCMPEGStreamAudioSettings());
    // This is the gain that failed above. Had it been stored then, the call would find no change
    // and send nothing.
    EXPECT_OK(Encoder().SetGain(KSCGain(1500), KSCGain(0)));
    EXPECT_EQ(dsp.TakeSent(), (Bytes{0x60, 0x10}));
}

TEST_F(AudioEncoder, RefusesToStartOnAProgramThatHasBegunAlready) {
    Prepare();
    ASSERT_OK(Encoder().TransportStart());
    // A frame lasts 26.1 ms, so after 30 ms the program has put out data before Start() was
    // called.
    dsp.Advance(30ms);
    EXPECT_FAILS(Encoder().Start(), keErrorDevice);
    EXPECT_EQ(LastExtra(), "Audio encoder started early!");
}

}  // namespace
