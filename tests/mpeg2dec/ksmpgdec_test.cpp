/*
 * Drives KSCMPEG2Decoder against a simulated board and compares what the board has recorded: the
 * bytes it played and the messages it was sent. Data goes from a file reader, or from buffers that
 * a test fills by hand, into a stream and through the decoder to the board. Tests mostly advance
 * reader and decoder in steps until a condition holds, then look at the records. Taking the
 * commands or clearing messages and capture starts a record afresh, so where those calls stand
 * decides what a later comparison sees. Later sections stop the decoder in chosen states and make
 * the board fail.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "common/ksextract.h"
#include "common/kstc.h"
#include "mpeg2dec/ksdecprotocol.h"
#include "mpeg2dec/ksm2dec.h"
#include "support/decoderrig.h"
#include "support/errors.h"
#include "support/locations.h"
#include "support/pools.h"

namespace {

// A test uses either Open, where a reader fills the stream, or OpenByHand, where the test does.
// PlayUntil tells the two apart by whether input holds a value. Tests that need several inputs or
// decoders build their own and call StepUntil directly.
class Playing : public testing::Test, public DecoderRig {
protected:
    // Returns a reference into input, so it is good only until the next Open or emplace. Messages
    // are cleared after Initialize so that a test sees none of those sent while the board came up.
    // The default pool holds 16 * 32768 = 524288 bytes.
    KSCFileProcessor& Open(const std::string& path, uint32_t count = 16, uint32_t size = 32768) {
        input.emplace(*decoder, path, count, size);
        EXPECT_OK(decoder->Initialize());
        board.ClearMessages();
        return input->reader;
    }

    // An input that the test fills itself.
    KSCMPEGStream& OpenByHand() {
        // The fixture's path serves to choose the kind of stream; no reader is attached, so the
        // pool stays empty until PutByHand.
        stream.reset(kscNewByAutoDetect(Fixture("program.m2p").c_str(), 16, gknHandBuffer));
        EXPECT_OK(decoder->AttachIn(stream.get(), nullptr) && decoder->Initialize());
        board.ClearMessages();
        return *stream;
    }

    // Starts at the beginning of the program on each call, so a second call repeats the same bytes
    // instead of going on after the first.
    void PutByHand(size_t buffers) {
        for (size_t index = 0; index < buffers; ++index)
            PutBuffer(*stream, Slice(program, index * gknHandBuffer, gknHandBuffer));
    }

    // Without an input only the decoder is stepped. A stream filled by hand then gets no more data
    // than the test has put there, which is how tests hold the decoder in a state.
    bool PlayUntil(const std::function<bool()>& done) {
        return input ? StepUntil({&input->reader, &*decoder}, done) : StepUntil({&*decoder}, done);
    }
    bool PlayUntil(teDecoderState state) {
        return PlayUntil([&] { return decoder->GetState() == state; });
    }
    bool PlayToEnd() { return PlayUntil(keDecoderIdle); }
    // The condition counts its own calls: for PlayFor(2) it sees 2 and 1, which are false, and
    // then 0, which ends the run. It fails or succeeds as PlayUntil does, so an error from the
    // decoder during the wait is not lost.
    bool PlayFor(int steps) {
        return PlayUntil([&] { return steps-- == 0; });
    }

    // OpenByHand's pool has 16 of these, 1048576 bytes in all. The buffer counts in the tests are
    // to be read against that: PutByHand(5) gives 327680 bytes, or 31.25 percent.
    static constexpr uint32_t gknHandBuffer = 65536;

    const Bytes program = ReadFile(Fixture("program.m2p"));
    // The order of these three members matters, as they are destroyed from last to first: the
    // input goes before the decoder it feeds, and the decoder before the stream it may still be
    // attached to. The board belongs to the base class and outlives them all.
    std::unique_ptr<KSCMPEGStream> stream;
    // An optional, so that a test can delete the decoder at a moment of its choice and then look
    // at the board and the stream.
    std::optional<KSCMPEG2Decoder> decoder{std::in_place};
    std::optional<DecoderInput> input;
};

// ---- Whole streams ----

struct trStreamCase {
    const char* name;
    const char* fixture;
    int repeats;  // so that it is more than the board holds
    // The messages that depend on the kind of stream, expected between the two common ones at the
    // front and those for the start of play.
    BoardMessages settings;
};

// GoogleTest prints the parameter with this, and PrintToStringParamName makes the test's name from
// the output, so names must be unique and consist of letters, digits or underscores.
void PrintTo(const trStreamCase& value, std::ostream* out) {
    *out << value.name;
}

class PlayingEachType : public Playing, public testing::WithParamInterface<trStreamCase> {};

TEST_P(PlayingEachType, DeliversTheFileToTheBoard) {
    const Bytes bytes = Repeated(ReadFile(Fixture(GetParam().fixture)), GetParam().repeats);
    // Guards the repeats in the table: should a fixture be replaced by a shorter one, the test
    // would no longer go past a full pool, which is also 512 KiB, and would prove less without
    // failing.
    ASSERT_GT(bytes.size(), 512U * 1024);
    Open(home.Write("stream", bytes));
    ASSERT_OK(decoder->Start());

    // Built up in the order in which the board must receive the messages, as the comparison at the
    // end is for the whole list and not just for its members.
    BoardMessages expected{{13, 1}, {15, 1}};
    expected.insert(expected.end(), GetParam().settings.begin(), GetParam().settings.end());
    // With an audio stream of its own the decoder refuses an explicit transport start at this
    // point, and message 23 is not expected either. The run must nevertheless get to its end
    // through the steps alone.
    if (decoder->GetAudioStream()) {
        EXPECT_FAILS(decoder->TransportStart(), keErrorWrongState);
    } else {
        EXPECT_OK(decoder->TransportStart());
        expected.push_back({23});
    }
    ASSERT_OK(PlayToEnd());

    // The capture is compared with the padded bytes because the end of a stream need not fall on a
    // word boundary; padding is expected there and nowhere else.
    EXPECT_TRUE(SameBytes(board.GetCapture(), WordPadded(bytes)));
    expected.insert(expected.end(), {{41}, {61, 1}, {25}});
    EXPECT_EQ(board.TakeCommands(), expected);
    EXPECT_FALSE(decoder->IsMore());
    EXPECT_EQ(decoder->GetProgress(), 10000);
}

INSTANTIATE_TEST_SUITE_P(
    Five, PlayingEachType,
    testing::Values(trStreamCase{"Video", "mpeg2.mpv", 1, {{26, 0}}},
                    trStreamCase{"Audio", "48k.mpa", 6, {{26, 1}, {6, 48000}}},
                    trStreamCase{"System", "system.m1s", 2, {{26, 2}, {6, 44100}}},
                    trStreamCase{"Program", "program.m2p", 1, {{26, 3}, {6, 48000}}},
                    trStreamCase{"Transport", "transport.m2t", 1, {{26, 4}, {6, 48000}}}),
    testing::PrintToStringParamName());

// No case calls Start: stepping the decoder has to do it. The pools hold 770048, 16384, 524288 and
// 1310720 bytes, so the first two are smaller than their files and the last two larger.
TEST_F(Playing, StartsByItselfWhateverThePoolAndTheFileSize) {
    const struct {
        const char* what;
        uint32_t count, size, bytes;
    } cases[] = {
        {"large buffers", 4, 188 * 1024, 1000000},
        {"two small buffers", 2, 8192, 600000},
        {"ends before the prefill does", 16, 32768, 20001},
        {"ends below the gate", 40, 32768, 400000},
    };
    const Bytes transport = ReadFile(Fixture("transport.m2t"));
    for (const auto& [what, count, size, length] : cases) {
        SCOPED_TRACE(what);
        const Bytes bytes = Slice(transport, 0, length);
        // The input is made from the whole fixture, which settles the type of stream, and its
        // reader is then turned to the shortened copy. Replacing the previous input is in order
        // here because each round ends with a Stop.
        input.emplace(*decoder, Fixture("transport.m2t"), count, size);
        ASSERT_OK(input->reader.OpenFile(home.Write("cut", bytes).c_str()));
        ASSERT_OK(PlayToEnd() && decoder->Stop());
        EXPECT_TRUE(SameBytes(board.GetCapture(), WordPadded(bytes)));
        board.ClearCapture();
    }
}

// A buffer's last bytes wait for the next buffer's first, so that no padding comes between them.
TEST_F(Playing, TheBoardReceivesTheStreamExactlyWhateverTheBufferSize) {
    // None is a whole number of words. The longer ones go past the prefill; buffers of a few
    // bytes cost a feed each, so theirs are shorter.
    const struct {
        // With the lengths beside them these sizes take 2001, 2001, 300, 74 and 10 buffers. The
        // last buffer is a partial one except at size 1.
        uint32_t size;
        size_t length;
    } cases[] = {{1, 2001}, {3, 6001}, {1001, 300001}, {4097, 300001}, {32768, 300001}};
    for (const char* name : {"system.m1s", "program.m2p", "transport.m2t", "mpeg2.mpv"}) {
        const Bytes file = ReadFile(Fixture(name));
        for (const auto& [size, length] : cases) {
            SCOPED_TRACE(std::string(name) + " in buffers of " + std::to_string(size));
            const Bytes bytes = Slice(file, 0, length);
            input.emplace(*decoder, Fixture(name), 16, size);
            ASSERT_OK(input->reader.OpenFile(home.Write("cut", bytes).c_str()));
            ASSERT_OK(PlayToEnd() && decoder->Stop());
            EXPECT_TRUE(SameBytes(board.GetCapture(), WordPadded(bytes)));
            board.ClearCapture();
        }
    }
}

TEST_F(Playing, ReadsAFileThatItOpenedItselfAndLoopsIt) {
    const std::string path = Fixture("32k.mpa");
    // The decoder reads the file by itself here, with 4 buffers of 4096 bytes. The fixture's input
    // stays unset, so the steps below drive the decoder alone.
    ASSERT_OK(decoder->Open(path.c_str(), 4, 4096) && decoder->Start());
    EXPECT_EQ(decoder->GetProgress(), 1);

    decoder->Loop(TRUE);
    // The first stop message marks the end of the first pass, when the second is already settled.
    // Taking the loop back now makes the second pass the last, hence two copies in the capture.
    ASSERT_OK(PlayUntil([&] { return board.Count(keDecMsgStop) == 1; }));
    decoder->Loop(FALSE);
    ASSERT_OK(PlayToEnd());
    EXPECT_TRUE(SameBytes(board.GetCapture(), Repeated(ReadFile(path), 2)));
}

TEST_F(Playing, SeparateInputsArriveWholeAndInterleaved) {
    // Neither pool can fill its ring, and either may run dry while the other has ended.
    DecoderInput video(*decoder, Fixture("mpeg2-svcd.mpv"), 3, 20000);
    DecoderInput audio(*decoder, Fixture("48k.mpa"), 2, 3001);

    // The feed rightly goes on with one input while the other's read is late. Read in the
    // background, either file could be late for the whole of the other on a busy machine; read in
    // the readers' own steps, both keep pace with the loop below.
    for (auto [each, path] : {std::pair{&video, "mpeg2-svcd.mpv"}, std::pair{&audio, "48k.mpa"}}) {
        each->reader.EnableAsyncIO(FALSE);
        ASSERT_OK(each->reader.OpenFile(Fixture(path).c_str()));
    }
    // Waits for IsMore to turn false instead of for the idle state, with both readers stepped in
    // the same loop as the decoder.
    ASSERT_OK(
        StepUntil({&video.reader, &audio.reader, &*decoder}, [&] { return !decoder->IsMore(); }));

    EXPECT_TRUE(
        SameBytes(board.GetCapture(board.keCaptureVideo), ReadFile(Fixture("mpeg2-svcd.mpv"))));
    EXPECT_TRUE(SameBytes(board.GetCapture(board.keCaptureAudio), ReadFile(Fixture("48k.mpa"))));

    // Of all messages only ids 1 and 48 are kept, and runs of the same id are then folded into
    // one. For example 1 1 48 1 48 48 1 leaves 1 48 1 48 1, five runs, the fewest that pass. Had
    // one stream been sent whole before the other, two runs would be left.
    BoardMessages data = board.GetMessages();
    std::erase_if(data, [](const auto& message) { return message.id != 1 && message.id != 48; });
    const auto sameStream = [](const auto& a, const auto& b) { return a.id == b.id; };
    EXPECT_GT(std::unique(data.begin(), data.end(), sameStream) - data.begin(), 4);
}

// The order of declaration decides which input is the first. Both readers are stepped, so the
// second has its chance to get data to the board, and the capture must still equal the first file
// alone.
TEST_F(Playing, OfTwoVideoInputsOnlyTheFirstIsPlayed) {
    DecoderInput first(*decoder, Fixture("mpeg1-no-b.mpv"));
    DecoderInput second(*decoder, Fixture("mpeg1.mpv"));
    ASSERT_OK(
        StepUntil({&first.reader, &second.reader, &*decoder}, [&] { return !decoder->IsMore(); }));
    EXPECT_TRUE(SameBytes(board.GetCapture(), ReadFile(Fixture("mpeg1-no-b.mpv"))));
}

TEST_F(Playing, TwoDecodersEachPlayOnTheirOwnBoard) {
    // Both boards are declared before the decoder and the inputs that use them, so that at the end
    // of the test onFourth and the two inputs are destroyed while the boards still exist.
    CheckedDecoderBoard second(2);
    CheckedDecoderBoard fourth(4, KSCProduct::keTypeM2DSDI);
    KSCMPEG2Decoder onFourth;
    EXPECT_EQ(onFourth.EISASlot(), 4U);
    // The slot is changed before anything has initialized the decoder. That is why this test does
    // not use Open, and why the rig's own board must show no boot at the end.
    ASSERT_OK(decoder->EISASlot(2));

    DecoderInput a(*decoder, Fixture("system.m1s"));
    DecoderInput b(onFourth, Fixture("svcd.m2p"));
    ASSERT_OK(RunToEnd({&a.reader, &b.reader, &*decoder, &onFourth}));
    EXPECT_TRUE(SameBytes(second.GetCapture(), ReadFile(Fixture("system.m1s"))));
    EXPECT_TRUE(SameBytes(fourth.GetCapture(), ReadFile(Fixture("svcd.m2p"))));
    EXPECT_EQ(board.GetBootCount(), 0U);
}

// ---- The start gate ----

TEST_F(Playing, WaitsAtTheGateUntilTheInputIsFullEnough) {
    OpenByHand();
    PutByHand(5);
    // Reaching the ready state is not enough; twenty more steps show that the decoder stays there
    // while five of sixteen buffers are all it gets.
    ASSERT_OK(PlayUntil(keDecoderReady) && PlayFor(20));
    EXPECT_EQ(decoder->GetState(), keDecoderReady);
    EXPECT_TRUE(board.GetCapture().empty());

    // A negative fullness is taken as 0, which any amount of data satisfies, so a single Process
    // is enough to open the gate.
    ASSERT_OK(decoder->SetBufferFullnessBeforePlaying(-5));
    EXPECT_EQ(decoder->GetBufferFullnessBeforePlaying(), 0);
    ASSERT_OK(decoder->Process());
    EXPECT_EQ(decoder->GetState(), keDecoderPlaying);
    EXPECT_TRUE(decoder->CanTransportPause());
}

TEST_F(Playing, PartlyFilledBuffersOpenTheGateOnceNoneIsFree) {
    OpenByHand();
    PutByHand(5);
    // Update takes back the buffers that the decoder has finished with, and only then can IsEmpty
    // tell that all five have been consumed. The decoder is still waiting although its input has
    // run empty.
    ASSERT_OK(PlayUntil([&] { return stream->Update(), stream->IsEmpty(); }));
    ASSERT_EQ(decoder->GetState(), keDecoderReady);
    // Fills each free buffer with a mere 188 bytes. Sixteen of them hold 3008 bytes, about 0.3
    // percent of the pool, so it is the lack of a free buffer and not the amount of data that has
    // to open the gate.
    while (stream->In(nullptr))
        PutBuffer(*stream, Bytes(188));
    ASSERT_OK(decoder->Process());
    EXPECT_EQ(decoder->GetState(), keDecoderPlaying);
}

TEST_F(Playing, TheGateDoesNotMindThatTheFeedHasJustStartedTheBoard) {
    // Every start that the gate asks for finds that another has come first.
    const auto overtake = [](uintptr_t handle, int code, _trKCLMessage* message) {
        // Sends the start once on its own and then again as the decoder's request, so that the
        // decoder's request is always the later of the two. The lambda captures nothing, as it has
        // to convert to a plain function pointer.
        if (code == KSCDevice::keIOCtlControl && message->argument == keDecoderStart)
            km2dDeviceIOCtl(handle, code, message);
        return km2dDeviceIOCtl(handle, code, message);
    };
    // The entries are replaced before OpenByHand initializes the decoder, so that the device is
    // opened and used through them from the start.
    decoder->SetEntries({.open = km2dDeviceOpen, .close = km2dDeviceClose, .ioctl = overtake});
    OpenByHand();
    PutByHand(5);
    // Low latency lowers the required fullness to 0; without it five buffers would leave the
    // decoder waiting, as in the tests above.
    ASSERT_OK(decoder->SetLowLatencyMode(TRUE) && PlayUntil(keDecoderPlaying));
    EXPECT_EQ(LastError(), keErrorNone);
    // Two starts were issued for each one the gate asked for, yet the board may get one play
    // message, and the late request must leave no error behind.
    EXPECT_EQ(board.Count(keDecMsgPlay), 1U);
}

TEST_F(Playing, LowLatencyOpensTheGateAndClosesOnlyAnOpenOne) {
    const struct {
        // Fullness before and after the switch. On sets it to 0 from any value in the table. Off
        // leaves 4000 alone, since that is no low-latency setting, and turns 0 into 10000.
        int before;
        boolean_t on;
        int after;
    } cases[] = {{4000, TRUE, 0}, {4000, FALSE, 4000}, {0, TRUE, 0}, {0, FALSE, 10000}};
    for (const auto& [before, on, after] : cases) {
        ASSERT_OK(decoder->SetBufferFullnessBeforePlaying(before) &&
                  decoder->SetLowLatencyMode(on));
        EXPECT_EQ(decoder->GetBufferFullnessBeforePlaying(), after) << before << ' ' << on;
        // Reads FALSE even straight after the mode was switched on; in this test the switch shows
        // in the fullness alone.
        EXPECT_FALSE(decoder->LowLatencyMode());
    }
}

// ---- Transport ----

TEST_F(Playing, OffersOnlyTheForwardTransportCommands) {
    Bytes offered;
    // Goes through raw numbers and not through the named commands, so that any code from 0 to 15
    // that starts or ceases to be offered changes the list. It comes out in ascending order.
    for (uint8_t command = 0; command < 16; ++command) {
        if (decoder->CanTransport(static_cast<KSCMPEGDecoder::teTransport>(command)))
            offered.push_back(command);
    }
    EXPECT_EQ(offered, (Bytes{3, 4, 5, 7, 9, 11}));
}

TEST_F(Playing, AsksTheBoardWhichSpeedsSuitTheStream) {
    // Given a value that differs from the expected 8, so that the failed call is seen to have
    // written to it.
    KSCMPEGStream::teType type = KSCMPEGStream::keTypeVideo;
    EXPECT_FALSE(decoder->GetStreamType(&type));
    EXPECT_EQ(type, 8);

    const struct {
        const char* fixture;
        KSCMPEGStream::teType type;
        bool doubleSpeed;  // only elementary video
    } inputs[] = {
        {"program.m2p", KSCMPEGStream::keTypeMPEG2Program, false},
        {"mpeg2.mpv", KSCMPEGStream::keTypeVideo, true},
        {"48k.mpa", KSCMPEGStream::keTypeAudio, false},
    };
    for (const auto& [fixture, expected, doubleSpeed] : inputs) {
        SCOPED_TRACE(fixture);
        Open(Fixture(fixture));
        // The speeds are asked for after Start, when the stream is attached and the decoder knows
        // its type. Each round stops again before Open replaces the input.
        ASSERT_OK(decoder->Start() && decoder->GetStreamType(&type));
        EXPECT_EQ(type, expected);
        EXPECT_TRUE(decoder->CanBlankVideo() && decoder->CanMuteAudio());
        EXPECT_TRUE(decoder->CanTransportSpeed(keSpeedNormal));
        EXPECT_EQ(decoder->CanTransportSpeed(keSpeedDouble), doubleSpeed);
        EXPECT_TRUE(decoder->CanTransportSpeed(keSpeedMaximum));
        EXPECT_FALSE(decoder->CanTransportSpeed(static_cast<tkeTransportSpeed>(3)));
        ASSERT_OK(decoder->Stop());
    }
}

TEST_F(Playing, TrickPlayReachesTheBoardAndComesBackAsTheTransportState) {
    using Transport = KSCMPEGDecoder::tkeTransportState;
    constexpr Transport running = KSCMPEGDecoder::keTransportStateRunning;
    constexpr Transport paused = KSCMPEGDecoder::keTransportStatePaused;
    Open(Fixture("program.m2p"));
    // A low rate keeps the file from running out while the commands are tried one after the other;
    // it is raised again below to reach the end quickly.
    board.SetByteRate(100000);
    ASSERT_OK(decoder->Start());
    EXPECT_TRUE(decoder->CanTransportStart() && decoder->CanTransportStop());
    // Between Start and TransportStart the decoder can be started or stopped, but trick play is
    // not offered yet.
    EXPECT_FALSE(decoder->CanTransportScan() || decoder->CanTransportFastForward());
    ASSERT_OK(decoder->TransportStart() && PlayUntil(keDecoderPlaying) && decoder->Process());
    // Drops everything sent for the start, so that the first step below finds its own message
    // alone.
    board.TakeCommands();

    const struct {
        const char* what;
        // Pointers to members of the base class, called on the derived decoder, so virtual
        // functions dispatch as they would for an application.
        boolean_t (KSCMPEGDecoder::*command)();
        BoardMessages posted;
        Transport transport;
    } steps[] = {
        {"fast forward", &KSCMPEGDecoder::TransportFastForward, {{37}}, running},
        {"scan", &KSCMPEGDecoder::TransportScan, {{77}}, paused},
        {"slow", &KSCMPEGDecoder::TransportSlow, {{40}}, running},
        {"step", &KSCMPEGDecoder::TransportStep, {{42}}, paused},
        {"continue", &KSCMPEGDecoder::TransportContinue, {{36}}, running},
    };
    for (const auto& [what, command, posted, transport] : steps) {
        SCOPED_TRACE(what);
        // The Process after each command lets the decoder take in the new state before it is asked
        // for it.
        ASSERT_OK(((*decoder).*command)() && decoder->Process());
        EXPECT_EQ(board.TakeCommands(), posted);
        EXPECT_EQ(decoder->GetTransportState(), transport);
        // Pause is offered just while running and continue just while paused. Scan and step leave
        // the transport paused, so in this table each of the two answers is seen both ways.
        EXPECT_EQ(decoder->CanTransportPause(), transport == running);
        EXPECT_EQ(decoder->CanTransportContinue(), transport == paused);
        EXPECT_TRUE(decoder->CanTransportSlow() && decoder->CanTransportScan() &&
                    decoder->CanTransportStep() && decoder->CanTransportFastForward());
        EXPECT_TRUE(decoder->CanTransportStop());
        EXPECT_FALSE(decoder->CanTransportStart());
    }
    board.SetByteRate(2000000);
    ASSERT_OK(PlayToEnd());
    // None of the trick modes may drop or repeat data: the board still has to have played the file
    // byte for byte.
    EXPECT_TRUE(SameBytes(board.GetCapture(), program));
}

TEST_F(Playing, OffersNoChangeOfSpeedWhenAMultiplexAndAVideoStreamAreBothAttached) {
    // Answers with the multiplexed stream when asked for the video stream, so that both are
    // non-null at once without a second stream having to be attached.
    struct Both : KSCMPEG2Decoder {
        KSCMPEGStream* GetVideoStream() override { return GetMultiplexedStream(); }
    } both;
    const auto offers = [](KSCMPEGDecoder& each) {
        const std::unique_ptr<KSCMPEGStream> multiplex(
            kscNewByAutoDetect(Fixture("program.m2p").c_str(), 2, 4096));
        EXPECT_OK(each.AttachIn(multiplex.get(), nullptr) && each.DetectAttachedStreams());
        // Two transport states with four questions each give the eight answers that are compared
        // below.
        std::vector<bool> answers;
        for (const auto state :
             {KSCMPEGDecoder::keTransportStateRunning, KSCMPEGDecoder::keTransportStatePaused}) {
            each.SetTransportState(state);
            answers.insert(
                answers.end(),
                {each.CanTransportSlow() != FALSE, each.CanTransportScan() != FALSE,
                 each.CanTransportStep() != FALSE, each.CanTransportFastForward() != FALSE});
        }
        // Detached by hand because the stream is deleted when this function returns, while the
        // decoder lives on and the test may go on using it.
        EXPECT_OK(each.DetachIn(multiplex.get()));
        return answers;
    };
    EXPECT_EQ(offers(*decoder), std::vector<bool>(8, true));
    EXPECT_EQ(offers(both), std::vector<bool>(8, false));
}

TEST_F(Playing, OutputSwitchesReachTheBoardAndAreAskedBack) {
    using Call = std::function<boolean_t(KSCMPEGDecoder&)>;
    Open(Fixture("program.m2p"));
    const struct {
        const char* what;
        Call call;
        BoardMessages posted;
        // The state after the row's call and all calls before it, not the effect of that call
        // alone: rows cannot be reordered or removed without working the flags out again.
        bool blanked, muted, genlock;
    } steps[] = {
        {"blank", [](auto& d) { return d.BlankVideoOutput(); }, {{45, 1}}, true, false, false},
        {"blank again", [](auto& d) { return d.BlankVideoOutput(); }, {}, true, false, false},
        {"mute", [](auto& d) { return d.MuteAudio(TRUE); }, {{74, 1}}, true, true, false},
        {"unblank", [](auto& d) { return d.UnblankVideoOutput(); }, {{45, 0}}, false, true, false},
        {"unmute", [](auto& d) { return d.MuteAudio(FALSE); }, {{74, 0}}, false, false, false},
        {"genlock", [](auto& d) { return d.EnableVideoGenlockOutput(); }, {}, false, false, true},
        {"no genlock",
         [](auto& d) { return d.DisableVideoGenlockOutput(); },
         {},
         false,
         false,
         false},
    };
    for (const auto& [what, call, posted, blanked, muted, genlock] : steps) {
        SCOPED_TRACE(what);
        ASSERT_OK(call(*decoder));
        EXPECT_EQ(board.TakeCommands(), posted);
        EXPECT_EQ(decoder->VideoBlanked(), blanked);
        EXPECT_EQ(decoder->AudioMuted(), muted);
        EXPECT_EQ(decoder->GetVideoGenlock(), genlock);
        EXPECT_EQ(decoder->Query(keDecoderGenlock) != 0, genlock) << "the device's own flag";
    }

    // Without genlock the delay is neither asked for nor kept: the board gets the device's own.
    unsigned long delay = 9;
    ASSERT_OK(decoder->SetVideoGenlockDelay(50) && decoder->GetVideoGenlockDelay(&delay));
    EXPECT_EQ(delay, 0U);
    // The genlock settings go out when the device is initialized, hence the Close and Initialize.
    // Other messages are sent then too, so the list only has to contain these two. The delay is
    // 37, and not the 50 that was set while genlock was off.
    ASSERT_OK(decoder->EnableVideoGenlockOutput() && decoder->Close() && decoder->Initialize());
    EXPECT_THAT(board.TakeCommands(), testing::IsSupersetOf(BoardMessages{{68, 1}, {66, 37}}));
    ASSERT_OK(decoder->GetVideoGenlockDelay(&delay));
    EXPECT_EQ(delay, 37U);
}

TEST_F(Playing, ScanningToTheFirstIntraPicturePausesThereAtEachStart) {
    Open(Fixture("mpeg2.mpv"));
    const struct {
        boolean_t scan, pause;
        BoardMessages posted;
    } cases[] = {
        {TRUE, FALSE, {{41}, {77}}},
        {TRUE, FALSE, {{41}, {77}}},  // the option outlasts a start
        {TRUE, TRUE, {{81, 1}}},      // the later option wins on the board
        {FALSE, FALSE, {{41}}},
    };
    for (const auto& [scan, pause, posted] : cases) {
        SCOPED_TRACE(posted.size());
        // The order of these two calls matters: in the case with both options the pause is set
        // last, and its single message {81, 1} replaces the pair sent for a scan.
        ASSERT_OK(decoder->ScanToFirstIFrame(scan) && decoder->PauseAtFirstFrame(pause));
        ASSERT_OK(decoder->Start());
        // Start has sent its own setup messages by now. They are dropped so that only what
        // TransportStart posts is compared.
        board.TakeCommands();
        ASSERT_OK(decoder->TransportStart());
        EXPECT_EQ(board.TakeCommands(), posted);
        EXPECT_EQ(decoder->GetState(), scan || pause ? keDecoderPaused : keDecoderPlaying);
        ASSERT_OK(decoder->Stop());
    }
}

TEST_F(Playing, PauseFreezesTheCaptureAndContinueLosesNothing) {
    Open(Fixture("program.m2p"));
    board.SetByteRate(500000);
    // Waits for a first picture so that the pause falls into the middle of play, with data both
    // behind and ahead of it.
    ASSERT_OK(PlayUntil([&] { return decoder->GetFrameCount() > 0; }));
    ASSERT_OK(decoder->TransportPause());
    const size_t played = board.GetCapture().size();

    ASSERT_OK(PlayFor(50));
    // Five minutes at 500000 bytes a second would be 150000000 bytes. If time spent in the pause
    // counted as playing time, the board would catch up now and the capture would grow.
    clock.Advance(std::chrono::minutes(5));
    ASSERT_OK(PlayFor(50));
    EXPECT_EQ(board.GetCapture().size(), played);
    EXPECT_TRUE(decoder->CanTransportContinue());

    board.SetByteRate(2000000);
    ASSERT_OK(decoder->TransportContinue() && PlayToEnd());
    EXPECT_TRUE(SameBytes(board.GetCapture(), program));
}

TEST_F(Playing, TheBoardHandsOutWhatItPlaysAsItPlaysAndKeepsNothing) {
    // The board hands the bytes out on the feed's thread.
    std::mutex lock;
    Bytes handed;
    std::vector<KSCSimDecoder::teStream> streams;
    board.SetCaptureSink([&](KSCSimDecoder::teStream which, std::span<const uint8_t> bytes) {
        const std::lock_guard guard(lock);
        handed.insert(handed.end(), bytes.begin(), bytes.end());
        streams.push_back(which);
    });
    const auto handedSize = [&] {
        const std::lock_guard guard(lock);
        return handed.size();
    };
    Open(Fixture("program.m2p"));
    board.SetByteRate(500000);
    ASSERT_OK(PlayUntil([&] { return handedSize() > 100000; }));
    // Less than half of the file has been handed out when the threshold is passed, which shows
    // that the bytes come in portions during play and not in one piece at the end.
    EXPECT_LT(handedSize(), program.size() / 2);
    EXPECT_EQ(board.GetCapture(), Bytes{});

    ASSERT_OK(PlayToEnd());
    EXPECT_EQ(board.GetCapture(), Bytes{});
    const std::lock_guard guard(lock);
    EXPECT_TRUE(SameBytes(handed, program));
    // Every portion must have come from the multiplexed stream. std::ssize gives a signed size, to
    // match the signed result of std::count.
    EXPECT_EQ(std::count(streams.begin(), streams.end(), KSCSimDecoder::keCaptureMultiplexed),
              std::ssize(streams));
}

TEST_F(Playing, StepsThroughPicturesAndReportsWhereItIs) {
    Open(Fixture("mpeg2.mpv"));
    ASSERT_OK(decoder->SetPlaybackColorStandard(keDecoderStandardPAL));
    // Makes the frame count exact: the decoder stops by itself at picture 1, and the steps below
    // are counted from there.
    decoder->PauseAtFirstFrame(TRUE);
    ASSERT_OK(PlayUntil([&] { return decoder->GetFrameCount() == 1; }));
    EXPECT_EQ(decoder->GetState(), keDecoderPaused);

    // One picture shown, one more by the step and three by PlayForwardFrames make five. The twenty
    // further steps after that show that the count does not run on.
    ASSERT_OK(decoder->TransportStep() && decoder->PlayForwardFrames(3));
    ASSERT_OK(PlayUntil([&] { return decoder->GetFrameCount() >= 5; }) && PlayFor(20));
    EXPECT_EQ(decoder->GetFrameCount(), 5U);

    unsigned long ticks = 0, size = 0;
    KSCTimecode timeCode;
    ASSERT_OK(decoder->TransportContinue() && PlayToEnd());
    ASSERT_OK(decoder->GetTime(&ticks) && decoder->GetVideoSize(&size) &&
              decoder->GetTimeCode(timeCode));
    EXPECT_EQ(decoder->GetFrameCount(), 50U);
    // 50 pictures at 25 a second last 2 seconds, and the time counts 90000 ticks a second: 2 *
    // 90000 = 180000, or 3600 a picture.
    EXPECT_EQ(ticks, 180000U);
    // The width is in the upper 16 bits and the height in the lower: 720 * 65536 + 576 = 47186496.
    EXPECT_EQ(size, 720U << 16 | 576);
    // The rate is in thousandths of a frame per second, so 25000 stands for PAL's 25.
    EXPECT_EQ(timeCode.GetFrameRate(), 25000U);
    EXPECT_EQ(timeCode.GetTotalFrames(), 50U);
}

TEST_F(Playing, ContinuingDuringThePrefillStillPlaysEverything) {
    Open(Fixture("system.m1s"));
    // The continue comes straight after Start, before any step has moved data. It must not make
    // the decoder skip what is still to be filled.
    ASSERT_OK(decoder->Start() && decoder->TransportContinue() && PlayToEnd());
    EXPECT_TRUE(SameBytes(board.GetCapture(), ReadFile(Fixture("system.m1s"))));
}

TEST_F(Playing, ResumesMidstreamAfterASeek) {
    constexpr size_t offset = 700 * 1024;
    KSCFileProcessor& reader = Open(Fixture("program.m2p"));
    // The midstream option is set after the Stop, so that it applies to the next start and not to
    // the play that has just ended.
    ASSERT_OK(PlayUntil(keDecoderPlaying) && decoder->Stop() && decoder->StartMidstream(TRUE));
    ASSERT_OK(reader.Seek(KSCUINT64(offset)));
    // The stream may still hold buffers read from the old position. Left there, they would be
    // played ahead of the data at the offset, and the capture would not begin where the slice
    // does.
    input->stream->Clear();
    board.ClearCapture();
    board.ClearMessages();

    ASSERT_OK(PlayToEnd());
    EXPECT_TRUE(SameBytes(board.GetCapture(), Slice(program, offset, program.size() - offset)));
    // A midstream start sends message 82 before the play message, and none of the setup messages
    // of an ordinary start.
    EXPECT_EQ(board.TakeCommands(), (BoardMessages{{82}, {41}, {61, 1}, {25}}));
}

TEST_F(Playing, LoopingRepeatsTheFileHoweverItsEndIsNoticed) {
    // Counts the stop messages since Open, one for each finished pass. Nothing below clears the
    // messages, so the argument is a running total.
    const auto passes = [&](size_t count) {
        return PlayUntil([&] { return board.Count(keDecMsgStop) == count; });
    };
    Open(Fixture("system.m1s"));
    board.SetByteRate(1000000);
    EXPECT_EQ(decoder->Loop(TRUE), keDecoderIdle);
    ASSERT_OK(passes(1));

    // A pause after the rewind must not make it wait for an end that has gone by.
    ASSERT_OK(PlayUntil([&] { return decoder->IsEOS(); }));
    // Too late to take the loop back, as the end has been posted already. The call reports that
    // state and leaves the loop on, not just for this pass: the passes below still loop, until
    // Loop is called again near the end. The comparison relies on the order of the state values.
    EXPECT_GE(decoder->Loop(FALSE), keDecoderEndPosted);
    EXPECT_TRUE(decoder->WillLoop());
    ASSERT_OK(decoder->TransportPause() && PlayFor(5) && decoder->TransportContinue());
    ASSERT_OK(passes(2));

    // A query reads the board's last reply before any step has rewound the file.
    ASSERT_OK(PlayUntil(keDecoderEndPosted));
    // Gives the board time to finish without a step of the decoder. GetFrameCount then picks up
    // the reply, so the decoder is already finished when the next step comes to rewind the file.
    clock.Advance(std::chrono::seconds(1));
    decoder->GetFrameCount();
    ASSERT_EQ(decoder->GetState(), keDecoderFinished);
    ASSERT_OK(passes(3));

    // Three passes are complete and the fourth has been settled, so it is the last: four copies in
    // all.
    decoder->Loop(FALSE);
    ASSERT_OK(PlayToEnd());
    EXPECT_TRUE(SameBytes(board.GetCapture(), Repeated(ReadFile(Fixture("system.m1s")), 4)));
}

TEST_F(Playing, AContinueEndsSlowMotionForTheNextPassOfALoopToo) {
    Open(Fixture("system.m1s"));
    board.SetByteRate(1000000);
    decoder->Loop(TRUE);
    ASSERT_OK(PlayUntil(keDecoderPlaying) && decoder->TransportSlow() && PlayFor(5));
    ASSERT_OK(decoder->TransportContinue());
    ASSERT_OK(PlayUntil([&] { return board.Count(keDecMsgStop) == 1; }));
    decoder->Loop(FALSE);
    ASSERT_OK(PlayToEnd());
    // The second play message must be followed directly by a stop. A slow message between them
    // would mean that the new pass had taken up the speed of the old one.
    EXPECT_EQ(board.TakeCommands({keDecMsgPlay, keDecMsgSlow, keDecMsgContinue, keDecMsgStop}),
              (BoardMessages{{41}, {40}, {36}, {25}, {41}, {25}}));
}

// The status, the time and the picture size, as they are when the pictures stop.
TEST_F(Playing, APauseFetchesTheFinalStateBeforeThePictureStops) {
    Open(Fixture("program.m2p"));
    ASSERT_OK(PlayUntil(keDecoderPlaying));
    // Play may have asked for the same values before. Clearing here leaves the requests that
    // belong to the pause.
    board.ClearMessages();
    ASSERT_OK(decoder->TransportPause());
    EXPECT_EQ(
        board.TakeCommands({keDecMsgVideoStatus, keDecMsgTime, keDecMsgVideoSize, keDecMsgPause}),
        (BoardMessages{{64}, {35}, {56}, {38}}));
}

TEST_F(Playing, ALoopRewindsTheWriterOfTwoInputsBeforeItFillsEither) {
    // In each pass it gives every output two buffers, a step apart, that hold the step's number.
    struct Writer : KSCBufferPoolProcessor {
        // A pass begins anew only through this call. If it came after one output had been filled,
        // that output's first buffers would be missing from the new pass or belong to the old one.
        boolean_t Rewind() override { return step = 0, TRUE; }
        boolean_t EvProcess() override {
            // For steps 0 and 1 each output gets one buffer, four bytes of 0 and then four bytes
            // of 1, the second marked as the end. From step 2 on the loop does nothing.
            for (CIteratorOut each(this); step < 2 && each.Next();) {
                PutBuffer(*each.Item(), Bytes(4, step));
                each.Item()->SetEOS(step == 1);
            }
            // Stays at 2 until the next Rewind, so extra steps after the end put no data into the
            // outputs.
            step = std::min(step + 1, 2);
            return TRUE;
        }
        int step = 0;
    } writer;
    stream.reset(kscNewByAutoDetect(Fixture("mpeg1.mpv").c_str(), 4, 4096));
    const std::unique_ptr<KSCMPEGStream> audio(
        kscNewByAutoDetect(Fixture("48k.mpa").c_str(), 4, 4096));
    for (KSCMPEGStream* each : {stream.get(), audio.get()})
        ASSERT_OK(writer.AttachOut(each, nullptr) && decoder->AttachIn(each, nullptr));

    decoder->Loop(TRUE);
    ASSERT_OK(StepUntil({&writer, &*decoder}, [&] { return board.Count(keDecMsgStop) == 2; }));
    // Eight bytes for each pass, the same on both streams. A rewind that came too late for one of
    // them would show as a missing or extra group of four.
    const Bytes twice = Repeated({0, 0, 0, 0, 1, 1, 1, 1}, 2);
    EXPECT_EQ(board.GetCapture(board.keCaptureVideo), twice);
    EXPECT_EQ(board.GetCapture(board.keCaptureAudio), twice);
}

TEST_F(Playing, ALoopOverAnInputWithoutAWriterWaitsForTheApplication) {
    OpenByHand();
    decoder->Loop(TRUE);
    for (size_t pass = 1; pass <= 2; ++pass) {
        // Each pass needs its buffer and its end mark from the test, since no processor is there
        // to rewind. The same first buffer goes in both times, hence the two equal slices below.
        PutByHand(1);
        stream->MarkEOS();
        ASSERT_OK(PlayUntil([&] { return board.Count(keDecMsgStop) == pass; }));
    }
    EXPECT_TRUE(SameBytes(board.GetCapture(), Repeated(Slice(program, 0, gknHandBuffer), 2)));
}

// ---- Stopping at any time ----

class PlayingInState : public Playing, public testing::WithParamInterface<teDecoderState> {
protected:
    // The amounts of data hold it there. The feed is mostly still at work when the test goes on.
    void SetUp() override {
        const teDecoderState state = GetParam();
        OpenByHand();
        board.SetByteRate(20000);
        const bool overfull = state == keDecoderPlaying || state == keDecoderPaused;
        // Of sixteen buffers, fourteen are 917504 bytes, which last about 46 seconds at the rate
        // above, so play does not run out. Seven get the decoder to the ready state, and three
        // leave it prefilling or, with the end marked, waiting for the board to finish.
        PutByHand(overfull ? 14 : state == keDecoderReady ? 7 : 3);
        if (state == keDecoderEndPosted)
            stream->MarkEOS();
        // The states with fourteen buffers are reached by an explicit transport start, the others
        // by stepping alone.
        ASSERT_OK(decoder->Start() && (!overfull || decoder->TransportStart()));
        ASSERT_OK((state != keDecoderPaused || decoder->TransportPause()) && PlayUntil(state));
        // One more step shows that the decoder stays in the state by itself. The end-posted state
        // is left out of this.
        ASSERT_OK(state == keDecoderEndPosted || decoder->Process());
        ASSERT_EQ(decoder->GetState(), state);
    }

    // Checks that a stop has left nothing behind, and then plays five buffers. The test calls this
    // after exactly one stop message should have been sent, whichever calls brought it about.
    void ExpectAFreshPlay() {
        EXPECT_EQ(decoder->GetState(), keDecoderIdle);
        EXPECT_EQ(board.Count(keDecMsgStop), 1U);
        stream->Update();
        EXPECT_TRUE(stream->IsEmpty()) << "every dispatched buffer comes back";

        // The other standard, so that a stale count of replies would time the new tables out.
        ASSERT_OK(decoder->SetPlaybackColorStandard(keDecoderStandardNTSC));
        board.SetByteRate(2000000);
        board.ClearCapture();
        stream->Clear();
        PutByHand(5);
        stream->MarkEOS();
        ASSERT_OK(PlayToEnd());
        // Exactly the 5 * 65536 = 327680 new bytes: data left over from before the stop would come
        // first and break the comparison.
        EXPECT_TRUE(SameBytes(board.GetCapture(), Slice(program, 0, 5 * gknHandBuffer)));
    }
};

TEST_P(PlayingInState, StopsAndPlaysAgain) {
    ASSERT_OK(decoder->Stop());
    EXPECT_EQ(decoder->GetTransportState(), KSCMPEGDecoder::keTransportStateStopped);
    ExpectAFreshPlay();
}

TEST_P(PlayingInState, StopsItsTransportAndPlaysAgain) {
    ASSERT_OK(decoder->TransportStop());
    // The transport's stop reaches the board only if play has begun; before that, the Stop below
    // sends the message. Either way there is one in all, as ExpectAFreshPlay requires. The
    // comparison relies on the order of the state values.
    EXPECT_EQ(board.Count(keDecMsgStop), GetParam() >= keDecoderPlaying ? 1U : 0U);
    ASSERT_OK(decoder->Stop());
    ExpectAFreshPlay();
}

TEST_P(PlayingInState, CanBeDeleted) {
    // Deletes the decoder while the stream still exists, so the buffers that were on their way to
    // the board have to come back to the stream before the destructor is done.
    decoder.reset();
    EXPECT_EQ(board.Count(keDecMsgStop), 1U);
    stream->Update();
    EXPECT_TRUE(stream->IsEmpty());
}

TEST_P(PlayingInState, SurvivesTheDeletionOfItsInput) {
    // The stream goes first here, while the decoder is attached to it. The decoder must forget the
    // pointer, and closing it afterwards must not touch the stream.
    stream.reset();
    EXPECT_EQ(decoder->GetMultiplexedStream(), nullptr);
    EXPECT_OK(decoder->Close());
}

TEST_P(PlayingInState, SurvivesADependentThatDeletesItsInputOnHearingOfTheStop) {
    struct Owner : KSCProcessor {
        boolean_t EvProcess() override { return TRUE; }
        // Runs inside the decoder's Stop and deletes the stream there, so Stop may not use its
        // input after it has told its dependents.
        boolean_t EvStop() override { return input.reset(), TRUE; }
        std::unique_ptr<KSCMPEGStream> input;
    } owner;
    owner.input = std::move(stream);
    // The owner is started before it depends on the decoder, so that it is a running processor
    // that can be stopped in turn.
    ASSERT_OK(owner.Start() && owner.DependUpon(&*decoder));

    ASSERT_OK(decoder->Stop());
    EXPECT_EQ(owner.input, nullptr);
    EXPECT_EQ(board.Count(keDecMsgStop), 1U);
}

INSTANTIATE_TEST_SUITE_P(Each, PlayingInState,
                         testing::Values(keDecoderPrefilling, keDecoderReady, keDecoderPlaying,
                                         keDecoderPaused, keDecoderEndPosted));

// ---- Failures ----

TEST_F(Playing, ABoardThatFailsWhilePlayingFailsTheRun) {
    const struct {
        KSCSimDecoder::teFault fault;
        // A full buffer is stuck in the feed, 1000 bytes are stuck in the final write, and 0 gives
        // an empty buffer with just the end mark, so that no data is involved when the heartbeat
        // fails.
        size_t bytes;
        const char* complaint;
    } cases[] = {
        {KSCSimDecoder::keFaultStuckFIFO, gknHandBuffer, "The decoder takes no data."},  // fed
        {KSCSimDecoder::keFaultStuckFIFO, 1000, "The decoder takes no data."},  // the last write
        {KSCSimDecoder::keFaultNoHeartbeat, 0, "The decoder's microcode has stopped."},
    };
    OpenByHand();
    for (const auto& [fault, bytes, complaint] : cases) {
        SCOPED_TRACE(bytes);
        stream->Clear();
        PutBuffer(*stream, Slice(program, 0, bytes));
        stream->MarkEOS();
        ASSERT_OK(decoder->Start());
        // Set after Start, so that starting succeeds and it is the run that meets the fault.
        board.SetFault(fault);
        EXPECT_FAILS(PlayToEnd(), keErrorHardwareTimeout);
        EXPECT_EQ(LastExtra(), complaint);
        // The fault is lifted before the Stop, which has to succeed for the next case to start
        // from a stopped decoder.
        board.SetFault(KSCSimDecoder::keFaultNone);
        EXPECT_OK(decoder->Stop());
    }
}

TEST_F(Playing, RefusesWhatItCannotPlay) {
    EXPECT_FAILS(decoder->Start(), keErrorWrongState);
    EXPECT_FAILS(decoder->TransportStart(KSCTimecode()), keErrorUnsupported);

    KSCMPEGStreamMPEG2Program silent(2, 1024);
    // The program stream is given video settings and no audio settings, so the decoder finds no
    // sampling rate in it.
    silent.SetVideoSettings(KSCMPEGStreamVideoSettings());
    ASSERT_OK(decoder->SetPlaybackColorStandard(keDecoderStandardPAL));
    ASSERT_OK(decoder->AttachIn(&silent, nullptr));
    // Video alone starts without audio, unless the application has chosen a sampling rate.
    ASSERT_OK(decoder->Start());
    // Only the last two messages matter: rate 0, then the start. What comes before them depends on
    // the video settings and is ignored.
    const BoardMessages alone = board.TakeCommands();
    EXPECT_EQ(BoardMessages(alone.end() - 2, alone.end()), (BoardMessages{{6, 0}, {23}}));
    ASSERT_OK(decoder->Stop());

    // An explicit choice counts even for a stream without audio: the message now carries 32000 in
    // place of 0.
    ASSERT_OK(decoder->SetPlaybackAudioSamplingFrequency(static_cast<teAudioFrequency>(2)));
    ASSERT_OK(decoder->Start());
    const BoardMessages commands = board.TakeCommands();
    EXPECT_EQ(BoardMessages(commands.end() - 2, commands.end()), (BoardMessages{{6, 32000}, {23}}));

    ASSERT_OK(decoder->DetachIn(&silent));
    EXPECT_FAILS(decoder->Process(), keErrorRead);
}

TEST_F(Playing, SendsItsGainsAtEachStartAndWhilePlaying) {
    ASSERT_OK(decoder->SetAudioAttenuation(KSCGain(-6999), KSCGain(-21000)));
    OpenByHand();
    ASSERT_OK(decoder->Start() && decoder->SetAudioAttenuationLeft(KSCGain(3000)));
    const BoardMessages commands = board.TakeCommands();
    // The gains are the first messages of a start. The values fit steps of 2000 with the rest cut
    // off: 6999 / 2000 gives 3 and 21000 / 2000 gives 10.
    EXPECT_EQ(BoardMessages(commands.begin(), commands.begin() + 2),
              (BoardMessages{{70, 3}, {72, 10}}));
    // A change during play is sent at once, for the left channel alone. A gain above zero cannot
    // be an attenuation and goes out as 0.
    EXPECT_EQ(commands.back(), (KSCSimDecoder::trMessage{70, 0}));

    unsigned long left = 9, right = 9;
    ASSERT_OK(decoder->GetAudioAttenuation(&left, &right));
    EXPECT_EQ(left, 0U);
    // Read back in units of 1000, so the 10 steps sent for the right channel are 20, and the
    // remainder of 21000 is lost.
    EXPECT_EQ(right, 20U);
}

TEST(DecoderWithoutDevice, SaysThatItCannotAskForTheAttenuation) {
    KSCMPEGDecoder decoder;
    // Values that no successful call is expected to give, so that the checks below show a refused
    // call to leave both arguments alone.
    unsigned long left = 9, right = 9;
    EXPECT_FALSE(decoder.GetAudioAttenuation(&left, &right));
    EXPECT_EQ(left, 9U);
    EXPECT_EQ(right, 9U);
}

}  // namespace
