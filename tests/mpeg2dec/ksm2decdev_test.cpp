/*
 * Drives the decoder device directly, below the decoder class, and compares each control,
 * transport command and feed step with the exact messages the simulated board receives. The
 * fixture first has a decoder load the microcode, then attaches its own device and a separate
 * message channel to the same slot. Data goes from a queued buffer through a ring and the FIFO to
 * the board, while commands and replies pass through two rings in the dual-port RAM. The last
 * tests turn to the simulator: they break the protocol on purpose, through raw access to that RAM,
 * and check that the board complains.
 */
#include "mpeg2dec/ksm2decdev.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/ksformat.h"
#include "mpeg2dec/ksdecdpram.h"
#include "mpeg2dec/ksdecparts.h"
#include "mpeg2dec/ksm2dec.h"
#include "support/decoderrig.h"
#include "support/errors.h"
#include "support/nothreads.h"
#include "support/pools.h"
#include "support/strictboards.h"

namespace {

using Device = KSCMPEG2DecoderDevice;

// A device of the test's own, on a board whose microcode runs.
class DecoderDevice : public testing::Test, public DecoderRig {
protected:
    // The temporary decoder is there only to load the microcode and is gone before the device
    // attaches. Clearing the messages last keeps the traffic of the bring-up out of what the tests
    // compare.
    DecoderDevice() {
        EXPECT_OK(KSCMPEG2Decoder().Initialize());
        EXPECT_OK(device.EISASlot(1) && device.Reset() && device.Initialize());
        EXPECT_OK(channel.EISASlot(1));
        board.ClearMessages();
    }

    // What the board is sent for it.
    BoardMessages Control(int id, uint32_t size = 0, uintptr_t value = 0) {
        // Taking the commands also empties the list, so each call returns just what it caused
        // itself. A test that ignores the result thereby discards those commands.
        EXPECT_OK(device.Control(id, size, value));
        return board.TakeCommands();
    }

    uint32_t Word(int id) {
        // The odd starting value exposes a query that reports success without writing an answer.
        uint32_t word = 0xBAD;
        EXPECT_OK(device.Query(id, sizeof word, kclMessageValue(&word)));
        return word;
    }

    BoardMessages Start() {
        EXPECT_OK(device.Start());
        return board.TakeCommands();
    }

    // The buffer is filled, marked and dispatched before the device gets its address. Each call
    // passes the same buffer, so one that queues several entries queues the same memory
    // repeatedly, and its pending flag tells when the device has let go of it.
    void Queue(int ring, uint32_t count) {
        buffer.Full(count);
        buffer.MarkReady();
        buffer.Dispatch(TRUE);
        EXPECT_OK(device.Control(ring, 36, kclMessageValue(buffer.Struct())));
    }

    // `bytes` must stay declared before `buffer`, whose initializer takes its address.
    Bytes bytes = Bytes(20000, 0x5A);
    KSCBuffer buffer{bytes.data(), 20000, FALSE};
    Device device;
    Device::CDPRAMMessage channel;
};

// ---- The parts ----

TEST_F(DecoderDevice, TheFIFOPadsToWordsAndCountsUntilItIsEmpty) {
    Device::CFIFO fifo;
    fifo.EISASlot(1);
    const Bytes odd{9, 1, 2, 3, 4, 5};
    // The source address is odd and the length no multiple of four. Fullness still counts the 5
    // bytes given, not the 8 that the padding makes of them.
    ASSERT_OK(fifo.Write(odd.data() + 1, 5));
    EXPECT_EQ(fifo.Fullness(), 5U);

    const auto before = clock.Monotonic();
    EXPECT_FAILS(fifo.WaitEmpty(), keErrorHardwareTimeout);
    EXPECT_EQ(clock.Monotonic() - before, std::chrono::seconds(1));

    // Five bytes fill two words, so the length sent is 2 and the board takes 8 bytes, the last
    // three of them zeros.
    ASSERT_OK(device.MessageValuePost(keDecMsgInstructionTable, 2) && device.MessageWait());
    EXPECT_EQ(board.GetMemories().instructionTable, (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));
    EXPECT_EQ(fifo.Fullness(), 0U);

    // The FIFO holds 16384 bytes, so 8192 make it exactly half full and the same again fills it.
    ASSERT_OK(fifo.Write(bytes.data(), 8192));
    EXPECT_TRUE(fifo.IsHalf() && !fifo.IsFull());
    ASSERT_OK(fifo.Write(bytes.data(), 8192));
    EXPECT_TRUE(fifo.IsFull());
    fifo.Reset();
    EXPECT_TRUE(fifo.IsEmpty());
}

// It writes a table into its video chip at 64 KiB a second, so a whole FIFO takes 250 ms.
TEST_F(DecoderDevice, TheBoardAnswersATableOnlyOnceItHasWrittenItAndHoldsTheNextChunkTillThen) {
    using namespace std::chrono_literals;
    Device::CFIFO fifo;
    fifo.EISASlot(1);
    ASSERT_OK(fifo.Write(bytes.data(), 16384));
    ASSERT_OK(device.MessageValuePost(keDecMsgDRAMTable, 4096));
    // The board empties the FIFO of the first chunk at once, yet withholds its answer until that
    // chunk is written. The second chunk must then wait in the FIFO.
    EXPECT_TRUE(fifo.IsEmpty());
    ASSERT_OK(fifo.Write(bytes.data(), 8192));
    ASSERT_OK(device.MessageValuePost(static_cast<Device::teMsg>(keDecMsgDRAMTable + 1), 2048));

    clock.Advance(249ms);
    EXPECT_TRUE(device.IsMessagePending());
    EXPECT_FALSE(fifo.IsEmpty());
    clock.Advance(1ms);
    // At 250 ms nothing is pending any more and both chunks show in the memory, 16384 + 8192 =
    // 24576 bytes, although the board stays busy with the second for another 125 ms.
    EXPECT_FALSE(device.IsMessagePending());
    EXPECT_TRUE(fifo.IsEmpty());
    EXPECT_EQ(board.GetMemories().dramTable, Bytes(24576, 0x5A));

    // The next table waits for the chunk that is still being written.
    ASSERT_OK(fifo.Write(bytes.data(), 4096));
    ASSERT_OK(device.MessageValuePost(keDecMsgInstructionTable, 1024));
    clock.Advance(124ms);
    EXPECT_FALSE(fifo.IsEmpty());
    // After 125 ms the board takes the 4096 bytes of instructions, which need 62.5 ms. The answer
    // is therefore still missing after 62 ms and there after 63.
    clock.Advance(1ms + 62ms);
    EXPECT_TRUE(device.IsMessagePending());
    clock.Advance(1ms);
    EXPECT_FALSE(device.IsMessagePending());
}

TEST_F(DecoderDevice, TheSRAMCountsWholeWords) {
    // The processor must be halted first, since the simulated board reports a write to the SRAM
    // under running microcode as a violation.
    ASSERT_OK(device.Halt());
    EXPECT_FALSE(device.IsRunning());
    Device::CSRAM sram;
    sram.EISASlot(1);

    uint32_t words[] = {0x11223344, 0x55667788};
    // The position counts words and the length counts bytes: 8 bytes from word 3 fill words 3 and
    // 4.
    ASSERT_OK(sram.Write(3, words, 8));
    EXPECT_EQ(board.GetMemories().sram[4], 0x55667788U);
    words[1] = 0;
    // Six bytes hold one whole word, so the changed second word is not compared. With 8 bytes it
    // is, and the check fails.
    EXPECT_TRUE(sram.Verify(3, words, 6));
    EXPECT_FALSE(sram.Verify(3, words, 8));
    ASSERT_OK(sram.Read(4, words, 4));
    EXPECT_EQ(words[0], 0x55667788U);
    EXPECT_FAILS(sram.Seek(0x1FFFC, KSCMemory::keFromBeginning), keErrorSeek);
}

TEST_F(DecoderDevice, TheSRAMAndTheFIFORecordWhyATransferFails) {
    ASSERT_OK(device.Halt());
    Device::CSRAM sram;
    sram.EISASlot(1);
    Device::CFIFO fifo;
    fifo.EISASlot(1);
    uint32_t words[] = {0x11223344, 0x55667788};
    ASSERT_OK(sram.Write(3, words, 8));

    // Each case has one bad argument, either a null address or a length of zero. The error names
    // the host's side of the transfer: a read cannot write to its destination, while a write or
    // verify cannot read its source.
    const struct {
        const char* name;
        std::function<boolean_t()> transfer;
        teError error;
    } cases[] = {
        {"SRAM read into null", [&] { return sram.Read(nullptr, 4); }, keErrorWrite},
        {"SRAM read of no bytes", [&] { return sram.Read(words, 0); }, keErrorWrite},
        {"SRAM write from null", [&] { return sram.Write(nullptr, 4); }, keErrorRead},
        {"SRAM write of no bytes", [&] { return sram.Write(words, 0); }, keErrorRead},
        {"SRAM verify against null", [&] { return sram.Verify(nullptr, 4); }, keErrorRead},
        {"SRAM verify of no bytes", [&] { return sram.Verify(words, 0); }, keErrorRead},
        {"FIFO write from null", [&] { return fifo.Write(nullptr, 4); }, keErrorRead},
        {"FIFO write of no bytes", [&] { return fifo.Write(words, 0); }, keErrorRead},
    };
    for (const auto& [name, transfer, error] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FAILS(transfer(), error);
    }

    words[1] = 0;
    EXPECT_FAILS(sram.Verify(3, words, 8), keErrorVerify);
    // The text gives the word's position, 3 + 1 = 4, then what the board holds and then what the
    // host expected.
    EXPECT_EQ(LastExtra(), "0x00000004: 0x55667788 != 0x00000000");
}

TEST_F(DecoderDevice, ARingHoldsFifteenAndTakesNothingAfterTheEnd) {
    for (int count = 0; count < 15; ++count)
        Queue(keDecoderVideoBuffer, 4);
    // A ring with fifteen entries has no room even for the end mark, which is a control without
    // size or address. The end mark in turn closes a ring that is otherwise empty, as the audio
    // ring shows.
    EXPECT_FALSE(device.Query(keDecoderVideoBuffer, 0, 0));
    EXPECT_FALSE(device.Control(keDecoderVideoBuffer, 0, 0));

    ASSERT_OK(device.Control(keDecoderAudioBuffer, 0, 0));
    EXPECT_FALSE(device.Query(keDecoderAudioBuffer, 0, 0));

    // Although the device was never started.
    ASSERT_OK(device.IOCtl(Device::keIOCtlStop, nullptr));
    EXPECT_FALSE(buffer.IsPending() || buffer.IsReady());
    EXPECT_TRUE(device.Query(keDecoderVideoBuffer, 0, 0) &&
                device.Query(keDecoderAudioBuffer, 0, 0));
}

// ---- The message channel ----

TEST_F(DecoderDevice, MessagesCrossTheEndsOfBothRings) {
    // The odd reply shifts each round, so that every byte of a parameter meets the ring's end.
    for (uint32_t round = 0; round < 300; ++round) {
        // The factor gives the four bytes different values, so a swapped or lost byte shows. From
        // the 255th round on the product exceeds 32 bits and wraps, which is well defined for an
        // unsigned type.
        const uint32_t sent = 0x01020304 * (round + 1);
        EXPECT_OK(device.MessageValuePost(keDecMsgSetGenlockDelay, sent));
        board.InjectReply({3, 99, 65});
        uint32_t received = 0;
        channel.VideoGenlockDelayGet(&received);
        ASSERT_EQ(received, sent);
        ASSERT_FALSE(channel.IsMessagePending());
    }
}

TEST_F(DecoderDevice, RepliesKeepTheLevelTheTimeAndTheCount) {
    // Two replies stand back to back, each beginning with its own length in bytes: six for number
    // 35, whose parameter 0x2010 comes lowest byte first, and two for number 43.
    board.InjectReply({6, 35, 0x10, 0x20, 0, 0, 2, 43});
    EXPECT_FALSE(channel.IsMessagePending()) << "neither was expected, and neither counts";
    uint32_t ticks = 0;
    channel.TimeGet(&ticks);
    EXPECT_EQ(ticks, 0x2010U);
    EXPECT_TRUE(board.GetMessages().empty()) << "no stream is open, so it does not ask";

    board.InjectReply({2, 1});
    EXPECT_TRUE(channel.IsMessagePending()) << "the count is below zero";
    EXPECT_EQ(channel.GetLevel(), 0x40000U - 16384);
    // The unexpected reply left the count at -1. Two expected messages raise it to 1, and the next
    // reply brings it to 0, so nothing is pending.
    channel.MessagePending();
    channel.MessagePending();
    board.InjectReply({6, 28, 7, 0, 0, 0});
    EXPECT_FALSE(channel.IsMessagePending());
    EXPECT_EQ(channel.GetLevel(), 7U);

    channel.SetState(keDecoderDraining);
    board.InjectReply({2, 62});
    // The question is asked for its side effect: it takes in the waiting replies. Number 62 leaves
    // the draining state as it is, and number 34 ends it.
    channel.IsMessagePending();
    EXPECT_EQ(channel.GetState(), keDecoderDraining);
    board.InjectReply({2, 34});
    channel.IsMessagePending();
    EXPECT_EQ(channel.GetState(), keDecoderFinished);
}

TEST_F(DecoderDevice, AnImpossibleReplyLengthCostsOnlyWhatWasWaiting) {
    for (const uint8_t length : {0, 1, 5, 255}) {
        // The last two bytes look like a reply of their own, but once the length in front is
        // impossible the boundaries are lost, so all four are dropped and none is counted. The
        // query that follows must get its proper answer.
        board.InjectReply({length, 28, 2, 28});
        EXPECT_FALSE(device.IsMessagePending());
        EXPECT_EQ(Word(keDecoderHardwareState), 2U);
    }
}

// ---- Controls ----

TEST_F(DecoderDevice, OutputControlsPostOnlyChanges) {
    // The steps build on each other, so their order matters. Control 23 carries two attenuations,
    // the upper half for command 70 and the lower for 72, and the board gets half of each value.
    // Hence 7 posts nothing after 6, since both give 3, while 10 gives 5. Controls 24 and 25 set
    // one side each and take the value from the size argument.
    const struct {
        int id;
        uint32_t size;
        uintptr_t value;
        BoardMessages posted;
    } steps[] = {
        {14, 0, 0, {}},
        {14, 1, 0, {{45, 1}}},
        {22, 1, 0, {{74, 1}}},
        {22, 1, 0, {}},
        {19, 0, 0, {{63}}},
        {19, 0, 0, {}},
        {23, 0, 6 << 16 | 6, {{70, 3}, {72, 3}}},
        {23, 0, 7 << 16 | 6, {}},
        {23, 0, 6 << 16 | 10, {{72, 5}}},
        {23, 0, 10 << 16 | 10, {{70, 5}, {72, 5}}},
        {24, 11, 0, {}},
        {25, 3, 0, {{72, 1}}},
    };
    for (const auto& [id, size, value, posted] : steps)
        EXPECT_EQ(Control(id, size, value), posted) << id << ' ' << size << ' ' << value;
    // The answer is rebuilt from the halved values: 5 becomes 10 again, but the 3 set last was
    // stored as 1 and reads back as 2.
    EXPECT_EQ(Word(keDecoderAttenuation), 10U << 16 | 2);
    EXPECT_EQ(Word(keDecoderGenlockDelay), 0U);

    // Blanking and muting are repeated when playing begins.
    Control(keDecoderStreamType, 4);
    Start();
    EXPECT_EQ(Control(keDecoderStart), (BoardMessages{{45, 1}, {74, 1}, {41}}));

    EXPECT_FALSE(device.Control(2, 0, 0) || device.Query(53, 0, 0) || device.Control(10, 36, 0));
    EXPECT_TRUE(device.Query(keDecoderState, 4, 0));
}

TEST_F(DecoderDevice, MutesByItselfWithItsOwnMessageButTheSameFlag) {
    // The direct call posts command 4 and the control posts 74, but both compare with one flag.
    // Muting through the control after a direct mute therefore posts nothing, and unmuting through
    // it leaves nothing for the direct call to undo.
    const struct {
        bool direct, mute;
        BoardMessages posted;
    } steps[] = {
        {true, true, {{4, 1}}},    {true, true, {}},  {false, true, {}},
        {false, false, {{74, 0}}}, {true, false, {}}, {true, true, {{4, 1}}},
        {true, false, {{4, 0}}},
    };
    for (const auto& [direct, mute, posted] : steps) {
        SCOPED_TRACE(testing::Message() << direct << mute);
        if (direct) {
            ASSERT_OK(device.MuteAudio(mute));
            EXPECT_EQ(board.TakeCommands(), posted);
        } else {
            EXPECT_EQ(Control(keDecoderMuteAudio, mute), posted);
        }
        EXPECT_EQ(device.Query(keDecoderMuteAudio, 0, 0) != 0, mute);
    }
}

TEST_F(DecoderDevice, SaysWhatItSupports) {
    for (int id = 0; id < 64; ++id) {
        // The count is 0 or 1 for each number, which is exactly the answer expected. Number 48 is
        // missing because its answer depends on the size, and size 0 is not supported.
        const Bytes supported{14, 21, 22, 33, 36, 37, 38, 39, 41, 44, 46};
        EXPECT_EQ(device.IsSupported(id, 0, 0), std::count(supported.begin(), supported.end(), id));
    }
    EXPECT_TRUE(device.IsSupported(48, 1, 0) && device.IsSupported(48, 32767, 0));
    EXPECT_FALSE(device.IsSupported(48, 2, 0));
    // Speed 2 of number 48 becomes available only with this stream type, so the answer depends on
    // the settings as well as on the number.
    Control(keDecoderStreamType, 1);
    EXPECT_TRUE(device.IsSupported(48, 2, 0));
}

TEST_F(DecoderDevice, TheSettingsGoToTheBoardWhenTheyHaveChanged) {
    Control(keDecoderStreamType, 4);
    Control(keDecoderSamplingRate, 48000);
    EXPECT_EQ(Start(), (BoardMessages{{13, 1}, {15, 1}, {26, 3}, {6, 48000}, {23}}));

    Control(keDecoderFreezeFrameOnStop, TRUE);
    // Setting the type it already has must not send the stream settings again, so this start adds
    // only the 79 for the freeze frame. Changing to separate inputs below does send them all
    // again.
    Control(keDecoderStreamType, 4);
    ASSERT_OK(device.Stop());
    EXPECT_EQ(Start(), (BoardMessages{{79}, {23}}));

    ASSERT_OK(device.Stop());
    Control(keDecoderSeparateInputs);
    EXPECT_EQ(Start(), (BoardMessages{{13, 1}, {15, 1}, {26, 5}, {6, 48000}, {41}}));
}

TEST_F(DecoderDevice, TransportCommandsMoveBothStates) {
    EXPECT_FAILS(device.TransportStart(), keErrorWrongState);
    Control(keDecoderStreamType, 1);
    Control(keDecoderPauseAtFirstFrame, TRUE);
    Control(keDecoderScanToFirstIFrame, TRUE);
    Start();

    // The steps run in order on one stream, and each expects the state left by the one before. The
    // 7 goes with every command, but only the playing of single frames passes it on, as {81, 7}.
    // That step is also the one where the two states part: the device plays while the transport
    // stays at 5.
    const struct {
        teDecoderCode code;
        BoardMessages posted;
        uint32_t state, transport;
    } steps[] = {
        {keDecoderStop, {}, 3, 1},
        {keDecoderPause, {}, 3, 1},
        {keDecoderStart, {{41}, {77}}, 6, 5},
        {keDecoderPause, {}, 6, 5},
        {keDecoderContinue, {{36}}, 5, 4},
        {keDecoderPause, {{38}}, 6, 5},
        {keDecoderFastForward, {{37}}, 5, 4},
        {keDecoderStep, {{42}}, 6, 5},
        {keDecoderSlow, {{40}}, 5, 4},
        {keDecoderPlayFrames, {{81, 7}, {36}}, 5, 5},
        {keDecoderScan, {{77}}, 6, 5},
    };
    for (const auto& [code, posted, state, transport] : steps) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Control(code, 7), posted);
        EXPECT_EQ(Word(keDecoderState), state);
        EXPECT_EQ(Word(keDecoderTransportState), transport);
    }

    // Slow motion outlasts the stop between two items, but not the user's.
    Control(keDecoderEndOfStream, FALSE);
    ASSERT_OK(device.Stop() && device.Start() && device.TransportStart());
    EXPECT_EQ(board.TakeCommands(), (BoardMessages{{25}, {23}, {41}, {40}}));
    EXPECT_EQ(Control(keDecoderStop), (BoardMessages{{25}}));
    ASSERT_OK(device.Stop());
    // The count is kept while the device is stopped, and the next start posts it as 81 in place of
    // the plain 23.
    Control(keDecoderPlayFrames, 9);
    EXPECT_EQ(Start(), (BoardMessages{{81, 9}}));
}

TEST_F(DecoderDevice, TransportCommandsWithoutAStreamLeaveItReadyToStart) {
    Control(keDecoderStreamType, 1);
    for (const int code :
         {keDecoderStep, keDecoderScan, keDecoderFastForward, keDecoderPause, keDecoderSlow}) {
        Control(code);
        EXPECT_EQ(device.GetState(), keDecoderIdle) << code;
    }
    Start();
    // Of the commands given without a stream, slow motion came last, so it alone is in force when
    // playing begins: 40 follows 41.
    EXPECT_EQ(Control(keDecoderStart), (BoardMessages{{41}, {40}}));
}

// ---- The feed ----

TEST_F(DecoderDevice, AnnouncesEveryAudioWriteButOnlyWholeChunksOfOtherStreams) {
    // Audio of 9001 bytes is announced completely, as 4096 + 4096 + 809. Of 17384 bytes of another
    // stream only the 16384 are announced, and the remaining 1000 just go into the FIFO. The count
    // of bytes fed includes them.
    const struct {
        uint32_t type;
        int ring;
        uint32_t bytes;
        BoardMessages posted;
    } cases[] = {
        {2, keDecoderAudioBuffer, 9001, {{1, 4096}, {1, 4096}, {1, 809}, {61, 1}}},
        {1, keDecoderVideoBuffer, 17384, {{48, 16384}, {41}, {61, 1}}},
        {3, keDecoderMultiplexedBuffer, 17384, {{28, 16384}, {41}, {61, 1}}},
    };
    for (const auto& [type, ring, count, posted] : cases) {
        SCOPED_TRACE(type);
        Control(keDecoderStreamType, type);
        Start();
        Queue(ring, count);
        // Without this end mark the device would wait for more data and not reach the finished
        // state.
        Control(ring);
        ASSERT_OK(StepUntil({&device}, [&] { return device.GetState() == keDecoderFinished; }));
        EXPECT_EQ(board.GetMessages(), posted);
        EXPECT_EQ(Word(keDecoderBytesFed), count);
        EXPECT_FALSE(buffer.IsPending());
        ASSERT_OK(device.Stop());
    }
}

TEST_F(DecoderDevice, SeparateInputsTakeTurnsAndTheAudioOutlastsTheVideo) {
    KSCBuffer video(bytes.data(), 20000, FALSE);
    video.Full(20000);
    video.MarkReady();
    video.Dispatch(TRUE);
    Control(keDecoderSeparateInputs);
    Control(keDecoderVideoBuffer, 36, kclMessageValue(video.Struct()));
    Control(keDecoderVideoBuffer);
    Queue(keDecoderAudioBuffer, 3000);
    Start();

    // The wait is for the audio buffer alone. By then the 20000 bytes of video have gone as 16384
    // + 3616 and the 3000 of audio as 1024 + 1024 + 952, in turns while both inputs had data.
    const auto feed = [&] {
        EXPECT_OK(StepUntil({&device}, [&] { return !buffer.IsPending(); }));
        return board.GetMessages();
    };
    EXPECT_EQ(feed(), (BoardMessages{{48, 16384}, {1, 1024}, {48, 3616}, {1, 1024}, {1, 952}}));

    // One ring is at its end and the other has run dry.
    ASSERT_OK(device.KillFeedThread() && Step({&device}, 3));
    EXPECT_EQ(device.GetState(), keDecoderPlaying);

    board.ClearMessages();
    Queue(keDecoderAudioBuffer, 9000);
    EXPECT_EQ(feed(), (BoardMessages{{1, 4096}, {1, 4096}, {1, 808}}));
    Control(keDecoderAudioBuffer);
    EXPECT_OK(StepUntil({&device}, [&] { return device.GetState() == keDecoderFinished; }));
}

// Trying again would spin for as long as the host lacks threads.
TEST_F(DecoderDevice, AFeedThatCannotStartFailsTheStepOnceWithTheHostsReason) {
    Control(keDecoderStreamType, 1);
    Start();
    Queue(keDecoderVideoBuffer, 100);
    {
        // The lack of threads ends with this block. Inside it the failure must come back as the
        // step's result and leave nothing on the standard error stream.
        const NoThreads none;
        testing::internal::CaptureStderr();
        EXPECT_FAILS(device.EvInterrupt(), keErrorSystemCall);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    EXPECT_EQ(LastExtra(),
              "The decoder's feed thread cannot be started: " + std::string(std::strerror(EAGAIN)));
    EXPECT_TRUE(buffer.IsPending()) << "the buffer stays queued for whoever stops the device";
}

// ---- The simulated board itself ----

// Writes one byte of the dual-port RAM, as no part of the driver would.
void Poke(Device& host, uint32_t address, uint8_t value) {
    // The address register has to be set first, since the data register reads or writes wherever
    // it points.
    host.Address(address);
    host.Outpdw(value, keDecRegDPRAM);
}

uint8_t Peek(Device& host, uint32_t address) {
    host.Address(address);
    return static_cast<uint8_t>(host.Inpdw(keDecRegDPRAM));
}

// Takes the board's replies without clearing its interrupt, or with only the first read of the two.
void TakeRepliesLeavingTheInterrupt(Device& host, bool readsSignal) {
    // Moving the read index up to the write index declares all waiting replies taken without
    // looking at them.
    Poke(host, keDPRAMReplyRead, Peek(host, keDPRAMReplyWrite));
    if (readsSignal)
        Peek(host, keDPRAMSignalToHost);
    Poke(host, keDPRAMSignalToHost, 0);
}

// Starts the i960 again by its control field alone.
void Reboot(Device& host) {
    // The acknowledgement of the previous start is left untouched here, which lets a test start
    // the processor while it is still standing.
    host.Halt();
    host.ChangeSRA(keSRAControl, keSRARun);
}

// The same, and waits until the microcode has had time to start.
void RebootAndWait(Device& host) {
    Reboot(host);
    KSCHostClock::Get().Sleep(KSCSimDecoder::gknStartUpTime);
}

TEST(SimDecoder, ComplainsOfAHostThatBreaksTheProtocol) {
    // The complaint is matched as a part of the board's first violation, so an entry must cause no
    // other one before its own.
    struct trBreach {
        std::function<void(Device&)> commit;
        std::string complaint;
        uint32_t product = KSCProduct::keTypeM2D;
    };
    std::vector<trBreach> breaches = {
        {[](Device& host) { EXPECT_OK(host.MessagePost(keDecMsgDecode)); },
         "a run begins without a stream type"},
        {[](Device& host) { EXPECT_OK(host.MessagePost(keDecMsgBlank)); },
         "command 45 has a length of 2"},
        {[](Device& host) { EXPECT_OK(host.MessageValuePost(keDecMsgEndOfStream, 1)); },
         "a stream ends that has not begun"},
        {[](Device& host) { EXPECT_OK(host.MessageValuePost(keDecMsgInstructionTable, 5)); },
         "a table's length is not that in the FIFO"},
        {[](Device& host) { EXPECT_OK(host.MessageValuePost(static_cast<Device::teMsg>(200), 0)); },
         "there is no command 200"},
        {[](Device& host) { host.Address(0), host.Outpdw(0, keDecRegSRAM); },
         "the SRAM is written under the running microcode"},
        {[](Device& host) { host.Inpb(keDecRegSRA); }, "no 8-bit register to read at 0x8"},

        {[](Device& host) {
             Reboot(host);
             host.AckWait();
             EXPECT_OK(host.MessageValuePost(keDecMsgProceed, 1));
         },
         "the microcode proceeds before it is named its board"},
        {[](Device& host) {
             // The index is advanced before the command's bytes are stored, the reverse of the
             // order the board demands. The mask wraps it at the 256 bytes of the ring.
             const uint8_t index = Peek(host, keDPRAMCommandWrite);
             Poke(host, keDPRAMCommandWrite, (index + gknDecoderMessageHeader) & 0xFF);
             Poke(host, keDPRAMCommands + index, gknDecoderMessageHeader);
         },
         "a command is written after the write index has moved past it"},
        {[](Device& host) {
             RebootAndWait(host);
             EXPECT_EQ(Peek(host, keDPRAMAck), gknDecoderAck);
             host.AckClear();
             EXPECT_OK(host.MessagePost(keDecMsgHardwareState));
         },
         "the board must signal while the interrupt for what the host has taken is still set"},
        {[](Device& host) {
             EXPECT_OK(host.MessagePost(keDecMsgHardwareState));
             TakeRepliesLeavingTheInterrupt(host, false);
             EXPECT_OK(host.MessagePost(keDecMsgHardwareState));
         },
         "the board must signal while the interrupt for what the host has taken is still set"},
        {[](Device& host) {
             EXPECT_OK(host.MessagePost(keDecMsgHardwareState));
             TakeRepliesLeavingTheInterrupt(host, true);
             EXPECT_OK(host.MessagePost(keDecMsgHardwareState));
         },
         "the board must signal while the interrupt for what the host has taken is still set"},
        {[](Device& host) { Poke(host, keDPRAMSignalToBoard, 0x55); },
         "the signal at 1023 is 0x55, not 0"},
        {[](Device& host) { Poke(host, keDPRAMSignalToHost, 0xAA); },
         "the host sets the signal meant for it"},
        {[](Device& host) {
             Poke(host, keDPRAMReplyRead, 0);
             EXPECT_OK(host.MessagePost(keDecMsgStop));
         },
         "commands come before the signal at 1022 was cleared"},
        {[](Device& host) {
             Reboot(host);
             EXPECT_OK(host.MessagePost(keDecMsgStop));
         },
         "commands come before the microcode has started"},
        {[](Device& host) {
             RebootAndWait(host);
             EXPECT_OK(host.MessagePost(keDecMsgStop));
         },
         "commands come before the acknowledgement was taken"},
        {[](Device& host) {
             RebootAndWait(host);
             Reboot(host);
         },
         "the processor is started before the acknowledgement was cleared"},
        {[](Device& host) {
             // Type, sampling rate and start are all in order, so the only breach left is to
             // announce a whole FIFO of data when nothing was written to it.
             EXPECT_OK(host.MessageValuePost(keDecMsgStreamType, keBoardMPEG2Program));
             EXPECT_OK(host.MessageValuePost(keDecMsgSamplingRate, 48000));
             EXPECT_OK(host.MessagePost(keDecMsgDecode));
             EXPECT_OK(host.MessageValuePost(keDecMsgMultiplexedData, gknDecoderFIFOSize));
         },
         "more is announced than the FIFO has received"},
        {[](Device& host) { host.SetSerialD1OutPAL(); },
         "the serial output of a board that has none is switched"},
        {[](Device& host) {
             // No time passes between the new standard and the switch, which is the breach. It
             // needs a board with a serial output, hence the product named at the end of this
             // entry.
             EXPECT_OK(host.MessageValuePost(keDecMsgVideoStandard, keBoardPAL));
             host.SRB(host.SRB() ^ keSRBSerialPAL);
         },
         "the serial output switches before the video standard has settled",
         KSCProduct::keTypeM2DSDI},
    };
    const std::pair<teDecoderMessage, uint32_t> parameters[] = {
        {keDecMsgProceed, 0},       {keDecMsgBlank, 2},          {keDecMsgSetUpFirst, 2},
        {keDecMsgSetUpSecond, 3},   {keDecMsgSamplingRate, 441}, {keDecMsgAttenuationLeft, 64},
        {keDecMsgVideoStandard, 3}, {keDecMsgStreamType, 6},     {keDecMsgEndOfStream, 0},
        {keDecMsgPlayFrames, 0},
    };
    // The number and value are copied into the function, because it runs after this loop has
    // ended.
    for (const auto& [id, value] : parameters) {
        breaches.push_back(
            {[id, value](Device& host) { EXPECT_OK(host.MessageValuePost(id, value)); },
             kclFormatString("command %u has a parameter of %u", id, value)});
    }

    const DecoderRig rig;
    // No entry names this complaint, so it is announced once for the whole loop, whereas each
    // entry's own is announced just before its board is created.
    ExpectBoardViolation("the audio has no sampling rate");
    for (const trBreach& breach : breaches) {
        SCOPED_TRACE(breach.complaint);
        ExpectBoardViolation(breach.complaint);
        const KSCSimDecoder board(2, breach.product);
        KSCMPEG2Decoder decoder;
        ASSERT_OK(decoder.Initialize());
        // A bring-up without violations comes first, so whatever the board reports afterwards was
        // caused by the breach.
        ASSERT_TRUE(board.GetViolations().empty());
        // The breach is committed on the driver's own device, recovered from its handle, and so
        // acts on the very board the decoder has just initialized.
        breach.commit(*kclMessageAddress<Device>(decoder.GetDriverHandle()));
        ASSERT_FALSE(board.GetViolations().empty());
        EXPECT_NE(board.GetViolations().front().find(breach.complaint), std::string::npos);
    }
}

// Whatever waits in the command ring, the microcode takes it only when the host signals with a 0.
TEST(SimDecoder, TakesCommandsOnlyAtTheSignal) {
    const DecoderRig rig;
    ExpectBoardViolation("the signal at 1023 is 0x1, not 0");
    KSCSimDecoder board(2);
    KSCMPEG2Decoder decoder;
    ASSERT_OK(decoder.Initialize());
    auto& host = *kclMessageAddress<Device>(decoder.GetDriverHandle());
    board.ClearMessages();

    const uint8_t index = Peek(host, keDPRAMCommandWrite);
    Poke(host, keDPRAMCommands + index, gknDecoderMessageHeader);
    Poke(host, keDPRAMCommands + ((index + 1) & 0xFF), keDecMsgTime);
    // The write index moves only after both bytes of the command are stored. The command is then
    // complete in the ring, and only the signal decides whether the board takes it: 1 does not, 0
    // does.
    Poke(host, keDPRAMCommandWrite, (index + 2) & 0xFF);
    Poke(host, keDPRAMSignalToBoard, 1);
    EXPECT_EQ(board.GetMessages(), BoardMessages{});
    Poke(host, keDPRAMSignalToBoard, 0);
    EXPECT_EQ(board.GetMessages(), (BoardMessages{{keDecMsgTime}}));
}

}  // namespace
