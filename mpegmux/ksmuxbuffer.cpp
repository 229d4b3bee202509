/*
 * Models the decoder buffers that a track's bytes pass through: transport, multiplex and main.
 * Levels fall by leaking and by whole units leaving at their removal times, in queue order. The
 * const methods only look ahead from the current levels, so a caller can ask before it commits
 * bytes.
 */
#include "mpegmux/ksmuxbuffer.h"

#include <algorithm>
#include <cmath>

// Bit rates become bytes per tick of tMuxTime. A transport size of 0 means no limit.
KSCMuxBufferModel::KSCMuxBufferModel(const trMuxBuffers& buffers)
    : m_uMainSize(buffers.mainSize),
      m_uMultiplexSize(buffers.multiplexSize),
      m_uCapacity(buffers.mainSize + buffers.multiplexSize),
      m_bHasMultiplex(buffers.multiplexSize > 0 || buffers.multiplexLeakRate > 0),
      m_fMultiplexSize(buffers.multiplexSize),
      m_fTransportLevelMax(buffers.transportLevelMax),
      m_fTransportSize(buffers.transportSize > 0 ? buffers.transportSize : HUGE_VAL),
      m_fTransportLeak(buffers.transportLeakRate / 8 / gknMuxSecond),
      m_fMultiplexLeak(buffers.multiplexLeakRate / 8 / gknMuxSecond),
      m_fPacketRestLeak(static_cast<double>(buffers.packetRest) * m_fTransportLeak) {}

void KSCMuxBufferModel::Remove() {
    // The leak must be brought up to the removal time while the unit still counts. The queue must
    // not be empty.
    Leak(m_levels, m_units.front().removal);
    m_levels.level -= m_units.front().size;
    m_units.pop_front();
    m_nNextRemoval = m_units.empty() ? gknMuxNever : m_units.front().removal;
    if (m_units.empty())
        m_pLastUnit = nullptr;
}

// With 100 bytes free and 400 wanted, units of 200 and 300 must both leave, so the answer is the
// second one's removal time.
tMuxTime KSCMuxBufferModel::RoomAt(uint32_t bytes) const {
    tMuxTime time = m_levels.now;
    uint32_t room = Free(m_levels.level);
    for (auto unit = m_units.begin(); room < bytes && unit != m_units.end(); ++unit) {
        room += unit->size;
        time = unit->removal;
    }
    return room >= bytes ? time : gknMuxNever;
}

// A multiplex buffer takes whatever its main buffer has no room for, so only it can overflow. A
// main buffer alone is fullest just before a unit leaves it, or once the bytes are in.
KSCMuxBufferModel::teBuffer KSCMuxBufferModel::OverflowWith(uint32_t bytes, tMuxTime start,
                                                            tMuxTime end) const {
    // The transport level already counts the new bytes, less what leaks out during the rest of the
    // packet.
    if (m_levels.transport - m_fPacketRestLeak > m_fTransportSize)
        return keBufferTransport;
    // The new bytes are the last to leave the transport buffer. At one byte per tick, a level of
    // 376 with 184 new bytes gives a start 192 ticks from now and an end at 376.
    if (m_fTransportLeak > 0) {
        end = m_levels.now + static_cast<tMuxTime>(m_levels.transport / m_fTransportLeak);
        start = std::max(m_levels.now, end - static_cast<tMuxTime>(bytes / m_fTransportLeak));
    }
    // Between start and end the bytes arrive evenly. The two early returns also keep the division
    // from meeting an empty span.
    const auto arrived = [&](tMuxTime time) {
        if (time >= end)
            return bytes;
        if (time <= start)
            return 0u;
        return static_cast<uint32_t>(static_cast<double>(bytes) *
                                     static_cast<double>(time - start) /
                                     static_cast<double>(end - start));
    };
    uint32_t level = m_levels.level;
    for (const trUnit& unit : m_units) {
        if (unit.removal >= end)
            break;
        if (m_uMultiplexSize == 0 && level + arrived(unit.removal) > m_uCapacity)
            return keBufferMain;
        level -= unit.size;
    }
    if (m_uMultiplexSize == 0)
        return level + bytes > m_uCapacity ? keBufferMain : keBufferNone;

    // The multiplex buffer leaks on while the bytes leave the transport buffer, as far as the main
    // buffer has room; it is fullest once they are in.
    const double leaked = static_cast<double>(end - m_levels.now) * m_fMultiplexLeak;
    // With a main size of 1000, a level of 900 and 184 new bytes, 84 are held back, even if the
    // leak alone would leave fewer. The comparison comes first so that the subtraction cannot
    // wrap.
    const double heldBack = level + bytes > m_uMainSize ? level + bytes - m_uMainSize : 0.0;
    const double multiplex = std::max(heldBack, m_levels.multiplex + bytes - leaked);
    return multiplex > m_fMultiplexSize ? keBufferMultiplex : keBufferNone;
}

tMuxTime KSCMuxBufferModel::Latency() const {
    // A buffer without a leak rate adds no delay, which also avoids dividing by zero.
    const double transport = m_fTransportLeak > 0 ? m_levels.transport / m_fTransportLeak : 0;
    const double multiplex = m_fMultiplexLeak > 0 ? m_levels.multiplex / m_fMultiplexLeak : 0;
    return static_cast<tMuxTime>(transport + multiplex);
}
