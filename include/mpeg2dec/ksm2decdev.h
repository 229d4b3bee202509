// The driver of the EISA MPEG-2 decoder board, which runs inside the application.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "common/ksbuffer.h"
#include "mpeg2dec/ksdecregs.h"
#include "mpeg2dec/ksmpgdecdev.h"
#include "platform/kshostthread.h"

// In a ring, in place of a descriptor's address: the data ends here. It reads "ENDS".
inline constexpr uintptr_t khEndOfStream = 0x454E4453;

// The feed thread's function; the argument is the device.
void FeedProc(void* device);

void NSleep(uint32_t milliseconds);

// One application thread calls it. Its process step starts a second thread, the feed, which copies
// the queued buffers into the board's FIFO and ends when they run out. The feed holds the device's
// lock except while it sleeps; whatever takes the buffers away joins it first.
//
// Posting a message cannot fail, since the board has no way to refuse one. A board that stops
// taking data or stops running fails the process step with `keErrorHardwareTimeout`.
class KSCMPEG2DecoderDevice : public KSCMPEGDecoderDevice,
                              public virtual KSCMPEG2DecoderDeviceInterface {
public:
    using teMsg = teDecoderMessage;

    class Ci960;          // ksdecparts.h
    class CSRAM;          // ksdecparts.h
    class CFIFO;          // ksdecparts.h
    class CDPRAMMessage;  // ksdecdpram.h

    // The descriptors that wait for the feed. It borrows them. Any thread may call it.
    class CRingBuffer {
    public:
        static constexpr uint32_t gknSlots = 16;  // one of them stays empty

        static KSCBuffer::trBuffer* EndOfStream() {
            return kclMessageAddress<KSCBuffer::trBuffer>(khEndOfStream);
        }

        // FALSE when the ring is full.
        boolean_t PutBuffer(KSCBuffer::trBuffer* descriptor);

        // Makes the oldest entry the current one, and answers it. An empty ring answers null, and
        // forgets its current entry and the end of the stream.
        KSCBuffer::trBuffer* GetBuffer();

        // Marks the current and the waiting buffers empty, which returns them to their pool.
        void FreeBuffers();

        // The current entry, unless that is the end of the stream.
        KSCBuffer::trBuffer* GetCurrentData() const;

        bool HasCurrent() const { return m_pCurrent != nullptr; }
        bool IsAtEnd() const { return m_pCurrent == EndOfStream(); }

        // The end of the stream has been put in, and not yet passed.
        bool IsEOS() const { return m_bEOS; }

        bool HasRoom() const;

    private:
        bool IsFull() const { return (m_uHead + 1) % gknSlots == m_uTail; }

        mutable std::mutex m_lock;
        std::array<KSCBuffer::trBuffer*, gknSlots> m_slots{};
        uint32_t m_uHead = 0;
        uint32_t m_uTail = 0;
        std::atomic<bool> m_bEOS = false;
        std::atomic<KSCBuffer::trBuffer*> m_pCurrent = nullptr;
    };

    // Runs `Init`. Without memory it lacks parts, and must not be used until `Init` succeeds.
    KSCMPEG2DecoderDevice();
    ~KSCMPEG2DecoderDevice() override;

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;

    int32_t IOCtl(teIOCtl code, _trKCLMessage* message) override;
    int32_t Control(int id, uint32_t size, uintptr_t value) override;
    int32_t Query(int id, uint32_t size, uintptr_t value) override;
    int32_t IsSupported(int id, uint32_t size, uintptr_t value) override;

    // ---- The board ----

    // Moves the device and all its parts.
    boolean_t ISAPort(tePort port) override;

    // Whether the slot holds one of our decoders.
    boolean_t IsPresent();

    // Makes the missing parts, drops the input, and forgets what the board has been told.
    boolean_t Init();

    // Watches the heartbeat for up to 100 ms.
    boolean_t IsRunning() override;

    // Microcode that runs survives a reset and is not started again, unless the reset is forced.
    // `Run` tries eleven times, and then fails with `keErrorHardwareTimeout` for a missing
    // acknowledgement or `keErrorSystemCall` for a missing heartbeat.
    boolean_t Reset() override;
    boolean_t Run() override;
    boolean_t Halt() override;

    // One process step, if the device is started and the FIFO wants data.
    virtual boolean_t EvInterrupt();

    tkeState GetState() const;
    void SetState(tkeState state);

    // ---- Messages ----

    boolean_t Ack();
    void AckClear();
    boolean_t AckWait();

    boolean_t MessagePost(teMsg id, const uint8_t* params = nullptr, uint32_t count = 0);
    boolean_t MessageValuePost(teMsg id, uint32_t value);

    // Reads the board's replies; TRUE while some are still expected.
    boolean_t IsMessagePending();

    // Waits up to two seconds for them. `MessageSend` posts and waits.
    boolean_t MessageWait();
    boolean_t MessageSend(teMsg id, const uint8_t* params = nullptr, uint32_t count = 0);

    // Both empty the buffer through the FIFO as a table; the second also waits for the reply.
    boolean_t PacketPost(teMsg id, KSCBuffer* buffer);
    boolean_t PacketSend(teMsg id, KSCBuffer* buffer);

    // ---- Output ----

    boolean_t InitializeVideoOutput();
    boolean_t MuteAudio(boolean_t mute);

    void SetSerialD1OutPAL() { ChangeSRB(0, keSRBSerialPAL); }
    void SetSerialD1OutNTSC() { ChangeSRB(keSRBSerialPAL, 0); }
    boolean_t IsSerialD1OutPAL() { return (SRB() & keSRBSerialPAL) != 0; }
    boolean_t IsSerialD1OutNTSC() { return !IsSerialD1OutPAL(); }

    teBoardStreamType TranslateStreamType() const;
    teBoardStandard TranslateVideoColorStandard() const;

    // Kept for the caller; the board has no such mode.
    void LowLatency(boolean_t on) { m_bLowLatency = on != FALSE; }
    boolean_t LowLatency() const { return m_bLowLatency; }

    // ---- Transport ----

    // Plays so many frames and pauses: now if the board plays or pauses, else at the next start.
    virtual boolean_t TransportStartPause(uint32_t frames);

    // `keErrorWrongState` unless the board is prefilling or ready.
    boolean_t TransportStart() override;

    // Always ends the feed and drops the input. A board that has not begun to play is left as it
    // is, until `Stop`.
    boolean_t TransportStop() override;

    boolean_t TransportPause() override;
    boolean_t TransportContinue() override;
    boolean_t TransportScan() override;
    boolean_t TransportStep() override;
    boolean_t TransportSlow() override;
    boolean_t TransportFastForward() override;

    // The commands at a time code all fail with `keErrorUnsupported`.
    using KSCTransportControllable::TransportContinue;
    using KSCTransportControllable::TransportFastForward;
    using KSCTransportControllable::TransportPause;
    using KSCTransportControllable::TransportScan;
    using KSCTransportControllable::TransportSlow;
    using KSCTransportControllable::TransportStart;
    using KSCTransportControllable::TransportStep;
    using KSCTransportControllable::TransportStop;

    // No more input will come: ends the ring that is playing, or plays what has been prefilled.
    boolean_t EndOfStream();

    // ---- The feed ----

    // Whether it has reached the end of every input, and whether every end has been queued.
    boolean_t IsEmpty();
    boolean_t IsEOS();

    boolean_t TransferReady();

    // Asks the feed to end and waits for it. The caller does not hold the device's lock.
    boolean_t KillFeedThread();

protected:
    boolean_t EvInitialize() override;
    boolean_t EvStart() override;
    boolean_t EvProcess() override;
    boolean_t EvStop() override;
    boolean_t EvClose() override;

private:
    friend void FeedProc(void* device);

    static constexpr uint32_t gknDefaultGenlockDelay = 37;

    enum teSpeedMode : uint32_t { keModeFastForward, keModeNormal, keModeSlow };

    using Lock = std::unique_lock<std::recursive_mutex>;

    // How the current ring's data goes to the board.
    struct trFeedArguments {
        teMsg message;
        uint32_t chunk;
    };

    // ksm2decdev.cpp
    boolean_t StartMicrocode();
    void SetSerialStandard();

    // ksdeccontrol.cpp
    boolean_t LoadBuffer(int id, KSCBuffer::trBuffer* descriptor);
    boolean_t QueueBuffer(int id, KSCBuffer::trBuffer* descriptor);
    boolean_t ControlOutput(int id, uint32_t size, uintptr_t value);
    boolean_t ControlTransport(int id, uint32_t size);
    boolean_t SetStreamType(KSCMPEGStreamSettings::tkeType type, bool separate);
    boolean_t SetFlag(bool& flag, bool value, teMsg message);
    boolean_t Attenuate(uint32_t& kept, uint32_t decibels, teMsg message);
    boolean_t AttenuateBoth(trDecoderAttenuation decibels);
    uint32_t ReadWord(int id);
    CRingBuffer& RingOf(int id);

    // ksdectransport.cpp
    void PostStartSettings();
    void PostFirstPlayCommand();
    void StopBoard();
    boolean_t Transport(teMsg command, tkeTransportState transport);
    boolean_t ProcessEndOfStream();

    // ksdecfeed.cpp
    void DropInput();
    bool SelectRing();
    trFeedArguments ChooseFeedArguments() const;
    boolean_t AwaitPlayedOut(Lock& lock);
    boolean_t CheckStall();
    void Feed(Lock& lock, trFeedArguments arguments);
    bool WaitForFIFO(Lock& lock);
    void WriteChunk(Lock& lock, trFeedArguments arguments);
    bool WriteWords(const uint8_t* bytes, uint32_t count);
    bool FlushCarry();
    void WaitForBoard(Lock& lock, uint32_t milliseconds);
    uint32_t Pause(Lock& lock, uint32_t milliseconds);
    bool MayFeed() const;
    bool IsPrefilling() const;
    CRingBuffer& OtherRing() { return m_pRing == &m_video ? m_audio : m_video; }

    std::unique_ptr<Ci960> m_pProcessor;
    std::unique_ptr<CSRAM> m_pSRAM;
    std::unique_ptr<CDPRAMMessage> m_pChannel;
    std::unique_ptr<CFIFO> m_pFIFO;
    KSCProduct::tkeType m_eProduct{};
    uint32_t m_uRevision = 0;
    bool m_bForcedReset = false;

    // What the next start tells the board, unless it knows already.
    KSCMPEGStreamSettings::tkeType m_eStreamType = gknDecoderNoStreamType;
    tkeColorStandard m_eColorStandard = keDecoderStandardUnset;
    uint32_t m_uSamplingRate = 0;
    bool m_bSeparateInputs = false;
    bool m_bStartSettingsSent = false;

    bool m_bGenlock = false;
    uint32_t m_uGenlockDelay = gknDefaultGenlockDelay;
    bool m_bBlanked = false;
    bool m_bColorBars = false;
    bool m_bMuted = false;
    uint32_t m_uAttenuationLeft = 0;  // in the board's steps
    uint32_t m_uAttenuationRight = 0;
    bool m_bLowLatency = false;

    teSpeedMode m_eSpeedMode = keModeNormal;
    bool m_bResetSpeedOnStop = false;  // FALSE between the items of a loop or a play list
    bool m_bFreezeFrameOnStop = false;
    bool m_bScanToFirstIFrame = false;
    bool m_bPauseAtFirstFrame = false;
    bool m_bMidstream = false;
    uint32_t m_uFramesToPlay = 0;
    bool m_bPausesByItself = false;  // although the transport counts as running

    CRingBuffer m_multiplexed;
    CRingBuffer m_audio;
    CRingBuffer m_video;
    CRingBuffer* m_pRing = &m_multiplexed;

    // All since the last start, but the stall: that is since the board last took data.
    uint32_t m_uBytesFed = 0;
    uint32_t m_uWrites = 0;
    uint32_t m_uEndPolls = 0;
    uint32_t m_uStalledMilliseconds = 0;

    // A stream whose writes are not announced reaches the board in whole words, so a buffer's
    // last bytes wait here for the next buffer's first; only the stream's very end is padded.
    std::array<uint8_t, gknDecoderWordSize> m_carry{};
    uint32_t m_uCarried = 0;
    std::vector<uint8_t> m_joined;  // the carried bytes and those that follow them

    std::recursive_mutex m_lock;
    trFeedArguments m_rFeedArguments{};
    bool m_bFineSleep = false;
    bool m_bFeedBusy = false;
    std::atomic<bool> m_bFeedStopRequest = false;
    KSCHostThread m_feed;
};
