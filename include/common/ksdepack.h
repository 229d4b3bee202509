// Turns a packetized elementary stream back into the raw one.
#pragma once

#include "common/ksrouter.h"

// Its input is a video or an audio stream of MPEG-1 or PES packets, without packs. The payload of
// every packet but padding, whatever its stream id, goes to the last output, if there is one, and
// is announced as `keDemultiplexerPacketEvent`. A header that overruns its packet fails the step
// with `keErrorSyntax`; so does a packet of length 0, which only a transport stream may carry.
class KSCMPEGDepacketizer : public KSCMPEGPacketRouter {
public:
    ~KSCMPEGDepacketizer() override;

    boolean_t Parse() override;

    // Reads the PTS, and the DTS after it, as far as the flags say. Answers the bytes read.
    static uint32_t ExtractTimeStamps(boolean_t hasPTS, KSCMPEGTime& pts, boolean_t hasDTS,
                                      KSCMPEGTime& dts, const uint8_t* data);

protected:
    // `keErrorRange` without a video or audio input; `keErrorUnsupported` for an output that is not
    // elementary.
    boolean_t EvInitialize() override;
    boolean_t EvClose() override;
    void EvRestart() override;

private:
    enum tkeState : int32_t {
        keStateNone,
        keStateStartCode,
        keStatePacketHeader,
        keStatePayload,
    };

    [[nodiscard]] boolean_t SearchForStartCode();
    [[nodiscard]] boolean_t ParsePacketHeader();
    [[nodiscard]] boolean_t SequenceBytes();

    // Decoders like those of ksmpgheaders.h, which also take a stray announcement for a PTS.
    static trHeaderResult ParsePESPacketHeader(std::span<const uint8_t> bytes,
                                               trPacketHeader& header);
    static trHeaderResult ParseMPEG1PacketHeader(std::span<const uint8_t> bytes,
                                                 trPacketHeader& header);
    static void TakePTS(const uint8_t* field, trPacketHeader& header);

    tkeState m_eState = keStateNone;
    KSCMPEGStreamElementary* m_pOutput = nullptr;
};
