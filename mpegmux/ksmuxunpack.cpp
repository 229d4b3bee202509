/*
 * Strips the headers from a run of audio, video and padding packets and hands the payload to a
 * source. While m_uPayloadLeft is zero, Feed gives single bytes to TakeHeaderByte, which gathers
 * them in m_header and sets the payload's length once the header is whole. This state lasts
 * between calls, so the input may be split anywhere.
 */
#include "mpegmux/ksmuxunpack.h"

#include <algorithm>

#include "common/ksbyteorder.h"
#include "common/ksmpgheaders.h"

namespace {

// The header's data length is a single byte, hence at most 255.
constexpr size_t gknHeaderSizeMax = gknPESHeaderSize + 255;

teHeaderStatus StatusOfHeader(std::span<const uint8_t> bytes) {
    trPacketHeader header;
    return kclPacketHeaderDecode(bytes.subspan(gknStartCodeSize), header).status;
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
        // Padding is counted down but not passed on.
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
    // The length field counts only what follows it: 100 there makes a packet of 106 bytes.
    const uint32_t size = gknPacketPrefixSize + kclLoadBE16(&m_header[gknStartCodeSize]);
    m_bPadding = id == keCodePadding;
    if (!kclIsStartCodeWord(kclLoadBE32(m_header.data())) ||
        !(m_bPadding || kclIsAudioStreamID(id) || kclIsVideoStreamID(id)))
        return source.Fail(keErrorSyntax, "no packet begins where one is due");

    // A header whose fields do not fit its data length is refused at once: waiting for more of it
    // would take payload for header, and lose it unnoticed when the input ends first.
    const teHeaderStatus status = m_bPadding ? keHeaderComplete : StatusOfHeader(m_header);
    if (status == keHeaderMalformed ||
        (status == keHeaderIncomplete &&
         m_header.size() >= std::min<size_t>(size, gknHeaderSizeMax)))
        return source.Fail(keErrorSyntax, "a packet header is malformed");
    if (status == keHeaderComplete) {
        // This cannot wrap, since a header still incomplete at the packet's size was refused
        // above. At zero, the next byte begins a new header.
        m_uPayloadLeft = size - static_cast<uint32_t>(m_header.size());
        m_header.clear();
    }
    return TRUE;
}
