// Takes the packet headers off an input that comes as a packetized elementary stream.
#pragma once

#include <span>
#include <vector>

#include "mpegmux/ksmuxsource.h"

// It reads the packets of both revisions. Their time stamps are dropped: the multiplexer counts its
// own.
class KSCMuxUnpacker {
public:
    // Appends the payload among these bytes to the source.
    [[nodiscard]] boolean_t Feed(std::span<const uint8_t> bytes, KSCMuxSource& source);

private:
    [[nodiscard]] boolean_t TakeHeaderByte(uint8_t byte, const KSCMuxSource& source);

    std::vector<uint8_t> m_header;  // as far as it has come
    uint32_t m_uPayloadLeft = 0;
    bool m_bPadding = false;
};
