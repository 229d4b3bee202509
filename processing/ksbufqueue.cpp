#include "common/ksbufqueue.h"

#include <algorithm>
#include <bit>

#include "common/ksalloc.h"

namespace {

constexpr size_t gknSmallestRing = 16;

}  // namespace

boolean_t KSCBufferQueue::Reserve(uint32_t count) {
    if (count <= m_ring.size())
        return TRUE;

    std::vector<KSCBuffer*> ring;
    if (!kclTryAlloc([&] { ring.resize(std::max(gknSmallestRing, std::bit_ceil<size_t>(count))); }))
        return FALSE;
    for (uint32_t index = 0; index < m_uCount; ++index)
        ring[index] = NthItem(index);
    m_ring.swap(ring);
    m_uHead = 0;
    return TRUE;
}

void KSCBufferQueue::Swap(KSCBufferQueue& other) {
    std::swap(m_ring, other.m_ring);
    std::swap(m_uHead, other.m_uHead);
    std::swap(m_uCount, other.m_uCount);
}

boolean_t KSCBufferQueueIterator::Next() {
    if (m_pQueue && m_uSteps <= m_pQueue->Count())
        ++m_uSteps;
    return IsItemAvailable();
}

KSCBuffer* KSCBufferQueueIterator::Item() const {
    return m_pQueue && m_uSteps > 0 ? m_pQueue->NthItem(m_uSteps - 1) : nullptr;
}
