// The decoder board's feed: the rings of queued buffers, and the thread that copies them into the
// board's FIFO.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

#include "common/kstransportctl.h"
#include "mpeg2dec/ksdecring.h"
#include "mpeg2dec/ksm2decdev.h"
#include "platform/kshostthread.h"

// The feed thread's function; the argument is the feed.
void FeedProc(void* feed);

void NSleep(uint32_t milliseconds);

// Owns three rings (multiplexed, audio and video), one of them current, and a thread that empties
// the current ring's buffers into the FIFO, one chunk to a write, and ends when they run out, when
// the board stops taking data, or when it is asked to. The buffers stay the application's pools'.
//
// What it needs of the board and of the device, it asks through the hooks below, which a device
// implements on its own state.
//
// One lock guards the feed and the device that owns it: the current ring, the counters, the carry
// and the busy flag here, and whatever of the device's state the hooks read. The device takes it
// through `GetLock` wherever it reads or changes that state; the feed's thread holds it from start
// to end, except while it sleeps, and so calls the hooks with it held. The rings lock their own
// slots, and the request to end is atomic, so `End` and `Drop` run without the lock: they join the
// thread.
//
// The application's thread calls everything here; only `Process` starts the feed's thread.
class KSCDecoderFeed {
public:
    using Lock = std::unique_lock<std::recursive_mutex>;
    using CRingBuffer = KSCMPEG2DecoderDevice::CRingBuffer;
    using tkeTransportState = KSCTransportControllable::tkeTransportState;

    enum teInput : uint32_t { keInputMultiplexed, keInputAudio, keInputVideo };

    // What a process step comes to.
    enum teStep : uint32_t {
        keStepFailed,   // the board takes no data, or no thread starts; the error is recorded
        keStepFeeding,  // a thread feeds, or there is nothing to feed yet
        keStepEnded,    // every input is at its end and has gone to the board
    };

    KSCDecoderFeed() = default;

    // Whoever implements the hooks ends the thread before they go, with `End`.
    virtual ~KSCDecoderFeed() = default;

    KSCDecoderFeed(const KSCDecoderFeed&) = delete;
    KSCDecoderFeed& operator=(const KSCDecoderFeed&) = delete;

    std::recursive_mutex& GetLock() { return m_lock; }

    // The rings take buffers from any thread; the current one is being fed.
    CRingBuffer& Ring(teInput input);
    CRingBuffer& Current() { return *m_pRing; }

    // ---- Under the lock ----

    // Feeding begins at this input, and every count and the carry start again.
    void Restart(teInput first);

    // Whether the current input, or both with separate inputs, have reached their end, and whether
    // the end has been queued.
    bool IsEmpty() const;
    bool IsEOS() const;

    // Whether a thread feeds.
    bool IsBusy() const { return m_bBusy; }

    // Bytes written since the last restart.
    uint32_t GetBytesFed() const { return m_uBytesFed; }

    // Only while no thread feeds, since it joins the last one: starts a thread when there is data
    // to feed. At the end of every input it writes what it carries, once there is room, and
    // answers `keStepEnded` once. Fails with `keErrorHardwareTimeout` when the board has taken
    // nothing for half a minute, and with `keErrorSystemCall` and the host's reason when the thread
    // cannot start.
    teStep Process();

    // After the end of the stream has gone to the board: reads its replies, watches the FIFO for
    // a stall and, now and then, the microcode's heartbeat. Playing out may take minutes, so there
    // is no time limit. FALSE with `keErrorHardwareTimeout` for a board that stopped.
    boolean_t AwaitPlayedOut(Lock& lock);

    // ---- Without the lock ----

    // Asks the thread to end, and waits for it.
    void End();

    // Ends the thread, forgets the carry, and returns every queued buffer to its pool.
    void Drop();

protected:
    using teMsg = teDecoderMessage;

    // ---- The hooks, called with the lock held ----

    // The FIFO, which `WriteFIFO` fills in one burst padded to whole words; FALSE for no bytes.
    virtual bool IsFIFOEmpty() = 0;
    [[nodiscard]] virtual bool WriteFIFO(const uint8_t* bytes, uint32_t count) = 0;

    // Posts the message with the count, expects one more reply, and reads the replies: TRUE while
    // some are still expected.
    virtual void Announce(teMsg message, uint32_t count) = 0;
    virtual void ExpectReply() = 0;
    virtual bool ReadReplies() = 0;

    // The device's state; `StartPlaying` is its transport start.
    virtual teDecoderState GetState() const = 0;
    virtual tkeTransportState GetTransportState() const = 0;
    virtual void StartPlaying() = 0;
    virtual bool HasSeparateInputs() const = 0;
    virtual bool PausesByItself() const = 0;  // although the transport counts as running

    // Watches the heartbeat for a while.
    virtual bool IsRunning() = 0;

private:
    friend void FeedProc(void* feed);

    // How the current ring's data goes to the board.
    struct trArguments {
        teMsg message;
        uint32_t chunk;
    };

    CRingBuffer& OtherRing() { return m_pRing == &m_video ? m_audio : m_video; }
    const CRingBuffer& OtherRing() const { return m_pRing == &m_video ? m_audio : m_video; }

    bool SelectRing();
    trArguments ChooseArguments() const;
    boolean_t CheckStall();

    // ---- The feed's thread ----
    void Run();
    void Feed(Lock& lock, trArguments arguments);
    bool WaitForFIFO(Lock& lock);
    void WriteChunk(Lock& lock, trArguments arguments);
    [[nodiscard]] bool WriteWords(const uint8_t* bytes, uint32_t count);
    [[nodiscard]] bool FlushCarry();
    void WaitForBoard(Lock& lock, uint32_t milliseconds);
    uint32_t Pause(Lock& lock, uint32_t milliseconds);
    bool MayFeed() const;
    bool IsPrefilling() const;

    std::recursive_mutex m_lock;

    CRingBuffer m_multiplexed;
    CRingBuffer m_audio;
    CRingBuffer m_video;
    CRingBuffer* m_pRing = &m_multiplexed;

    // All since the last restart, but the stall: that is since the board last took data.
    uint32_t m_uBytesFed = 0;
    uint32_t m_uWrites = 0;
    uint32_t m_uEndPolls = 0;
    uint32_t m_uStalledMilliseconds = 0;

    // A stream whose writes are not announced reaches the board in whole words, so a buffer's
    // last bytes wait here for the next buffer's first; only the stream's very end is padded.
    std::array<uint8_t, gknDecoderWordSize> m_carry{};
    uint32_t m_uCarried = 0;
    std::vector<uint8_t> m_joined;  // the carried bytes and those that follow them

    trArguments m_rArguments{};
    bool m_bFineSleep = false;
    bool m_bBusy = false;
    std::atomic<bool> m_bStopRequest = false;
    KSCHostThread m_thread;
};
