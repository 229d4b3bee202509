// The rings in which buffer descriptors wait for the decoder board's feed.
#pragma once

#include <array>
#include <atomic>
#include <mutex>

#include "common/ksbuffer.h"
#include "mpeg2dec/ksm2decdev.h"

// The descriptors that wait for the feed, which owns the ring. It borrows them. Any thread may call
// it.
class KSCMPEG2DecoderDevice::CRingBuffer {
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
