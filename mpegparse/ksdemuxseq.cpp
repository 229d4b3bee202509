/*
 * Copies byte ranges from input buffers into output pools, as far as the pools have room.
 * `Sequence` queues each range as an item; an item without a pool stands for the release of its
 * input buffer, so it belongs behind the ranges taken from that buffer. `SequenceItem` copies or
 * releases, and a count of zero is what marks an item as done. The pools written to are remembered
 * in `m_written`, so that a flush can send off their partly filled buffers.
 */
#include "common/ksdemuxseq.h"

#include <algorithm>
#include <new>

#include "common/ksalloc.h"
#include "common/kserror.h"

boolean_t KSCDemultiplexerSequencer::Sequence(KSCBufferPool* pool, KSCBuffer* buffer,
                                              uint32_t offset, uint32_t count) {
    void* node = GetNode();
    if (!node)
        return kclFail(keErrorNoMemory);
    *static_cast<trItem*>(GetItemAtNode(node)) = {pool, buffer, offset, count};
    AddNode(node);
    return TRUE;
}

// The items stay queued with a count of zero, which makes `SequenceItem` return before it touches
// the pool. Taking the pool out of `m_written` keeps a later flush away from it too.
void KSCDemultiplexerSequencer::Forget(const KSCBufferPool* pool) {
    ForEachQueued([pool](void* queued) {
        if (auto* item = static_cast<trItem*>(queued); item->pool == pool)
            item->count = 0;
    });
    std::erase(m_written, pool);
    if (m_pWaitingForRoom == pool)
        m_pWaitingForRoom = nullptr;
}

void KSCDemultiplexerSequencer::Abandon() {
    ForEachQueued([](void* queued) {
        if (auto* item = static_cast<trItem*>(queued); !item->pool && item->buffer)
            item->buffer->MarkEmpty();
    });
    MakeAllAvailable();
}

bool KSCDemultiplexerSequencer::IsCopyingInto(const KSCBufferPool* pool) {
    bool copying = false;
    ForEachQueued([&](void* queued) {
        if (const auto* item = static_cast<const trItem*>(queued); item->pool == pool)
            copying = copying || item->count > 0;
    });
    return copying;
}

boolean_t KSCDemultiplexerSequencer::EvProcess() {
    m_pWaitingForRoom = nullptr;
    m_bCopied = false;
    return KSCSequencer::EvProcess();
}

boolean_t KSCDemultiplexerSequencer::EvClose() {
    m_written.clear();
    return KSCSequencer::EvClose();
}

// ---- Items ----

void* KSCDemultiplexerSequencer::CreateItem() {
    return new (std::nothrow) trItem{};
}

void KSCDemultiplexerSequencer::DestroyItem(void* item) {
    delete static_cast<trItem*>(item);
}

boolean_t KSCDemultiplexerSequencer::IsItemSequenced(void* item) const {
    return static_cast<const trItem*>(item)->count == 0;
}

boolean_t KSCDemultiplexerSequencer::SequenceItem(void* queued) {
    trItem& item = *static_cast<trItem*>(queued);
    if (!item.buffer)
        return kclFail(keErrorRead);
    if (item.pool)
        return item.count == 0 || CopySome(item);
    item.buffer->MarkEmpty();
    item.count = 0;
    return TRUE;
}

boolean_t KSCDemultiplexerSequencer::CopySome(trItem& item) {
    KSCBuffer* target = item.pool->In(nullptr);
    // A pool without room is no error: the count is left as it was, so the item stays unfinished
    // and can be tried again.
    if (!target) {
        m_pWaitingForRoom = item.pool;
        return TRUE;
    }
    if (std::find(m_written.begin(), m_written.end(), item.pool) == m_written.end() &&
        !kclTryAlloc([&] { m_written.push_back(item.pool); }))
        return kclFail(keErrorNoMemory);

    // The target may take less than it is offered: if it takes 600 of 1000 bytes, the offset moves
    // on by 600 and a count of 400 is left for a later call.
    const uint32_t copied = CopyInto(*target, {item.buffer->Pointer() + item.offset, item.count});
    m_bCopied = m_bCopied || copied > 0;
    item.offset += copied;
    item.count -= copied;
    return TRUE;
}

uint32_t KSCDemultiplexerSequencer::CopyInto(KSCBuffer& target, std::span<const uint8_t> bytes) {
    const uint32_t copied = target.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (!target.IsReady())
        target.Offset(target.GetFullness());
    return copied;
}

void KSCDemultiplexerSequencer::SequencerFlushed() {
    for (KSCBufferPool* pool : m_written) {
        if (KSCBuffer* partial = pool->In(nullptr))
            partial->MarkReady();
    }
    m_written.clear();
}
