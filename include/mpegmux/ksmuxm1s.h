// The syntax of an ISO 11172-1 system stream.
#pragma once

#include "common/ksmpg1sysset.h"
#include "mpegmux/ksmuxpack.h"

// Supplies the pack and packet syntax of a system stream, while the base class decides what goes
// into each pack and when.
class KSCMuxMPEG1Writer final : public KSCMuxPackWriter {
public:
    KSCMuxMPEG1Writer(const KSCMPEGStreamMPEG1SystemSettings& settings,
                      std::span<KSCMuxTrack> tracks, KSCMuxSink& sink)
        : KSCMuxPackWriter(settings, settings.GetSystemHeader(), tracks, sink) {}

private:
    uint32_t PackHeaderSize() const override;
    void WritePackHeader(KSCBitWriter& bits, tMuxTime time) const override;
    uint32_t PacketHeaderSize(const trMuxCut& cut, bool withBuffer) const override;
    void WritePacketHeader(KSCBitWriter& bits, const KSCMuxTrack& track, const trMuxCut& cut,
                           bool withBuffer, uint32_t stuffing) const override;
    // A padding packet in this syntax has a time stamp field like other packets, so its first byte
    // has to say that there is none.
    uint8_t FirstPaddingByte() const override { return KSCMPEGTime::gknNoTimeStamp; }
    uint32_t GapAfterPack() const override;
};
