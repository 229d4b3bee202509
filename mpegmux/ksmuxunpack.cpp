#include "mpegmux/ksmuxunpack.h"

#include <algorithm>

#include "common/ksbyteorder.h"
#include "common/ksmpgsyntax.h"
#include "common/ksstartcode.h"

namespace {

constexpr size_t gknHeaderSizeMax = gknPESHeaderSize + 255;

// Whether these bytes, which reach beyond packet_length, hold the whole packet header.
bool IsWholeHeader(std::span<const uint8_t> header) {
    KSCBitReader bits(header.subspan(gknPacketPrefixSize));
    if (bits.Peek(2) == 0b10) {
        // ISO 13818-1, 2.4.3.6
        bits.Skip(16);
        bits.Skip(8 * bits.Read(8));
        return !bits.IsOverrun();
    }
    // ISO 11172-1, 2.4.3.3
    while (bits.Peek(8) == gknStuffingByte)
        bits.Skip(8);
    if (bits.Peek(2) == 0b01)
        bits.Skip(16);
    const uint32_t prefix = bits.Peek(4);
    bits.Skip(prefix == 0b0010 ? 40 : prefix == 0b0011 ? 80 : 8);
    return !bits.IsOverrun();
}

}  // namespace

boolean_t KSCMuxUnpacker::Feed(std::span<const uint8_t> bytes, KSCMuxSource& source) {
    while (!bytes.empty()) {
        if (m_uPayloadLeft == 0) {
            if (!TakeHeaderByte(bytes.front(), source))
                return FALSE;
            bytes = bytes.subspan(1);
            continue;
        }
        const uint32_t count =
            static_cast<uint32_t>(std::min<size_t>(bytes.size(), m_uPayloadLeft));
        if (!m_bPadding && !source.Append(bytes.first(count)))
            return FALSE;
        m_uPayloadLeft -= count;
        bytes = bytes.subspan(count);
    }
    return TRUE;
}

boolean_t KSCMuxUnpacker::TakeHeaderByte(uint8_t byte, const KSCMuxSource& source) {
    m_header.push_back(byte);
    if (m_header.size() < gknPacketPrefixSize)
        return TRUE;

    const uint32_t id = m_header[gknStartCodePrefixSize];
    const uint32_t size = gknPacketPrefixSize + kclLoadBE16(&m_header[gknStartCodeSize]);
    m_bPadding = id == keCodePadding;
    if (!kclIsStartCodeWord(kclLoadBE32(m_header.data())) ||
        !(m_bPadding || kclIsAudioStreamID(id) || kclIsVideoStreamID(id)))
        return source.Fail(keErrorSyntax, "no packet begins where one is due");

    if (m_bPadding || IsWholeHeader(m_header)) {
        m_uPayloadLeft = size - static_cast<uint32_t>(m_header.size());
        m_header.clear();
    } else if (m_header.size() >= std::min<size_t>(size, gknHeaderSizeMax)) {
        return source.Fail(keErrorSyntax, "a packet is shorter than its header");
    }
    return TRUE;
}
