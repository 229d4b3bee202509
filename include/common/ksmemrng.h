// Rings of bytes and of packets, kept in another memory.
#pragma once

#include <memory>

#include "common/ksmemory.h"

// A transfer that fails leaves head, tail and fullness as they were.
class KSCRingMemory : public KSCMemory {
public:
    // Borrows the memory, whose positions must count bytes, and takes its name and present size.
    explicit KSCRingMemory(KSCMemory* backing);

    uint32_t Size() const override { return m_uSize; }

    // All of `count` bytes or none: `keErrorEmpty` and `keErrorFull`. Null or 0 bytes is a failure.
    virtual boolean_t Get(void* data, uint32_t count);
    virtual boolean_t Put(const void* data, uint32_t count);

    // By at most the size of the ring; the fullness stays.
    virtual void HeadAdvance(uint32_t count);
    virtual void TailAdvance(uint32_t count);

    uint32_t GetFullness() const { return m_uFullness; }

    // Where the next `Get` reads and the next `Put` writes.
    uint32_t GetHead() const { return m_uHead; }
    uint32_t GetTail() const { return m_uTail; }

protected:
    // Both continue at the start of the backing memory when they reach its end.
    boolean_t EvRead(void* data, uint32_t count) override;
    boolean_t EvWrite(const void* data, uint32_t count) override;

    // Gives up `count` of the stored bytes at the head.
    void Discard(uint32_t count);

private:
    template <class Function>
    boolean_t ForEachRun(uint32_t count, Function transfer);

    uint32_t Advanced(uint32_t position, uint32_t count) const;

    KSCMemory* m_pBacking;
    uint32_t m_uSize;
    uint32_t m_uFullness = 0;
    uint32_t m_uTail = 0;
    uint32_t m_uHead = 0;
};

// Every transfer and advance is of one packet, whatever its `count` says.
class KSCPacketMemory : public KSCRingMemory {
public:
    KSCPacketMemory(uint32_t packetSize, KSCMemory* backing);
    KSCPacketMemory(const KSCPacketMemory&) = delete;
    KSCPacketMemory& operator=(const KSCPacketMemory&) = delete;

    // The constructor calls this; FALSE while there is no memory for the packet of `ZeroPut`.
    boolean_t Init() override;

    boolean_t Get(void* data, uint32_t count) override;
    boolean_t Put(const void* data, uint32_t count) override;
    void HeadAdvance(uint32_t count) override;
    void TailAdvance(uint32_t count) override;

    // Puts `count` packets of zero bytes. After a failure the earlier ones stay.
    boolean_t ZeroPut(uint32_t count);

    // Discards the oldest `count` packets, or all that there are.
    void Drop(uint32_t count);

    uint32_t GetPacketSize() const { return m_uPacketSize; }

    // How many packets fit.
    uint32_t GetPacketCount() const { return m_uPacketSize > 0 ? Size() / m_uPacketSize : 0; }

private:
    uint32_t m_uPacketSize;
    std::unique_ptr<uint8_t[]> m_pZeroPacket;
};
