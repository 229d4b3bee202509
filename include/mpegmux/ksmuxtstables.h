// When the tables of a transport stream come, and which of them comes next.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "mpegmux/ksmuxtime.h"
#include "mpegmux/ksmuxtspackets.h"

// The tables (the program association table and the program map) are sent together, in packets of
// their own, and never further apart than the table interval. They are placed ahead, at a packet
// of the interval of PCRs in hand, or requested for the next packet, by the period that counts
// transport packets or by a unit that wants them before it. Times are the mux clock's.
class KSCMuxTransportTables {
public:
    struct trTable {
        KSCMuxTransportPackets::trPID pid;
        std::vector<uint8_t> payload;  // of one packet, a whole section
    };
    static constexpr size_t gknCount = 2;
    static constexpr uint32_t gknNotPlaced = UINT32_MAX;

    // The tables in the order that they are sent, and the interval that the mux rate, in cycles
    // per byte, allows them.
    void Begin(std::array<trTable, gknCount> tables, double cyclesPerByte);
    // As if they had been sent at `last`.
    void SetLast(tMuxTime last);

    tMuxTime Last() const { return m_nLastTables; }
    // The latest time that the next tables may be placed at.
    tMuxTime Latest() const;
    // Whether a request may send them again at `time`.
    bool MayRepeat(tMuxTime time) const { return time >= m_nTablesMayRepeat; }

    // Those still to be sent of the latest request, and the packet of the interval where they are
    // placed, or `gknNotPlaced`.
    uint32_t Left() const { return m_uTablesLeft; }
    uint32_t At() const { return m_uTablesAt; }
    uint64_t PacketsSince() const { return m_uPacketsSinceTables; }
    void CountPackets(uint64_t count) { m_uPacketsSinceTables += count; }

    // Places them as late in an interval of `packets` from `start` to `end` as each may come in
    // time; never at its first packet, which the PCR keeps.
    void Place(tMuxTime start, tMuxTime end, uint32_t packets);
    // Asks for all of them, from `now`; nothing while some of a request are still to be sent.
    void Request(tMuxTime now);
    // Requests the tables at the packet where they were placed.
    void RequestAt(uint32_t index, tMuxTime now) {
        if (index < m_uTablesAt)
            return;
        m_uTablesAt = gknNotPlaced;
        Request(now);
    }
    // The next one to send of a request; there must be one left.
    trTable& Take() { return m_tables[m_tables.size() - m_uTablesLeft--]; }

private:
    std::array<trTable, gknCount> m_tables;
    uint32_t m_uTablesLeft = 0;
    uint32_t m_uTablesAt = gknNotPlaced;
    tMuxTime m_nTableInterval = 0;
    tMuxTime m_nLastTables = 0;
    tMuxTime m_nTablesMayRepeat = 0;  // from when a request may send them again
    uint64_t m_uPacketsSinceTables = 0;
};
