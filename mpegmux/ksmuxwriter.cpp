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
constexpr uint32_t gknPESExtensionSize = 3;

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

void KSCMuxWriter::WriteMuxRate(KSCBitWriter& bits, const KSCMPEGBitRate& rate) {
    kclMuxRateEncode(bits, rate.GetUnits());
}

void KSCMuxWriter::WriteSTDBuffer(KSCBitWriter& bits, const KSCMuxTrack& track) {
    const KSCMPEGStreamElementarySTDSettings buffer = STDBufferOf(track);
    bits.WriteFlag(buffer.GetSTDBufferScale());
    bits.Write(13, buffer.GetSTDBufferSizeUnits());
}

void KSCMuxWriter::WriteStamps(KSCBitWriter& bits, const trMuxCut& cut) const {
    if (!cut.stamped)
        return;
    bits.Write(4, cut.pts == cut.dts ? 0b0010 : 0b0011);
    Ticks(cut.pts).Write(bits);
    if (cut.pts != cut.dts) {
        bits.Write(4, 0b0001);
        Ticks(cut.dts).Write(bits);
    }
}

uint32_t KSCMuxWriter::SystemHeaderSize() const {
    return gknPacketPrefixSize + KSCMPEGSystemHeaderSettings::gknFixedSize +
           KSCMPEGSystemHeaderSettings::gknEntrySize *
               static_cast<uint32_t>(m_scheduler.Tracks().size());
}

// ISO 11172-1, 2.4.3.2; ISO 13818-1, 2.5.3.5
void KSCMuxWriter::WriteSystemHeader(KSCBitWriter& bits, KSCMPEGSystemHeaderSettings fields) const {
    const auto tracks = m_scheduler.Tracks();
    const auto videoCount = static_cast<uint32_t>(std::count_if(
        tracks.begin(), tracks.end(), [](const KSCMuxTrack& track) { return track.IsVideo(); }));
    fields.SetVideoBound(videoCount);
    fields.SetAudioBound(static_cast<uint32_t>(tracks.size()) - videoCount);

    bits.Write(32, kclStartCodeWord(keCodeSystemHeader));
    bits.Write(16, SystemHeaderSize() - gknPacketPrefixSize);
    WriteMuxRate(bits, m_rate);
    bits.Write(16, fields.GetSystemHeaderFlags());
    // Reserved in MPEG-1; packet_rate_restriction_flag in MPEG-2.
    bits.WriteFlag(m_settings.GetType() == KSCMPEGStreamSettings::keTypeMPEG1System);
    bits.WriteOnes(7);
    for (const KSCMuxTrack& track : tracks) {
        bits.Write(8, track.StreamID());
        bits.WriteOnes(2);
        WriteSTDBuffer(bits, track);
    }
}

uint32_t KSCMuxWriter::PESHeaderSize(const trMuxCut& cut, bool withBuffer) {
    return gknPESHeaderSize + cut.StampSize() + (withBuffer ? gknPESExtensionSize : 0);
}

// ISO 13818-1, 2.4.3.6
void KSCMuxWriter::WritePESHeader(KSCBitWriter& bits, const KSCMuxTrack& track, const trMuxCut& cut,
                                  bool withBuffer, uint32_t stuffing, bool bounded) const {
    const uint32_t headerSize = PESHeaderSize(cut, withBuffer) + stuffing;
    const uint32_t length = headerSize + cut.size - gknPacketPrefixSize;
    bits.Write(32, kclStartCodeWord(track.StreamID()));
    bits.Write(16, bounded && length <= UINT16_MAX ? length : 0);
    bits.Write(2, 0b10);
    bits.Write(2 + 1 + 1, 0);  // scrambling, priority, data_alignment_indicator
    bits.WriteFlag(m_settings.GetCopyrightFlag());
    bits.WriteFlag(m_settings.GetOriginalFlag());
    bits.WriteFlag(cut.stamped);
    bits.WriteFlag(cut.stamped && cut.pts != cut.dts);
    bits.Write(5, 0);  // ESCR, ES rate, trick mode, copy information, CRC
    bits.WriteFlag(withBuffer);
    bits.Write(8, headerSize - gknPESHeaderSize);
    WriteStamps(bits, cut);
    if (withBuffer) {
        bits.Write(8, 0b0001'1110);  // P-STD_buffer_flag and the reserved bits
        bits.Write(2, 0b01);
        WriteSTDBuffer(bits, track);
    }
    for (uint32_t i = 0; i < stuffing; ++i)
        bits.Write(8, gknStuffingByte);
}

boolean_t KSCMuxWriter::FailSettings(const char* reason, KSCCallSite site) {
    return kclFailPrintf({keErrorRange, site}, "output stream: %s", reason);
}
