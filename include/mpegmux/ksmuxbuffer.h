// The buffers that a system target decoder has for one elementary stream.
#pragma once

#include <algorithm>
#include <deque>

#include "mpegmux/ksmuxtime.h"

// Sizes are in bytes and rates in bit/s. A system or program stream has only the main buffer; in a
// transport stream a transport buffer comes before it and, for video, a multiplex buffer between.
struct trMuxBuffers {
    uint32_t mainSize = 0;
    uint32_t multiplexSize = 0;
    double multiplexLeakRate = 0;
    uint32_t transportLevelMax = 0;  // at which a packet may still begin
    double transportLeakRate = 0;
};

// It errs on the safe side: a packet counts in full from its first byte on, and passes to the next
// buffer without waiting its turn in the transport buffer.
class KSCMuxBufferModel {
public:
    explicit KSCMuxBufferModel(const trMuxBuffers& buffers);
    // A copy would point into the units of the original; a move takes them as they are.
    KSCMuxBufferModel(const KSCMuxBufferModel&) = delete;
    KSCMuxBufferModel& operator=(const KSCMuxBufferModel&) = delete;
    KSCMuxBufferModel(KSCMuxBufferModel&&) = default;
    KSCMuxBufferModel& operator=(KSCMuxBufferModel&&) = default;

    // Time never goes back.
    void Advance(tMuxTime now) {
        while (NextRemoval() <= now)
            Remove();
        Leak(now);
    }

    // The bytes that arrive from now on belong to a unit that leaves at `removal`.
    void BeginUnit(tMuxTime removal) {
        if (m_units.empty())
            m_nNextRemoval = removal;
        m_pLastUnit = &m_units.emplace_back(trUnit{removal, 0});
    }
    void Add(uint32_t bytes) {
        m_pLastUnit->size += bytes;
        m_uLevel += bytes;
        if (m_uMultiplexSize > 0)
            m_fMultiplexLevel += bytes;
    }
    void AddTransportPacket(uint32_t bytes) { m_fTransportLevel += bytes; }

    // What a packet may carry now, and what packets may carry before `end` if no unit leaves.
    uint32_t Room() const {
        if (m_fTransportLevel > m_fTransportLevelMax)
            return 0;
        // As `RoomUntil(m_nNow)`, where nothing has leaked yet.
        if (m_uMultiplexSize == 0)
            return Free();
        const double room = m_fMultiplexSize - m_fMultiplexLevel;
        return static_cast<uint32_t>(std::clamp<double>(room, 0, Free()));
    }
    uint32_t RoomUntil(tMuxTime end) const {
        if (m_uMultiplexSize == 0)
            return Free();
        const double leaked = static_cast<double>(end - m_nNow) * m_fMultiplexLeak;
        const double room = m_fMultiplexSize - m_fMultiplexLevel + leaked;
        return static_cast<uint32_t>(std::clamp<double>(room, 0, Free()));
    }

    // Whether its levels stay as they are as time goes on, but for the units that leave.
    bool HasNothingToLeak() const { return m_fTransportLevel <= 0 && !m_bHasMultiplex; }

    // When the main buffer will have room for that many bytes.
    tMuxTime RoomAt(uint32_t bytes) const;

    // How long the latest byte takes to reach the main buffer.
    tMuxTime Latency() const;

    tMuxTime NextRemoval() const { return m_nNextRemoval; }
    uint32_t MainSize() const { return m_uMainSize; }

private:
    struct trUnit {
        tMuxTime removal;
        uint32_t size;
    };

    // The unit that leaves first.
    void Remove();

    void Leak(tMuxTime until) {
        const auto elapsed = static_cast<double>(until - m_nNow);
        m_nNow = until;
        // An empty transport buffer stays empty: the level is never below 0.
        if (m_fTransportLevel > 0)
            m_fTransportLevel = std::max(0.0, m_fTransportLevel - elapsed * m_fTransportLeak);
        // Without a multiplex buffer its level is never read, and stays as it was.
        if (!m_bHasMultiplex)
            return;
        // What the main buffer has no room for stays behind. The difference of the counts is exact.
        const double heldBack =
            m_uLevel > m_uMainSize ? static_cast<double>(m_uLevel - m_uMainSize) : 0;
        m_fMultiplexLevel = std::max(heldBack, m_fMultiplexLevel - elapsed * m_fMultiplexLeak);
    }
    uint32_t Free() const { return m_uCapacity > m_uLevel ? m_uCapacity - m_uLevel : 0; }

    uint32_t m_uMainSize;
    uint32_t m_uMultiplexSize;
    uint32_t m_uCapacity;
    bool m_bHasMultiplex;  // a multiplex buffer, or a leak that gives it a latency
    // The sizes as the model compares them with its levels.
    double m_fMultiplexSize;
    double m_fTransportLevelMax;
    double m_fTransportLeak;  // bytes per cycle
    double m_fMultiplexLeak;

    tMuxTime m_nNow = 0;
    std::deque<trUnit> m_units;
    trUnit* m_pLastUnit = nullptr;          // the last of `m_units`, which a deque keeps in place
    tMuxTime m_nNextRemoval = gknMuxNever;  // of the first of `m_units`
    uint32_t m_uLevel = 0;                  // of the multiplex and the main buffer together
    double m_fMultiplexLevel = 0;
    double m_fTransportLevel = 0;
};
