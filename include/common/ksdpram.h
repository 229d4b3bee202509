// A two-way mailbox between the host and a board's processor, in 1 KB of dual-port RAM.
#pragma once

#include "common/kstypes.h"

// Either side may use this class. Each direction is a ring of 256 bytes that holds 255; only its
// writer moves the tail and only its reader the head, so the sides need no lock. One side's calls
// must not overlap. `CMessage` is in ksdpmsg.h.
class KSCDPRAMMessageHandler {
public:
    class CMessage;

    enum teOffset : uint32_t {
        keRingHostToEmbedded = 0x000,
        keRingEmbeddedToHost = 0x100,
        keHeadHostToEmbedded = 0x200,
        keTailHostToEmbedded = 0x201,
        keTailEmbeddedToHost = 0x202,
        keHeadEmbeddedToHost = 0x203,
        keAck = 0x204,
        keBusy = 0x205,
        keSignalToHost = 0x3FE,  // writing raises an interrupt, reading clears it
        keSignalToEmbedded = 0x3FF,
    };

    static constexpr uint32_t gknRAMSize = 1024;
    static constexpr uint32_t gknRingSize = 256;
    static constexpr uint8_t gknSet = 0xAA;

    virtual ~KSCDPRAMMessageHandler() = 0;

    // Empties the RAM, clears both signals and numbers messages from 1 again. The other side must
    // start afresh too.
    virtual void Reset();

    // Each stores the message and signals the other side. A failure leaves the reader nothing to
    // see and uses up no number: `keErrorFull` when the message is too long or the ring has no room
    // for it, `keErrorVerify` when the RAM does not read back.
    [[nodiscard]] boolean_t PostMessageHostToEmbedded(const CMessage& message);
    [[nodiscard]] boolean_t PostMessageEmbeddedToHost(const CMessage& message);

    // Each hands the waiting messages to `EvMessageReceived`, until that refuses one. A message
    // with a wrong sum or number is taken out and fails with `keErrorVerify`; an impossible length
    // fails with `keErrorUnknownCode` until `Reset`.
    [[nodiscard]] boolean_t HandleMessagesHostToEmbedded();
    [[nodiscard]] boolean_t HandleMessagesEmbeddedToHost();

    // Bytes waiting.
    uint32_t GetMessageBufferHostToEmbeddedFullness();
    uint32_t GetMessageBufferEmbeddedToHostFullness();

    boolean_t IsMessageHostToEmbeddedPending() {
        return GetMessageBufferHostToEmbeddedFullness() != 0;
    }
    boolean_t IsMessageEmbeddedToHostPending() {
        return GetMessageBufferEmbeddedToHostFullness() != 0;
    }

    boolean_t IsAck() { return DPRAMRead(keAck) == gknSet; }
    void AckSet() { DPRAMWrite(keAck, gknSet); }
    void AckClear() { DPRAMWrite(keAck, 0); }

    // One byte serves both sides.
    boolean_t IsHostBusy() { return DPRAMRead(keBusy) != 0; }
    boolean_t IsEmbeddedBusy() { return IsHostBusy(); }
    void SetHostBusy(boolean_t busy) { DPRAMWrite(keBusy, busy ? gknSet : 0); }
    void SetEmbeddedBusy(boolean_t busy) { SetHostBusy(busy); }

    virtual void SignalHostToEmbedded() { DPRAMWrite(keSignalToEmbedded, gknSet); }
    virtual void SignalEmbeddedToHost() { DPRAMWrite(keSignalToHost, gknSet); }

    // The host acknowledges the signal that it received, and the embedded side its own.
    void AckHostToEmbedded() { DPRAMRead(keSignalToHost); }
    void AckEmbeddedToHost() { DPRAMRead(keSignalToEmbedded); }

protected:
    // What a board supplies. The message lives only during the call.
    virtual boolean_t EvMessageReceived(const CMessage& message) = 0;
    virtual void DPRAMWrite(uint32_t offset, uint8_t value) = 0;
    virtual uint8_t DPRAMRead(uint32_t offset) = 0;

    // A board whose RAM is laid out otherwise replaces these.
    virtual void SetHostToEmbedded(uint8_t index, uint8_t value);
    virtual uint8_t GetHostToEmbedded(uint8_t index);
    virtual void SetHostToEmbeddedHead(uint8_t index) { DPRAMWrite(keHeadHostToEmbedded, index); }
    virtual uint8_t GetHostToEmbeddedHead() { return DPRAMRead(keHeadHostToEmbedded); }
    virtual void SetHostToEmbeddedTail(uint8_t index) { DPRAMWrite(keTailHostToEmbedded, index); }
    virtual uint8_t GetHostToEmbeddedTail() { return DPRAMRead(keTailHostToEmbedded); }

    virtual void SetEmbeddedToHost(uint8_t index, uint8_t value);
    virtual uint8_t GetEmbeddedToHost(uint8_t index);
    virtual void SetEmbeddedToHostHead(uint8_t index) { DPRAMWrite(keHeadEmbeddedToHost, index); }
    virtual uint8_t GetEmbeddedToHostHead() { return DPRAMRead(keHeadEmbeddedToHost); }
    virtual void SetEmbeddedToHostTail(uint8_t index) { DPRAMWrite(keTailEmbeddedToHost, index); }
    virtual uint8_t GetEmbeddedToHostTail() { return DPRAMRead(keTailEmbeddedToHost); }

private:
    struct trRing;

    struct trCounts {
        uint32_t posted = 0;
        uint32_t handled = 0;
    };

    static const trRing m_gkHostToEmbedded;
    static const trRing m_gkEmbeddedToHost;

    uint32_t Fullness(const trRing& ring);
    boolean_t Post(const trRing& ring, const CMessage& message);
    boolean_t HandleAll(const trRing& ring);
    boolean_t HandleNext(const trRing& ring, uint32_t waiting);

    trCounts m_hostToEmbedded;
    trCounts m_embeddedToHost;
};
