#include "common/ksdpram.h"

#include <array>

#include "common/ksdpmsg.h"
#include "common/kserror.h"
#include "common/ksnumber.h"

// One direction, by the operations that reach it.
struct KSCDPRAMMessageHandler::trRing {
    using Handler = KSCDPRAMMessageHandler;

    void (Handler::*set)(uint8_t, uint8_t);
    uint8_t (Handler::*get)(uint8_t);
    void (Handler::*setHead)(uint8_t);
    uint8_t (Handler::*getHead)();
    void (Handler::*setTail)(uint8_t);
    uint8_t (Handler::*getTail)();
    void (Handler::*signal)();
    trCounts Handler::*counts;
    teOffset base;
};

constinit const KSCDPRAMMessageHandler::trRing KSCDPRAMMessageHandler::m_gkHostToEmbedded = {
    &KSCDPRAMMessageHandler::SetHostToEmbedded,
    &KSCDPRAMMessageHandler::GetHostToEmbedded,
    &KSCDPRAMMessageHandler::SetHostToEmbeddedHead,
    &KSCDPRAMMessageHandler::GetHostToEmbeddedHead,
    &KSCDPRAMMessageHandler::SetHostToEmbeddedTail,
    &KSCDPRAMMessageHandler::GetHostToEmbeddedTail,
    &KSCDPRAMMessageHandler::SignalHostToEmbedded,
    &KSCDPRAMMessageHandler::m_hostToEmbedded,
    keRingHostToEmbedded,
};

constinit const KSCDPRAMMessageHandler::trRing KSCDPRAMMessageHandler::m_gkEmbeddedToHost = {
    &KSCDPRAMMessageHandler::SetEmbeddedToHost,
    &KSCDPRAMMessageHandler::GetEmbeddedToHost,
    &KSCDPRAMMessageHandler::SetEmbeddedToHostHead,
    &KSCDPRAMMessageHandler::GetEmbeddedToHostHead,
    &KSCDPRAMMessageHandler::SetEmbeddedToHostTail,
    &KSCDPRAMMessageHandler::GetEmbeddedToHostTail,
    &KSCDPRAMMessageHandler::SignalEmbeddedToHost,
    &KSCDPRAMMessageHandler::m_embeddedToHost,
    keRingEmbeddedToHost,
};

KSCDPRAMMessageHandler::~KSCDPRAMMessageHandler() = default;

void KSCDPRAMMessageHandler::Reset() {
    m_hostToEmbedded = {};
    m_embeddedToHost = {};

    // Writing the signal bytes would raise the interrupts.
    for (uint32_t offset = 0; offset < keSignalToHost; ++offset)
        DPRAMWrite(offset, 0);
    AckEmbeddedToHost();
    AckHostToEmbedded();
}

boolean_t KSCDPRAMMessageHandler::PostMessageHostToEmbedded(const CMessage& message) {
    return Post(m_gkHostToEmbedded, message);
}

boolean_t KSCDPRAMMessageHandler::PostMessageEmbeddedToHost(const CMessage& message) {
    return Post(m_gkEmbeddedToHost, message);
}

boolean_t KSCDPRAMMessageHandler::HandleMessagesHostToEmbedded() {
    return HandleAll(m_gkHostToEmbedded);
}

boolean_t KSCDPRAMMessageHandler::HandleMessagesEmbeddedToHost() {
    return HandleAll(m_gkEmbeddedToHost);
}

uint32_t KSCDPRAMMessageHandler::GetMessageBufferHostToEmbeddedFullness() {
    return Fullness(m_gkHostToEmbedded);
}

uint32_t KSCDPRAMMessageHandler::GetMessageBufferEmbeddedToHostFullness() {
    return Fullness(m_gkEmbeddedToHost);
}

void KSCDPRAMMessageHandler::SetHostToEmbedded(uint8_t index, uint8_t value) {
    DPRAMWrite(keRingHostToEmbedded + index, value);
}

uint8_t KSCDPRAMMessageHandler::GetHostToEmbedded(uint8_t index) {
    return DPRAMRead(keRingHostToEmbedded + index);
}

void KSCDPRAMMessageHandler::SetEmbeddedToHost(uint8_t index, uint8_t value) {
    DPRAMWrite(keRingEmbeddedToHost + index, value);
}

uint8_t KSCDPRAMMessageHandler::GetEmbeddedToHost(uint8_t index) {
    return DPRAMRead(keRingEmbeddedToHost + index);
}

uint32_t KSCDPRAMMessageHandler::Fullness(const trRing& ring) {
    const uint8_t head = (this->*ring.getHead)();
    return static_cast<uint8_t>((this->*ring.getTail)() - head);
}

boolean_t KSCDPRAMMessageHandler::Post(const trRing& ring, const CMessage& message) {
    uint32_t& posted = (this->*ring.counts).posted;
    std::array<uint8_t, gknRingSize> bytes;
    const uint32_t length = message.MessageToBytes(bytes.data(), bytes.size(), posted + 1);
    if (length == 0)
        return FALSE;

    const uint8_t head = (this->*ring.getHead)();
    uint8_t tail = (this->*ring.getTail)();
    for (const uint8_t byte : std::span(bytes).first(length)) {
        (this->*ring.set)(tail, byte);
        if (!kclValue8Verify(ring.base + tail, (this->*ring.get)(tail), byte))
            return FALSE;
        if (++tail == head)
            return kclFail(keErrorFull, "DPRAM message buffer overflowed");
    }

    // Counted before the signal, since the other side may answer within it.
    ++posted;
    (this->*ring.setTail)(tail);
    (this->*ring.signal)();
    return TRUE;
}

boolean_t KSCDPRAMMessageHandler::HandleAll(const trRing& ring) {
    while (const uint32_t waiting = Fullness(ring)) {
        if (!HandleNext(ring, waiting))
            return FALSE;
    }
    return TRUE;
}

boolean_t KSCDPRAMMessageHandler::HandleNext(const trRing& ring, uint32_t waiting) {
    uint8_t head = (this->*ring.getHead)();
    const uint8_t length = (this->*ring.get)(head++);
    if (length < CMessage::gknHeaderSize || length > waiting)
        return kclFail(keErrorUnknownCode);

    std::array<uint8_t, gknRingSize> bytes{length};
    uint8_t sum = length;
    for (uint32_t at = 1; at < length; ++at) {
        bytes[at] = (this->*ring.get)(head++);
        sum ^= bytes[at];
    }
    (this->*ring.setHead)(head);
    if (sum != 0)
        return kclFail(keErrorVerify, "Checksum mismatch in message header");

    const uint32_t expected = ++(this->*ring.counts).handled;
    const uint32_t received = CMessage::GetIndex(bytes.data(), length);
    if (received != expected)
        return kclFailPrintf(keErrorVerify, "Expected message #%lu, received #%lu", expected,
                             received);
    return EvMessageReceived(CMessage(bytes.data(), length));
}
