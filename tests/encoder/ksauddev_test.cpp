/*
 * Runs the whole audio device against the simulated DSP and checks the bytes that come out at the
 * end of a stream. Encode() starts the device, advances the DSP and the clock together in steps of
 * 10 ms, and drains the stream after each one. It asks for the stop after a given number of steps
 * and goes on until the collector has seen the end. The tests then compare sizes, frames and the
 * last packet.
 */
#include "common/ksauddev.h"

#include "common/ksmpgstream.h"
#include "encoder/audiorig.h"
#include "support/audioframes.h"
#include "support/pools.h"
#include "support/settings.h"

namespace {

using namespace std::chrono_literals;

// Encodes for that many steps of 10 ms, into a stream that is set after the constructor.
Bytes Encode(const KSCMPEGStreamAudioSettings& settings, int steps, uint32_t bufferSize) {
    // Declared before the rig, the stream outlives the device that writes into it.
    KSCMPEGStreamAudio stream(4096, bufferSize);
    AudioRig<> rig;
    // The rig has already initialized the device without a stream, so it is closed, given the
    // stream and initialized again.
    EXPECT_OK(rig.device.Close());
    rig.device.SetStream(&stream);
    EXPECT_OK(rig.device.Initialize() && rig.Encoder().Initialize());
    rig.Download();
    EXPECT_OK(rig.Encoder().SetSettings(settings) && rig.Encoder().Prepare());
    EXPECT_OK(rig.device.Start() && rig.device.TransportStart());

    Bytes bytes;
    for (int step = 0; !rig.device.GetCollector()->IsEOS(); ++step) {
        if (step == steps)
            rig.device.TransportStop();
        rig.dsp.Advance(10ms);
        rig.clock.Advance(10ms);
        // The limit on the steps ends the loop if the stop never leads to an end of the stream.
        if (step > 10000 || !rig.device.Process()) {
            ADD_FAILURE() << "step " << step << ": " << LastMessage();
            break;
        }
        const Bytes taken = TakeAll(stream);
        bytes.insert(bytes.end(), taken.begin(), taken.end());
    }
    EXPECT_OK(rig.device.Close());
    return bytes;
}

// At 44.1 kHz a frame lasts 26.1 ms, and at 224 kbit/s n frames have 731.43 n bytes.
TEST(AudioDevice, EndsWithAWholeFrameWhateverIsLeftOfTheLastWord) {
    // A frame that has begun is completed: 50 ms are 1.9 frames, so two come out, with 1462 whole
    // bytes.
    const struct {
        int steps;
        size_t frames, bytes;
    } cases[] = {{0, 0, 0}, {1, 1, 731}, {5, 2, 1462}, {10, 4, 2925}, {18, 7, 5120}};
    for (const auto& [steps, frames, bytes] : cases) {
        // Seven bytes are odd and far less than a frame, so words and frames are split between
        // buffers, which must not change the result.
        for (const uint32_t bufferSize : {7, 2048}) {
            SCOPED_TRACE(std::to_string(steps) + " steps into " + std::to_string(bufferSize));
            const Bytes stream = Encode(AudioSettings(224000), steps, bufferSize);
            EXPECT_EQ(stream.size(), bytes);
            EXPECT_EQ(AudioFrames(stream).size(), frames);
        }
    }
}

TEST(AudioDevice, PutsTheLastBytesOfAPacketizedStreamInAPacketOfTheirOwn) {
    KSCMPEGStreamAudioSettings settings = AudioSettings(224000);
    const Bytes plain = Encode(settings, 102, 1024);
    settings.SetPES(TRUE);
    const Bytes packets = Encode(settings, 102, 1024);

    // 40 frames have 29257 bytes, which is one more than whole words.
    ASSERT_EQ(plain.size(), 29257u);
    // The length of 10 covers eight stuffing bytes, 0x0F and the one byte left over, which keeps
    // the packet at 16 bytes.
    EXPECT_EQ(Bytes(packets.end() - 16, packets.end()),
              (Bytes{0, 0, 1, 0xC0, 0, 10, 255, 255, 255, 255, 255, 255, 255, 255, 0x0F, 'R'}));

    const TempDir dir;
    const CommandResult ffmpeg =
        RunCommand("ffmpeg -v error -f mpeg -i " + dir.Write("packets", packets) +
                   " -map 0 -c copy -f data " + dir.Path("payload"));
    EXPECT_EQ(ffmpeg.output, "");
    EXPECT_TRUE(ReadFile(dir.Path("payload")) == plain);
}

}  // namespace
