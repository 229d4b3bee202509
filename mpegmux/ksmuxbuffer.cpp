#include "mpegmux/ksmuxbuffer.h"

#include <algorithm>

KSCMuxBufferModel::KSCMuxBufferModel(const trMuxBuffers& buffers)
    : m_uMainSize(buffers.mainSize),
      m_uMultiplexSize(buffers.multiplexSize),
      m_uCapacity(buffers.mainSize + buffers.multiplexSize),
      m_bHasMultiplex(buffers.multiplexSize > 0 || buffers.multiplexLeakRate > 0),
      m_fMultiplexSize(buffers.multiplexSize),
      m_fTransportLevelMax(buffers.transportLevelMax),
      m_fTransportLeak(buffers.transportLeakRate / 8 / gknMuxSecond),
      m_fMultiplexLeak(buffers.multiplexLeakRate / 8 / gknMuxSecond) {}

void KSCMuxBufferModel::Remove() {
    Leak(m_levels, m_units.front().removal);
    m_levels.level -= m_units.front().size;
    m_units.pop_front();
    m_nNextRemoval = m_units.empty() ? gknMuxNever : m_units.front().removal;
    if (m_units.empty())
        m_pLastUnit = nullptr;
}

tMuxTime KSCMuxBufferModel::RoomAt(uint32_t bytes) const {
    tMuxTime time = m_levels.now;
    uint32_t room = Free(m_levels.level);
    for (auto unit = m_units.begin(); room < bytes && unit != m_units.end(); ++unit) {
        room += unit->size;
        time = unit->removal;
    }
    return room >= bytes ? time : gknMuxNever;
}

tMuxTime KSCMuxBufferModel::Latency() const {
    const double transport = m_fTransportLeak > 0 ? m_levels.transport / m_fTransportLeak : 0;
    const double multiplex = m_fMultiplexLeak > 0 ? m_levels.multiplex / m_fMultiplexLeak : 0;
    return static_cast<tMuxTime>(transport + multiplex);
}
