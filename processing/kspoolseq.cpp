#include "common/kspoolseq.h"

#include <new>

#include "common/kserror.h"

namespace {

struct trMove {
    KSCBufferPool* source = nullptr;
    uint32_t remaining = 0;
};

trMove& MoveOf(void* item) {
    return *static_cast<trMove*>(item);
}

}  // namespace

boolean_t KSCBufferPoolSequencer::Sequence(KSCBufferPool* source, uint32_t count) {
    if (!source || count == 0)
        return TRUE;
    void* node = GetNode();
    if (!node)
        return kclFail(keErrorNoMemory);
    MoveOf(GetItemAtNode(node)) = {source, count};
    AddNode(node);
    return TRUE;
}

void* KSCBufferPoolSequencer::CreateItem() {
    return new (std::nothrow) trMove;
}

void KSCBufferPoolSequencer::DestroyItem(void* item) {
    delete static_cast<trMove*>(item);
}

boolean_t KSCBufferPoolSequencer::SequenceItem(void* item) {
    trMove& move = MoveOf(item);
    KSCBuffer* from = move.source ? move.source->Out(nullptr) : nullptr;
    if (!from)
        return kclFail(keErrorRead);
    if (!m_pTarget)
        return kclFail(keErrorWrite);
    if (KSCBuffer* to = m_pTarget->In(nullptr))
        move.remaining -= from->MoveTo(to, move.remaining);
    return TRUE;
}

boolean_t KSCBufferPoolSequencer::IsItemSequenced(void* item) const {
    return MoveOf(item).remaining == 0;
}

void KSCBufferPoolSequencer::SequencerFlushed() {
    if (m_pTarget)
        m_pTarget->MarkEOS();
}
