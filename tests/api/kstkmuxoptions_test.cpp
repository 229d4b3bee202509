/*
 * Checks what a toolkit multiplexer remembers by itself and when its engine learns of it. Setters
 * change the toolkit object at once, while the engine takes the values over at initialization and
 * keeps them until a Close and another initialization. The type follows the last accepted output,
 * and detaching the inputs of a kind closes a multiplexer that has started.
 */
#include <gtest/gtest.h>
#include <mpgkit.h>

#include "mpegmux/ksmux.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/toolkit.h"

namespace {

// Adds a view of the engine's configuration, so a test can compare it with the toolkit object's
// getters.
struct Multiplexer : KSTKCMPEGMultiplexer {
    using KSTKCMPEGMultiplexer::KSTKCMPEGMultiplexer;

    const KSCMPEGMultiplexerConfig& EngineConfig() const {
        // An unchecked cast, which relies on the processor being a KSCMPEGMultiplexer.
        return static_cast<KSCMPEGMultiplexer*>(GetBufferPoolProcessor())->GetConfig();
    }
};

TEST(ToolkitMultiplexerOptions, TheModeAndAlignmentReadBackAndReachTheEngineAtInitialization) {
    Multiplexer mux(keStreamMPEG1System);
    EXPECT_EQ(mux.GetVideoStartCodeAlign(), 1u);
    // Read from a fresh configuration, so the test follows the engine's default instead of fixing
    // it.
    const auto mode = KSCMPEGMultiplexerConfig().GetMode();
    EXPECT_EQ(mux.IsSTDCompliantMuxingEnabled(), mode == 1) << "the engine's default";
    EXPECT_EQ(mux.IsFixedInterleaveMuxingEnabled(), mode == 2);

    mux.EnableSTDCompliantMuxing();
    EXPECT_TRUE(mux.IsSTDCompliantMuxingEnabled());
    EXPECT_FALSE(mux.IsFixedInterleaveMuxingEnabled());
    mux.SetVideoStartCodeAlign(2048);
    EXPECT_EQ(mux.GetVideoStartCodeAlign(), 2048u);
    ASSERT_OK(mux.AttachIn(keStreamAudio, 1, 100) && mux.AttachOut(keStreamMPEG1System, 1, 100));
    ASSERT_OK(mux.Initialize());
    EXPECT_EQ(mux.EngineConfig().GetMode(), 1);
    EXPECT_EQ(mux.EngineConfig().GetVideoStartCodeAlign(), 2048u);

    // An initialized engine keeps what it has until the next initialization.
    mux.EnableFixedInterleaveMuxing();
    // From here the two places differ: the getters say 64 and fixed interleave, the engine still
    // has 2048 and mode 1.
    mux.SetVideoStartCodeAlign(64);
    EXPECT_TRUE(mux.IsFixedInterleaveMuxingEnabled());
    EXPECT_FALSE(mux.IsSTDCompliantMuxingEnabled());
    EXPECT_EQ(mux.GetVideoStartCodeAlign(), 64u);
    // Start finds the engine initialized already and does not load the options again.
    ASSERT_OK(mux.Start());
    EXPECT_EQ(mux.EngineConfig().GetMode(), 1);
    EXPECT_EQ(mux.EngineConfig().GetVideoStartCodeAlign(), 2048u);
    ASSERT_OK(mux.Close() && mux.Initialize());
    EXPECT_EQ(mux.EngineConfig().GetMode(), 2);
    EXPECT_EQ(mux.EngineConfig().GetVideoStartCodeAlign(), 64u);

    mux.EnableSTDCompliantMuxing();
    EXPECT_TRUE(mux.IsSTDCompliantMuxingEnabled());
    EXPECT_FALSE(mux.IsFixedInterleaveMuxingEnabled());
}

TEST(ToolkitMultiplexerOptions, TheTypeIsTheConstructorsUntilAnOutputComes) {
    for (const teStreamType type :
         {keStreamNone, keStreamVideo, teStreamType(9), keStreamMPEG2Program}) {
        Multiplexer mux(type);
        EXPECT_EQ(mux.GetType(), type);
    }
    Multiplexer mux(keStreamNone);
    // A refused output must leave the type as it was.
    EXPECT_FAILS(mux.AttachOut(keStreamAudio, 1, 100), keErrorStreamType);
    EXPECT_EQ(mux.GetType(), keStreamNone);
    ASSERT_OK(mux.AttachOut(keStreamMPEG2Program, 1, 100));
    EXPECT_EQ(mux.GetType(), keStreamMPEG2Program);
}

TEST(ToolkitMultiplexerOptions, DetachingTakesEveryInputOfTheKindAndNoOther) {
    const TempDir folder;
    Multiplexer mux(keStreamMPEG1System);
    EXPECT_OK(mux.DetachVideo() && mux.DetachAudio()) << "with no inputs";
    // This video has no file, unlike the next one, and DetachVideo must take both, which brings
    // the count from 4 to 2.
    ASSERT_OK(mux.AttachIn(keStreamVideo, 2, 1000));
    ASSERT_OK(mux.Open(Fixture("44k.mpa").c_str(), 2, 4096));
    ASSERT_OK(mux.Open(Fixture("mpeg1.mpv").c_str(), 2, 4096));
    ASSERT_OK(mux.Open(Fixture("48k.mpa").c_str(), 2, 4096));
    ASSERT_EQ(mux.GetInputStreamCount(), 4u);

    ASSERT_OK(mux.DetachVideo());
    EXPECT_FALSE(mux.HasElementaryVideoStream());
    EXPECT_TRUE(mux.HasElementaryAudioStream());
    EXPECT_EQ(mux.GetInputStreamCount(), 2u);

    // A started multiplexer is closed first, and runs again with what is left.
    const std::string path = folder.Path("out");
    // One step of work puts the multiplexer in mid-run before the inputs go.
    ASSERT_OK(mux.Create(path.c_str(), 4, 4096) && mux.Start() && mux.Process());
    ASSERT_OK(mux.DetachAudio());
    EXPECT_FALSE(mux.IsInitialized() || mux.HasElementaryAudioStream());
    EXPECT_EQ(mux.GetInputStreamCount(), 0u);
    // Opening a new input suffices, since the output is still attached.
    ASSERT_OK(mux.Open(Fixture("mpeg1.mpv").c_str(), 2, 4096) && mux.Run());
    const auto written = Own(KSTKCMPEGStream::NewByAutoDetect(path.c_str(), 1, 100));
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->HasVideo() && !written->HasAudio());
}

}  // namespace
