// The time of each packet of a transport stream.
#pragma once

#include <cstdint>

#include "common/kstspacket.h"
#include "mpegmux/ksmuxtime.h"

// The stream is a run of intervals, each of which begins with a PCR and spaces its packets evenly
// between its start and its end. The time of a packet is that of the byte which would end its PCR.
// Times are in cycles of the mux clock from the first PCR; the caller plans each interval, and then
// steps through its packets one by one or in runs.
class KSCMuxTransportClock {
public:
    // Of a constant mux rate, in bytes per second.
    void SetRate(int64_t bytesPerSecond) { m_constantClock.SetRate(bytesPerSecond); }

    // The packet in hand, and the next one.
    tMuxTime Now() const { return m_nNow; }
    tMuxTime Next() const { return m_nNext; }
    // The current interval, its packets, and the index of the packet in hand, 1 for its PCR.
    tMuxTime Start() const { return m_nIntervalStart; }
    tMuxTime End() const { return m_nIntervalEnd; }
    uint32_t Packets() const { return m_uIntervalPackets; }
    uint32_t Index() const { return m_uPacketIndex; }
    bool IsIntervalOver() const { return m_uPacketIndex == m_uIntervalPackets; }

    // The next packet becomes the one in hand; `NextPacket` then gives the time of the one after.
    void Arrive() { m_nNow = m_nNext; }
    void NextPacket() {
        ++m_uPacketIndex;
        m_nNext = m_nIntervalStart + m_packetTimes.Next();
    }

    // An interval begins at the packet in hand. It is then planned: at a constant rate it has as
    // many packets as fit in `lengthMax`, and ends where the rate puts the last of them; otherwise
    // `packets` share `length`.
    void BeginInterval() {
        m_nIntervalStart = m_nNow;
        m_uPacketIndex = 0;
    }
    void PlanConstant(tMuxTime lengthMax, double cyclesPerByte) {
        m_uIntervalPackets =
            static_cast<uint32_t>(lengthMax / cyclesPerByte / gknTransportPacketSize);
        m_constantClock.Advance(m_uIntervalPackets * gknTransportPacketSize);
        Plan(m_constantClock.Now() - m_nIntervalStart, m_uIntervalPackets);
    }
    void Plan(tMuxTime length, uint32_t packets) {
        m_nIntervalEnd = m_nIntervalStart + length;
        m_uIntervalPackets = packets;
        m_packetTimes.Begin(length, packets);
    }

    // The times of the packets of a run, as `NextPacket` would give them, until `until` and for
    // at most `left` packets. `Next` hands out the next time, `Take` takes it.
    struct trRunTimes {
        KSCMuxDivider times;
        tMuxTime start = 0;  // of the interval
        tMuxTime now = 0;
        tMuxTime next = 0;
        tMuxTime until = 0;
        tMuxTime advanced = 0;  // the latest time that `Next` handed out
        uint64_t left = 0;
        uint32_t taken = 0;

        bool Next(tMuxTime& time) {
            if (taken == left || next >= until)
                return false;
            time = advanced = next;
            return true;
        }
        void Take() {
            ++taken;
            now = next;
            next = start + times.Next();
        }
    };
    trRunTimes BeginRun(tMuxTime until, tMuxTime advanced, uint64_t left) const {
        return {.times = m_packetTimes,
                .start = m_nIntervalStart,
                .now = m_nNow,
                .next = m_nNext,
                .until = until,
                .advanced = advanced,
                .left = left};
    }
    // The packets that the run took are passed.
    void EndRun(const trRunTimes& run) {
        m_packetTimes = run.times;
        m_nNow = run.now;
        m_nNext = run.next;
        m_uPacketIndex += run.taken;
    }

private:
    KSCMuxClock m_constantClock;
    tMuxTime m_nNow = 0;
    tMuxTime m_nNext = 0;
    tMuxTime m_nIntervalStart = 0;
    tMuxTime m_nIntervalEnd = 0;
    uint32_t m_uIntervalPackets = 0;
    uint32_t m_uPacketIndex = 0;
    KSCMuxDivider m_packetTimes;  // the time of each packet after the interval's start
};
