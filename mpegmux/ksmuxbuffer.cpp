#include "mpegmux/ksmuxbuffer.h"

#include <algorithm>

KSCMuxBufferModel::KSCMuxBufferModel(const trMuxBuffers& buffers)
    : m_rBuffers(buffers),
      m_uCapacity(buffers.mainSize + buffers.multiplexSize),
      m_fTransportLeak(buffers.transportLeakRate / 8 / gknMuxSecond),
      m_fMultiplexLeak(buffers.multiplexLeakRate / 8 / gknMuxSecond) {}

void KSCMuxBufferModel::AdvanceBusy(tMuxTime now) {
    while (NextRemoval() <= now) {
        Leak(m_units.front().removal);
        m_uLevel -= m_units.front().size;
        m_units.pop_front();
        m_bDrained = false;
    }
    Leak(now);
}

void KSCMuxBufferModel::Leak(tMuxTime until) {
    const auto elapsed = static_cast<double>(until - m_nNow);
    m_nNow = until;
    m_fTransportLevel = std::max(0.0, m_fTransportLevel - elapsed * m_fTransportLeak);
    // What the main buffer has no room for stays behind.
    const double heldBack = std::max(0.0, 1.0 * m_uLevel - m_rBuffers.mainSize);
    m_fMultiplexLevel = std::max(heldBack, m_fMultiplexLevel - elapsed * m_fMultiplexLeak);
    m_bDrained = m_fTransportLevel == 0 && m_fMultiplexLevel == heldBack;
}

void KSCMuxBufferModel::Add(uint32_t bytes) {
    m_units.back().size += bytes;
    m_uLevel += bytes;
    m_bDrained = false;
    if (m_rBuffers.multiplexSize > 0)
        m_fMultiplexLevel += bytes;
}

uint32_t KSCMuxBufferModel::Room() const {
    return m_fTransportLevel > m_rBuffers.transportLevelMax ? 0 : RoomUntil(m_nNow);
}

uint32_t KSCMuxBufferModel::RoomUntil(tMuxTime end) const {
    if (m_rBuffers.multiplexSize == 0)
        return Free();
    const double leaked = static_cast<double>(end - m_nNow) * m_fMultiplexLeak;
    const double room = m_rBuffers.multiplexSize - m_fMultiplexLevel + leaked;
    return static_cast<uint32_t>(std::clamp<double>(room, 0, Free()));
}

tMuxTime KSCMuxBufferModel::RoomAt(uint32_t bytes) const {
    tMuxTime time = m_nNow;
    uint32_t room = Free();
    for (auto unit = m_units.begin(); room < bytes && unit != m_units.end(); ++unit) {
        room += unit->size;
        time = unit->removal;
    }
    return room >= bytes ? time : gknMuxNever;
}

tMuxTime KSCMuxBufferModel::Latency() const {
    const double transport = m_fTransportLeak > 0 ? m_fTransportLevel / m_fTransportLeak : 0;
    const double multiplex = m_fMultiplexLeak > 0 ? m_fMultiplexLevel / m_fMultiplexLeak : 0;
    return static_cast<tMuxTime>(transport + multiplex);
}
