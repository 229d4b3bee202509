/*
 * Takes MPEG packets apart and passes their payload to an elementary stream. `Parse` does one step
 * for each call, chosen by `m_eState`: find a start code, decode the packet header, sequence the
 * payload, then search again. A step that lacks input leaves the state as it was, so the next call
 * resumes there. The header parsers wrap the shared decoders and add a time stamp that those did
 * not report. `Parse` fails until `EvInitialize` has set the first state, and again after
 * `EvClose`.
 */
#include "common/ksdepack.h"

#include <algorithm>

#include "common/kserror.h"

namespace {

// Counted from the length field, as the decoders do.
constexpr uint32_t gknPESFlagsIndex = 3;
constexpr uint32_t gknPESDataIndex = gknPESHeaderSize - gknStartCodeSize;

constexpr uint8_t gknDTSFlag = 0x40;

// A header can neither outrun its own packet nor exceed what the scanner keeps, so the smaller of
// the two sizes bounds it.
uint32_t HeaderLimit(const trPacketHeader& header) {
    return std::min(header.PacketSize(), KSCScanner::gknHeaderSizeMax);
}

}  // namespace

KSCMPEGDepacketizer::~KSCMPEGDepacketizer() {
    CancelAllDependencies();
    Close();
}

// ---- Life cycle ----

boolean_t KSCMPEGDepacketizer::EvInitialize() {
    if (!KSCMPEGPacketRouter::EvInitialize())
        return FALSE;
    const auto* input = SelectInput<KSCMPEGStreamElementary>();
    if (!input || !(input->HasVideo() || input->HasAudio()))
        return kclFail(keErrorRange);

    for (CIteratorOut each(this); each.Next();) {
        // Each output must be an elementary stream; with several, the last one visited is the one
        // kept.
        m_pOutput = KSCMPEGStreamElementary::TypeSafeDownCast(each.Item());
        if (!m_pOutput)
            return kclFail(keErrorUnsupported);
    }
    m_eState = keStateStartCode;
    return TRUE;
}

boolean_t KSCMPEGDepacketizer::EvClose() {
    m_pOutput = nullptr;
    m_eState = keStateNone;
    return KSCMPEGPacketRouter::EvClose();
}

void KSCMPEGDepacketizer::EvRestart() {
    Reset();
    m_eState = keStateStartCode;
}

// ---- Steps ----

boolean_t KSCMPEGDepacketizer::Parse() {
    switch (m_eState) {
    case keStateStartCode:
        return SearchForStartCode();
    case keStatePacketHeader:
        return ParsePacketHeader();
    case keStatePayload:
        return SequenceBytes();
    case keStateNone:
        break;
    }
    return kclFail(keErrorWrongState);
}

boolean_t KSCMPEGDepacketizer::SearchForStartCode() {
    if (SearchForCode(keCodePrivate1, keCodeVideoLast))
        m_eState = keStatePacketHeader;
    return TRUE;
}

boolean_t KSCMPEGDepacketizer::ParsePacketHeader() {
    // Padding and private stream 2 packets have just a length before their data, so the time stamp
    // decoders must not be run on them.
    const bool isPadding = GetStartCode() == keCodePadding;
    const bool hasFields = !isPadding && GetStartCode() != keCodePrivate2;
    const auto decode = [hasFields](std::span<const uint8_t> bytes, trPacketHeader& fields) {
        if (!hasFields)
            return kclPacketLengthDecode(bytes, fields);
        return kclIsPESHeader(bytes) ? ParsePESPacketHeader(bytes, fields)
                                     : ParseMPEG1PacketHeader(bytes, fields);
    };

    trPacketHeader header;
    const trHeaderResult result = DecodeHeader(decode, header, HeaderLimit);
    if (result.status == keHeaderMalformed)
        return FailHeaderSyntax("a malformed packet header");
    // This comes before the test for an incomplete header, since that result also carries the size
    // it needs: a header that cannot fit is refused at once instead of being waited for.
    if (result.size > HeaderLimit(header))
        return FailHeaderSyntax("a packet header too long to keep");
    if (result.status == keHeaderIncomplete)
        return TRUE;

    if (!isPadding) {
        KSCMPEGPacketDescriptor packet = Describe(header, IfAttached(m_pOutput));
        if (hasFields && kclIsPESHeader(Scanner().GetHeader()))
            packet.SetSTDBufferSize(0);
        if (!EvPacket(packet))
            return FALSE;
    }
    // Padding gets no output, yet its payload is still stepped through, so that the next search
    // starts behind it.
    BeginPayload(isPadding ? nullptr : IfAttached(m_pOutput), PayloadSize(header));
    m_eState = keStatePayload;
    return TRUE;
}

boolean_t KSCMPEGDepacketizer::SequenceBytes() {
    SequencePayload();
    if (IsPayloadDone())
        m_eState = keStateStartCode;
    return TRUE;
}

// ---- Headers ----

uint32_t KSCMPEGDepacketizer::ExtractTimeStamps(boolean_t hasPTS, KSCMPEGTime& pts,
                                                boolean_t hasDTS, KSCMPEGTime& dts,
                                                const uint8_t* data) {
    if (!hasPTS)
        return 0;
    pts.GetFromStream(data);
    if (!hasDTS)
        return KSCMPEGTime::gknFieldSize;
    dts.GetFromStream(data + KSCMPEGTime::gknFieldSize);
    return 2 * KSCMPEGTime::gknFieldSize;
}

void KSCMPEGDepacketizer::TakePTS(const uint8_t* field, trPacketHeader& header) {
    header.hasPTS = true;
    ExtractTimeStamps(TRUE, header.pts, FALSE, header.dts, field);
    header.dts = header.pts;
}

// The DTS flag alone, which the standard forbids, counts as a PTS.
trHeaderResult KSCMPEGDepacketizer::ParsePESPacketHeader(std::span<const uint8_t> bytes,
                                                         trPacketHeader& header) {
    const trHeaderResult result = kclPacketHeaderDecodeMPEG2(bytes, header);
    if (result.status != keHeaderComplete || header.hasPTS ||
        !(bytes[gknPESFlagsIndex] & gknDTSFlag))
        return result;
    // Sizes count from the length field. With the standard's 9-byte fixed header and 5-byte time
    // stamp, the data begin at index 5 and the header must reach size 10; at size 9 the stamp
    // would be read partly from the payload.
    if (result.size < gknPESDataIndex + KSCMPEGTime::gknFieldSize)
        return {keHeaderMalformed, result.size};
    TakePTS(&bytes[gknPESDataIndex], header);
    return result;
}

// Any four bits but zeros begin a PTS.
trHeaderResult KSCMPEGDepacketizer::ParseMPEG1PacketHeader(std::span<const uint8_t> bytes,
                                                           trPacketHeader& header) {
    const trHeaderResult result = kclPacketHeaderDecodeMPEG1(bytes, header);
    if (result.status != keHeaderComplete || header.hasPTS || bytes[result.size - 1] >> 4 == 0)
        return result;
    // The last byte that the decoder took is the first of the time stamp. If it answers 3, the
    // field begins at index 2 and the header grows to 2 + 5 = 7 bytes; with fewer at hand, 7 is
    // reported as the size needed.
    const uint32_t field = result.size - 1;
    const uint32_t size = field + KSCMPEGTime::gknFieldSize;
    if (bytes.size() < size)
        return {keHeaderIncomplete, size};
    TakePTS(&bytes[field], header);
    return {keHeaderComplete, size};
}
