/*
 * Supplies what is particular to MPEG-1 in writing packs: the two kinds of header, their sizes,
 * and the gap that a disc leaves after a pack. The size methods must agree with the headers
 * written.
 */
#include "mpegmux/ksmuxm1s.h"

#include "common/ksmpgheaders.h"
#include "common/ksmpgsyntax.h"

namespace {

constexpr uint32_t gknSectorSize = 2352;
// This is 1,411,200 bits a second.
constexpr uint32_t gknSingleSpeedRate = 75 * gknSectorSize * 8;

}  // namespace

uint32_t KSCMuxMPEG1Writer::PackHeaderSize() const {
    return gknPackHeaderSizeMPEG1;
}

void KSCMuxMPEG1Writer::WritePackHeader(KSCBitWriter& bits, tMuxTime time) const {
    trPackHeader header = PackFieldsAt(time);
    header.scr = Ticks(time);
    kclPackHeaderEncodeMPEG1(bits, header);
}

uint32_t KSCMuxMPEG1Writer::PacketHeaderSize(const trMuxCut& cut, bool withBuffer) const {
    // Without time stamps, one byte still takes their place.
    return gknPacketPrefixSize + (withBuffer ? gknSTDFieldSize : 0) + std::max(cut.StampSize(), 1u);
}

void KSCMuxMPEG1Writer::WritePacketHeader(KSCBitWriter& bits, const KSCMuxTrack& track,
                                          const trMuxCut& cut, bool withBuffer,
                                          uint32_t stuffing) const {
    trPacketHeader header = PacketFieldsOf(track, cut, withBuffer);
    // The length leaves out the prefix: 2000 bytes without stamps, buffer field or stuffing give
    // 2001.
    header.length = PacketHeaderSize(cut, withBuffer) + stuffing + cut.size - gknPacketPrefixSize;
    kclPacketHeaderEncodeMPEG1(bits, track.StreamID(), header, stuffing);
}

// The mux rate of a Video-CD or CD-I counts whole sectors, of which the pack is only the data.
uint32_t KSCMuxMPEG1Writer::GapAfterPack() const {
    // Whole multiples of single speed count too. A pack of 2324 bytes then leaves a gap of 28.
    const bool isDisc =
        !m_bVariableRate && m_rate.bps() % gknSingleSpeedRate == 0 && m_settings.IsCDROMPack();
    return isDisc ? gknSectorSize - m_settings.GetPackSize() : 0;
}
