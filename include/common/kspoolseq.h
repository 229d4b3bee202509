// Joining pieces of several streams into one, in a given order.
#pragma once

#include "common/ksbufpool.h"
#include "common/kssequencer.h"

// Moves the queued byte counts from their sources into one target, as space there becomes free. It
// acts as each source's reader 0 and as the target's anonymous writer, and borrows them all. A
// flush ends the target's stream.
class KSCBufferPoolSequencer : public KSCSequencer {
public:
    explicit KSCBufferPoolSequencer(KSCBufferPool& target) : m_pTarget(&target) {}
    explicit KSCBufferPoolSequencer(KSCBufferPool* target) : m_pTarget(target) {}
    ~KSCBufferPoolSequencer() override { DiscardAll(); }

    // The bytes must be ready in `source` by their turn, or the step fails with `keErrorRead`. A
    // null source or a count of 0 queues nothing.
    boolean_t Sequence(KSCBufferPool* source, uint32_t count);

protected:
    void* CreateItem() override;
    void DestroyItem(void* item) override;
    boolean_t SequenceItem(void* item) override;
    boolean_t IsItemSequenced(void* item) const override;
    void SequencerFlushed() override;

private:
    KSCBufferPool* m_pTarget;
};
