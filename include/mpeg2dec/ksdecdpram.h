// The decoder board's dual-port RAM, and the messages that travel through it.
#pragma once

#include <atomic>
#include <span>

#include "common/ksmemory.h"
#include "common/kssemaphore.h"
#include "mpeg2dec/ksm2decdev.h"

// Block transfers stop short of the two signal bytes. For one thread at a time.
class KSCMPEG2DecoderDeviceDPRAM : public KSCMemory, public KSCMPEG2DecoderDeviceInterface {
public:
    KSCMPEG2DecoderDeviceDPRAM() : KSCMemory("DPRAM") {}

    boolean_t IsA(teKSClassID id) const override { return KSCMemory::IsA(id); }
    uint32_t Size() const override { return gknDecoderDPRAMSize; }

    uint8_t Value8Read(uint32_t address);
    void Value8Write(uint32_t address, uint8_t value);

    // Little-endian. A word that would pass the end of the reply ring goes on at its start.
    uint32_t Value32Read(uint32_t address);

    // At the selected address.
    uint8_t Value() { return static_cast<uint8_t>(Inpdw(keDecRegDPRAM)); }
    void Value(uint8_t value) { Outpdw(value, keDecRegDPRAM); }

protected:
    [[nodiscard]] boolean_t EvRead(void* data, uint32_t count) override;
    [[nodiscard]] boolean_t EvWrite(const void* data, uint32_t count) override;
};

// Posts commands, reads replies, and keeps what the replies said. Any thread may call what is
// declared here.
class KSCMPEG2DecoderDevice::CDPRAMMessage : public KSCMPEG2DecoderDeviceDPRAM {
public:
    static const char* MsgName(int /*id*/) { return "Debug Is Off"; }

    // Expects no reply any more. `MessageInit` also forgets the level, the delay and the status.
    void MessageForget();
    void MessageInit();

    // Expects one more reply.
    void MessagePending();

    // At most 253 parameter bytes. The first chunk of a table expects a reply by itself.
    void MessagePost(teMsg id, const uint8_t* params, uint32_t count);

    // Reads the waiting replies. TRUE unless as many have come as were expected: replies to data
    // may be read before they are expected, and take the count below zero.
    boolean_t IsMessagePending();

    // Each asks the board, polls briefly, and stores the latest answer unless given null. The last
    // three ask only between a start and a stop. Always TRUE.
    boolean_t GetDecoderHardwareState(tkeDecoderHardwareState* state);
    boolean_t VideoGenlockDelayGet(uint32_t* delay);
    boolean_t TimeGet(uint32_t* ticks);
    boolean_t VideoSizeGet(uint32_t* size);
    boolean_t VideoDecoderStatusGet(trVideoDecoderStatus* status);

    // Asks those three, so that their answers outlast a stop.
    boolean_t GetFinalState();

    // The board's free bytes, as it last reported them.
    uint32_t GetLevel() const { return m_uLevel; }

    tkeState GetState() const { return m_eState; }
    void SetState(tkeState state) { m_eState = state; }

    boolean_t Ack();
    void AckClear();
    uint8_t GetHeartbeat();

private:
    class CGuard;

    static constexpr uint32_t gknUnknown = 255;
    static constexpr uint32_t gknStatusWords = 4;

    // An answer of the board's, under the mutex, and whether a newer one is on its way.
    struct trStateVar {
        std::array<uint32_t, gknStatusWords> words{};
        std::atomic<bool> requested = false;
    };

    boolean_t Get32BitStateVar(teMsg id, trStateVar& variable);
    boolean_t Fetch(teMsg id, trStateVar& variable, bool ask, uint32_t* value);
    bool IsStreamOpen() const;

    // The caller holds the mutex.
    void ReadReplies();
    void ApplyReply(uint8_t id, std::span<const uint32_t> params);
    void Answer(trStateVar& variable, std::span<const uint32_t> params, bool counted = true);
    void Acknowledge();
    void AdvanceState(tkeState from, tkeState to) { m_eState.compare_exchange_strong(from, to); }
    void ClearSignal();

    KSCSemaphore m_mutex{1};
    std::atomic<int32_t> m_nOutstanding = 0;
    std::atomic<uint32_t> m_uLevel = gknDecoderStreamBufferSize / 2;
    std::atomic<tkeState> m_eState = keDecoderHalted;
    trStateVar m_hardwareState{{gknUnknown}};
    trStateVar m_genlockDelay{{gknUnknown}};
    trStateVar m_time;
    trStateVar m_videoSize;
    trStateVar m_status;
};
