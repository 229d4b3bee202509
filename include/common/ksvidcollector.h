// The collector of the video encoder.
#pragma once

#include "common/kscollector.h"

// Lets the stream begin at most three zero bytes before the first sequence header, which must be in
// the first chunk (else `keErrorSyntax`). In postroll it ends the stream right after the sequence
// end code, however the chunks divide that.
class KSCMPEGVideoEncoderCollector : public KSCMPEGStreamEncoderCollector {
public:
    using KSCMPEGStreamEncoderCollector::KSCMPEGStreamEncoderCollector;

    KSCMPEGStreamSettings::tkeType GetType() const override;
    void Reset() override;

protected:
    uint32_t EvParseData(uint8_t* data, uint32_t count) override;

private:
    static constexpr uint32_t gknNoBytes = 0xFFFFFFFF;

    uint32_t CutAfterEndCode(const uint8_t* data, uint32_t count);

    bool m_bAwaitingHeader = true;
    uint32_t m_uLastBytes = gknNoBytes;  // of the stream so far, the latest in the lowest bits
};
