#include "mpegmux/ksmuxm2t.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "common/ksmpgsyntax.h"
#include "common/kstspacket.h"

namespace {

constexpr uint32_t gknPESHeaderSizeMax = gknPESHeaderSize + 2 * KSCMPEGTime::gknFieldSize;
// An audio PES packet fills this many transport packets, and holds several frames.
constexpr uint32_t gknAudioPESPackets = 11;
constexpr uint32_t gknAudioPESSizeDefault = gknAudioPESPackets * gknTransportPayloadSizeMax;

constexpr tMuxTime gknPCRIntervalMax = 40 * gknMuxMillisecond;
constexpr tMuxTime gknPCRIntervalMin = 2 * gknMuxMillisecond;
// A PCR, the two tables and some payload.
constexpr uint32_t gknIntervalPacketsMin = 4;

// ISO 13818-1, 2.4.2.3 and annex A
constexpr uint32_t gknTransportBufferSize = 512;
// A packet's time is that of the byte that ends its PCR, or would; the rest of it comes after.
constexpr uint32_t gknPacketRestSize =
    gknTransportPacketSize - (gknTransportPCROffset + gknPCRSize);
constexpr double gkfMultiplexBufferSeconds = 0.004 + 1.0 / 750;
constexpr double gkfMultiplexRateMin = 1'856'000;

// A table in one packet: pointer_field, the section's header, a program map's own fields, the CRC.
constexpr uint32_t gknStreamsMax =
    (gknTransportPayloadSizeMax - gknPointerFieldSize - gknSectionHeaderSize -
     gknProgramMapFieldsSize - gknSectionCRCSize) /
    gknProgramMapEntrySize;

bool IsFreePID(uint32_t pid) {
    return pid >= kePIDFirstFree && pid < kePIDNull;
}

// The payload of a packet with one whole section.
template <class WriteBody>
std::vector<uint8_t> MakeSection(teTableID table, uint32_t extension, WriteBody writeBody) {
    std::vector<uint8_t> payload(gknTransportPayloadSizeMax);
    const std::span<uint8_t> section = std::span(payload).subspan(gknPointerFieldSize);
    KSCBitWriter body(section.subspan(gknSectionHeaderSize));
    writeBody(body);
    const uint32_t size =
        kclSectionEncode(section, table, extension, static_cast<uint32_t>(body.BytesWritten()));
    payload.resize(gknPointerFieldSize + size);
    return payload;
}

// A decoder can begin at a sequence header.
bool IsRandomAccess(const trMuxCut& cut) {
    return cut.stamped && KSCMPEGAUType(cut.kinds).Contains(KSCMPEGAUType::keKindSequenceHeader);
}

}  // namespace

KSCMuxTransportWriter::KSCMuxTransportWriter(const KSCMPEGStreamMPEG2TransportSettings& settings,
                                             std::span<KSCMuxTrack> tracks, KSCMuxSink& sink)
    : KSCMuxWriter(settings, tracks, sink),
      m_transport(settings),
      m_packets(sink, static_cast<uint8_t>(settings.GetSyncByte())) {
    for (KSCMuxTrack& track : tracks) {
        m_streams.push_back({.pid = m_packets.MakePID(track.PID()), .cut = {}});
        if (!m_pPCRTrack || (track.IsVideo() && !m_pPCRTrack->IsVideo()))
            m_pPCRTrack = &track;
    }
    if (!IsFreePID(settings.GetPCRPID())) {
        m_rPCRPID.number = m_pPCRTrack->PID();
        return;
    }
    m_rPCRPID.number = settings.GetPCRPID();
    const auto track = std::find_if(tracks.begin(), tracks.end(), [this](const KSCMuxTrack& each) {
        return each.PID() == m_rPCRPID.number;
    });
    m_pPCRTrack = track != tracks.end() ? &*track : nullptr;
}

// ---- Before the first packet ----

boolean_t KSCMuxTransportWriter::CheckSettings() const {
    if (m_settings.GetPackSize() != 0 && m_settings.GetPackSize() != gknPacketSize)
        return FailSettings("transport packets have 188 bytes");
    if (m_streams.size() > gknStreamsMax)
        return FailSettings("its program map has no room for so many streams");
    if (!IsFreePID(m_transport.GetProgramMapPID()) ||
        m_transport.GetProgramMapPID() == m_rPCRPID.number)
        return FailSettings("the program map PID is reserved or taken");
    if (m_transport.GetProgramNumber() == 0 || m_transport.GetProgramNumber() > UINT16_MAX)
        return FailSettings("the program number is out of range");
    for (const KSCMuxTrack& track : m_scheduler.Tracks()) {
        const uint32_t size = PacketSizeSetting(track);
        if (size != 0 && (size < gknPacketSizeMin || size > UINT16_MAX))
            return FailSettings("a packet size is out of range");
    }
    return TRUE;
}

trMuxBuffers KSCMuxTransportWriter::BuffersOf(const KSCMuxTrack& track) const {
    const trMuxFormat& format = track.Format();
    // The transport buffer always has room for one more packet, which a PCR may need.
    trMuxBuffers buffers{.mainSize = format.mainBufferSize,
                         .transportLevelMax = gknTransportBufferSize - 2 * gknPacketSize,
                         .transportSize = gknTransportBufferSize,
                         .transportLeakRate = format.transportLeakRate,
                         .packetRest = std::llround(gknPacketRestSize * m_fCyclesPerByte)};
    if (!track.IsVideo()) {
        buffers.mainSize -= gknPESHeaderSizeMax;
        return buffers;
    }
    // The model lets bytes leak on before they have left the transport buffer.
    const double size =
        std::max(format.multiplexLeakRate, gkfMultiplexRateMin) / 8 * gkfMultiplexBufferSeconds;
    buffers.multiplexSize =
        static_cast<uint32_t>(size) - gknTransportBufferSize - gknPESHeaderSizeMax;
    buffers.multiplexLeakRate = format.multiplexLeakRate;
    return buffers;
}

double KSCMuxTransportWriter::RateNeeded() const {
    constexpr double intervals = 1.0 * gknMuxSecond / gknPCRIntervalMax;
    double packets = gknIntervalPacketsMin * intervals;
    for (const KSCMuxTrack& track : m_scheduler.Tracks()) {
        // Every PES packet has a header, and may end in an almost empty transport packet.
        const double bytes = track.Format().peakRate / 8;
        const uint32_t size = PacketSizeSetting(track);
        const double pesPackets =
            track.Format().unitsPerSecond + (size != 0 ? 2 * bytes / size : 0);
        packets +=
            (bytes + pesPackets * gknPESHeaderSizeMax) / gknTransportPayloadSizeMax + pesPackets;
        // At a variable rate, any unit may bring another PCR.
        packets += m_bVariableRate ? track.Format().unitsPerSecond : 0;
    }
    return packets * gknPacketSize * 8;
}

boolean_t KSCMuxTransportWriter::EvBegin() {
    const double intervalBytes = gknPCRIntervalMax / m_fCyclesPerByte;
    if (intervalBytes < gknIntervalPacketsMin * gknPacketSize)
        return FailSettings("the mux rate is too low for the clock references and tables");
    m_uLookahead = static_cast<uint32_t>(intervalBytes);
    for (const KSCMuxTrack& track : m_scheduler.Tracks())
        m_uLookahead = std::max({m_uLookahead, PacketSizeSetting(track), gknAudioPESSizeDefault});
    m_clock.SetRate(m_rate.bps() / 8);

    // These three come before the first PCR, which is the start time. Until the second PCR, a
    // variable rate is not known, and may stretch them over as much as three quarters of an
    // interval.
    m_tables.Begin({MakeAssociationTable(), MakeProgramMap()}, m_fCyclesPerByte);
    m_tables.Request(m_clock.Now());
    while (m_tables.Left() > 0)
        PutTable();
    PutPrivateData();
    m_tables.SetLast(m_bVariableRate ? -gknPCRIntervalMax * 3 / 4
                                     : -std::llround(3 * gknPacketSize * m_fCyclesPerByte));
    return TRUE;
}

KSCMuxTransportTables::trTable KSCMuxTransportWriter::MakeAssociationTable() const {
    const auto body = [this](KSCBitWriter& bits) {
        if (IsFreePID(m_transport.GetNetworkPID())) {
            bits.Write(16, 0);
            kclTablePIDWrite(bits, m_transport.GetNetworkPID());
        }
        bits.Write(16, m_transport.GetProgramNumber());
        kclTablePIDWrite(bits, m_transport.GetProgramMapPID());
    };
    return {{kePIDAssociation},
            MakeSection(keTableAssociation, m_transport.GetTransportStreamID(), body)};
}

KSCMuxTransportTables::trTable KSCMuxTransportWriter::MakeProgramMap() const {
    const auto body = [this](KSCBitWriter& bits) {
        kclTablePIDWrite(bits, m_rPCRPID.number);
        kclNoDescriptorsWrite(bits);
        for (const KSCMuxTrack& track : m_scheduler.Tracks()) {
            bits.Write(8, track.Format().streamType);
            kclTablePIDWrite(bits, track.PID());
            kclNoDescriptorsWrite(bits);
        }
    };
    return {{m_transport.GetProgramMapPID()},
            MakeSection(keTableProgramMap, m_transport.GetProgramNumber(), body)};
}

void KSCMuxTransportWriter::PutPrivateData() {
    KSCMPEGSystemHeaderSettings header;
    header.SetFixedFlag(!m_bVariableRate);
    header.SetCSPSFlag(FALSE);

    uint8_t payload[gknTransportPayloadSizeMax];
    KSCBitWriter bits(payload);
    kclPrivateDataPrefixWrite(bits,
                              gknPacketPrefixSize + gknPrivateTimingSize + SystemHeaderSize());
    const KSCMPEGBitRate rate = m_bVariableRate ? KSCMPEGBitRate::Variable() : m_rate;
    kclPrivateTimingWrite(bits, rate.GetUnits(), Ticks(0));
    WriteSystemHeader(bits, header);
    m_packets.PutPadded(m_packets.NullPID(), {payload, bits.BytesWritten()}, false);
}

// ---- Intervals ----

// Inside an interval the tracks are advanced as the next packet is chosen; an interval begins with
// all of them advanced, and then its PCR.
boolean_t KSCMuxTransportWriter::Step(uint64_t consumable) {
    if (std::exchange(m_bAfterNull, false)) {
        if (const std::optional<boolean_t> run = PutNullRun())
            return *run;
    }
    // Mostly no run may begin, and that is asked first, without a call that returns an answer.
    if (const uint64_t most = RunLengthMax(consumable); most > 0) {
        if (const std::optional<boolean_t> run = PutRunAlone(most))
            return *run;
    }
    m_clock.Arrive();
    if (!m_clock.IsIntervalOver()) {
        NextPacket();
        return PutOtherPacket();
    }
    if (!m_scheduler.Advance(m_clock.Now()))
        return FALSE;
    // A last PCR says when the bytes before it arrive.
    m_bFinished = m_scheduler.IsDone();
    BeginInterval();
    NextPacket();
    return PutClockPacket();
}

inline void KSCMuxTransportWriter::NextPacket() {
    m_clock.NextPacket();
    m_tables.CountPackets(1);
}

void KSCMuxTransportWriter::BeginInterval() {
    m_clock.BeginInterval();
    if (m_bVariableRate) {
        PlanVariableInterval();
        return;
    }
    m_clock.PlanConstant(gknPCRIntervalMax, m_fCyclesPerByte);
    if (AreTablesDue(m_clock.End()))
        m_tables.Place(m_clock.Start(), m_clock.End(), m_clock.Packets());
}

// What becomes possible during an interval waits for the next one. So an interval ends at half the
// time that any track has left, and when a picture leaves its buffer, or a frame of audio that is
// short of time.
void KSCMuxTransportWriter::PlanVariableInterval() {
    const tMuxTime now = m_clock.Now();
    tMuxTime length = gknPCRIntervalMax;
    for (const KSCMuxTrack& track : m_scheduler.Tracks()) {
        if (track.IsDone())
            continue;
        const tMuxTime left = track.Deadline() - now;
        length = std::min(length, left / 2);
        if (track.IsVideo() || left < 2 * gknPCRIntervalMax)
            length = std::min(length, track.NextRemoval() - now);
    }
    const double fastest = gknPacketSize * m_fCyclesPerByte;
    const auto packetsTime = [fastest](double count) {
        return static_cast<tMuxTime>(std::ceil(count * fastest));
    };
    const tMuxTime lengthMin = std::max(gknPCRIntervalMin, packetsTime(gknIntervalPacketsMin));
    length = std::max(length, lengthMin);

    // The tables follow the PCR of an interval of at least three packets, so they take at most two
    // thirds of it. They wait for the next interval unless even the shortest would be too late for
    // them, and this one is cut short where it would be.
    const tMuxTime latest = m_tables.Latest();
    const bool tablesDue = now + length + lengthMin * 2 / 3 > latest;
    if (tablesDue)
        length = std::max(lengthMin, std::min(length, (latest - now) * 3 / 2));
    const uint32_t tables = tablesDue ? static_cast<uint32_t>(KSCMuxTransportTables::gknCount) : 0;
    // The first interval also sets the pace of the packets before it.
    const uint32_t wanted = std::max(PacketsWanted(now + length) + m_tables.Left() + tables,
                                     now == 0 ? gknIntervalPacketsMin : 0);
    const auto most = static_cast<uint32_t>(static_cast<double>(length) / fastest);
    m_clock.Plan(wanted > most ? packetsTime(most) : length, std::min(wanted, most));
    if (tablesDue)
        m_tables.Place(m_clock.Start(), m_clock.End(), m_clock.Packets());
}

uint32_t KSCMuxTransportWriter::PacketsWanted(tMuxTime end) const {
    // The PCR goes with payload if it can; not so when the tables may have to come before that.
    const bool mayInsert = m_settings.GetSystemInfoInsertionPeriod() != 0 ||
                           !m_settings.GetSystemInfoInsertionPreceding().IsEmpty();
    uint32_t packets = 1 + (mayInsert ? static_cast<uint32_t>(KSCMuxTransportTables::gknCount) : 0);
    for (const KSCMuxTrack& track : m_scheduler.Tracks()) {
        if (track.IsDone())
            continue;
        const auto [bytes, units] = track.Demand(end, m_uLookahead);
        if (bytes < std::min(gknTransportPayloadSizeMax, track.UnitRest()))
            continue;
        // Each PES packet ends in a transport packet that is not full.
        const uint32_t size = PacketSizeSetting(track);
        packets += bytes / gknTransportPayloadSizeMax + (track.IsVideo() ? units : 1) +
                   (size != 0 ? bytes / size : 0);
        packets -= &track == m_pPCRTrack && !mayInsert;
    }
    return packets;
}

// At a constant rate: whether the next interval would be too late for the tables, which follow its
// PCR.
bool KSCMuxTransportWriter::AreTablesDue(tMuxTime intervalEnd) const {
    const tMuxTime wait = std::llround(2 * gknPacketSize * m_fCyclesPerByte);
    return intervalEnd + wait > m_tables.Latest();
}

// ---- Packets ----

KSCMuxTransportWriter::trStream& KSCMuxTransportWriter::StreamOf(const KSCMuxTrack& track) {
    return m_streams[&track - m_scheduler.Tracks().data()];
}

// The payload that would fill the track's next packet. Plans its next PES packet if need be.
inline uint32_t KSCMuxTransportWriter::Wanted(const KSCMuxTrack& track, trStream& stream,
                                              bool withPCR) {
    // Mostly the PES packet goes on past the end of this one, and there is nothing to decide.
    const uint32_t room = gknTransportPayloadSizeMax - (withPCR ? gknAdaptationPCRSize : 0);
    if (stream.headerLeft == 0 && stream.payloadLeft >= room)
        return room;
    return WantedNearEdge(track, stream, withPCR);
}

uint32_t KSCMuxTransportWriter::WantedNearEdge(const KSCMuxTrack& track, trStream& stream,
                                               bool withPCR) {
    if (stream.headerLeft == 0 && stream.payloadLeft > 0 && MayEndEarly(track, stream, withPCR)) {
        // A B picture that a decoder times without a time stamp joins the packet.
        const trMuxUnit& next = track.Source().Units()[1];
        const bool joins =
            next.regular && KSCMPEGAUType(next.kinds).Contains(KSCMPEGAUType::keKindPictureB);
        stream.payloadLeft =
            joins ? stream.payloadLeft + static_cast<uint32_t>(next.end - next.begin) : 0;
    }
    if (stream.payloadLeft == 0) {
        const uint32_t setting = PacketSizeSetting(track);
        stream.open = track.IsVideo() && setting == 0 && track.Alignment() == 1;
        if (stream.open) {
            stream.cut = track.Cut(UINT32_MAX - gknPESHeaderSize, KSCMuxTrack::keCutAnywhere,
                                   PictureRest(track));
        } else if (setting != 0 || track.IsVideo()) {
            const uint32_t size = setting != 0 ? setting : UINT32_MAX;
            stream.cut = track.Cut(size - gknPESHeaderSize, track.IsVideo()
                                                                ? KSCMuxTrack::keCutEachUnit
                                                                : KSCMuxTrack::keCutBetweenUnits);
        } else {
            stream.cut =
                track.Cut(AudioPESSize(track) - gknPESHeaderSize, KSCMuxTrack::keCutAnywhere);
        }
        stream.headerLeft = PESHeaderSize(stream.cut, false);
        stream.payloadLeft = stream.cut.size;
    }
    return PayloadRoom(stream, withPCR);
}

// The payload that the next packet of the PES packet in progress has room for.
uint32_t KSCMuxTransportWriter::PayloadRoom(const trStream& stream, bool withPCR) {
    const bool withFlags = stream.headerLeft > 0 && IsRandomAccess(stream.cut);
    const uint32_t field = withPCR ? gknAdaptationPCRSize : withFlags ? gknAdaptationFlagsSize : 0;
    return std::min(stream.payloadLeft, gknTransportPayloadSizeMax - field - stream.headerLeft);
}

// What `Wanted` answers for a packet without a PCR where that changes nothing: where no PES packet
// is to be planned, nor one that has no length to end early.
std::optional<uint32_t> KSCMuxTransportWriter::SettledWanted(const trStream& stream) {
    if (stream.payloadLeft == 0 ||
        (stream.headerLeft == 0 && stream.open && stream.payloadLeft < gknTransportPayloadSizeMax))
        return std::nullopt;
    return PayloadRoom(stream, false);
}

// A video PES packet has no length, so it may end before the end of its picture. It does so rather
// than end in a transport packet with stuffing: the next one carries the rest of the picture and
// the time stamps of the picture after it. A picture with a sequence header still begins a PES
// packet of its own, where a decoder may begin.
bool KSCMuxTransportWriter::MayEndEarly(const KSCMuxTrack& track, const trStream& stream,
                                        bool withPCR) {
    const uint32_t room = gknTransportPayloadSizeMax - (withPCR ? gknAdaptationPCRSize : 0);
    if (!stream.open || stream.payloadLeft >= room)
        return false;
    const auto& units = track.Source().Units();
    return units.size() > 1 && track.Source().Position() >= units[0].mark + gknStartCodeSize &&
           !KSCMPEGAUType(units[1].kinds).Contains(KSCMPEGAUType::keKindSequenceHeader);
}

// The bytes to the end of the picture whose time stamps the next PES packet carries.
uint32_t KSCMuxTransportWriter::PictureRest(const KSCMuxTrack& track) {
    const auto& units = track.Source().Units();
    const uint64_t position = track.Source().Position();
    const bool inTail = position > units[0].mark && units.size() > 1;
    return static_cast<uint32_t>(units[inTail ? 1 : 0].end - position);
}

// Audio packets end where a transport packet does, so they need no stuffing. The PCR track leaves
// room for one PCR, and spans no more packets than an interval has, so that it holds at most one
// PCR when its packets follow each other.
uint32_t KSCMuxTransportWriter::AudioPESSize(const KSCMuxTrack& track) const {
    if (&track != m_pPCRTrack)
        return gknAudioPESSizeDefault;
    const uint32_t packets = std::clamp(m_clock.Packets(), 1u, gknAudioPESPackets);
    return packets * gknTransportPayloadSizeMax - gknAdaptationPCRSize;
}

boolean_t KSCMuxTransportWriter::PutClockPacket() {
    if (!m_pPCRTrack) {
        PutHeader(m_rPCRPID, {.withPCR = true});
        m_packets.PutPacket();
        return TRUE;
    }
    KSCMuxTrack& track = *m_pPCRTrack;
    trStream& stream = StreamOf(track);
    const uint32_t bytes =
        track.IsDone() ? 0 : m_scheduler.Grant(track, Wanted(track, stream, true));
    if (bytes > 0 && !(stream.headerLeft > 0 && WantsSystemInfo(stream.cut)))
        return PutPayload(track, stream, bytes, true);
    PutHeader(stream.pid, {.withPCR = true});
    m_packets.PutPacket();
    track.NoteTransportPacket(gknPacketSize);
    return TRUE;
}

[[gnu::always_inline]] inline boolean_t KSCMuxTransportWriter::PutOtherPacket() {
    m_tables.RequestAt(m_clock.Index(), m_clock.Now());
    KSCMuxScheduler::trTurn turn;
    const auto wanted = [this](const KSCMuxTrack& track, size_t index) {
        return Wanted(track, m_streams[index], false);
    };
    if (!m_scheduler.AdvanceAndChoose(m_clock.Now(), wanted, turn))
        return FALSE;
    trStream* const next = turn.track ? &m_streams[turn.index] : nullptr;
    if (m_tables.MayRepeat(m_clock.Now())) {
        const uint32_t period = m_settings.GetSystemInfoInsertionPeriod();
        if ((period != 0 && m_tables.PacketsSince() >= period) ||
            (next && next->headerLeft > 0 && WantsSystemInfo(next->cut)))
            m_tables.Request(m_clock.Now());
    }

    if (m_tables.Left() > 0) {
        PutTable();
    } else if (next) {
        return PutPayload(*turn.track, *next, turn.bytes, false);
    } else {
        m_packets.PutNullPacket();
        m_bAfterNull = true;
    }
    return TRUE;
}

// Mostly a null packet is followed by more, until the wait of a track ends. Those are put here, as
// `PutOtherPacket` would put them, but with the tracks only advanced at each, not weighed: none is
// asked while it waits. Nothing when it puts none.
std::optional<boolean_t> KSCMuxTransportWriter::PutNullRun() {
    if (m_tables.Left() > 0)
        return std::nullopt;
    const auto wanted = [this](const KSCMuxTrack&, size_t index) {
        return SettledWanted(m_streams[index]);
    };
    const tMuxTime until = m_scheduler.NoneChosenUntil(m_clock.Next(), wanted);
    const uint64_t period = m_settings.GetSystemInfoInsertionPeriod();
    uint32_t count = 0;
    // The interval's next PCR, the tables that it places, and those that the period asks for, go
    // in a packet of their own.
    for (; m_clock.Next() < until && !m_clock.IsIntervalOver() &&
           m_clock.Index() + 1 < m_tables.At() &&
           !(period != 0 && m_tables.MayRepeat(m_clock.Next()) &&
             m_tables.PacketsSince() + 1 >= period);
         ++count) {
        m_clock.Arrive();
        NextPacket();
        if (!m_scheduler.Advance(m_clock.Now()))
            return FALSE;
        m_packets.PutNullPacket();
    }
    if (count == 0)
        return std::nullopt;
    m_bAfterNull = true;
    return TRUE;
}

// Mostly a track that has just sent a packet of payload alone sends the next few as well, until
// another track's wait ends, its own PES packet or unit does, or its buffers fill. Those packets
// are put here, in a loop that asks only what may change from one to the next: the time, and the
// room in the track's buffers. What stays the same is asked once, before the first.
std::optional<boolean_t> KSCMuxTransportWriter::PutRunAlone(uint64_t most) {
    constexpr uint32_t bytes = gknTransportPayloadSizeMax;
    KSCMuxTrack& track = m_scheduler.Tracks()[m_uRunTrack];
    trStream& stream = m_streams[m_uRunTrack];
    const auto wanted = [this](const KSCMuxTrack&, size_t index) {
        return SettledWanted(m_streams[index]);
    };
    const tMuxTime until = m_scheduler.ChosenAloneUntil(m_clock.Next(), m_uRunTrack, bytes, wanted);
    // Once the other tracks have nothing to leak, they are advanced once, at the end, rather than
    // at each packet. Until then all are advanced together.
    bool othersWait = m_scheduler.HaveOthersNothingToLeak(m_uRunTrack);

    // The packets are decided first and then written, so that the writes, which might be to any
    // of the writer's fields for all that the compiler knows, do not keep it from holding them.
    tMuxTime advanced = m_clock.Now();
    uint32_t count = 0;
    for (; !othersWait && count < most && m_clock.Next() < until; ++count) {
        advanced = m_clock.Next();
        if (!m_scheduler.Advance(advanced))
            break;
        othersWait = m_scheduler.HaveOthersNothingToLeak(m_uRunTrack);
        if (track.BufferRoom() < bytes) {
            othersWait = false;
            break;
        }
        m_clock.Arrive();
        NextPacket();
        track.AddAlone(gknPacketSize, bytes);
    }
    // Then only the track advances, in a loop of its own.
    if (othersWait) {
        KSCMuxTransportClock::trRunTimes run = m_clock.BeginRun(until, advanced, most - count);
        track.AddRunAlone(gknPacketSize, bytes, run);
        m_clock.EndRun(run);
        m_tables.CountPackets(run.taken);
        advanced = run.advanced;
        count += run.taken;
    }
    if (count == 0)
        return std::nullopt;
    PutDecidedRun(track, stream, count);
    return m_scheduler.Advance(advanced);
}

// The most packets that a run of the track of the latest payload may have, judged by what does
// not change during it; 0 when it may have none. Each packet comes before the interval's next PCR
// and before the tables, the payload of each lies inside the track's unit, not at its end, and the
// sink has room for it in place.
uint64_t KSCMuxTransportWriter::RunLengthMax(uint64_t consumable) const {
    const uint32_t index = m_clock.Index();
    if (m_uRunTrack == gknNoRun || m_tables.Left() > 0 || index >= m_clock.Packets() ||
        m_tables.At() <= index + 1)
        return 0;
    const KSCMuxTrack& track = m_scheduler.Tracks()[m_uRunTrack];
    const trStream& stream = m_streams[m_uRunTrack];
    constexpr uint32_t bytes = gknTransportPayloadSizeMax;
    if (stream.headerLeft > 0 || track.IsDone() || !track.HoldsAlone(bytes, m_clock.Next()))
        return 0;
    uint64_t most = std::min<uint64_t>(m_clock.Packets() - index, m_tables.At() - index - 1u);
    if (const uint64_t period = m_settings.GetSystemInfoInsertionPeriod(); period != 0)
        most = std::min(most, period - std::min(period, m_tables.PacketsSince() + 1));
    return std::min({most, uint64_t{stream.payloadLeft / bytes}, consumable / bytes,
                     (track.UnitRest() - uint64_t{1}) / bytes,
                     uint64_t{m_sink.CountInPlace(gknPacketSize)}});
}

// Writes the `count` packets of a run that has been decided, and consumes their payloads.
void KSCMuxTransportWriter::PutDecidedRun(KSCMuxTrack& track, trStream& stream, uint32_t count) {
    constexpr uint32_t bytes = gknTransportPayloadSizeMax;
    m_packets.PutPayloadsAlone(stream.pid, track.Source().Data(), count);
    stream.payloadLeft -= count * bytes;
    track.ConsumeAlone(uint64_t{count} * bytes);
}

[[gnu::always_inline]] inline boolean_t KSCMuxTransportWriter::PutPayload(KSCMuxTrack& track,
                                                                          trStream& stream,
                                                                          uint32_t bytes,
                                                                          bool withPCR) {
    const uint32_t headerSize = std::exchange(stream.headerLeft, 0);
    m_uRunTrack = static_cast<size_t>(&stream - m_streams.data());
    if (headerSize == 0 && !withPCR && bytes == gknTransportPayloadSizeMax)
        m_packets.PutPayloadAlone(stream.pid, track.Source().Data());
    else
        PutPayloadWithHeaders(track, stream, bytes, headerSize, withPCR);
    stream.payloadLeft -= bytes;
    track.NoteTransportPacket(gknPacketSize);
    return track.Deliver(bytes, {.start = m_clock.Next(), .headerSize = headerSize});
}

void KSCMuxTransportWriter::PutPayloadWithHeaders(const KSCMuxTrack& track, trStream& stream,
                                                  uint32_t bytes, uint32_t headerSize,
                                                  bool withPCR) {
    PutHeader(stream.pid, {.payloadSize = headerSize + bytes,
                           .unitStart = headerSize > 0,
                           .withPCR = withPCR,
                           .randomAccess = headerSize > 0 && IsRandomAccess(stream.cut)});
    if (headerSize > 0) {
        uint8_t header[gknPESHeaderSizeMax];
        KSCBitWriter bits(header);
        WritePESHeader(bits, track, stream.cut, false, 0, !stream.open);
        m_packets.Append({header, headerSize});
    }
    m_packets.Append({track.Source().Data(), bytes});
    m_packets.PutPacket();
}

void KSCMuxTransportWriter::PutTable() {
    KSCMuxTransportTables::trTable& table = m_tables.Take();
    m_packets.PutPadded(table.pid, table.payload, true);
}

void KSCMuxTransportWriter::PutHeader(KSCMuxTransportPackets::trPID& pid,
                                      KSCMuxTransportPackets::trPacket packet) {
    if (packet.withPCR)
        packet.pcrCycles = Cycles(m_clock.Now());
    m_packets.PutHeader(pid, packet);
}
