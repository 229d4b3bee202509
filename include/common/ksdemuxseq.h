// The copy engine behind the demultiplexer and the depacketizer.
#pragma once

#include <span>
#include <vector>

#include "common/ksbufpool.h"
#include "common/kssequencer.h"

// Copies ranges of borrowed buffers into pools, as their anonymous writer and in the order of
// asking. An output buffer becomes ready when it is full, or when a flush completes.
class KSCDemultiplexerSequencer : public KSCSequencer {
public:
    ~KSCDemultiplexerSequencer() override { DiscardAll(); }

    // Queues a copy of `count` bytes, from `offset` in the buffer's area. With a null pool it
    // queues the buffer's release instead: it is marked empty once the earlier copies are done.
    boolean_t Sequence(KSCBufferPool* pool, KSCBuffer* buffer, uint32_t offset, uint32_t count);

    // Drops the copies into that pool, and never touches it again unless asked anew.
    void Forget(const KSCBufferPool* pool);

    // Drops every copy, and does the queued releases now.
    void Abandon();

    // Whether a queued copy still has bytes for that pool. A queued release puts nothing in one.
    bool IsCopyingInto(const KSCBufferPool* pool);

    // The pool without a free buffer at whose copy the last step stopped, or null.
    KSCBufferPool* WaitingForRoom() const { return m_pWaitingForRoom; }

    // Whether the last step copied any byte into a pool.
    bool HasCopied() const { return m_bCopied; }

    // Appends what fits of the bytes to a pool's buffer that is being filled, as a queued copy
    // does, and answers how many that was.
    static uint32_t CopyInto(KSCBuffer& target, std::span<const uint8_t> bytes);

protected:
    boolean_t EvProcess() override;
    boolean_t EvClose() override;

    void* CreateItem() override;
    void DestroyItem(void* item) override;
    boolean_t IsItemSequenced(void* item) const override;
    boolean_t SequenceItem(void* item) override;
    void SequencerFlushed() override;

private:
    struct trItem {
        KSCBufferPool* pool;
        KSCBuffer* buffer;
        uint32_t offset;
        uint32_t count;  // still to copy
    };

    boolean_t CopySome(trItem& item);

    // The pools that may have a partly filled buffer: those written since the last flush.
    std::vector<KSCBufferPool*> m_written;
    KSCBufferPool* m_pWaitingForRoom = nullptr;
    bool m_bCopied = false;
};
