#include "mpegmux/ksmuxtstables.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A receiver that joins the stream waits for the tables before it can find the program. Broadcast
// receivers expect them at least every 100 ms; at a low rate that costs too much of the stream, so
// there they take at most a 25th of the packets, but still come at least every half second, which
// transport monitors tolerate. Tables that a caller asks for in between come at least 40 ms apart.
constexpr tMuxTime gknTableIntervalShort = 100 * gknMuxMillisecond;
constexpr tMuxTime gknTableIntervalLong = 500 * gknMuxMillisecond;
constexpr uint32_t gknTableShareInverse = 25;
constexpr tMuxTime gknTableIntervalMin = 40 * gknMuxMillisecond;

// Tables are placed this far ahead of the latest time that they may come.
constexpr tMuxTime gknTableGuard = gknMuxMillisecond;

}  // namespace

void KSCMuxTransportTables::Begin(std::array<trTable, gknCount> tables, double cyclesPerByte) {
    m_tables = std::move(tables);
    const double tablesBytes = 1.0 * gknTableShareInverse * gknTransportPacketSize * gknCount;
    m_nTableInterval = std::clamp<tMuxTime>(std::llround(tablesBytes * cyclesPerByte),
                                            gknTableIntervalShort, gknTableIntervalLong);
}

void KSCMuxTransportTables::SetLast(tMuxTime last) {
    m_nLastTables = last;
    m_nTablesMayRepeat = m_nLastTables + gknTableIntervalMin;
}

tMuxTime KSCMuxTransportTables::Latest() const {
    return m_nLastTables + m_nTableInterval - gknTableGuard;
}

void KSCMuxTransportTables::Place(tMuxTime start, tMuxTime end, uint32_t packets) {
    const auto count = static_cast<uint32_t>(m_tables.size());
    const tMuxTime latest = Latest();
    const auto timeOf = [start, end, packets](uint32_t index) {
        return start + (end - start) * (index - 1) / packets;
    };
    uint32_t index = packets >= count + 1 ? packets + 1 - count : 2;
    while (index > 2 && timeOf(index + count - 1) > latest)
        --index;
    m_uTablesAt = index;
}

void KSCMuxTransportTables::Request(tMuxTime now) {
    if (m_uTablesLeft > 0)
        return;
    m_uTablesLeft = static_cast<uint32_t>(m_tables.size());
    m_uTablesAt = gknNotPlaced;
    SetLast(now);
    m_uPacketsSinceTables = 0;
}
