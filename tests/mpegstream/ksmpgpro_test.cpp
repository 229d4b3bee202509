/*
 * Runs the processor that joins a file to a stream, in both directions. Opening or creating
 * attaches the stream, Start lets data flow, and TransportIdle or Run then moves it. The remaining
 * tests cover how the stream type is chosen from the file name, what is left behind by a failure,
 * and the quiet check of settings.
 */
#include "common/ksmpgpro.h"

#include <deque>
#include <filesystem>

#include "support/errors.h"
#include "support/pools.h"

namespace {

using Stream = KSCMPEGStream;

TEST(StreamProcessor, TakesTheTypeFromTheFirstExtensionAnywhereInTheName) {
    // Matching is by case, so MPV falls back to an MPEG-1 system stream, and it also looks into
    // directory names, as a.m2p/b shows. With two known extensions the one that stands earlier
    // need not win: a.m2p.m1s is a system stream.
    const std::pair<const char*, Stream::teType> cases[] = {
        {"a.mpv", Stream::keTypeVideo},           {"a.MPV", Stream::keTypeMPEG1System},
        {"a.m2t.mpa", Stream::keTypeAudio},       {"a.m2p/b", Stream::keTypeMPEG2Program},
        {"a.m2ts", Stream::keTypeMPEG2Transport}, {"a.m2p.m1s", Stream::keTypeMPEG1System},
    };
    TempDir dir;
    for (const auto& [name, type] : cases) {
        const std::string path = dir.Write(name, "");
        KSCMPEGStreamProcessor opener;
        KSCMPEGStreamProcessor creator;
        ASSERT_OK(opener.Open(path.c_str(), 2, 100) && creator.Create(path.c_str(), 2, 100));
        for (const KSCMPEGStreamProcessor* processor : {&opener, &creator}) {
            EXPECT_EQ(processor->GetStreamIn()->GetType(), type) << name;
            // Input, output and channel are the same stream in either direction; only IsInput
            // tells opening from creating.
            EXPECT_EQ(processor->GetStreamOut(), processor->GetStreamIn());
            EXPECT_EQ(processor->GetChannel(), processor->GetStreamIn());
            EXPECT_EQ(processor->GetChannel()->IsInput(), processor == &opener);
        }
    }
}

TEST(StreamProcessor, IdlingMovesAnOpenedFileIntoTheStream) {
    TempDir dir;
    KSCMPEGStreamProcessor processor;
    EXPECT_EQ(processor.GetChannel(), nullptr);
    ASSERT_OK(processor.OpenBySettings(dir.Write("in", Bytes{1, 2, 3}).c_str(),
                                       KSCMPEGStreamAudioSettings(), 2, 2));
    // Before Start, an idle call succeeds but moves nothing, so the position stays at 0.
    ASSERT_OK(processor.TransportIdle());
    EXPECT_EQ(processor.Tell(), 0U);

    ASSERT_OK(processor.Start() && processor.TransportIdle() && processor.TransportIdle());
    EXPECT_EQ(TakeAll(*processor.GetStreamIn(), &processor), (Bytes{1, 2, 3}));
    EXPECT_FALSE(processor.IsMore());
}

TEST(StreamProcessor, WritesACreatedFileEvenWhenTheStreamHadAWriter) {
    TempDir dir;
    // Declared before both processors, the stream is destroyed after them, while they may still be
    // attached to it until then.
    KSCMPEGStreamVideo stream(2, 4);
    KSCBufferPoolProcessor previous;
    ASSERT_TRUE(previous.AttachOut(&stream, nullptr));

    KSCMPEGStreamProcessor processor;
    ASSERT_OK(processor.CreateFileWithStream(dir.Path("out").c_str(), &stream));
    ASSERT_OK(processor.Start());
    PutBuffer(stream, {1, 2, 3});
    // The end is marked before Run, so that Run has an end of stream to reach after the three
    // bytes.
    stream.SetEOS(TRUE);
    ASSERT_OK(processor.Run());
    EXPECT_EQ(ReadFile(dir.Path("out")), (Bytes{1, 2, 3}));
    // The caller's stream stays the caller's: the processor must not mark it for deletion, as it
    // lives on the stack here.
    EXPECT_FALSE(stream.IsAutoDelete());
}

TEST(StreamProcessor, AFailureLeavesNothingAttached) {
    TempDir dir;
    const std::string path = dir.Path("file");
    // One processor goes through all the failures, so something left attached by one call would
    // disturb the next.
    KSCMPEGStreamProcessor processor;
    EXPECT_FAILS(processor.CreateByType(path.c_str(), Stream::keTypePrivate1, 2, 4),
                 keErrorNoMemory);
    // The unsupported type is refused before the file is made. The Open that follows relies on
    // this, as it expects the file to be missing.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FAILS(processor.Open(path.c_str(), 2, 4), keErrorOpen);
    EXPECT_FAILS(
        processor.CreateBySettings(dir.Path("no/file").c_str(), KSCMPEGStreamVideoSettings(), 2, 4),
        keErrorCreate);

    KSCMPEGStreamVideo crowded(2, 4);
    // With its reader places full, the stream cannot take the processor as one more reader, and
    // the processor must then keep no output.
    std::deque<KSCBufferPoolProcessor> readers(KSCBufferPool::gknMaxReaders);
    for (KSCBufferPoolProcessor& reader : readers)
        ASSERT_TRUE(crowded.AttachReader(&reader));
    EXPECT_FAILS(processor.CreateFileWithStream(path.c_str(), &crowded), keErrorFull);
    EXPECT_EQ(processor.GetOutputCount(), 0U);

    // Now the limit is on the other side: the pools use up the processor's own slots, and Open
    // must leave no input behind.
    std::deque<KSCBufferPool> pools(KSCBufferPoolProcessor::gknMaxSlots);
    for (KSCBufferPool& pool : pools)
        ASSERT_TRUE(pool.AttachWriter(&processor));
    EXPECT_FAILS(processor.Open(path.c_str(), 2, 4), keErrorFull);
    EXPECT_EQ(processor.GetInputCount(), 0U);
}

TEST(StreamProcessor, ChecksSettingsWithoutRecordingAnError) {
    KSCMPEGStreamProcessor processor;
    KSCMPEGStreamVideoSettings video;
    EXPECT_TRUE(processor.IsValid(video));
    // 400 bit/s is a single unit, a rate that can be stored but is not valid for video.
    video.SetBitRate(KSCMPEGBitRate::FromBps(400));
    EXPECT_FALSE(processor.IsValid(video));
    EXPECT_EQ(LastError(), keErrorNone);
}

}  // namespace
