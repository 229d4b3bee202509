// The first-in first-out queue in which a pool keeps its buffers.
#pragma once

#include <vector>

#include "common/ksobject.h"

class KSCBuffer;

// It does not own the buffers. A ring, so nothing but growing costs more than a few instructions.
class KSCBufferQueue {
public:
    KSCBufferQueue() = default;
    virtual ~KSCBufferQueue() = default;
    KSCBufferQueue(const KSCBufferQueue&) = delete;
    KSCBufferQueue& operator=(const KSCBufferQueue&) = delete;

    // Afterwards `Add` cannot fail until the queue holds `count` buffers. FALSE without memory.
    boolean_t Reserve(uint32_t count);

    // FALSE without memory.
    boolean_t Add(KSCBuffer* buffer) {
        if (m_uCount == m_ring.size() && !Reserve(m_uCount + 1))
            return FALSE;
        m_ring[Slot(m_uCount++)] = buffer;
        return TRUE;
    }

    // Both answer the head, or null when the queue is empty.
    KSCBuffer* Peek() const { return NthItem(0); }
    KSCBuffer* Remove() {
        if (IsEmpty())
            return nullptr;
        KSCBuffer* head = m_ring[m_uHead];
        m_uHead = Slot(1);
        --m_uCount;
        return head;
    }

    // Counted from the head; null beyond the tail.
    KSCBuffer* NthItem(uint32_t index) const {
        return index < m_uCount ? m_ring[Slot(index)] : nullptr;
    }

    uint32_t Count() const { return m_uCount; }
    boolean_t IsEmpty() const { return m_uCount == 0; }

    void Swap(KSCBufferQueue& other);

private:
    size_t Slot(uint32_t index) const { return (m_uHead + index) & (m_ring.size() - 1); }

    std::vector<KSCBuffer*> m_ring;  // empty, or a power of two long
    size_t m_uHead = 0;
    uint32_t m_uCount = 0;
};

// Goes from head to tail only. The queue may be null, and must outlive the iterator.
class KSCBufferQueueIterator : public KSCIterator {
public:
    explicit KSCBufferQueueIterator(const KSCBufferQueue& queue) : m_pQueue(&queue) {}
    explicit KSCBufferQueueIterator(const KSCBufferQueue* queue) : m_pQueue(queue) {}

    boolean_t Next() override;
    boolean_t Prev() override { return FALSE; }
    void Reset() override { m_uSteps = 0; }
    boolean_t IsItemAvailable() const override { return Item() != nullptr; }

    KSCBuffer* Item() const;

private:
    const KSCBufferQueue* m_pQueue;
    uint32_t m_uSteps = 0;  // 1 at the head
};
