/*
 * Supplies the MPEG-2 program stream's headers to the pack writer. Pack stuffing is worked out
 * once, at construction, and goes into each pack header, while packet headers use the shared PES
 * routines for both size and content.
 */
#include "mpegmux/ksmuxm2p.h"

namespace {

// What packets of one fixed size leave of a fixed pack, if the pack header can take it up.
uint32_t PackStuffingFor(const KSCMPEGStreamSystemSettings& settings) {
    const uint64_t packets = uint64_t{settings.GetPacketsPerPack()} * settings.GetVideoPacketSize();
    // After a 14-byte header, one packet of 2030 bytes leaves 4 of a 2048-byte pack. If the
    // packets exceed the pack, the unsigned result wraps to a huge value, fails the test below and
    // gives no stuffing.
    const uint64_t rest = settings.GetPackSize() - (gknPackHeaderSizeMPEG2 + packets);
    const bool fits = settings.GetVideoPacketSize() == settings.GetAudioPacketSize() &&
                      rest <= gknPackStuffingMax;
    return fits ? static_cast<uint32_t>(rest) : 0;
}

}  // namespace

KSCMuxProgramWriter::KSCMuxProgramWriter(const KSCMPEGStreamMPEG2ProgramSettings& settings,
                                         std::span<KSCMuxTrack> tracks, KSCMuxSink& sink)
    : KSCMuxPackWriter(settings, settings.GetSystemHeader(), tracks, sink),
      m_uPackStuffing(PackStuffingFor(settings)) {}

void KSCMuxProgramWriter::WritePackHeader(KSCBitWriter& bits, tMuxTime time) const {
    kclPackHeaderEncodeMPEG2(bits, PackFieldsAt(time), m_uPackStuffing);
}

uint32_t KSCMuxProgramWriter::PacketHeaderSize(const trMuxCut& cut, bool withBuffer) const {
    return PESHeaderSize(cut, withBuffer);
}

void KSCMuxProgramWriter::WritePacketHeader(KSCBitWriter& bits, const KSCMuxTrack& track,
                                            const trMuxCut& cut, bool withBuffer,
                                            uint32_t stuffing) const {
    WritePESHeader(bits, track, cut, withBuffer, stuffing);
}
