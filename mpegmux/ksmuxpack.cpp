/*
 * Lays out the packets of all tracks in packs, as a program stream or an MPEG-1 system stream.
 * Each Step asks the scheduler which track has its turn at the present clock and writes one packet
 * of it, or closes, skips or pads when no track has one. Time follows from output: bytes put move
 * m_clock on, and m_clock supplies both the SCR of a pack and the arrival times reported to the
 * track. m_uPackUsed counts the bytes of the open pack, and 0 means that none is open. The
 * geometry functions subtract unsigned sizes and count on settings that CheckSettings accepts.
 */
#include "mpegmux/ksmuxpack.h"

#include <utility>

#include "common/ksbyteorder.h"
#include "common/ksformat.h"
#include "common/ksmpgsyntax.h"

namespace {

// Some readers, our own among them, refuse longer packets.
constexpr uint32_t gknPacketSizeLimit = 16382;
constexpr uint32_t gknPackSizeLimit = 1 << 20;

// Where the settings leave the size open.
constexpr uint32_t gknPacketSizeDefault = 2034;

constexpr uint32_t gknPacketHeaderSizeMax = 22;
constexpr uint32_t gknPaddingSizeMin = 8;
// A gap up to this length goes into the packet's own header, a longer one becomes a padding
// packet. Below gknPaddingSizeMin - 1 this would leave gaps that fit neither way.
constexpr uint32_t gknStuffingMax = 16;
constexpr tMuxTime gknSCRIntervalMax = 690 * gknMuxMillisecond;

// ISO 11172-1, 2.4.6; ISO 13818-1, 2.7.9
constexpr double gkfCSPSPacketsPerSecond = 300;
constexpr double gkfCSPSRateThreshold = 4'500'000;

}  // namespace

// ---- The geometry ----

std::string KSCMuxPackWriter::BufferFieldsOf(const KSCMuxTrack& track) const {
    const bool system = m_settings.GetType() == KSCMPEGStreamSettings::keTypeMPEG1System;
    return kclFormatString(", and the %s stream's STD buffer fields %u",
                           system ? "system" : "program", STDBufferOf(track).GetSTDBufferSize());
}

boolean_t KSCMuxPackWriter::CheckSettings() const {
    const uint32_t packSize = m_settings.GetPackSize();
    // PackRoom and PacketsPerPack subtract the headers from the pack size unsigned, so a pack too
    // small for them would wrap.
    if (IsPackSizeFixed() && (packSize > gknPackSizeLimit ||
                              packSize < PackHeaderSize() + SystemHeaderSize() + gknPacketSizeMin))
        return FailSettings("the pack size is out of range");
    for (const KSCMuxTrack& track : m_scheduler.Tracks()) {
        const uint32_t size = PacketSizeSetting(track);
        if (size != 0 && (size < gknPacketSizeMin || size > gknPacketSizeLimit))
            return FailSettings("a packet size is out of range");
    }
    return TRUE;
}

// A count of 0 leaves it to the pack size, and packets too long to be written are divided.
uint32_t KSCMuxPackWriter::PacketsPerPack() const {
    const uint32_t count = m_settings.GetPacketsPerPack();
    if (!IsPackSizeFixed())
        return std::max(count, 1u);
    const uint32_t room = m_settings.GetPackSize() - PackHeaderSize();
    const uint32_t most = room / gknPacketSizeMin;
    // The lower bound is the room over the packet limit, rounded up: a room of 40000 gives 39999 /
    // 16382 + 1 = 3, so a setting of 1 or 2 becomes 3.
    return count == 0 ? most : std::clamp(count, (room - 1) / gknPacketSizeLimit + 1, most);
}

uint32_t KSCMuxPackWriter::UsualPacketSize(uint32_t setting) const {
    if (!IsPackSizeFixed())
        return setting != 0 ? setting : gknPacketSizeDefault;
    const uint32_t room = m_settings.GetPackSize() - PackHeaderSize();
    if (setting != 0)
        return std::min(setting, room);
    // With a room of 6000 and a setting of three packets per pack, an open size becomes 2000.
    return m_settings.GetPacketsPerPack() != 0 ? room / PacketsPerPack()
                                               : std::min(room, gknPacketSizeDefault);
}

uint32_t KSCMuxPackWriter::PacketSizeMax() const {
    double size = 0;
    for (const KSCMuxTrack& track : m_scheduler.Tracks())
        size = std::max(size, BytesPerPacket(track));
    return static_cast<uint32_t>(size) + gknPacketSizeMin;
}

trMuxBuffers KSCMuxPackWriter::BuffersOf(const KSCMuxTrack& track) const {
    // Some readers count a sequence end code with the picture after it.
    const uint32_t reserve = track.IsVideo() ? gknStartCodeSize : 0;
    return {.mainSize = STDBufferOf(track).GetSTDBufferSize() - reserve};
}

double KSCMuxPackWriter::PackSizeMax() const {
    // The factor 1.0 makes the product a double, so large packs of many packets cannot overflow 32
    // bits.
    return IsPackSizeFixed() ? m_settings.GetPackSize()
                             : 1.0 * PacketsPerPack() * PacketSizeMax() + SystemHeaderSize();
}

// A packet of the track, with its share of the pack's header and padding.
double KSCMuxPackWriter::BytesPerPacket(const KSCMuxTrack& track) const {
    const uint32_t packet = UsualPacketSize(PacketSizeSetting(track));
    if (!IsPackSizeFixed())
        return packet + PackHeaderSize();
    const uint32_t packSize = m_settings.GetPackSize();
    // The usual size never exceeds the room, so the quotient is at least 1. In a pack of 8192 with
    // 8178 bytes of room, three packets of 2500 fit if the count allows, and each is charged 8192
    // / 3, about 2731 bytes.
    return 1.0 * packSize / std::min(PacketsPerPack(), (packSize - PackHeaderSize()) / packet);
}

// In bit/s, at its peak.
double KSCMuxPackWriter::RateOf(const KSCMuxTrack& track) const {
    const trMuxFormat& format = track.Format();
    const double headerSize = gknPacketHeaderSizeMax + SystemHeaderSize();
    const double packet = UsualPacketSize(PacketSizeSetting(track));
    // Headers are taken at their largest, yet a packet counts for at least a quarter of its size,
    // which keeps the payload above zero for small packets.
    const double payload = std::min(std::max(packet - headerSize - track.Alignment(), packet / 4),
                                    0.6 * format.stdBufferSize);

    // Packets are short when the stream is slow, and small field pictures have one each.
    double packets =
        format.peakRate / 8 / payload + 1.0 * gknMuxSecond / KSCMuxTrack::gknPacketSpan;
    if (format.streamType == KSCMPEGStreamElementarySettings::keStreamTypeMPEG2Video)
        packets = std::max(packets, 2 * format.unitsPerSecond);

    // A system header before a unit ends the pack before it.
    const bool endsPacks = IsPackSizeFixed() && PacketsPerPack() > 1 &&
                           !m_settings.GetSystemInfoInsertionPreceding().IsEmpty();
    // Ending a pack early can waste nearly all of it, so each unit is then charged a whole pack.
    const double perUnit = endsPacks ? m_settings.GetPackSize() : PackHeaderSize() + headerSize;
    return 8 * (packets * BytesPerPacket(track) + format.unitsPerSecond * perUnit);
}

double KSCMuxPackWriter::RateNeeded() const {
    const auto tracks = m_scheduler.Tracks();
    double total = 0;
    // Even for slow tracks, the largest pack must go out within one packet span.
    double least = 8 * PackSizeMax() * gknMuxSecond / KSCMuxTrack::gknPacketSpan;
    for (const KSCMuxTrack& track : tracks) {
        total += RateOf(track);
        // Half a buffer must outlast a packet of every track.
        const double seconds = 4.0 * track.Format().stdBufferSize / track.Format().peakRate;
        // Half of a 200000 byte buffer lasts 4.0 * 200000 / 8000000 = 0.1 s at 8 Mbit/s. Two
        // tracks at 2000 bytes per packet then need 8 * 2000 * 2 / 0.1 = 320000 bit/s.
        least = std::max(least, 8 * BytesPerPacket(track) * tracks.size() / seconds);
    }
    return std::max(total, least);
}

bool KSCMuxPackWriter::IsConstrained() const {
    const double rate = m_rate.bps();
    const double packetsMax = gkfCSPSPacketsPerSecond * std::max(1.0, rate / gkfCSPSRateThreshold);
    const auto tracks = m_scheduler.Tracks();
    return std::all_of(tracks.begin(), tracks.end(), [&](const KSCMuxTrack& track) {
        // Every packet may come with a padding packet.
        const uint32_t size = PacketSizeSetting(track);
        // At 9 Mbit/s the limit is 600 packets per second, 540 with the margin, so 2250000 / size
        // must not exceed 540 and packets need at least 4167 bytes. An open size gives no such
        // bound and fails.
        return size != 0 && 2 * rate / 8 / UsualPacketSize(size) <= 0.9 * packetsMax &&
               STDBufferOf(track).GetSTDBufferSize() <= track.Format().stdBufferSizeCSPS;
    });
}

boolean_t KSCMuxPackWriter::EvBegin() {
    // Each pack carries one SCR, so the time the largest pack takes to go out bounds the distance
    // between two.
    if (PackSizeMax() * m_fCyclesPerByte > gknSCRIntervalMax)
        return FailSettings("the mux rate is too low for packs of this size");
    m_clock.SetRate(m_rate.bps() / 8);
    m_header.SetFixedFlag(!m_bVariableRate && GapAfterPack() == 0);
    m_header.SetCSPSFlag(IsConstrained());
    return TRUE;
}

// ---- The next packet ----

// What is left of the pack that is open or about to be.
uint32_t KSCMuxPackWriter::PackRoom() const {
    if (!IsPackSizeFixed())
        return UINT32_MAX;
    // Before the pack is open its headers are counted already, so a cut made now still fits once
    // OpenPack has written them.
    const uint32_t headers = PackHeaderSize() + (m_bSystemHeaderDue ? SystemHeaderSize() : 0);
    return m_settings.GetPackSize() - (m_uPackUsed > 0 ? m_uPackUsed : headers);
}

// Never leaves the pack a rest that is too small for a padding packet.
uint32_t KSCMuxPackWriter::PacketRoom(uint32_t setting) const {
    const uint32_t size = UsualPacketSize(setting);
    const uint32_t room = PackRoom();
    // With a usual size of 2000 and a room of 2005 the packet takes all 2005, since 5 bytes could
    // not hold a padding packet.
    if (size + gknPaddingSizeMin <= room)
        return size;
    return room <= gknPacketSizeLimit ? room : room - gknPacketSizeMin;
}

trMuxCut KSCMuxPackWriter::CutOf(const KSCMuxTrack& track, uint32_t limit) const {
    // Where it costs no padding, every picture gets a packet and time stamps of its own.
    const uint32_t setting = PacketSizeSetting(track);
    const bool eachUnit = track.IsVideo() && setting == 0 && !IsPackSizeFixed();
    return track.Cut(PacketRoom(setting) - PacketHeaderSize({}, !track.HasBegun()),
                     eachUnit ? KSCMuxTrack::keCutEachUnit : KSCMuxTrack::keCutAnywhere, limit);
}

tMuxTime KSCMuxPackWriter::NextTurn() const {
    // Measures packets as Step does, so that the time predicted here agrees with the choice made
    // there.
    return m_scheduler.NextTurn([this](const KSCMuxTrack& track) { return CutOf(track).size; });
}

boolean_t KSCMuxPackWriter::Step(uint64_t) {
    if (m_scheduler.IsDone()) {
        PutEnd();
        return TRUE;
    }
    KSCMuxScheduler::trTurn turn;
    if (!m_scheduler.AdvanceAndChoose(
            m_clock.Now(), [this](const KSCMuxTrack& track) { return CutOf(track).size; }, turn))
        return FALSE;
    const bool betweenPacks = m_uPackUsed == 0;
    if (!turn.track) {
        // An idle pack of open size is closed first, and the next step skips or pads. A fixed pack
        // that is open has to be filled, so it is padded at once.
        if (!betweenPacks && !IsPackSizeFixed())
            ClosePack();
        else if (!betweenPacks || !SkipIdleTime())
            PadIdleTime();
        return TRUE;
    }

    trMuxCut cut = CutOf(*turn.track);
    // The scheduler may grant fewer bytes than the packet could hold, and the cut is then made
    // again within the grant.
    if (cut.size > turn.bytes)
        cut = CutOf(*turn.track, turn.bytes);
    if (WantsSystemInfo(cut) && !(betweenPacks && m_bSystemHeaderDue)) {
        // The next step chooses again, with less room.
        if (!betweenPacks)
            ClosePack();
        // Set after ClosePack, which overwrites the flag from the insertion period. With no pack
        // open and the flag set, the next step passes the test above and cannot loop here.
        m_bSystemHeaderDue = true;
        return TRUE;
    }
    return PutPacket(*turn.track, cut);
}

// ---- Writing ----

// At a variable rate the next pack simply comes later.
bool KSCMuxPackWriter::SkipIdleTime() {
    if (!m_bVariableRate || m_uPackCount == 0)
        return false;
    // Waits no longer than the SCR interval allows, even if no track has a turn until later.
    const tMuxTime time = std::min(NextTurn(), m_nLastSCR + gknSCRIntervalMax);
    if (time <= m_clock.Now())
        return false;
    // Rounded up to a whole tick, so the clock never lands before the time wanted.
    m_clock.Set((time + gknMuxTick - 1) / gknMuxTick * gknMuxTick);
    return true;
}

void KSCMuxPackWriter::PadIdleTime() {
    const uint32_t setting = PacketSizeSetting(m_scheduler.Tracks().front());
    uint32_t size = PacketRoom(setting);
    if (!IsPackSizeFixed()) {
        const double idle = static_cast<double>(NextTurn() - m_clock.Now()) / m_fCyclesPerByte;
        // At a constant rate the padding lasts as long as the idle time, within the packet's
        // bounds. At a variable rate the smallest packet will do, as it only has to carry a new
        // pack.
        size = static_cast<uint32_t>(
            std::clamp<double>(m_bVariableRate ? 0 : idle, gknPaddingSizeMin, size));
    }
    OpenPack();
    PutPadding(size);
    if (!IsPackSizeFixed() || ++m_uPacketCount == PacketsPerPack() || PackRoom() < gknPacketSizeMin)
        ClosePack();
}

void KSCMuxPackWriter::OpenPack() {
    if (m_uPackUsed > 0)
        return;
    uint8_t header[gknHeaderSpace];
    KSCBitWriter bits(header);
    // The SCR is the clock before any byte of the pack is put, and SkipIdleTime measures its
    // interval from it.
    m_nLastSCR = m_clock.Now();
    WritePackHeader(bits, m_nLastSCR);
    if (std::exchange(m_bSystemHeaderDue, false))
        WriteSystemHeader(bits, m_header);
    Put({header, bits.BytesWritten()});
}

void KSCMuxPackWriter::ClosePack() {
    // Must come before m_uPackUsed is cleared, since PackRoom reads it. A full pack gives 0, for
    // which PutPadding writes nothing.
    if (IsPackSizeFixed())
        PutPadding(PackRoom());
    m_clock.Advance(GapAfterPack());
    m_uPackUsed = 0;
    m_uPacketCount = 0;
    ++m_uPackCount;
    const uint32_t period = m_settings.GetSystemInfoInsertionPeriod();
    // With a period of 3, the header is due in the pack that follows the third, the sixth and so
    // on.
    m_bSystemHeaderDue = period != 0 && m_uPackCount % period == 0;
}

boolean_t KSCMuxPackWriter::PutPacket(KSCMuxTrack& track, const trMuxCut& cut) {
    const uint32_t setting = PacketSizeSetting(track);
    const bool withBuffer = !track.HasBegun();
    const uint32_t size = PacketHeaderSize(cut, withBuffer) + cut.size;
    const bool fillsItsRoom = setting != 0 || PackRoom() - size < gknPaddingSizeMin;
    // With a set size of 2034 and room for it, a packet of 2020 gets 14 bytes of stuffing, and one
    // of 2000 is followed by a padding packet of 34. With an open size, only a rest too short for
    // padding is filled.
    const uint32_t gap = fillsItsRoom ? PacketRoom(setting) - size : 0;
    const uint32_t stuffing = gap <= gknStuffingMax ? gap : 0;

    OpenPack();
    uint8_t header[gknHeaderSpace];
    KSCBitWriter bits(header);
    WritePacketHeader(bits, track, cut, withBuffer, stuffing);
    Put({header, bits.BytesWritten()});
    // Taken after the header is put, so the arrival starts with the first payload byte.
    const trMuxArrival arrival{.start = m_clock.Now(), .cyclesPerByte = m_fCyclesPerByte};
    Put({track.Source().Data(), cut.size});
    PutPadding(gap - stuffing);

    if (++m_uPacketCount == PacketsPerPack() || PackRoom() < gknPacketSizeMin)
        ClosePack();
    return track.Deliver(cut.size, arrival);
}

void KSCMuxPackWriter::PutPadding(uint32_t size) {
    while (size > 0) {
        // Half the limit is split off so that the rest stays long enough for a packet: 16383
        // becomes 8191 and 8192, not 16382 and 1.
        const uint32_t packet = size <= gknPacketSizeLimit ? size : gknPacketSizeLimit / 2;
        uint8_t header[gknPacketPrefixSize + 1];
        KSCBitWriter bits(header);
        bits.Write(32, kclStartCodeWord(keCodePadding));
        bits.Write(16, packet - gknPacketPrefixSize);
        bits.Write(8, FirstPaddingByte());
        Put(header);

        const auto rest = static_cast<uint32_t>(packet - sizeof header);
        m_sink.PutStuffing(rest);
        // The stuffing bypasses Put, so the clock and the pack's count are moved on here.
        m_clock.Advance(rest);
        m_uPackUsed += rest;
        size -= packet;
    }
}

void KSCMuxPackWriter::PutEnd() {
    // The end code gets a fixed pack of its own, padded so that the code fills its last bytes.
    if (IsPackSizeFixed()) {
        if (m_uPackUsed > 0)
            ClosePack();
        OpenPack();
        PutPadding(PackRoom() - gknStartCodeSize);
    }
    uint8_t code[gknStartCodeSize];
    kclStoreBE32(code, kclStartCodeWord(keCodeProgramEnd));
    Put(code);
    m_bFinished = true;
}

void KSCMuxPackWriter::Put(std::span<const uint8_t> bytes) {
    m_sink.Put(bytes);
    m_clock.Advance(static_cast<int64_t>(bytes.size()));
    m_uPackUsed += static_cast<uint32_t>(bytes.size());
}
