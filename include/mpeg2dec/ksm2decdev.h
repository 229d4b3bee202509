// The driver of the EISA MPEG-2 decoder board, which runs inside the application.
#pragma once

#include <memory>
#include <mutex>

#include "common/ksbuffer.h"
#include "mpeg2dec/ksdecregs.h"
#include "mpeg2dec/ksmpgdecdev.h"

class KSCDecoderFeed;

// In a ring, in place of a descriptor's address: the data ends here. It reads "ENDS".
inline constexpr uintptr_t khEndOfStream = 0x454E4453;

// What a slot without a decoder board gives, to the driver and to the device alike.
inline constexpr char gkszDecoderNotDetected[] = "Cannot detect MPEG-2 Decoder hardware!";

// One application thread calls it. Its process step starts a second thread, the feed
// (ksdecfeed.h), which copies the queued buffers into the board's FIFO and ends when they run out.
// The device owns the feed, and keeps its own state under the feed's lock, which the feed's thread
// holds except while it sleeps; whatever takes the buffers away joins that thread first.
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
    class CRingBuffer;    // ksdecring.h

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
    [[nodiscard]] boolean_t Init();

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

    [[nodiscard]] boolean_t MessagePost(teMsg id, const uint8_t* params = nullptr,
                                        uint32_t count = 0);
    [[nodiscard]] boolean_t MessageValuePost(teMsg id, uint32_t value);

    // Reads the board's replies; TRUE while some are still expected.
    boolean_t IsMessagePending();

    // Waits up to two seconds for them. `MessageSend` posts and waits.
    [[nodiscard]] boolean_t MessageWait();
    [[nodiscard]] boolean_t MessageSend(teMsg id, const uint8_t* params = nullptr,
                                        uint32_t count = 0);

    // Both empty the buffer through the FIFO as a table; the second also waits for the reply.
    [[nodiscard]] boolean_t PacketPost(teMsg id, KSCBuffer* buffer);
    [[nodiscard]] boolean_t PacketSend(teMsg id, KSCBuffer* buffer);

    // ---- Output ----

    [[nodiscard]] boolean_t InitializeVideoOutput();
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

    // Asks the feed to end and waits for it. The caller does not hold the lock.
    boolean_t KillFeedThread();

protected:
    boolean_t EvInitialize() override;
    boolean_t EvStart() override;
    boolean_t EvProcess() override;
    boolean_t EvStop() override;
    boolean_t EvClose() override;

private:
    class CFeed;  // ksm2decdev.cpp

    static constexpr uint32_t gknDefaultGenlockDelay = 37;

    enum teSpeedMode : uint32_t { keModeFastForward, keModeNormal, keModeSlow };

    using Lock = std::unique_lock<std::recursive_mutex>;

    // ksm2decdev.cpp
    std::recursive_mutex& GetLock();  // the feed's, which guards the device's state too
    boolean_t StartMicrocode();
    void SetSerialStandard();

    // ksdeccontrol.cpp
    [[nodiscard]] boolean_t LoadBuffer(int id, KSCBuffer::trBuffer* descriptor);
    [[nodiscard]] boolean_t QueueBuffer(int id, KSCBuffer::trBuffer* descriptor);
    [[nodiscard]] boolean_t ControlOutput(int id, uint32_t size, uintptr_t value);
    [[nodiscard]] boolean_t ControlTransport(int id, uint32_t size);
    boolean_t SetStreamType(KSCMPEGStreamSettings::tkeType type, bool separate);
    boolean_t SetFlag(bool& flag, bool value, teMsg message);
    boolean_t Attenuate(uint32_t& kept, uint32_t decibels, teMsg message);
    boolean_t AttenuateBoth(trDecoderAttenuation decibels);
    // False when the channel cannot read it. The channel answers the word that the board sent last,
    // as it does while a question is on its way.
    [[nodiscard]] bool ReadWord(int id, uint32_t& word);
    bool IsHoldingAPicture(uint32_t boardState);
    CRingBuffer& RingOf(int id);

    // ksdectransport.cpp
    [[nodiscard]] boolean_t PostStartSettings();
    [[nodiscard]] boolean_t PostFirstPlayCommand();
    void StopBoard();
    boolean_t Transport(teMsg command, tkeTransportState transport);
    boolean_t ProcessEndOfStream();
    void DropInput();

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
    uint32_t m_uPauseAtFrame = 0;    // the picture count at which it does

    // Last, so that it goes first: its thread reaches all of the above.
    std::unique_ptr<KSCDecoderFeed> m_pFeed;
};
