// The collector of the audio encoder's stream.
#pragma once

#include <array>

#include "common/kscollector.h"
#include "common/ksmpgaudiohdr.h"

// Steps from frame header to frame header. Where a header is due and there is none, that is
// `keErrorSyntax`, or in postroll the end of the stream, so that a run ends with a whole frame. A
// stream that begins with a start code is made of packets, and passes unexamined.
class KSCMPEGAudioEncoderCollector : public KSCMPEGStreamEncoderCollector {
public:
    using KSCMPEGStreamEncoderCollector::KSCMPEGStreamEncoderCollector;

    KSCMPEGStreamSettings::tkeType GetType() const override;
    void Reset() override;

protected:
    uint32_t EvParseData(uint8_t* data, uint32_t count) override;

private:
    struct trWalk {
        std::array<uint8_t, gknAudioHeaderSize> header{};
        uint32_t headerCount = 0;
        uint32_t skip = 0;  // from the start of the next chunk to the next header byte
        bool firstHeader = true;
        bool passThrough = false;
    };

    bool IsInSync() const;
    uint32_t LoseSync(uint32_t position);

    trWalk m_rWalk;
};
