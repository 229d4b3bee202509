#include "mpegmux/ksmuxwriter.h"

#include <cmath>

#include "common/ksmpgheaders.h"
#include "common/ksmpgsyntax.h"

namespace {

constexpr double gkfRateHeadroom = 1.05;
constexpr tMuxTime gknFirstDecodeMax = 990 * gknMuxMillisecond;

// The start-up delay, from the first clock reference to the first decoding, is the time that the
// stream takes to fill every track's buffer, up to `gknFirstDecodeMax`, since no byte may wait in
// the decoder for a second or more. A longer delay gains nothing: the buffers would be full. At the
// start the stream sends no payload for one packet of system header or tables, and a track that is
// due may wait out one more packet.
constexpr uint32_t gknPacketsBeforePayload = 2;
// Every track may have to wait for the packet in progress and one of each other track before its
// turn comes (see `KSCMuxScheduler::SetPacketDuration`); this covers a few such turns at the start.
constexpr tMuxTime gknStartTurns = 20 * gknMuxMillisecond;
// Filling a buffer takes longer than its size at the rate: its packets' headers, the clock
// references, the padding and the other tracks take their share of the stream meanwhile. A tenth
// more covers them at the packet sizes that the writers use.
constexpr double gkfFillOverhead = 1.1;
constexpr uint32_t gknSTDBufferUnitsMax = 0x1FFF;

// There is video, and all of it has a constant rate.
bool HasSteadyVideo(std::span<const KSCMuxTrack> tracks) {
    bool found = false;
    for (const KSCMuxTrack& track : tracks) {
        if (track.IsVideo() && !track.Format().constantRate)
            return false;
        found |= track.IsVideo();
    }
    return found;
}

}  // namespace

boolean_t KSCMuxWriter::Begin(const KSCMPEGMultiplexerConfig& config) {
    if (!CheckSettings())
        return FALSE;
    ChooseRate();
    m_fCyclesPerByte = kclMuxDuration(1, m_rate.bps());
    m_scheduler.SetPacketDuration(std::llround(PacketSizeMax() * m_fCyclesPerByte));
    m_scheduler.Synchronise(config.GetAVDelay().GetSignedTicks() * gknMuxTick, TimeToFillBuffers());
    for (KSCMuxTrack& track : m_scheduler.Tracks()) {
        if (config.GetMode() == KSCMPEGMultiplexerConfig::keModeFixedInterleave)
            track.KeepPace(BuffersOf(track));
        else
            track.KeepTo(BuffersOf(track));
    }
    return EvBegin();
}

// The rate that a run takes when its settings give none is also the one that a user is told of
// when a rate is too low.
void KSCMuxWriter::ChooseRate() {
    const KSCMPEGBitRate& rate = m_settings.GetBitRate();
    m_bVariableRate =
        rate.GetUnits() != 0 ? rate.IsVariable() : !HasSteadyVideo(m_scheduler.Tracks());

    const double units = std::ceil(gkfRateHeadroom * RateNeeded() / KSCMPEGBitRate::gknBitsPerUnit);
    const auto chosen = static_cast<uint32_t>(std::min<double>(units, KSCMPEGBitRate::gknUnitsMax));
    for (KSCMuxTrack& track : m_scheduler.Tracks())
        track.SetDefaultRate(uint64_t{chosen} * KSCMPEGBitRate::gknBitsPerUnit);

    m_rate = m_bVariableRate ? m_settings.GetMuxRateBound() : rate;
    if (m_rate.GetUnits() == 0 || m_rate.IsVariable())
        m_rate.SetUnits(chosen);
}

tMuxTime KSCMuxWriter::TimeToFillBuffers() const {
    double cycles = gknPacketsBeforePayload * PacketSizeMax() * m_fCyclesPerByte + gknStartTurns;
    for (const KSCMuxTrack& track : m_scheduler.Tracks()) {
        const trMuxBuffers buffers = BuffersOf(track);
        double rate = m_rate.bps();
        for (const double leakRate : {buffers.transportLeakRate, buffers.multiplexLeakRate})
            rate = leakRate > 0 ? std::min(rate, leakRate) : rate;
        cycles += kclMuxDuration(gkfFillOverhead * buffers.mainSize + PacketSizeMax(), rate);
    }
    return std::llround(std::min<double>(cycles, gknFirstDecodeMax));
}

uint32_t KSCMuxWriter::PacketSizeSetting(const KSCMuxTrack& track) const {
    return track.IsVideo() ? m_settings.GetVideoPacketSize() : m_settings.GetAudioPacketSize();
}

bool KSCMuxWriter::WantsSystemInfo(const trMuxCut& cut) const {
    return (cut.kinds & m_settings.GetSystemInfoInsertionPreceding().GetMask()) != 0;
}

KSCMPEGStreamElementarySTDSettings KSCMuxWriter::STDBufferOf(const KSCMuxTrack& track) {
    KSCMPEGStreamElementarySTDSettings buffer;
    buffer.SetSTDBufferScale(track.IsVideo());
    buffer.SetSTDBufferSize(std::min(track.Format().stdBufferSize,
                                     gknSTDBufferUnitsMax * buffer.GetSTDBufferSizeScaleFactor()));
    return buffer;
}

uint64_t KSCMuxWriter::Cycles(tMuxTime time) const {
    const uint64_t start = m_settings.GetStartTime().GetTicks() & KSCMPEGTime::gknTicksMask;
    return start * gknMuxTick + static_cast<uint64_t>(time);
}

KSCMPEGTime KSCMuxWriter::Ticks(tMuxTime time) const {
    return KSCMPEGTime::FromTicks((Cycles(time) + gknMuxTick / 2) / gknMuxTick);
}

trPackHeader KSCMuxWriter::PackFieldsAt(tMuxTime time) const {
    return {.scr = KSCMPEGTime::FromTicks(Cycles(time) / gknMuxTick),
            .scrExtension = static_cast<uint32_t>(Cycles(time) % gknMuxTick),
            .muxRate = m_rate.GetUnits()};
}

trPacketHeader KSCMuxWriter::PacketFieldsOf(const KSCMuxTrack& track, const trMuxCut& cut,
                                            bool withBuffer) const {
    trPacketHeader header;
    header.copyright = m_settings.GetCopyrightFlag();
    header.original = m_settings.GetOriginalFlag();
    if (withBuffer) {
        const KSCMPEGStreamElementarySTDSettings buffer = STDBufferOf(track);
        header.hasSTD = true;
        header.stdUnit = kclSTDUnit(buffer.GetSTDBufferScale());
        header.stdUnitCount = buffer.GetSTDBufferSizeUnits();
    }
    if (cut.stamped) {
        header.hasPTS = true;
        header.hasDTS = cut.pts != cut.dts;
        header.pts = Ticks(cut.pts);
        header.dts = Ticks(cut.dts);
    }
    return header;
}

uint32_t KSCMuxWriter::SystemHeaderSize() const {
    return gknPacketPrefixSize + KSCMPEGSystemHeaderSettings::gknFixedSize +
           KSCMPEGSystemHeaderSettings::gknEntrySize *
               static_cast<uint32_t>(m_scheduler.Tracks().size());
}

void KSCMuxWriter::WriteSystemHeader(KSCBitWriter& bits, KSCMPEGSystemHeaderSettings fields) const {
    const auto tracks = m_scheduler.Tracks();
    const auto videoCount = static_cast<uint32_t>(std::count_if(
        tracks.begin(), tracks.end(), [](const KSCMuxTrack& track) { return track.IsVideo(); }));
    fields.SetVideoBound(videoCount);
    fields.SetAudioBound(static_cast<uint32_t>(tracks.size()) - videoCount);
    fields.SetRateBound(m_rate);

    fields.PutHeader(bits, static_cast<uint32_t>(tracks.size()),
                     m_settings.GetType() == KSCMPEGStreamSettings::keTypeMPEG1System);
    for (const KSCMuxTrack& track : tracks) {
        const KSCMPEGStreamElementarySTDSettings buffer = STDBufferOf(track);
        KSCMPEGSystemHeaderSettings::PutEntry(bits, track.StreamID(), buffer.GetSTDBufferScale(),
                                              buffer.GetSTDBufferSizeUnits());
    }
}

uint32_t KSCMuxWriter::PESHeaderSize(const trMuxCut& cut, bool withBuffer) {
    return gknPESHeaderSize + cut.StampSize() + (withBuffer ? gknPESExtensionSize : 0);
}

void KSCMuxWriter::WritePESHeader(KSCBitWriter& bits, const KSCMuxTrack& track, const trMuxCut& cut,
                                  bool withBuffer, uint32_t stuffing, bool bounded) const {
    const uint32_t length =
        PESHeaderSize(cut, withBuffer) + stuffing + cut.size - gknPacketPrefixSize;
    trPacketHeader header = PacketFieldsOf(track, cut, withBuffer);
    header.length = bounded && length <= UINT16_MAX ? length : 0;
    kclPacketHeaderEncodeMPEG2(bits, track.StreamID(), header, stuffing);
}

boolean_t KSCMuxWriter::FailSettings(const char* reason, KSCCallSite site) {
    return kclFailPrintf({keErrorRange, site}, "output stream: %s", reason);
}
