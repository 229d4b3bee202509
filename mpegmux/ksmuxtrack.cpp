/*
 * Works out how many bytes of one elementary stream the next packet may take, and when, and checks
 * the decoder's buffers as packets are placed. A cut starts at the source's Position(), which
 * Account and Witness read but do not move, so they belong before the packet's bytes are consumed.
 * After KeepTo a buffer model limits what is sent; after KeepPace bytes are released by time, and
 * a second model only reports overflow. Demand needs at least one unit in the source.
 */
#include "mpegmux/ksmuxtrack.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/ksformat.h"
#include "common/ksmpgtime.h"

namespace {

// No byte stays in the decoder for more than a second.
constexpr tMuxTime gknLeadMax = gknMuxSecond - 2 * KSCMuxTrack::gknGuard;

uint32_t StampSize(tMuxTime pts, tMuxTime dts) {
    return KSCMPEGTime::gknFieldSize * (pts == dts ? 1 : 2);
}

}  // namespace

uint32_t trMuxCut::StampSize() const {
    return stamped ? ::StampSize(pts, dts) : 0;
}

// An alignment of 0 becomes 1, which AlignedEnd takes for none; it divides by this value.
KSCMuxTrack::KSCMuxTrack(std::unique_ptr<KSCMuxSource> source, uint32_t streamID, uint32_t pid,
                         uint32_t alignment)
    : m_pSource(std::move(source)),
      m_uStreamID(streamID),
      m_uPID(pid),
      m_uAlignment(std::max(alignment, 1u)) {}

// The published units must reach beyond the packet, or beyond the span that a packet may cover,
// unless no more will come. Even a finished source must have settled first.
bool KSCMuxTrack::Knows(uint32_t bytes) const {
    return m_pSource->IsSettled() &&
           (KnownSize() > bytes || KnownSpan() > gknPacketSpan || m_pSource->IsFinished());
}

// The span stays known while the first unit left is one of those that lie more than a packet's
// span before the last.
uint64_t KSCMuxTrack::KnownMargin(uint32_t bytes) const {
    if (m_pSource->IsFinished())
        return UINT64_MAX;
    const uint64_t size = KnownSize();
    // One byte less than the surplus, since Knows asks for more than `bytes`: with 1000 known and
    // 300 asked, 699 may go, which leaves 301.
    uint64_t margin = size > bytes ? size - bytes - 1 : 0;
    const auto& units = m_pSource->Units();
    if (units.empty())
        return margin;
    const tMuxTime latest = units.back().dts - gknPacketSpan;
    const uint64_t position = m_pSource->Position();
    uint64_t end = position;
    for (const trMuxUnit& unit : units) {
        if (unit.dts >= latest)
            break;
        end = unit.end;
    }
    // One byte of the last early unit has to stay, because Consume drops a unit once its end is
    // reached. Either test satisfies Knows, so the larger margin holds.
    return end > position ? std::max(margin, end - position - 1) : margin;
}

uint64_t KSCMuxTrack::KnownSize() const {
    const auto& units = m_pSource->Units();
    return units.empty() ? 0 : units.back().end - m_pSource->Position();
}

tMuxTime KSCMuxTrack::KnownSpan() const {
    const auto& units = m_pSource->Units();
    return units.empty() ? 0 : units.back().dts - units.front().dts;
}

void KSCMuxTrack::KeepTo(const trMuxBuffers& buffers) {
    m_model.emplace(buffers);
    m_nLead = gknLeadMax;
}

void KSCMuxTrack::KeepPace(const trMuxBuffers& buffers) {
    const double cyclesPerByte = kclMuxDuration(1, Format().peakRate);
    // The lead lasts as long as 85 % of the main buffer takes at the peak rate: about 104 ms for
    // 229,376 bytes at 15 Mbit/s.
    m_nLead = std::min(static_cast<tMuxTime>(0.85 * buffers.mainSize * cyclesPerByte), gknLeadMax);
    if (Format().constantRate) {
        // Byte 0 is due a lead before the front unit's DTS, so the source must hold a unit by now.
        // Later bytes follow at the peak rate.
        m_nPaceStart = m_pSource->Units().front().dts - m_nLead;
        m_fCyclesPerByte = cyclesPerByte;
    }
    m_witness.emplace(buffers);
}

trMuxCut KSCMuxTrack::Cut(uint32_t room, teCut style, uint32_t limit) const {
    const auto& units = m_pSource->Units();
    const uint64_t position = m_pSource->Position();
    uint64_t reach = AlignedEnd(std::min(room, limit));
    uint64_t end = position;
    trMuxCut cut;
    for (const trMuxUnit& unit : units) {
        const bool follows = unit.begin > position;
        // A packet carries one set of time stamps, so once it has them, a unit whose time does not
        // follow regularly from the one before has to wait for the next packet.
        if (follows && (style == keCutEachUnit || unit.dts - units.front().dts > gknPacketSpan ||
                        (cut.stamped && !unit.regular)))
            break;

        const bool hasMark = unit.mark >= position;
        // Time stamps come out of the room but not out of the limit. The room must be large enough
        // for them, as the subtraction is unsigned.
        if (hasMark && !cut.stamped)
            reach = std::min(reach, AlignedEnd(room - StampSize(unit.pts, unit.dts)));
        // Readers disagree on whose time stamps they are when a packet ends between a unit's first
        // byte and the end of its mark, so that happens only to headers longer than a packet.
        if (hasMark && unit.mark + gknStartCodeSize > reach) {
            // A later unit is left whole to the next packet. A first one gives up only its
            // headers: with position 0, reach 2000 and a mark at 1998, the packet ends at 1998 and
            // has no time stamps.
            end = follows ? end : std::min(reach, unit.mark);
            break;
        }
        // In this style only the unit at the front may be split; a later one goes in whole or not
        // at all.
        if (follows && style == keCutBetweenUnits && unit.end > reach)
            break;

        if (hasMark && !cut.stamped)
            cut = {.kinds = cut.kinds, .stamped = true, .pts = unit.pts, .dts = unit.dts};
        if (unit.begin >= position)
            cut.kinds |= unit.kinds;
        end = std::min(unit.end, reach);
        if (end == reach)
            break;
    }
    cut.size = static_cast<uint32_t>(end - position);
    return cut;
}

// An alignment that would waste half of the packet, or cut off the end of the unit, is passed over.
uint64_t KSCMuxTrack::AlignedEnd(uint32_t size) const {
    const uint64_t end = m_pSource->Position() + size;
    if (m_uAlignment == 1 || m_uAlignment > size / 2)
        return end;
    const uint64_t unitEnd = m_pSource->Units().front().end;
    // Stream positions are aligned, not sizes: from position 100 with size 1000 and alignment 384,
    // the end 1100 falls back to 768, but only to 900 if the front unit ends there.
    return std::max(end - end % m_uAlignment, unitEnd <= end ? unitEnd : 0);
}

tMuxTime KSCMuxTrack::ReadyAt(uint32_t bytes) const {
    return std::max(ReleaseTime(bytes), m_model ? m_model->RoomAt(bytes) : m_nNow);
}

KSCMuxTrack::trDemand KSCMuxTrack::Demand(tMuxTime end, uint32_t limit) const {
    return Released(m_model ? std::min(limit, m_model->RoomUntil(end)) : limit);
}

// The bytes, up to the limit and the span of a packet, that it is no longer too early for.
KSCMuxTrack::trDemand KSCMuxTrack::Released(uint32_t limit) const {
    const auto& units = m_pSource->Units();
    const uint64_t position = m_pSource->Position();
    tMuxTime lastDTS = units.front().dts + gknPacketSpan;
    if (m_fCyclesPerByte > 0) {
        const double due = static_cast<double>(m_nNow - m_nPaceStart) / m_fCyclesPerByte;
        // Sending ahead of the pace makes the difference negative, so it is clamped to zero before
        // the conversion to unsigned.
        limit = static_cast<uint32_t>(std::clamp<double>(due - position, 0, limit));
    } else {
        lastDTS = std::min(lastDTS, m_nNow + m_nLead);
    }
    if (limit > 0 && UnitInHandHolds(limit, lastDTS))
        return {.bytes = limit, .units = 1};

    trDemand released;
    for (auto unit = units.begin(); released.bytes < limit && unit != units.end(); ++unit) {
        if (unit->dts > lastDTS)
            break;
        // A unit that is only partly released counts too: with 400 and then 900 bytes left in two
        // units and a limit of 1000, the result is 1000 bytes and 2 units.
        released.bytes = static_cast<uint32_t>(std::min<uint64_t>(unit->end - position, limit));
        ++released.units;
    }
    return released;
}

tMuxTime KSCMuxTrack::ReleaseTime(uint32_t bytes) const {
    const uint64_t end = m_pSource->Position() + bytes;
    // The extra cycle makes up for rounding down: without it, Released at this very time could
    // still find the last byte not due.
    if (m_fCyclesPerByte > 0)
        return m_nPaceStart + std::llround(static_cast<double>(end) * m_fCyclesPerByte) + 1;
    // The first unit that ends at or after them, or else the last. Mostly it is the first, so the
    // walk asks nothing of the units that it does not reach.
    const auto& units = m_pSource->Units();
    auto last = units.begin();
    while (last->end < end && std::next(last) != units.end())
        ++last;
    return last->dts - m_nLead;
}

boolean_t KSCMuxTrack::Account(uint32_t bytes, tMuxTime start, double cyclesPerByte,
                               uint32_t headerSize) {
    const uint64_t position = m_pSource->Position();
    const uint64_t end = position + bytes;
    const auto& units = m_pSource->Units();
    for (auto each = units.begin(); each != units.end(); ++each) {
        const trMuxUnit& unit = *each;
        if (unit.begin >= end)
            break;
        if (unit.begin >= position) {
            if (unit.end - unit.begin > m_model->MainSize())
                return FailTooLarge(m_pSource->CountUnitsConsumed() + (each - units.begin()) + 1,
                                    unit.end - unit.begin);
            // The model gets a time a guard after the DTS, and the test below uses one a guard
            // before it, so both lean to the strict side.
            m_model->BeginUnit(unit.dts + gknGuard);
        }
        const uint64_t share = std::min(unit.end, end) - std::max(unit.begin, position);
        // The header is charged to the unit that holds the packet's first byte: 1000 bytes from
        // position 500, over units that meet at 800, add 300 plus the header, then 700.
        m_model->Add(static_cast<uint32_t>(share) + (unit.begin <= position ? headerSize : 0));
        if (unit.end > end)
            break;

        const double transfer = static_cast<double>(unit.end - position) * cyclesPerByte;
        if (start + std::llround(transfer) + m_model->Latency() > unit.dts - gknGuard)
            return FailLate();
    }
    return TRUE;
}

boolean_t KSCMuxTrack::Witness(uint32_t bytes, const trMuxArrival& arrival) {
    const uint32_t total = bytes + arrival.headerSize;
    const auto transfer = static_cast<tMuxTime>(std::llround(total * arrival.cyclesPerByte));
    // Asked before the loop below adds anything, as the total already stands for this packet's
    // bytes.
    const KSCMuxBufferModel::teBuffer buffer =
        m_witness->OverflowWith(total, arrival.start, arrival.start + transfer);
    if (buffer != KSCMuxBufferModel::keBufferNone)
        return FailOverflow(buffer);

    const uint32_t headerSize = arrival.headerSize;
    const uint64_t position = m_pSource->Position();
    const uint64_t end = position + bytes;
    for (const trMuxUnit& unit : m_pSource->Units()) {
        if (unit.begin >= end)
            break;
        // The bare DTS, without the guard that Account adds.
        if (unit.begin >= position)
            m_witness->BeginUnit(unit.dts);
        const uint64_t share = std::min(unit.end, end) - std::max(unit.begin, position);
        m_witness->Add(static_cast<uint32_t>(share) + (unit.begin <= position ? headerSize : 0));
        if (unit.end > end)
            break;
    }
    return TRUE;
}

boolean_t KSCMuxTrack::FailTooLarge(uint64_t number, uint64_t size) const {
    return m_pSource->Fail(
        keErrorBadSize,
        kclFormatString("%s %llu in decoding order has %llu bytes, more than the decoder's buffer "
                        "of %u; a fixed interleave ignores it",
                        IsVideo() ? "picture" : "audio frame", (unsigned long long)number,
                        (unsigned long long)size, m_model->MainSize())
            .c_str());
}

boolean_t KSCMuxTrack::FailStarved() const {
    return m_pSource->Fail(keErrorRange,
                           kclFormatString("at this mux rate a fixed interleave would starve the "
                                           "decoder of %s %llu in decoding order",
                                           IsVideo() ? "picture" : "audio frame",
                                           (unsigned long long)m_pSource->CountUnitsConsumed() + 1)
                               .c_str());
}

boolean_t KSCMuxTrack::FailOverflow(KSCMuxBufferModel::teBuffer buffer) const {
    const char* name = buffer == KSCMuxBufferModel::keBufferTransport   ? "transport buffer"
                       : buffer == KSCMuxBufferModel::keBufferMultiplex ? "multiplex buffer"
                                                                        : "buffer";
    return m_pSource->Fail(
        keErrorRange,
        kclFormatString("at this mux rate a fixed interleave would overflow the decoder's %s at "
                        "%.6f s, with %s %llu in decoding order",
                        name, static_cast<double>(m_nNow) / gknMuxSecond,
                        IsVideo() ? "picture" : "audio frame",
                        (unsigned long long)m_pSource->CountUnitsConsumed() + 1)
            .c_str());
}

boolean_t KSCMuxTrack::FailLate() const {
    // Zero means that there is no rate to suggest.
    if (m_uDefaultRate == 0)
        return m_pSource->Fail(keErrorRange, "the mux rate is too low to deliver it in time");
    return m_pSource->Fail(
        keErrorRange,
        kclFormatString("the mux rate is too low to deliver it in time; without a rate it takes "
                        "%llu bit/s for these inputs",
                        static_cast<unsigned long long>(m_uDefaultRate))
            .c_str());
}
