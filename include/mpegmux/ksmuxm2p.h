// The syntax of an ISO 13818-1 program stream.
#pragma once

#include "common/ksmpg2sysset.h"
#include "common/ksmpgsyntax.h"
#include "mpegmux/ksmuxpack.h"

// Supplies the pack and packet syntax of a program stream, while the base class fills the packs
// and keeps their times.
class KSCMuxProgramWriter final : public KSCMuxPackWriter {
public:
    KSCMuxProgramWriter(const KSCMPEGStreamMPEG2ProgramSettings& settings,
                        std::span<KSCMuxTrack> tracks, KSCMuxSink& sink);

private:
    // Pack stuffing is part of the header in this syntax, so the size includes it.
    uint32_t PackHeaderSize() const override { return gknPackHeaderSizeMPEG2 + m_uPackStuffing; }
    void WritePackHeader(KSCBitWriter& bits, tMuxTime time) const override;
    uint32_t PacketHeaderSize(const trMuxCut& cut, bool withBuffer) const override;
    void WritePacketHeader(KSCBitWriter& bits, const KSCMuxTrack& track, const trMuxCut& cut,
                           bool withBuffer, uint32_t stuffing) const override;
    // A padding packet has no time stamp field here: padding begins right after the packet length.
    uint8_t FirstPaddingByte() const override { return gknStuffingByte; }

    uint32_t m_uPackStuffing;
};
