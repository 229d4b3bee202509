#include "mpegmux/ksmuxm1s.h"

#include "common/ksmpgsyntax.h"

namespace {

constexpr uint32_t gknSTDBufferFieldSize = 2;

constexpr uint32_t gknSectorSize = 2352;
constexpr uint32_t gknSingleSpeedRate = 75 * gknSectorSize * 8;

}  // namespace

uint32_t KSCMuxMPEG1Writer::PackHeaderSize() const {
    return gknPackHeaderSizeMPEG1;
}

// ISO 11172-1, 2.4.3.2
void KSCMuxMPEG1Writer::WritePackHeader(KSCBitWriter& bits, tMuxTime time) const {
    bits.Write(32, kclStartCodeWord(keCodePack));
    bits.Write(4, 0b0010);
    Ticks(time).Write(bits);
    WriteMuxRate(bits, m_rate);
}

uint32_t KSCMuxMPEG1Writer::PacketHeaderSize(const trMuxCut& cut, bool withBuffer) const {
    return gknPacketPrefixSize + (withBuffer ? gknSTDBufferFieldSize : 0) +
           std::max(cut.StampSize(), 1u);
}

// ISO 11172-1, 2.4.3.3
void KSCMuxMPEG1Writer::WritePacketHeader(KSCBitWriter& bits, const KSCMuxTrack& track,
                                          const trMuxCut& cut, bool withBuffer,
                                          uint32_t stuffing) const {
    bits.Write(32, kclStartCodeWord(track.StreamID()));
    bits.Write(16, PacketHeaderSize(cut, withBuffer) + stuffing + cut.size - gknPacketPrefixSize);
    for (uint32_t i = 0; i < stuffing; ++i)
        bits.Write(8, gknStuffingByte);
    if (withBuffer) {
        bits.Write(2, 0b01);
        WriteSTDBuffer(bits, track);
    }
    if (cut.stamped)
        WriteStamps(bits, cut);
    else
        bits.Write(8, KSCMPEGTime::gknNoTimeStamp);
}

// The mux rate of a Video-CD or CD-I counts whole sectors, of which the pack is only the data.
uint32_t KSCMuxMPEG1Writer::GapAfterPack() const {
    const bool isDisc =
        !m_bVariableRate && m_rate.bps() % gknSingleSpeedRate == 0 && m_settings.IsCDROMPack();
    return isDisc ? gknSectorSize - m_settings.GetPackSize() : 0;
}
