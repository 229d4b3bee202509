/*
 * Runs splitters, file processors, a multiplexer and processor managers on files in a temporary
 * folder and checks the copied bytes, the error codes and who may be deleted when. A processor
 * gets its streams from Open, Create or Attach calls, is driven by Run or by Start and repeated
 * Process calls, and is let go by Stop, Close, Detach calls or destruction; the tests vary that
 * order. The ToolkitSelection tests cover the selected stream, on which calls without a stream
 * argument act. The last error is shared state that outlives the objects, and an earlier one stays
 * in place until it is reset.
 */
#include <gtest/gtest.h>
#include <mpgkit.h>

#include <filesystem>
#include <functional>
#include <list>

#include "support/errors.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/toolkit.h"

namespace {

using testing::IsSubstring;
using Splitter = KSTKCMPEGStreamSplitter;

// The fixture is built anew for each test, so names such as "copy" or "1" can be used again in
// several tests.
class ToolkitFiles : public testing::Test {
protected:
    // The text lasts as long as the test.
    const char* Out(const std::string& name) {
        return m_paths.emplace_back(folder.Path(name)).c_str();
    }

    const TempDir folder;
    const std::string vcd = Fixture("vcd.m1s");

private:
    // A list leaves its elements where they are when it grows. In a vector the strings would move,
    // and the pointers that Out returned earlier could dangle.
    std::list<std::string> m_paths;
};

TEST_F(ToolkitFiles, OpenSaysWhatIsWrongWithAFile) {
    // Both files can be opened, so the failure has to come from their contents: text without any
    // MPEG start, and nothing at all.
    for (const std::string& path :
         {folder.Write("text.m1s", "Dear reader,\n"), folder.Write("empty.m1s", "")}) {
        EXPECT_FAILS(Splitter().Open(path.c_str(), 2, 1000), keErrorStreamType);
        EXPECT_EQ(LastExtra(), "could not determine MPEG stream type");
    }
    // Path() without a name is the folder itself. A directory has to fail as something that cannot
    // be opened, not as a file of unknown type.
    for (const std::string& path : {folder.Path("absent"), folder.Path()}) {
        EXPECT_FAILS(Splitter().Open(path.c_str(), 2, 1000), keErrorOpen);
        EXPECT_PRED_FORMAT2(IsSubstring, path, LastExtra());
    }

    // By itself this call would report keErrorStreamType, as in the first loop. The error left by
    // the second loop must not be replaced.
    EXPECT_FALSE(Splitter().Open(Out("empty.m1s"), 2, 1000));
    EXPECT_EQ(LastError(), keErrorOpen) << "an earlier error stays";
}

TEST_F(ToolkitFiles, AFailedCallAttachesNothingAndEmptiesNoFile) {
    const std::string kept = folder.Write("kept", "precious");
    const KSTKCMPEGStreamVideoSettings settings;
    // The pointer has a type so that AttachIn is called with null settings and not with some other
    // argument.
    const KSTKCMPEGStreamSettings* noSettings = nullptr;
    // A buffer size of 0 does not show until the stream is put to use below.
    KSTKCMPEGStreamVideo bufferless(2, 0);
    Splitter splitter;

    EXPECT_FAILS(splitter.Open(nullptr, 2, 1000), keErrorBadArgument);
    EXPECT_FAILS(splitter.Create(nullptr, 2, 1000), keErrorBadArgument);
    EXPECT_FAILS(splitter.OpenFileWithStream(vcd.c_str(), nullptr), keErrorBadArgument);
    EXPECT_FAILS(splitter.CreateBySettings(kept.c_str(), noSettings, 2, 1000), keErrorBadArgument);
    EXPECT_FAILS(splitter.AttachIn(noSettings, 2, 1000), keErrorBadArgument);
    EXPECT_FAILS(splitter.OpenByType(Out("absent"), keStreamVideo, 2, 1000), keErrorOpen);
    EXPECT_FAILS(splitter.Create(Out("absent/out"), 2, 1000), keErrorCreate);

    // From here on the names are good, but no stream or no buffers can be made: a count or size of
    // 0, a product of 2^32, or keStreamNone. This has to be found out before "kept" is opened for
    // writing, because opening it would already empty it.
    EXPECT_FAILS(splitter.Open(vcd.c_str(), 0, 1000), keErrorNoMemory);
    EXPECT_FAILS(splitter.OpenBySettings(vcd.c_str(), &settings, 0x10000, 0x10000),
                 keErrorNoMemory);
    EXPECT_FAILS(splitter.Create(kept.c_str(), 2, 0), keErrorNoMemory);
    EXPECT_FAILS(splitter.CreateByType(kept.c_str(), keStreamNone, 2, 1000), keErrorNoMemory);
    EXPECT_FAILS(splitter.CreateFileWithStream(kept.c_str(), &bufferless), keErrorNoMemory);
    EXPECT_FAILS(splitter.AttachOut(&settings, 0, 0), keErrorNoMemory);

    // The counts are unsigned, and small enough here that the sum is 0 only if both are.
    EXPECT_EQ(splitter.GetInputStreamCount() + splitter.GetOutputStreamCount(), 0u);
    EXPECT_EQ(ReadText(kept), "precious");
}

TEST_F(ToolkitFiles, ANinthReaderAndA65thOutputAreRefused) {
    // Declared before the splitters, so it is destroyed after all of them have let go of it.
    KSTKCMPEGStreamVideo stream(1, 100);
    Splitter readers[8], splitter;
    for (Splitter& reader : readers)
        ASSERT_OK(reader.AttachIn(&stream));
    EXPECT_FAILS(splitter.AttachIn(&stream), keErrorFull);
    EXPECT_FAILS(splitter.OpenFileWithStream(vcd.c_str(), &stream), keErrorFull);
    // The splitter has no outputs yet, so this refusal comes from the stream's limit of eight
    // readers and not from the splitter's limit of 64 outputs.
    EXPECT_FAILS(splitter.CreateFileWithStream(Out("a"), &stream), keErrorFull);
    EXPECT_EQ(splitter.GetInputStreamCount(), 0u);

    for (int slot = 0; slot < 64; ++slot)
        ASSERT_OK(splitter.AttachOut(keStreamVideo, 1, 100));
    EXPECT_FAILS(splitter.AttachOut(keStreamVideo, 1, 100), keErrorFull);
    EXPECT_FAILS(splitter.Create(Out("b"), 1, 100), keErrorFull);
    EXPECT_EQ(splitter.GetOutputStreamCount(), 64u);
    // The refusal must come before the file is made, or an empty file would be left behind.
    EXPECT_FALSE(std::filesystem::exists(Out("a")) || std::filesystem::exists(Out("b")));
}

TEST_F(ToolkitFiles, CreateTakesTheTypeFromAnywhereInTheName) {
    // With two known extensions, a.mpv.mpa must give 2 and not the 1 of a.mpv. In a.m2p.old the
    // unknown ending must not hide the type.
    const std::pair<const char*, int> cases[] = {
        {"a.mpv", 1}, {"a.mpv.mpa", 2}, {"a.mpg", 3}, {"a.m2p.old", 4}, {"a.m2t", 5}};
    for (const auto& [name, type] : cases) {
        Splitter splitter;
        ASSERT_OK(splitter.Create(Out(name), 1, 100));
        EXPECT_EQ(splitter.GetOutputStreamType(), type) << name;
    }
}

TEST_F(ToolkitFiles, ASplitFileOfOddLengthGivesIdenticalCopies) {
    Bytes bytes = ReadFile(vcd);
    // None of the buffer sizes below divides this length, so each copy ends with a partly filled
    // buffer: with 65536 bytes, three full ones leave 3393.
    bytes.resize(200'001);
    Splitter splitter;
    ASSERT_OK(splitter.Open(folder.Write("in", bytes).c_str(), 8, 65536));
    ASSERT_OK(splitter.Create(Out("1"), 8, 65536) && splitter.Create(Out("2"), 3, 1001));
    // Spooling settings apply to outputs created after them. Files "1" and "2" therefore stay
    // without spooling and only "3" gets it.
    splitter.EnableSpooling();
    splitter.SetSpoolingThreshold(1);
    splitter.SetSpoolingDirectory(folder.Path().c_str());
    splitter.SetSpoolingBuffers(2, 3000);
    ASSERT_OK(splitter.Create(Out("3"), 4, 4096));

    // Outputs are walked in the order of their creation, so the ignored result of the next call is
    // the stream of "2". The walk ends with "3" selected, which is the output that GetBytesOut
    // reports on below.
    const KSTKCMPEGStream* plain = splitter.FirstOutputStream();
    splitter.NextOutputStream();
    const KSTKCMPEGStream* spooled = splitter.NextOutputStream();
    ASSERT_OK(splitter.Start());
    EXPECT_TRUE(spooled->IsSpoolingEnabled() && !plain->IsSpoolingEnabled());
    EXPECT_EQ(spooled->GetSpoolingThreshold(), 1);
    EXPECT_EQ(spooled->GetSpoolingDirectory(), folder.Path());
    bool spooling = false;
    // Spooling comes and goes during a run, so it has to be sampled after each step; looking once
    // at the end could miss it.
    while (splitter.IsMore()) {
        ASSERT_OK(splitter.Process());
        spooling |= spooled->IsSpoolingActive() && spooled->GetSpoolingFileSize() > 0;
    }
    EXPECT_TRUE(spooling);
    EXPECT_EQ(splitter.GetInputStream()->GetInputFileSize(), bytes.size());
    EXPECT_EQ(splitter.GetBytesIn(), bytes.size());
    // This is the length of one copy, not the sum over the three outputs.
    EXPECT_EQ(splitter.GetBytesOut(), bytes.size());
    EXPECT_EQ(spooled->GetOutputFileSize(), bytes.size());
    // The files are compared only after Close, when nothing may be left in a buffer or a spool
    // file.
    ASSERT_OK(splitter.Close());

    for (const char* name : {"1", "2", "3"})
        EXPECT_EQ(ReadFile(Out(name)), bytes) << name;
    // The four entries are "in", "1", "2" and "3". Spool files were put in this same folder, so a
    // fifth entry would be one that was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 4);
}

TEST_F(ToolkitFiles, AFullDiskFailsTheRunAndTheErrorOutlivesTheProcessor) {
    // With the larger buffer the only write is the last thing that happens.
    for (const unsigned int size : {4096u, 1u << 20}) {
        // Without this the error of the first round would stay and hide what the second one
        // reports.
        ResetError();
        std::string why;
        {
            Splitter splitter;
            ASSERT_OK(splitter.Open(vcd.c_str(), 4, 4096));
            ASSERT_OK(splitter.Create(Out("good"), 4, size) &&
                      splitter.Create("/dev/full", 4, size));
            // On Linux, /dev/full can be opened but fails every write for lack of space. The error
            // has to reach Run even if the data is written only when the output is finished.
            EXPECT_FAILS(splitter.Run(), keErrorWrite);
            why = LastMessage();
        }
        // Destroying the splitter closes its streams, and that must not replace the message.
        EXPECT_EQ(LastMessage(), why);
    }
}

TEST_F(ToolkitFiles, StartsAgainAfterItsOnlyFileWasDetachedInMidRun) {
    Splitter splitter;
    ASSERT_OK(splitter.Open(vcd.c_str(), 2, 4096) && splitter.Start());
    ASSERT_OK(splitter.DetachIn() && splitter.Close());

    ASSERT_OK(splitter.Open(vcd.c_str(), 2, 4096) && splitter.Create(Out("copy"), 2, 4096));
    // Detaching and closing must have ended the first run completely. Had the splitter kept its
    // started state, Run would go on from there instead of beginning with the new file.
    EXPECT_FALSE(splitter.IsStarted() || splitter.IsInitialized());
    ASSERT_OK(splitter.Run());
    EXPECT_EQ(ReadFile(Out("copy")), ReadFile(vcd));
}

TEST_F(ToolkitFiles, ASplitThatCouldNeverEndFailsAndCanBePutRight) {
    Splitter splitter;
    ASSERT_OK(splitter.Create(Out("copy"), 2, 4096));
    // With an output but no input there is nothing whose end could finish the run, so it is
    // refused at once instead of looping.
    EXPECT_FAILS(splitter.Run(), keErrorWrongState);

    ASSERT_OK(splitter.Close() && splitter.Open(vcd.c_str(), 2, 4096) && splitter.Go());
    // A second Go needs a Close before it.
    EXPECT_FAILS(splitter.Go(), keErrorWrongState);

    // Close keeps the streams attached, so this Open adds a second input, and Run refuses to work
    // with both.
    ASSERT_OK(splitter.Close() && splitter.Open(vcd.c_str(), 2, 4096));
    EXPECT_FAILS(splitter.Run(), keErrorWrongState);

    // Detaching one of the two inputs is enough to make the splitter usable again. The output is
    // still the one created at the start of the test.
    ASSERT_OK(splitter.Close() && splitter.DetachIn() && splitter.Run());
    EXPECT_EQ(ReadFile(Out("copy")), ReadFile(vcd));
}

TEST_F(ToolkitFiles, StopAndCloseReachAProcessorThatGotItsFirstFileInMidRun) {
    for (const bool close : {false, true}) {
        Splitter splitter;
        // Start comes first, while nothing is attached, so the file joins a processor that is
        // already running.
        ASSERT_OK(splitter.Start() && splitter.Open(vcd.c_str(), 2, 4096));
        ASSERT_OK(close ? splitter.Close() : splitter.Stop());

        // Without the file, the state is the splitter's own again.
        ASSERT_OK(splitter.DetachIn());
        EXPECT_FALSE(splitter.IsStarted());
        // Stop takes back only the start and leaves the splitter initialized, while Close takes
        // back both.
        EXPECT_EQ(splitter.IsInitialized(), !close);
    }
}

TEST_F(ToolkitFiles, DetachingRemovesTheStreamsOwnFileAndNoOtherProcessor) {
    KSTKCMPEGStreamVideo stream(2, 1000);
    Splitter firstReader, splitter;
    ASSERT_OK(firstReader.AttachIn(&stream) && splitter.CreateFileWithStream(Out("a"), &stream));
    // DetachOut has to remove the file that the splitter put on the stream but leave the other
    // reader attached; otherwise firstReader.DetachIn would have nothing to detach.
    ASSERT_OK(splitter.DetachOut(&stream) && firstReader.DetachIn());
    EXPECT_FALSE(stream.IsOutputAFile());

    // Attached both ways, the splitter itself is the stream's writer and its reader.
    ASSERT_OK(splitter.Create(Out("copy"), 2, 4096));
    ASSERT_OK(splitter.AttachIn(&stream) && splitter.AttachOut(&stream));
    // Each call may undo only its own direction. If the stream stayed attached as a second input,
    // the run below would be refused.
    ASSERT_OK(splitter.DetachIn(&stream) && splitter.DetachOut(&stream));
    ASSERT_OK(splitter.Open(vcd.c_str(), 2, 4096) && splitter.Run());
    EXPECT_EQ(ReadFile(Out("copy")), ReadFile(vcd));
}

TEST_F(ToolkitFiles, SurvivesEveryTeardownAtAnyPointOfARun) {
    using Teardown = std::function<void(std::unique_ptr<Splitter>&)>;
    // Each teardown gets the owning pointer by reference, so it can delete the splitter itself.
    // Those that do not, such as the empty "delete", leave that to the end of the loop body.
    const std::pair<const char*, Teardown> teardowns[] = {
        {"delete", [](auto&) {}},
        {"stop", [](auto& splitter) { EXPECT_OK(splitter->Stop()); }},
        {"detach the input",
         [](auto& splitter) {
             // DetachIn has to succeed, or && would skip Go. The expected error is Go's, since no
             // input is left.
             EXPECT_FAILS(splitter->DetachIn() && splitter->Go(), keErrorWrongState);
         }},
        {"detach an output and go on",
         [](auto& splitter) { EXPECT_OK(splitter->DetachOut() && splitter->Run()); }},
        {"detach all",
         [](auto& splitter) { EXPECT_OK(splitter->DetachAllOut() && splitter->DetachAllIn()); }},
        {"attach its own handle the other way",
         [](auto& splitter) {
             ASSERT_OK(splitter->AttachOut(splitter->GetInputStream()) && splitter->DetachIn());
             // The former input is now among the outputs. A handle that has lost its stream
             // answers false here, so this shows that detaching the input did not take the stream
             // away.
             for (auto* each = splitter->FirstOutputStream(); each;
                  each = splitter->NextOutputStream())
                 EXPECT_TRUE(each->IsMultiplexed());
         }},
        {"go before another reader of its stream",
         [](auto& splitter) {
             // The reader lives until the end of the lambda, so it has to let go of a stream whose
             // maker is already gone.
             Splitter reader;
             ASSERT_OK(reader.AttachIn(splitter->GetOutputStream()));
             splitter.reset();
         }},
        {"go after a stream of the application's",
         [this](auto& splitter) {
             // This stream dies at the end of the lambda, while the splitter still has it attached
             // and is destroyed later by the caller.
             KSTKCMPEGStreamVideo stream(2, 1000);
             ASSERT_OK(splitter->CreateFileWithStream(Out("own"), &stream));
         }},
        {"go before its manager",
         [](auto& splitter) {
             // The manager outlives the splitter, which is deleted without a Remove call, so the
             // manager must not be left with a dangling pointer.
             KSTKCProcessorManager manager;
             ASSERT_OK(manager.Add(splitter.get()) && manager.Start());
             splitter.reset();
         }},
    };
    for (const auto& [name, teardown] : teardowns) {
        // The teardown happens right after Start, early in the run, and further on, when buffers
        // may be partly filled.
        for (const int steps : {0, 3, 20}) {
            SCOPED_TRACE(testing::Message() << name << " after " << steps);
            auto splitter = std::make_unique<Splitter>();
            splitter->SetSpoolingDirectory(folder.Path().c_str());
            ASSERT_OK(splitter->Open(vcd.c_str(), 4, 16384) && splitter->Create(Out("1"), 4, 8192));
            // Enabled between the two Create calls, so the run has one plain output and one that
            // spools.
            splitter->EnableSpooling();
            ASSERT_OK(splitter->Create(Out("2"), 2, 30000) && splitter->Start());
            for (int step = 0; step < steps; ++step)
                ASSERT_OK(splitter->Process());
            teardown(splitter);
        }
    }
}

TEST_F(ToolkitFiles, EachProcessorOfAChainCanBeDeletedInMidRun) {
    const std::string video = Fixture("mpeg1.mpv");
    for (size_t first = 0; first < 4; ++first) {
        SCOPED_TRACE(first);
        // The streams belong to the test and are declared before the processors, so they outlive
        // them whatever the order of deletion.
        KSTKCMPEGStreamVideo read(4, 4096), copied(4, 4096);
        KSTKCMPEGStreamMPEG2Program multiplexed(4, 4096);
        std::unique_ptr<KSTKCMPEGStreamProcessor> chain[] = {
            std::make_unique<KSTKCMPEGFileProcessor>(video.c_str(), FALSE),
            std::make_unique<Splitter>(), std::make_unique<KSTKCMPEGMultiplexer>(keStreamNone),
            std::make_unique<KSTKCMPEGFileProcessor>(Out("out"), TRUE)};
        KSTKCProcessorManager manager;
        // Each stream joins two neighbours: chain[link] writes it and chain[link + 1] reads it.
        // Data goes from the file through the splitter and the multiplexer to "out".
        KSTKCMPEGStream* links[] = {&read, &copied, &multiplexed};
        for (size_t link = 0; link < 3; ++link)
            ASSERT_OK(chain[link]->AttachOut(links[link]) &&
                      chain[link + 1]->AttachIn(links[link]));
        for (const auto& member : chain)
            manager.Add(member.get());
        ASSERT_OK(manager.Start());
        // Waiting until the splitter has taken in 50'000 bytes makes sure that the deletions fall
        // in the middle of the run.
        while (chain[1]->GetBytesIn() < 50'000)
            ASSERT_OK(manager.Process());

        for (size_t count = 0; count < 4; ++count) {
            // The order wraps round: with first = 2 the members go as 2, 3, 0, 1. Each of them is
            // thus once the first to disappear.
            auto& member = chain[(first + count) % 4];
            manager.Remove(member.get());
            member.reset();
            // The rest of the chain must keep working without its neighbour, and after the fourth
            // removal an empty manager still succeeds.
            EXPECT_OK(manager.Process());
        }
    }
}

TEST(ToolkitSelection, WalksTheStreamsAndStaysAtTheEnd) {
    KSTKCMPEGStreamAudio own(1, 100);
    Splitter splitter;
    EXPECT_EQ(splitter.GetInputStreamType(), keStreamNone);
    EXPECT_FAILS(splitter.GetInputSettings(), keErrorNoObject);
    EXPECT_EQ(LastExtra(), "Stream not selected");

    ASSERT_OK(splitter.AttachIn(keStreamVideo, 1, 100) && splitter.AttachIn(&own));
    ASSERT_OK(splitter.AttachIn(keStreamMPEG2Program, 1, 100));
    EXPECT_FAILS(splitter.AttachIn(&own), keErrorInvalid);
    EXPECT_EQ(LastExtra(), "Stream is already attached");
    // With no First call before it, the first Next call gives the first stream and not the second.
    EXPECT_TRUE(dynamic_cast<KSTKCMPEGStreamVideo*>(splitter.NextInputStream()));
    EXPECT_EQ(splitter.NextInputStream(), &own);
    EXPECT_TRUE(splitter.NextInputStream());
    // Past the last stream the walk stays at the end instead of starting over, so repeated calls
    // keep returning null.
    EXPECT_FALSE(splitter.NextInputStream() || splitter.NextInputStream() ||
                 splitter.GetInputStream());

    // The end of the list differs from having no streams at all: another type is reported, and the
    // error text says "not attached" instead of "not selected".
    EXPECT_EQ(splitter.GetInputStreamType(), keStreamEndOfList);
    EXPECT_FAILS(splitter.GetBytesIn(), keErrorInvalid);
    EXPECT_FAILS(splitter.GetInputSettings(), keErrorNoObject);
    EXPECT_EQ(LastExtra(), "Stream not attached");
    // At the end of the list this succeeds without detaching anything.
    EXPECT_TRUE(splitter.DetachIn());
    EXPECT_EQ(splitter.GetInputStreamCount(), 3u);

    splitter.FirstInputStream();
    splitter.NextInputStream();
    // This detaches the second stream, after which the first one is selected. Detaching that one
    // in turn selects the only stream left.
    splitter.DetachIn();
    EXPECT_EQ(splitter.GetInputStreamType(), keStreamVideo);
    splitter.DetachIn();
    EXPECT_EQ(splitter.GetInputStreamType(), keStreamMPEG2Program);
    // The stream belongs to the test, so detaching it must not have destroyed it.
    EXPECT_TRUE(own.HasAudio());
}

TEST(ToolkitSelection, ReachesTheSettingsOfAttachedStreamsOnly) {
    KSTKCMPEGStreamAudioSettings audio;
    KSTKCMPEGStreamAudio stranger(1, 100);
    Splitter splitter;
    ASSERT_OK(splitter.AttachIn(&audio, 1, 100) &&
              splitter.Open(Fixture("vcd.m1s").c_str(), 1, 100));
    ASSERT_OK(splitter.AttachOut(&audio, 1, 100));

    // The attached streams hold copies: this change reaches the input only through
    // SetInputSettings, and the output still answers 224'000 below.
    audio.SetBitRate(64'000);
    EXPECT_OK(splitter.SetInputSettings(&audio));
    EXPECT_EQ(Own(splitter.GetInputAudioSettings())->GetBitRate(), 64'000u);
    // The selected input has no video, so the answer comes from the second one, vcd.m1s. The audio
    // settings above came from the first: 64'000 and not the file's 224'000.
    EXPECT_EQ(Own(splitter.GetInputVideoSettings())->GetHorizontalSize(), 352u);
    EXPECT_EQ(Own(splitter.GetOutputSettings())->GetBitRate(), 224'000u);
    EXPECT_OK(splitter.SetOutputSettings(&audio));
    EXPECT_EQ(Own(splitter.GetSettings(splitter.GetOutputStream()))->GetBitRate(), 64'000u);
    // Null here means that there is no video among the outputs.
    EXPECT_FALSE(splitter.GetOutputVideoSettings());

    EXPECT_FAILS(splitter.SetSettings(&audio, &stranger), keErrorInvalid);
    EXPECT_FAILS(splitter.GetSettings(nullptr), keErrorBadArgument);
    EXPECT_FAILS(splitter.SetInputSettings(nullptr), keErrorBadArgument);
}

TEST_F(ToolkitFiles, AFileProcessorCopiesFromWhereItWasMoved) {
    KSTKCMPEGFileProcessor reader;
    EXPECT_EQ(reader.GetDriveType(), 6);
    EXPECT_FAILS(reader.OpenFileWithAutoDetect(Fixture("tone.wav").c_str()), keErrorStreamType);
    EXPECT_FAILS(reader.OpenFile(nullptr), keErrorBadArgument);
    reader.DisableAsyncIO();
    // The same object is used again, so the two failed calls must not have left it in a state that
    // prevents opening.
    const auto settings = Own(reader.OpenFileWithAutoDetect(vcd.c_str()));
    ASSERT_TRUE(dynamic_cast<KSTKCMPEGStreamMPEG1SystemSettings*>(settings.get()));
    EXPECT_TRUE(reader.IsFileOpen() && !reader.IsAsyncIOEnabled());

    EXPECT_FAILS(reader.Seek(0, tkeSeekFrom(3)), keErrorInvalid);
    EXPECT_EQ(LastExtra(), "invalid seek from value");
    // The second offset is relative to the first: 100 - 1 = 99.
    ASSERT_OK(reader.Seek(100) && reader.Seek(-1, keSeekFromCurrent));
    EXPECT_EQ(reader.Tell(), 99u);
    ASSERT_OK(reader.Seek(-5001, keSeekFromEnd));
    EXPECT_EQ(reader.Tell(), reader.GetFileSize() - 5001);

    KSTKCMPEGFileProcessor writer(Out("tail"), TRUE);
    // The argument turns the call round: disabling with FALSE switches spooling on, as the check
    // below confirms.
    writer.DisableSpooling(FALSE);
    writer.SetSpoolingDirectory(folder.Path().c_str());
    EXPECT_TRUE(writer.IsSpoolingEnabled());
    KSTKCProcessorManager manager;
    // The reader makes the stream from the detected settings, and the writer is attached to that
    // same stream.
    ASSERT_OK(reader.AttachOut(settings.get(), 2, 2048) &&
              writer.AttachIn(reader.GetOutputStream()));
    ASSERT_OK(manager.Add(&reader) && manager.Add(&writer) && manager.Run());
    const Bytes whole = ReadFile(vcd);
    // Copying starts at the position that was sought, not at the beginning. The 5001 bytes fill
    // two buffers of 2048 and leave 905 for a third.
    EXPECT_EQ(ReadFile(Out("tail")), Bytes(whole.end() - 5001, whole.end()));
}

TEST_F(ToolkitFiles, TheSplitExampleCopiesOrSaysWhyNot) {
    const std::string input = folder.Write("in", ReadFile(vcd));
    // The command runs inside the folder, so short names work as arguments and appear in the
    // messages in the same form.
    const auto split = [&](const std::string& arguments) {
        return RunCommand("cd " + folder.Path() + " && " + BuildPath("examples/split") + " " +
                          arguments);
    };
    EXPECT_EQ(split("in 1 2").status, 0);

    // Here why is a piece of text that the output must contain. The "./in" case spells the input's
    // name differently, so comparing the names as text would not be enough to protect it.
    const struct {
        const char* arguments;
        int status;
        const char* why;
    } failures[] = {{"in", 2, "usage"},
                    {"absent 1", 1, "absent: "},
                    {"in 1 ./in", 1, "It is the input in"},
                    {"in /dev/full", 1, "rit"}};
    for (const auto& [arguments, status, why] : failures) {
        const CommandResult result = split(arguments);
        EXPECT_EQ(result.status, status) << arguments;
        EXPECT_PRED_FORMAT2(IsSubstring, why, result.output);
    }
    // The failed runs also named "in" and "1" as outputs, so this shows that neither the input nor
    // the earlier copies were damaged.
    for (const char* name : {"in", "1", "2"})
        EXPECT_EQ(ReadFile(Out(name)), ReadFile(vcd)) << name;
}

}  // namespace
