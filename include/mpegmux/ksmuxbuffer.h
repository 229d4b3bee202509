// The buffers that a system target decoder has for one elementary stream.
#pragma once

#include <algorithm>
#include <deque>
#include <utility>

#include "mpegmux/ksmuxtime.h"

// Sizes are in bytes and rates in bit/s. A system or program stream has only the main buffer; in a
// transport stream a transport buffer comes before it and, for video, a multiplex buffer between.
struct trMuxBuffers {
    uint32_t mainSize = 0;
    uint32_t multiplexSize = 0;
    double multiplexLeakRate = 0;
    uint32_t transportLevelMax = 0;  // at which a packet may still begin
    uint32_t transportSize = 0;
    double transportLeakRate = 0;
    tMuxTime packetRest = 0;  // from the time of a transport packet to the arrival of its last byte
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
        Leak(m_levels, now);
    }

    // The bytes that arrive from now on belong to a unit that leaves at `removal`.
    void BeginUnit(tMuxTime removal) {
        if (m_units.empty())
            m_nNextRemoval = removal;
        m_pLastUnit = &m_units.emplace_back(trUnit{removal, 0});
    }
    void Add(uint32_t bytes) {
        m_pLastUnit->size += bytes;
        AddTo(m_levels, bytes);
    }
    void AddTransportPacket(uint32_t bytes) { m_levels.transport += bytes; }

    // What a packet may carry now, and what packets may carry before `end` if no unit leaves.
    uint32_t Room() const { return RoomIn(m_levels); }
    uint32_t RoomUntil(tMuxTime end) const {
        if (m_uMultiplexSize == 0)
            return Free(m_levels.level);
        const double leaked = static_cast<double>(end - m_levels.now) * m_fMultiplexLeak;
        const double room = m_fMultiplexSize - m_levels.multiplex + leaked;
        return static_cast<uint32_t>(std::clamp<double>(room, 0, Free(m_levels.level)));
    }

    // Packets of `packetSize` bytes that each carry `bytes` bytes of the last unit arrive one after
    // another, each taken as `Advance`, `Room`, `AddTransportPacket` and `Add` would take it, step
    // for step. `run.Next(time)` gives the time of the next packet while there is one, and
    // `run.Take()` hears of each that finds room; the first that finds none ends the run. The
    // levels are held apart from the model meanwhile, where the compiler keeps them in registers.
    template <class Run>
    void AddRun(uint32_t packetSize, uint32_t bytes, Run& run) {
        trLevels levels = m_levels;
        uint32_t added = 0;  // to the last unit
        const auto store = [&] {
            m_levels = levels;
            if (added > 0)
                m_pLastUnit->size += std::exchange(added, 0);
        };
        for (tMuxTime time = 0; run.Next(time);) {
            if (NextRemoval() <= time) {
                store();
                Advance(time);
                levels = m_levels;
            } else {
                Leak(levels, time);
            }
            if (RoomIn(levels) < bytes)
                break;
            levels.transport += packetSize;
            AddTo(levels, bytes);
            added += bytes;
            run.Take();
        }
        store();
    }

    // ---- A replay of a stream that does not heed the buffers ----

    enum teBuffer : uint32_t {
        keBufferNone,
        keBufferTransport,
        keBufferMultiplex,
        keBufferMain,
    };

    // The first buffer on the way of the next `bytes` bytes that they would overflow, once a
    // transport packet that carries them, if any, is in the transport buffer. They reach the main
    // buffer evenly from `start` to `end`, or, behind a transport buffer, as they leave it. Nothing
    // changes.
    teBuffer OverflowWith(uint32_t bytes, tMuxTime start, tMuxTime end) const;

    // Whether its levels stay as they are as time goes on, but for the units that leave.
    bool HasNothingToLeak() const { return m_levels.transport <= 0 && !m_bHasMultiplex; }

    // When the main buffer will have room for that many bytes.
    tMuxTime RoomAt(uint32_t bytes) const;

    // How long the latest byte takes to reach the main buffer.
    tMuxTime Latency() const;

    tMuxTime Now() const { return m_levels.now; }
    tMuxTime NextRemoval() const { return m_nNextRemoval; }
    uint32_t MainSize() const { return m_uMainSize; }

private:
    struct trUnit {
        tMuxTime removal;
        uint32_t size;
    };

    // The unit that leaves first.
    void Remove();

    // What changes as bytes arrive and time goes on. The steps on them are always inline, so that a
    // run keeps them in registers.
    struct trLevels {
        tMuxTime now = 0;
        uint32_t level = 0;  // of the multiplex and the main buffer together
        double multiplex = 0;
        double transport = 0;
    };

    [[gnu::always_inline]] void Leak(trLevels& levels, tMuxTime until) const {
        const auto elapsed = static_cast<double>(until - levels.now);
        levels.now = until;
        // An empty transport buffer stays empty: the level is never below 0.
        if (levels.transport > 0)
            levels.transport = std::max(0.0, levels.transport - elapsed * m_fTransportLeak);
        // Without a multiplex buffer its level is never read, and stays as it was.
        if (!m_bHasMultiplex)
            return;
        // What the main buffer has no room for stays behind. The difference of the counts is exact.
        const double heldBack =
            levels.level > m_uMainSize ? static_cast<double>(levels.level - m_uMainSize) : 0;
        levels.multiplex = std::max(heldBack, levels.multiplex - elapsed * m_fMultiplexLeak);
    }
    [[gnu::always_inline]] uint32_t RoomIn(const trLevels& levels) const {
        if (levels.transport > m_fTransportLevelMax)
            return 0;
        // As `RoomUntil(levels.now)`, where nothing has leaked yet.
        if (m_uMultiplexSize == 0)
            return Free(levels.level);
        const double room = m_fMultiplexSize - levels.multiplex;
        return static_cast<uint32_t>(std::clamp<double>(room, 0, Free(levels.level)));
    }
    [[gnu::always_inline]] void AddTo(trLevels& levels, uint32_t bytes) const {
        levels.level += bytes;
        if (m_uMultiplexSize > 0)
            levels.multiplex += bytes;
    }
    uint32_t Free(uint32_t level) const { return m_uCapacity > level ? m_uCapacity - level : 0; }

    uint32_t m_uMainSize;
    uint32_t m_uMultiplexSize;
    uint32_t m_uCapacity;
    bool m_bHasMultiplex;  // a multiplex buffer, or a leak that gives it a latency
    // The sizes as the model compares them with its levels.
    double m_fMultiplexSize;
    double m_fTransportLevelMax;
    double m_fTransportSize;  // without a transport buffer, more than any level
    double m_fTransportLeak;  // bytes per cycle
    double m_fMultiplexLeak;
    double m_fPacketRestLeak;  // what the transport buffer leaks while a packet's rest arrives

    trLevels m_levels;
    std::deque<trUnit> m_units;
    trUnit* m_pLastUnit = nullptr;          // the last of `m_units`, which a deque keeps in place
    tMuxTime m_nNextRemoval = gknMuxNever;  // of the first of `m_units`
};
