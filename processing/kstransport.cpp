#include "common/kstransport.h"

namespace {

constexpr uint32_t gknWordBits = 32;

}  // namespace

KSCTransportMessage::KSCTransportMessage(uint32_t type) : KSCIntBuffer(gknWordBits) {
    SetPointerAndSize(m_words.data(), gknSize, FALSE);
    SetWord(keWordType, type);
    SetWord(keWordSize, gknSize);
    SetWord(keWordByteOrder, gknByteOrderMark);
}

KSCTransportMessage::KSCTransportMessage(const KSCTransportMessage& other) : KSCTransportMessage() {
    *this = other;
}

// The buffer's assignment copies between areas of one size, so each message keeps its own words.
KSCTransportMessage& KSCTransportMessage::operator=(const KSCTransportMessage& other) {
    KSCIntBuffer::operator=(other);
    m_uPeerAddress = other.m_uPeerAddress;
    return *this;
}

KSCTransportMessage& KSCTransportMessage::operator<<(KSCTransport& transport) {
    if (transport.Receive(m_words.data(), gknSize, &m_uPeerAddress) != int{gknSize}) {
        SetWord(keWordType, 0);
        MarkEmpty();
        return *this;
    }

    Full(gknSize);
    MarkReady();
    if (GetWord(keWordByteOrder) != gknByteOrderMark)
        EndianSwap();
    EndianNative();
    return *this;
}

KSCTransportMessage& KSCTransportMessage::operator>>(KSCTransport& transport) {
    transport.Send(m_words.data(), gknSize, &m_uPeerAddress);
    return *this;
}
