// The link over which two channel managers talk, and the messages that travel on it.
#pragma once

#include <array>

#include "common/ksintbuffer.h"

// The application or a driver supplies it. It carries whole messages, and the raw stream bytes that
// some of them announce. Addresses are the transport's own, and tell one peer from another.
class KSCTransport {
public:
    virtual ~KSCTransport() = default;

    // For the transport's owner; the library never calls it.
    virtual boolean_t Flush() { return TRUE; }

    // Both answer the bytes moved, and are called again for the rest, even after 0. Any answer
    // outside 0 to `count` is a failure; so should be a peer that will never move the bytes.
    virtual int Write(const void* data, uint32_t count) = 0;
    virtual int Read(void* data, uint32_t count) = 0;

    // The library sends to address 0, whose meaning is the transport's, and ignores the answer.
    virtual int Send(const void* message, uint32_t size, uint32_t* address) = 0;

    // Never waits: `size` with a whole message and its sender's address, or any other number.
    virtual int Receive(void* message, uint32_t size, uint32_t* address) = 0;
};

// Sixteen words in the sender's byte order, which the receiver learns from a mark among them.
class KSCTransportMessage : public KSCIntBuffer {
public:
    static constexpr uint32_t gknWords = 16;
    static constexpr uint32_t gknSize = gknWords * sizeof(uint32_t);
    static constexpr uint32_t gknByteOrderMark = 0x12345678;

    // The words in between are reserved, and 0.
    enum teWord : uint32_t {
        keWordType = 0,
        keWordSize = 2,
        keWordByteOrder = 3,
        keWordSource = 4,
        keWordDestination = 5,
        keWordCount = 8,
    };

    explicit KSCTransportMessage(uint32_t type = 0);
    KSCTransportMessage(const KSCTransportMessage& other);
    KSCTransportMessage& operator=(const KSCTransportMessage& other);

    uint32_t GetWord(teWord word) const { return m_words[word]; }
    void SetWord(teWord word, uint32_t value) { m_words[word] = value; }

    // The sender of a received message.
    uint32_t GetPeerAddress() const { return m_uPeerAddress; }

    // Whether the last receive brought a message.
    boolean_t IsWhole() const { return GetFullness() == gknSize; }

    // Receives, into the host's byte order.
    KSCTransportMessage& operator<<(KSCTransport& transport);

    // Sends.
    KSCTransportMessage& operator>>(KSCTransport& transport);

private:
    std::array<uint32_t, gknWords> m_words{};
    uint32_t m_uPeerAddress = 0;
};
