/*
 * Plays streams through the toolkit's decoder on a simulated board and compares what the board
 * captured with the bytes of the input, padded to whole words. In the fixture's tests a file is
 * opened, Start and often TransportStart follow, and Process is then repeated until a condition
 * holds. Where a single command matters, the messages posted so far are taken away first, so that
 * the next look shows that command alone. A parameterised suite brings the decoder into one of
 * five states before it is stopped, given another file or deleted. The last two tests do without
 * the fixture: one has no driver, the other runs the example program.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mpgkit.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "mpeg2dec/ksdecprotocol.h"
#include "support/decoderrig.h"
#include "support/errors.h"
#include "support/examples.h"
#include "support/iogate.h"
#include "support/locations.h"
#include "support/pools.h"
#include "support/toolkit.h"

namespace {

// What the board should capture when playing begins at a position. The padding is added after the
// cut, so it depends on the length of the tail. The position must not lie past the end, or the
// subtraction wraps around.
Bytes From(const Bytes& bytes, size_t position) {
    return WordPadded(Slice(bytes, position, bytes.size() - position));
}

class ToolkitDecoder : public testing::Test, public DecoderRig {
protected:
    bool Open(const std::string& path, unsigned int count = 16, unsigned int size = 32768) {
        return decoder->Open(path.c_str(), count, size);
    }
    bool Begin(const std::string& path) {
        return Open(path) && decoder->Start() && decoder->TransportStart();
    }

    // Each step is one call of Process, and the helpers below differ only in the condition they
    // wait for.
    bool PlayUntil(const std::function<bool()>& done) {
        return RepeatUntil([&] { return decoder->Process(); }, done);
    }
    bool PlayToEnd() {
        return PlayUntil([&] { return !decoder->IsMore(); });
    }
    // The state is looked at only between steps, so one that the board leaves by itself can be
    // missed. Tests that wait for a short-lived state therefore set a low byte rate first.
    bool PlayUntil(tkeDecoderHardwareState state) {
        return PlayUntil([&] { return decoder->GetDecoderState() == state; });
    }

    // However the threads are scheduled, the board cannot run ahead of what the steps have read.
    bool PlayAWhile() {
        return PlayUntil([&] { return decoder->GetFrameCount() > 0; });
    }

    // Needs an input to be attached already. The byte rate is raised because a test may have
    // slowed the board, and the capture is cleared so that only this playing is compared.
    // TransportStart is not called: Start and the steps must be enough.
    void ExpectToPlay(const Bytes& bytes) {
        board.SetByteRate(2000000);
        board.ClearCapture();
        ASSERT_OK(decoder->Start() && PlayToEnd());
        EXPECT_TRUE(SameBytes(board.GetCapture(), WordPadded(bytes)));
    }

    const std::string programPath = Fixture("program.m2p");
    // Members are initialized in the order of their declaration, so the path has to stand above
    // this line.
    const Bytes program = ReadFile(programPath);
    IOGate gate;
    // As the last member it is destroyed first, before the gate and the DecoderRig base. The
    // optional lets a test delete the decoder early with reset, or replace it with emplace.
    std::optional<KSTKCMPEG2Decoder> decoder{std::in_place};
};

// ---- Whole files ----

TEST_F(ToolkitDecoder, PlaysEachTypeOfStream) {
    const std::pair<const char*, int> files[] = {{"mpeg2.mpv", 1},
                                                 {"48k.mpa", 6},
                                                 {"system.m1s", 2},
                                                 {"program.m2p", 1},
                                                 {"transport.m2t", 1}};
    for (const auto& [name, repeats] : files) {
        SCOPED_TRACE(name);
        const Bytes bytes = Repeated(ReadFile(Fixture(name)), repeats);
        // Open asks for 16 buffers of 32768 bytes, which is 512 KiB, so a longer input cannot pass
        // without using buffers again.
        ASSERT_GT(bytes.size(), 512U * 1024);
        board.ClearCapture();
        ASSERT_OK(Open(home.Write(name, bytes)) && decoder->Start());
        // For an audio stream TransportStart is expected to answer FALSE, and the stream must
        // still play to its end.
        EXPECT_EQ(decoder->TransportStart(), decoder->GetInputStreamType() != keStreamAudio);
        ASSERT_OK(PlayToEnd() && decoder->TransportStop() && decoder->Stop() && decoder->Close());
        EXPECT_TRUE(SameBytes(board.GetCapture(), WordPadded(bytes)));
    }
}

// Our own multiplexes of one video, and ffmpeg's DVD stream whose only audio is AC-3, which the
// board does not decode. After a stream with audio, the board hears that none comes (rate 0).
TEST_F(ToolkitDecoder, PlaysAMultiplexWithoutMPEGAudioAsItsVideo) {
    const std::string mux = ExampleProgram("mux") + " ";
    const std::pair<std::string, std::string> makers[] = {
        {"video.m1s", mux + home.Path("video.m1s") + " " + Fixture("mpeg1.mpv")},
        {"video.m2p", mux + home.Path("video.m2p") + " " + Fixture("mpeg2.mpv")},
        {"video.m2t", mux + home.Path("video.m2t") + " " + Fixture("mpeg2.mpv")},
        {"ac3.vob", "ffmpeg -nostdin -v error -fflags +genpts -i " + Fixture("mpeg2.mpv") + " -i " +
                        Fixture("tone.ac3") + " -map 0 -map 1 -c copy -f dvd " +
                        home.Path("ac3.vob")},
    };
    for (const auto& [name, command] : makers) {
        SCOPED_TRACE(name);
        const CommandResult made = RunCommand(command);
        ASSERT_EQ(made.status, 0) << made.output;
        ASSERT_OK(Open(programPath) && decoder->Run());
        // Drops what the first file left behind, so that the rate of 0 found below can only come
        // from the start of the second.
        board.TakeCommands();
        board.ClearCapture();
        ASSERT_OK(Open(home.Path(name)) && decoder->Start() && decoder->TransportStart());
        EXPECT_THAT(board.TakeCommands(), testing::Contains(KSCSimDecoder::trMessage{6, 0}));
        ASSERT_OK(PlayToEnd() && decoder->TransportStop() && decoder->Stop() && decoder->Close());
        EXPECT_TRUE(SameBytes(board.GetCapture(), WordPadded(ReadFile(home.Path(name)))));
    }
}

TEST_F(ToolkitDecoder, RefusesAMultiplexWithNeitherMPEGVideoNorAudio) {
    // Opening succeeds. The streams inside are judged at Start, before any byte reaches the board.
    ASSERT_OK(Open(Fixture("ac3-only.m2p")));
    EXPECT_FAILS(decoder->Start(), keErrorNoSuchItem);
    EXPECT_THAT(LastExtra(), testing::HasSubstr("no MPEG-1/2 video or audio"));
    EXPECT_TRUE(board.GetCapture().empty());
}

TEST_F(ToolkitDecoder, PlaysWithoutTransportStartWhateverTheSizes) {
    for (const char* name : {"transport.m2t", "tiny.mpv"}) {
        SCOPED_TRACE(name);
        board.ClearCapture();
        // Buffers of 188 * 1024 bytes hold 1024 whole transport packets. Run alone takes the place
        // of Start, the steps and the stop.
        ASSERT_OK(Open(Fixture(name), 4, 188 * 1024) && decoder->Run());
        EXPECT_TRUE(SameBytes(board.GetCapture(), WordPadded(ReadFile(Fixture(name)))));
    }
}

TEST_F(ToolkitDecoder, AFailedReadFailsTheRun) {
    ASSERT_OK(Open(programPath) && decoder->Initialize());
    // Set only after Open and Initialize have succeeded, so that the failed read falls into Run.
    gate.Fail(5, programPath);
    EXPECT_FAILS(decoder->Run(), keErrorRead);
}

TEST_F(ToolkitDecoder, DecodersInTwoSlotsEachPlayOnTheirOwnBoard) {
    CheckedDecoderBoard second(2);
    CheckedDecoderBoard fourth(4, KSCProduct::keTypeM2DSDI);
    KSTKCMPEG2Decoder other;
    // The address is the slot times 0x1000, so slot 2 lies at 0x2000. The other decoder is given
    // no slot and is expected on the board in slot 4.
    ASSERT_OK(decoder->EISASlot(2));
    EXPECT_EQ(decoder->GetBoardAddress(), 0x2000);
    EXPECT_EQ(other.GetBoardAddress(), 0x4000);
    EXPECT_EQ(decoder->GetDecoderType(), keProductMPEG2Decoder);
    EXPECT_EQ(other.GetDecoderType(), keProductMPEG2DecoderSDI);

    ASSERT_OK(Begin(programPath));
    ASSERT_OK(other.Open(Fixture("variable.m2t").c_str(), 8, 65536) && other.Start());
    // Both decoders take turns in one thread, and the loop ends only when neither has more to
    // play.
    ASSERT_OK(RepeatUntil([&] { return decoder->Process() && other.Process(); },
                          [&] { return !decoder->IsMore() && !other.IsMore(); }));
    EXPECT_TRUE(SameBytes(second.GetCapture(), program));
    EXPECT_TRUE(SameBytes(fourth.GetCapture(), ReadFile(Fixture("variable.m2t"))));
    EXPECT_EQ(board.GetBootCount(), 0U);

    // Deletes the old decoder and makes a new one in its place. Choosing the empty slot 3 and
    // opening a file both succeed; the absent board is reported by the type query and by Start.
    decoder.emplace();
    ASSERT_OK(decoder->EISASlot(3) && Open(programPath));
    EXPECT_FAILS(decoder->GetDecoderType() != keProductUnknown, keErrorNoBoard);
    EXPECT_FAILS(decoder->Start(), keErrorNoBoard);
}

// ---- Moving through a file ----

TEST_F(ToolkitDecoder, PauseFreezesTheCaptureAndContinueLosesNothing) {
    ASSERT_OK(Begin(programPath) && PlayAWhile() && decoder->TransportPause());
    const size_t played = board.GetCapture().size();
    int steps = 20;
    // A minute on the test's clock and twenty more steps give a board that is still running every
    // chance to take more data, which would lengthen the capture.
    clock.Advance(std::chrono::minutes(1));
    ASSERT_OK(PlayUntil([&] { return steps-- == 0; }));
    EXPECT_EQ(board.GetCapture().size(), played);
    EXPECT_EQ(decoder->GetDecoderState(), keDecoderStatePaused);

    ASSERT_OK(decoder->TransportContinue() && PlayToEnd());
    EXPECT_TRUE(SameBytes(board.GetCapture(), program));
}

TEST_F(ToolkitDecoder, LoopingRepeatsTheFile) {
    const Bytes tiny = ReadFile(Fixture("tiny.m2p"));
    EXPECT_TRUE(decoder->SetLoop(TRUE));
    ASSERT_OK(Begin(Fixture("tiny.m2p")));
    // The third decode message means that the third pass has begun. Switching the loop off now
    // lets that pass finish and starts no fourth, hence exactly three copies.
    ASSERT_OK(PlayUntil([&] { return board.Count(keDecMsgDecode) == 3; }));
    decoder->SetLoop(FALSE);
    EXPECT_FALSE(decoder->GetLoop());
    ASSERT_OK(PlayToEnd());
    EXPECT_TRUE(SameBytes(board.GetCapture(), Repeated(tiny, 3)));
}

TEST_F(ToolkitDecoder, TrickPlayAndOutputSwitchesReachTheBoard) {
    using Call = std::function<boolean_t(KSTKCMPEGDecoder&)>;
    // Used by the rows that ask for a change at a given time. These must fail without posting a
    // message or altering the switches.
    const KSTKCTimeCode second("00:00:01:00");
    // The rows build on each other and must stay in order: blanked and muted are the switches
    // after the row has run. The mute of the second row, for instance, holds until "unmute", nine
    // rows later.
    const struct {
        const char* what;
        Call call;
        teError error;  // keErrorNone: it succeeds
        BoardMessages posted;
        bool blanked, muted;
    } steps[] = {
        {"blank",
         [](auto& d) { return d.SetVideoBlank(TRUE); },
         keErrorNone,
         {{45, 1}},
         true,
         false},
        {"mute", [](auto& d) { return d.SetAudioMute(TRUE); }, keErrorNone, {{74, 1}}, true, true},
        {"fast forward",
         [](auto& d) { return d.TransportFastForward(); },
         keErrorNone,
         {{37}},
         true,
         true},
        {"slow motion",
         [](auto& d) { return d.TransportSlowMotion(); },
         keErrorNone,
         {{40}},
         true,
         true},
        {"scan", [](auto& d) { return d.TransportScan(); }, keErrorNone, {{77}}, true, true},
        {"step", [](auto& d) { return d.TransportStep(); }, keErrorNone, {{42}}, true, true},
        {"pause at a time",
         [&](auto& d) { return d.TransportPause(second); },
         keErrorUnsupported,
         {},
         true,
         true},
        {"continue at a time",
         [&](auto& d) { return d.TransportContinue(second); },
         keErrorUnsupported,
         {},
         true,
         true},
        {"stop at a time",
         [&](auto& d) { return d.TransportStop(second); },
         keErrorUnsupported,
         {},
         true,
         true},
        {"unblank",
         [](auto& d) { return d.SetVideoBlank(FALSE); },
         keErrorNone,
         {{45, 0}},
         false,
         true},
        {"unmute",
         [](auto& d) { return d.SetAudioMute(FALSE); },
         keErrorNone,
         {{74, 0}},
         false,
         false},
        {"continue",
         [](auto& d) { return d.TransportContinue(); },
         keErrorNone,
         {{36}},
         false,
         false},
    };
    // A slow board keeps the file from running out while the rows are worked through. The rate is
    // raised again below to finish it.
    board.SetByteRate(100000);
    ASSERT_OK(Begin(programPath) && PlayAWhile());
    board.TakeCommands();
    for (const auto& [what, call, error, posted, blanked, muted] : steps) {
        SCOPED_TRACE(what);
        if (error == keErrorNone)
            EXPECT_OK(call(*decoder));
        else
            EXPECT_FAILS(call(*decoder), error);
        EXPECT_EQ(board.TakeCommands(), posted);
        EXPECT_EQ(decoder->GetVideoBlank() != FALSE, blanked);
        EXPECT_EQ(decoder->GetAudioMute() != FALSE, muted);
    }
    EXPECT_EQ(decoder->GetDecoderState(), keDecoderStatePlaying);

    board.SetByteRate(2000000);
    ASSERT_OK(PlayToEnd());
    EXPECT_TRUE(SameBytes(board.GetCapture(), program));
}

TEST_F(ToolkitDecoder, StartsPausedAtTheFirstPictureOrItsFirstIntraPicture) {
    // Pausing outweighs scanning: with both set the board gets the same single message as for the
    // pause alone. Scanning alone posts the ordinary start, 41, and then the scan, 77.
    const struct {
        boolean_t scan, pause;
        BoardMessages posted;
    } cases[] = {
        {TRUE, FALSE, {{41}, {77}}},
        {FALSE, TRUE, {{81, 1}}},
        {TRUE, TRUE, {{81, 1}}},
        {FALSE, FALSE, {{41}}},
    };
    for (const auto& [scan, pause, posted] : cases) {
        SCOPED_TRACE(testing::Message() << scan << pause);
        // One decoder serves all rows, so both options are set each time, or a TRUE from the row
        // before would remain.
        ASSERT_OK(decoder->ScanToFirstIFrame(scan) && decoder->PauseAtFirstFrame(pause));
        ASSERT_OK(Open(Fixture("mpeg2.mpv")) && decoder->Start());
        board.TakeCommands();
        ASSERT_OK(decoder->TransportStart());
        EXPECT_EQ(board.TakeCommands(), posted);
        const auto state = scan || pause ? keDecoderStatePaused : keDecoderStatePlaying;
        EXPECT_TRUE(PlayUntil(state));
        if (pause) {
            EXPECT_EQ(decoder->GetFrameCount(), 1U);
        }
    }
}

TEST_F(ToolkitDecoder, PresetsOutweighTheInputAtTheNextStart) {
    // In the first row a PAL file at 48 kHz must still start with the NTSC tables and a rate of
    // 32000. The last row follows the file, since the code of 44.1 kHz is 0 and so cannot be told
    // from no preset.
    const struct {
        teColorStandard standard;
        tkeSamplingFrequency frequency;
        const char* tables;
        uint32_t boardStandard, rate;
    } cases[] = {
        {keColorStandardNTSC, keSamplingFrequency32kHz, "ntsc", 0, 32000},
        {keColorStandardPAL, keSamplingFrequency48kHz, "pal", 1, 48000},
        {keColorStandardNTSC, keSamplingFrequency48kHz, "ntsc", 0, 48000},
        // 0 leaves both to the input, which is PAL at 48 kHz.
        {keColorStandardNone, keSamplingFrequency44_1kHz, "pal", 1, 48000},
    };
    ASSERT_OK(Open(programPath) && decoder->Initialize());
    for (const auto& [standard, frequency, tables, boardStandard, rate] : cases) {
        SCOPED_TRACE(tables + std::to_string(rate));
        ASSERT_OK(decoder->SetPlaybackColorStandard(standard) &&
                  decoder->SetPlaybackAudioSamplingFrequency(frequency));
        board.TakeCommands();
        ASSERT_OK(decoder->Start());
        EXPECT_THAT(board.TakeCommands(),
                    testing::IsSupersetOf(BoardMessages{{47, boardStandard}, {6, rate}}));
        EXPECT_TRUE(SameBytes(board.GetMemories().instructionTable,
                              DataFile(std::string("imem") + tables + ".bin")));
        // Presets are applied by Start, so the decoder is stopped to give the next row a start of
        // its own.
        ASSERT_OK(decoder->Stop());
    }
}

TEST_F(ToolkitDecoder, GenlockTakesItsDelayToTheBoardWithTheNextTables) {
    EXPECT_FALSE(decoder->GetVideoGenlock());
    ASSERT_OK(decoder->SetVideoGenlock(TRUE) && decoder->SetVideoGenlockDelay(300));
    EXPECT_TRUE(decoder->GetVideoGenlock());

    ASSERT_OK(Open(programPath) && decoder->Initialize());
    EXPECT_THAT(board.TakeCommands(), testing::IsSupersetOf(BoardMessages{{68, 1}, {66, 300}}));
    // The message carried the full 300, but only the low 8 bits are read back: 300 - 256 = 44.
    EXPECT_EQ(decoder->GetVideoGenlockDelay(), 300U & 0xFF);

    ASSERT_OK(decoder->SetVideoGenlock(FALSE));
    EXPECT_FALSE(decoder->GetVideoGenlock());
    EXPECT_EQ(decoder->GetVideoGenlockDelay(), 0U);
    board.TakeCommands();
    // The changed color standard makes Start load other tables, and the switched-off genlock goes
    // to the board along with them.
    ASSERT_OK(decoder->SetPlaybackColorStandard(keColorStandardNTSC) && decoder->Start());
    EXPECT_THAT(board.TakeCommands(), testing::Contains(KSCSimDecoder::trMessage{68, 0}));
}

TEST_F(ToolkitDecoder, FreezesTheLastPictureAtTheStopWhenAsked) {
    // TRUE comes first, so that the second round also shows that the option can be taken back.
    for (const boolean_t freeze : {TRUE, FALSE}) {
        ASSERT_OK(decoder->SetFreezeFrameOnStop(freeze));
        EXPECT_EQ(decoder->GetFreezeFrameOnStop(), freeze);
        ASSERT_OK(Begin(Fixture("tiny.m2p")) && PlayAWhile());
        board.TakeCommands();
        ASSERT_OK(decoder->TransportStop());
        EXPECT_EQ(board.TakeCommands(), (BoardMessages{{freeze ? 79U : 25U}}));
        ASSERT_OK(decoder->Stop());
    }
}

TEST_F(ToolkitDecoder, SeekResumesMidstreamAtTheOffset) {
    // The offset is odd on purpose: the capture has to begin at that very byte, not at a rounded
    // one. It is cleared after the seek, to leave out what was played before.
    ASSERT_OK(Begin(programPath) && PlayAWhile() && decoder->Seek(700001));
    board.ClearCapture();
    ASSERT_OK(PlayToEnd());
    EXPECT_TRUE(SameBytes(board.GetCapture(), From(program, 700001)));
    EXPECT_EQ(board.Count(keDecMsgDecodeMidstream), 1U);
}

TEST_F(ToolkitDecoder, APausedDecoderRewindsToItsFirstPicture) {
    ASSERT_OK(Begin(programPath) && PlayAWhile() && decoder->TransportPause());
    board.ClearCapture();
    // Rewinding while paused runs on to the first picture and pauses there again. The capture was
    // cleared before it, so it ends up holding the file once.
    ASSERT_OK(decoder->Rewind() && PlayUntil(keDecoderStatePaused));
    EXPECT_EQ(decoder->GetFrameCount(), 1U);
    ASSERT_OK(decoder->TransportContinue() && PlayToEnd());
    EXPECT_TRUE(SameBytes(board.GetCapture(), program));

    // The next playing does not inherit the pause.
    ASSERT_OK(decoder->Stop());
    ExpectToPlay(program);
}

TEST_F(ToolkitDecoder, SeekNeedsAStreamUnderWayAndAFile) {
    ASSERT_OK(Open(Fixture("tiny.m2p")));
    EXPECT_EQ(decoder->GetDecoderState(), keDecoderStateUnknown);
    // Before and after Initialize a seek succeeds but neither starts the decoder nor moves the
    // beginning: the file is then played from its first byte, not from 2048.
    ASSERT_OK(decoder->Seek(2048) && decoder->Initialize() && decoder->Seek(2048));
    EXPECT_FALSE(decoder->IsStarted());
    ExpectToPlay(ReadFile(Fixture("tiny.m2p")));

    ASSERT_OK(decoder->AttachIn(keStreamVideo, 2, 4096) && decoder->Start());
    // The stream is under way but filled by hand, so the seek fails and leaves no error code. With
    // no input at all, the same call reports keErrorUnsupported.
    EXPECT_FAILS(decoder->Seek(0), keErrorNone);
    EXPECT_FAILS(decoder->GetFileSize(), keErrorUnsupported);
    ASSERT_OK(decoder->DetachAllIn());
    EXPECT_FAILS(decoder->Seek(0), keErrorUnsupported);
    EXPECT_EQ(LastExtra(), "1st Stream is not a file");
}

TEST_F(ToolkitDecoder, CuesByTheBitRate) {
    // 4 Mbit/s at 25 frames a second are 20000 bytes to a frame.
    const Bytes video = ReadFile(Fixture("mpeg2.mpv"));
    ASSERT_OK(Open(Fixture("mpeg2.mpv")) && decoder->Start());

    // In 32 bits this frame would lie at byte 12704. No file is as long as its true place.
    EXPECT_FAILS(decoder->TransportCue("02:23:09:24"), keErrorSeek);
    // The cue asked for frame 8589 * 25 + 24 = 214749, which at 20000 bytes a frame is byte
    // 4294980000, or 12704 past 2^32. The failure leaves the decoder stopped, so Start is needed
    // again before the next cue.
    EXPECT_FALSE(decoder->IsStarted());

    // One second and five frames are 25 + 5 = 30 frames, which puts the cue at byte 600000.
    ASSERT_OK(decoder->Start() && decoder->TransportCue("00:00:01:05") && PlayToEnd());
    EXPECT_TRUE(SameBytes(board.GetCapture(), From(video, 30 * 20000)));

    ASSERT_OK(Open(Fixture("mpeg2-vbr.mpv")) && decoder->Start());
    // At a variable bit rate there is no fixed number of bytes to a frame, so a time cannot be
    // turned into an offset.
    EXPECT_FAILS(decoder->TransportCue("00:00:01:00"), keErrorUnsupported);
    EXPECT_FAILS(decoder->TransportStart(KSTKCTimeCode("00:00:01:00")), keErrorUnsupported);

    // Video without a frame rate is cued at 29.97 frames a second: 500000 / 29.97 bytes a frame.
    Bytes unknownRate = video;
    // Patches every sequence header, 00 00 01 B3, as a later one could bring the frame rate back.
    // The bound keeps byte at + 7 inside the file.
    for (size_t at = 0; at + 8 <= unknownRate.size(); ++at) {
        if (unknownRate[at] == 0 && unknownRate[at + 1] == 0 && unknownRate[at + 2] == 1 &&
            unknownRate[at + 3] == 0xB3)
            unknownRate[at + 7] &= 0xF0;  // frame_rate_code, forbidden value 0
    }
    ASSERT_OK(Open(home.Write("no-rate.mpv", unknownRate)));
    ASSERT_EQ(decoder->GetVideoFrameRate(), 0U);
    ASSERT_OK(decoder->SetPlaybackColorStandard(keColorStandardNTSC) && decoder->Start());
    board.ClearCapture();
    ASSERT_OK(decoder->TransportCue("00:00:01:00") && PlayToEnd());
    // 500000 / 29.97 is 16683 when cut to a whole number, and one second counts as 30 frames, so
    // playing begins at byte 500490.
    EXPECT_TRUE(SameBytes(board.GetCapture(), From(unknownRate, 30 * 16683)));
    decoder->SetPlaybackColorStandard(keColorStandardNone);

    ASSERT_OK(Open(Fixture("32k.mpa")) && decoder->Start() && decoder->TransportCue("00:00:01:00"));
    ExpectToPlay(ReadFile(Fixture("32k.mpa")));
    // Frame rates are given in thousandths, so a rate of 0 falls back to 29.97 here too.
    EXPECT_EQ(decoder->ConvertFromUserTimeUnits("00:00:01:00", 0).GetFrameRate(), 29970U);
}

TEST_F(ToolkitDecoder, ReadsInFlightAtTransportStopNeverReachTheBoard) {
    ASSERT_OK(Begin(programPath) && decoder->Seek(500000));
    // The gate holds back the reads that the two steps ask for, so they are still open when the
    // decoder stops. Once released they bring bytes from offset 500000, which must not turn up
    // when the file is played from its beginning.
    gate.Hold(programPath);
    ASSERT_OK(decoder->Process() && decoder->Process());
    ASSERT_OK(decoder->TransportStop() && decoder->Stop());
    gate.Release();
    ExpectToPlay(program);
}

// ---- Stopping, replacing and deleting ----

class ToolkitDecoderInState : public ToolkitDecoder,
                              public testing::WithParamInterface<tkeDecoderHardwareState> {
protected:
    // Leads the decoder into the state under test. Prefilling needs just Start and one step;
    // playing, paused and playing out go through TransportStart and a first picture; ready has its
    // own way in HoldReady. The final check stops a test from running in the wrong state.
    void SetUp() override {
        const tkeDecoderHardwareState state = GetParam();
        if (state == keDecoderStateReady)
            return HoldReady();
        // The short file is soon read to its end, while the slow board still has data to play. The
        // path is kept for the tests, which compare the capture with that file.
        if (state == keDecoderStatePlayingOut)
            path = Fixture("tiny.m2p");
        board.SetByteRate(100000);
        ASSERT_OK(Open(path) && decoder->Start() && decoder->Process());
        if (state != keDecoderStatePrefilling) {
            ASSERT_OK(decoder->TransportStart() && PlayAWhile());
            // The pause is asked for only when the paused state is wanted; for the others the
            // first half is already true.
            ASSERT_OK((state != keDecoderStatePaused || decoder->TransportPause()) &&
                      PlayUntil(state));
        }
        ASSERT_EQ(decoder->GetDecoderState(), state);
    }

    // One buffer prefills the board without filling it, and no further step opens the gate.
    void HoldReady() {
        const SynchronousIO readsAtOnce;
        ASSERT_OK(Open(path, 2, 320 * 1024) && decoder->Start());
        ASSERT_OK(decoder->Process() && decoder->Process());
        // The step is empty because calling Process would take the decoder out of this state. Only
        // the board may move on here.
        ASSERT_TRUE(RepeatUntil([] { return true; },
                                [&] { return decoder->GetDecoderState() == keDecoderStateReady; }));
    }

    std::string path = Fixture("svcd.m2p");
};

TEST_P(ToolkitDecoderInState, StopsAndPlaysFromTheBeginning) {
    ASSERT_OK(decoder->Stop());
    EXPECT_EQ(decoder->GetDecoderState(), keDecoderStateInitialized);
    ExpectToPlay(ReadFile(path));
}

TEST_P(ToolkitDecoderInState, StopsItsTransportAndPlaysFromTheBeginning) {
    // Must also succeed in the prefilling and ready states, where TransportStart was never called.
    ASSERT_OK(decoder->TransportStop() && decoder->Stop());
    ExpectToPlay(ReadFile(path));
}

TEST_P(ToolkitDecoderInState, PlaysASecondFileInPlaceOfTheFirst) {
    // Opened without a stop, so replacing the input has to end the old playing by itself, whatever
    // state it is in.
    ASSERT_OK(Open(Fixture("mpeg1-no-b.mpv")));
    EXPECT_EQ(decoder->GetInputStreamCount(), 1U);
    ExpectToPlay(ReadFile(Fixture("mpeg1-no-b.mpv")));
}

TEST_P(ToolkitDecoderInState, CanLoseItsInputAndBeDeleted) {
    ASSERT_OK(decoder->DetachAllIn());
    decoder.reset();
    // Detaching the input and deleting the decoder both have cause to stop the board, yet it must
    // be told only once.
    EXPECT_EQ(board.Count(keDecMsgStop), 1U);
}

TEST_P(ToolkitDecoderInState, CanBeDeleted) {
    decoder.reset();
    EXPECT_EQ(board.Count(keDecMsgStop), 1U);
}

INSTANTIATE_TEST_SUITE_P(Each, ToolkitDecoderInState,
                         testing::Values(keDecoderStatePrefilling, keDecoderStateReady,
                                         keDecoderStatePlaying, keDecoderStatePaused,
                                         keDecoderStatePlayingOut),
                         testing::PrintToStringParamName());

TEST_F(ToolkitDecoder, RefusesItsOwnHandleAndPlaysOn) {
    ASSERT_OK(Begin(programPath) && PlayAWhile());
    // The refusal must come before the old input is detached, or the playing stream would be lost.
    // The full capture at the end shows that it went on undisturbed.
    EXPECT_FAILS(decoder->AttachIn(decoder->GetInputStream()), keErrorInvalid);
    EXPECT_FAILS(decoder->OpenFileWithStream(programPath.c_str(), decoder->GetInputStream()),
                 keErrorInvalid);
    ASSERT_OK(PlayToEnd());
    EXPECT_TRUE(SameBytes(board.GetCapture(), program));
}

TEST_F(ToolkitDecoder, TakesTheApplicationsStreamAgainWhilePlayingIt) {
    const auto stream = Own(KSTKCMPEGStream::NewByAutoDetect(programPath.c_str(), 8, 32768));
    ASSERT_OK(decoder->OpenFileWithStream(programPath.c_str(), stream.get()) && decoder->Start());
    ASSERT_OK(PlayAWhile() && decoder->OpenFileWithStream(programPath.c_str(), stream.get()));
    ExpectToPlay(program);
    // The stream is a local and the decoder a member of the fixture, which would outlive it.
    // Deleting the decoder here lets it release the stream while that still exists.
    decoder.reset();
}

TEST_F(ToolkitDecoder, GoesOnToTheNextFileWhileMoreAreAnnounced) {
    board.SetByteRate(100000);
    // With more files announced, the end of the first is not the end of playing. The second is
    // opened while the board plays out the first, without another Start, and its bytes must follow
    // directly in the capture.
    ASSERT_OK(decoder->SetEndOfPlaylist(FALSE) && Begin(Fixture("tiny.m2p")));
    ASSERT_OK(PlayUntil(keDecoderStatePlayingOut) && Open(Fixture("tiny.m1s")));
    ASSERT_OK(PlayUntil([&] { return board.Count(keDecMsgDecode) == 2; }));
    ASSERT_OK(decoder->SetEndOfPlaylist(TRUE) && PlayToEnd());
    EXPECT_TRUE(SameBytes(board.GetCapture(),
                          Join({ReadFile(Fixture("tiny.m2p")), ReadFile(Fixture("tiny.m1s"))})));
}

// ---- Filling the input by hand ----

TEST_F(ToolkitDecoder, PlaysTheApplicationsBuffers) {
    const Bytes video = ReadFile(Fixture("mpeg1-no-b.mpv"));
    KSTKCBuf buffer;
    EXPECT_FALSE(decoder->GetInputBuffer(&buffer) || decoder->SetEndOfStream());
    ASSERT_OK(decoder->AttachIn(keStreamVideo, 2, 8192));

    // The loop advances by buffer.filled after the buffer has been handed over, so PutInputBuffer
    // may clear data but has to leave filled as it was.
    for (size_t done = 0; done < video.size(); done += buffer.filled) {
        ASSERT_OK(PlayUntil([&] { return decoder->GetInputBuffer(&buffer); }));
        ASSERT_EQ(buffer.capacity, 8192U);
        // One byte more than the capacity is refused, and the buffer stays with the caller, who
        // then fills and puts it properly.
        buffer.filled = buffer.capacity + 1;
        EXPECT_FAILS(decoder->PutInputBuffer(&buffer), keErrorRange);

        // Buffers of 8192 bytes are filled with 8000 at most, so partly filled ones are covered.
        // The minimum also keeps the last copy inside the video.
        buffer.offset = buffer.filled = std::min<size_t>(8000, video.size() - done);
        std::memcpy(buffer.data, &video[done], buffer.filled);
        // The first call answers FALSE, but its bytes are accepted all the same: the capture below
        // has to hold the whole video.
        EXPECT_EQ(decoder->PutInputBuffer(&buffer), done > 0) << "the first comes before Start";
        EXPECT_FALSE(buffer.data || decoder->PutInputBuffer(&buffer));
        // Called on each pass, so starting a decoder that is already started must succeed without
        // repeating or dropping data.
        ASSERT_OK(decoder->Start());
    }
    ASSERT_OK(decoder->EndOfStream() && PlayToEnd());
    EXPECT_TRUE(SameBytes(board.GetCapture(), WordPadded(video)));

    // With its end taken back, the input waits for more.
    ASSERT_OK(decoder->TransportStop() && decoder->Stop() && decoder->Start());
    ASSERT_OK(decoder->Process() && decoder->Process());
    // Still the one message from the first playing, as the steps after the restart post no second
    // end.
    EXPECT_EQ(board.Count(keDecMsgEndOfStream), 1U);
}

// ---- Units ----

TEST_F(ToolkitDecoder, TellsOfItsInputAndOfWhereItIs) {
    EXPECT_EQ(decoder->GetVideoColorStandard(), keColorStandardNone);
    EXPECT_EQ(decoder->GetVideoFrameRate() + decoder->GetAudioSamplingRate(), 0U);
    ASSERT_OK(Open(programPath));
    EXPECT_EQ(decoder->GetVideoColorStandard(), keColorStandardUnknown);
    EXPECT_EQ(decoder->GetVideoFrameRate(), 25000U);
    EXPECT_EQ(decoder->GetAudioSamplingRate(), 48000U);
    EXPECT_EQ(decoder->GetFileSize(), program.size());
    EXPECT_EQ(LastError(), keErrorNone);

    ASSERT_OK(Open(Fixture("mpeg2.mpv")) && decoder->PlayForwardFrames(30) && decoder->Start());
    ASSERT_OK(PlayUntil(keDecoderStatePaused));
    EXPECT_EQ(decoder->GetVideoColorStandard(), keColorStandardPAL);
    EXPECT_EQ(decoder->GetAudioSamplingRate(), 0U);
    EXPECT_EQ(decoder->GetVideoSize(), 720U << 16 | 576);
    // The clock runs at 90 kHz, so a frame at 25 frames a second lasts 90000 / 25 = 3600 ticks,
    // and 30 frames last 108000.
    EXPECT_EQ(decoder->GetSCR(), 30U * 3600);
    EXPECT_EQ(TextOf(decoder->GetTime()), "00:00:01:05");
    // All bits are set beforehand, so a word that the call leaves untouched would spoil the sums
    // below.
    unsigned long words[4] = {~0UL, ~0UL, ~0UL, ~0UL};
    ASSERT_OK(decoder->GetVideoDecoderStatus(words[0], words[1], words[2], words[3]));
    EXPECT_EQ(words[0] + words[1] + words[2], 30U);
    EXPECT_EQ(words[3], 30U);

    KSTKCVersionText text{};
    ASSERT_OK(decoder->GetVersionText(text));
    EXPECT_STREQ(text.name, "Lumaphon(TM) MPEG-2 Decoder Device Driver");
}

// The feed may post the end of the stream between two looks at the state, and the board then
// answers that its stream has ended; but it still holds its picture, and a caller waiting for the
// pause must see it.
TEST_F(ToolkitDecoder, StaysPausedAfterTheEndOfItsStreamIsPosted) {
    ASSERT_OK(Open(Fixture("mpeg2.mpv")) && decoder->PlayForwardFrames(30) && decoder->Start());
    ASSERT_OK(PlayUntil(
        [&] { return board.Count(keDecMsgEndOfStream) == 1 && decoder->GetFrameCount() == 30; }));
    EXPECT_EQ(decoder->GetDecoderState(), keDecoderStatePaused);
    ASSERT_OK(decoder->TransportContinue() && PlayToEnd());
    // The pause came after 30 pictures, and continuing plays the remaining 20.
    EXPECT_EQ(decoder->GetFrameCount(), 50U);

    ASSERT_OK(Open(Fixture("mpeg1.mpv")) && decoder->Start());
    ASSERT_OK(PlayUntil([&] { return decoder->GetFrameCount() > 0; }) && decoder->TransportPause());
    // The count carries on from the first file, so the end of this one makes it 2.
    ASSERT_OK(PlayUntil([&] { return board.Count(keDecMsgEndOfStream) == 2; }));
    EXPECT_EQ(decoder->GetDecoderState(), keDecoderStatePaused);
    ASSERT_OK(decoder->TransportContinue() && PlayToEnd());
}

TEST_F(ToolkitDecoder, TakesItsOptionsInTheApplicationsUnits) {
    ASSERT_OK(decoder->SetBufferFullnessBeforePlaying(50) && decoder->SetLowLatencyMode(FALSE));
    EXPECT_EQ(decoder->GetBufferFullnessBeforePlaying(), 50);
    EXPECT_TRUE(decoder->SetLowLatencyMode(TRUE) && decoder->GetLowLatencyMode());
    // Values above the range are not refused but lowered to 100.
    ASSERT_OK(decoder->SetBufferFullnessBeforePlaying(0x7FFFFFFF));
    EXPECT_EQ(decoder->GetBufferFullnessBeforePlaying(), 100);

    // Each value is tried for both channels at once and for the right one alone. NaN needs its own
    // case, since it compares false with every bound and can slip through a range check.
    for (const float refused : {128.0F, -0.5F, std::nanf("")}) {
        EXPECT_FAILS(decoder->SetAudioAttenuation(refused), keErrorNone);
        EXPECT_FAILS(decoder->SetAudioAttenuation(1, refused), keErrorNone);
    }
    EXPECT_TRUE(decoder->GetBlankVideoAtEOS());
    // Just under the limit of 128, so it is accepted, but it reads back as 126 below: the setting
    // is kept in coarser steps than a float.
    ASSERT_OK(decoder->SetAudioAttenuation(2, 127.9F) && decoder->SetBlankVideoAtEOS(FALSE));
    EXPECT_FALSE(decoder->GetBlankVideoAtEOS());

    ASSERT_OK(Open(Fixture("tiny.m2p")) && decoder->Initialize());
    ASSERT_OK(decoder->DisplayVideoColorBars() && decoder->Run());
    float left = 0;
    float right = 0;
    ASSERT_OK(decoder->GetAudioAttenuation(&left, &right));
    EXPECT_EQ(left, 2);
    EXPECT_EQ(right, 126);
    EXPECT_EQ(board.Count(keDecMsgColorBars), 1U);
    // Blanking at the end was switched off above, so the run ends with the stop that keeps the
    // picture.
    EXPECT_EQ(board.Count(keDecMsgStopFrozen), 1U);

    ASSERT_OK(decoder->SetHardwareReset(TRUE) && decoder->Reset() && decoder->Initialize());
    EXPECT_EQ(board.GetBootCount(), 2U);
}

TEST(ToolkitDecoderWithoutDriver, AnswersItsSentinels) {
    struct Unlinked : KSTKCMPEGDecoder {
        Unlinked() : KSTKCMPEGDecoder(new KSCMPEGDecoder) {}
        boolean_t Reset() override { return FALSE; }
    } decoder;

    // The genlock is switched on first because the delay of a switched-off one reads as 0, as in
    // the genlock test, which would hide the 255.
    decoder.SetVideoGenlock(TRUE);
    EXPECT_EQ(decoder.GetDecoderState(), 255);
    EXPECT_EQ(decoder.GetVideoGenlockDelay(), 255U);
    EXPECT_EQ(decoder.GetVideoSize(), 0U);
    EXPECT_EQ(decoder.GetSCR(), 0xFFFFFFFF);
    EXPECT_EQ(TextOf(KSTKCTimeCode(decoder.GetTime())), "255:255:255:255");
    EXPECT_FALSE(decoder.GetAudioAttenuation(nullptr, nullptr));
    unsigned long word = 7;
    // One variable serves as all four words, and its 7 must survive, as a failed call writes none
    // of them.
    EXPECT_FALSE(decoder.GetVideoDecoderStatus(word, word, word, word));
    EXPECT_EQ(word, 7U);
}

// ---- The example ----

TEST(PlayExample, WorksFromAnyFolderAndALongPathAndLeavesOnlyTheCapture) {
    namespace fs = std::filesystem;
    const TempDir temp;
    // A folder name of 120 characters makes the program's own path long.
    const fs::path build = temp.Path(std::string(120, 'b'));
    fs::create_directories(build / "examples");
    fs::copy_file(BuildPath("examples/play"), build / "examples/play");
    // The copy keeps the layout of the build folder, with sim beside examples, while the program
    // is run from an unrelated folder.
    fs::create_directory_symlink(BuildPath("sim"), build / "sim");
    fs::create_directory(temp.Path("here"));
    // TMPDIR points at the current folder, so a temporary file left behind would be counted at the
    // end.
    const std::string play =
        "cd " + temp.Path("here") + " && TMPDIR=. " + (build / "examples/play").string() + " ";

    for (const char* name : {"svcd.m2p", "32k.mpa"}) {
        const CommandResult result = RunCommand(play + Fixture(name) + " capture");
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_NE(result.output.find("simulated"), std::string::npos);
        EXPECT_TRUE(SameBytes(ReadFile(temp.Path("here/capture")), ReadFile(Fixture(name))));
    }
    // These runs must fail: the input named as its own output, an input that does not exist, and
    // an output device on which every write reports a full disk.
    EXPECT_EQ(RunCommand(play + "capture capture").status, 1);
    EXPECT_EQ(RunCommand(play + "missing other").status, 1);
    EXPECT_EQ(RunCommand(play + "capture /dev/full").status, 1);
    // Only the capture may remain. The second file overwrote the first one's, and the failed runs
    // left no "other" and no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path("here")), {}), 1);
}

}  // namespace
