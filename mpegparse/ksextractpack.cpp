// The settings extractor's work on MPEG-1 system streams, MPEG-2 program streams and bare packets.
#include "common/ksbyteorder.h"
#include "common/kserror.h"
#include "common/ksextract.h"
#include "common/ksmpgheaders.h"

namespace {

using Extractor = KSCMPEGStreamSettingsExtractor;

// The flags and PES_header_data_length.
constexpr uint32_t gknPESLengthMin = gknPESHeaderSize - gknPacketPrefixSize;

// The size of the packet's header from its length field on, if the bytes hold all of it.
std::optional<uint32_t> TakePacketHeader(Extractor::Parser& parser, uint32_t streamID,
                                         std::span<const uint8_t> packet) {
    trPacketHeader header;
    const trHeaderResult result = streamID == keCodePrivate2
                                      ? kclPacketLengthDecode(packet, header)
                                      : kclPacketHeaderDecode(packet, header);
    // Time stamps are of no interest here, so all that counts is where the header ends.
    if (result.size > packet.size())
        return std::nullopt;
    if (header.hasSTD) {
        parser.SetSTDBufferSizeBound(header.STDBufferSize());
        parser.GetSettings().SetSTDBufferSize(header.STDBufferSize());
    }
    return result.size;
}

}  // namespace

boolean_t Extractor::ParsePESPacket(Parser* parser, const uint8_t* data, uint32_t length,
                                    boolean_t hasHeader, boolean_t hasStartCode, boolean_t strict) {
    if (!hasHeader)
        return parser->Parse(data, length, strict);

    Bytes packet(data, length);
    uint32_t streamID = parser->GetSettings().GetStreamID();
    if (hasStartCode) {
        if (length < gknPacketPrefixSize || !kclIsStartCodeWord(kclLoadBE32(data)))
            return !strict || kclFail(keErrorSyntax);
        streamID = data[gknStartCodePrefixSize];
        parser->GetSettings().SetStreamID(streamID);
        packet = packet.subspan(gknStartCodeSize);
    }

    const std::optional<uint32_t> headerSize = TakePacketHeader(*parser, streamID, packet);
    if (!headerSize)
        return !strict || kclFail(keErrorSyntax);
    const Bytes payload = packet.subspan(*headerSize);
    return parser->Parse(payload.data(), static_cast<uint32_t>(payload.size()), strict);
}

// ---- From start code to start code ----

boolean_t Extractor::ExtractMPEG1SystemSettings() {
    return HandleStartCodes(&Extractor::HandleMPEG1SystemCode);
}

boolean_t Extractor::ExtractMPEG2ProgramSettings() {
    return HandleStartCodes(&Extractor::HandleMPEG2ProgramCode);
}

boolean_t Extractor::ExtractPacketizedElementarySettings() {
    return HandleStartCodes(&Extractor::HandlePacketizedElementaryCode);
}

boolean_t Extractor::HandleStartCodes(CodeHandler handler) {
    int32_t& code = m_rSearch.startCode;
    if (code == KSCScanner::gknNoStartCode)
        code = FindNextStartCode();
    for (; code != KSCScanner::gknNoStartCode; code = FindNextStartCode()) {
        const teOutcome outcome = (this->*handler)(static_cast<uint32_t>(code));
        if (outcome != keOutcomeHandled)
            return outcome == keOutcomeWaiting;
    }
    return TRUE;
}

int32_t Extractor::FindNextStartCode() {
    m_scanner.ResetHeader();
    const int32_t code = m_scanner.FindStartCode();
    if (code != KSCScanner::gknNoStartCode) {
        m_rSearch.placeOffset = m_scanner.GetOffset() - gknStartCodeSize;
        m_rSearch.placeCode = static_cast<uint32_t>(code);
    }
    return code;
}

Extractor::teOutcome Extractor::HandleMPEG1SystemCode(uint32_t code) {
    auto& settings = static_cast<KSCMPEGStreamMPEG1SystemSettings&>(*m_pSettings);
    if (code == keCodePack)
        return HandleMPEG1Pack();
    if (code == keCodeSystemHeader)
        return HandleSystemHeader(settings.GetSystemHeader());
    return kclIsElementaryStreamID(code) ? HandlePacket(code, 0) : OutcomeOf(Tolerate());
}

Extractor::teOutcome Extractor::HandleMPEG2ProgramCode(uint32_t code) {
    auto& settings = static_cast<KSCMPEGStreamMPEG2ProgramSettings&>(*m_pSettings);
    switch (code) {
    case keCodePack:
        return HandleMPEG2Pack();
    case keCodeSystemHeader:
        return HandleSystemHeader(settings.GetSystemHeader());
    case keCodeProgramStreamMap:
        return FetchWithLength();
    case keCodeProgramStreamDirectory:
        settings.SetDirectoryFlag(TRUE);
        return FetchWithLength();
    case keCodePadding:
    case keCodePrivate2:
        return HandlePacket(code, 0);
    default:
        return kclIsElementaryStreamID(code) ? HandlePacket(code, gknPESLengthMin)
                                             : OutcomeOf(Tolerate());
    }
}

Extractor::teOutcome Extractor::HandlePacketizedElementaryCode(uint32_t code) {
    return code == GetFirstStreamID() ? HandlePacket(code, 1) : OutcomeOf(Tolerate());
}

// ---- Packs ----

Extractor::teOutcome Extractor::HandleMPEG1Pack() {
    if (!m_scanner.FetchHeader(gknPackHeaderSizeMPEG1 - gknStartCodeSize))
        return keOutcomeWaiting;
    trPackHeader pack;
    kclPackHeaderDecodeMPEG1(m_scanner.GetHeader(), pack);
    TakePack(pack);
    return keOutcomeHandled;
}

Extractor::teOutcome Extractor::HandleMPEG2Pack() {
    trPackHeader pack;
    trHeaderResult result = kclPackHeaderDecodeMPEG2(m_scanner.GetHeader(), pack);
    while (result.size > m_scanner.GetHeader().size()) {
        if (!m_scanner.FetchHeader(result.size))
            return keOutcomeWaiting;
        result = kclPackHeaderDecodeMPEG2(m_scanner.GetHeader(), pack);
    }
    if (result.status == keHeaderMalformed && !Tolerate())
        return keOutcomeFailed;
    TakePack(pack);
    return keOutcomeHandled;
}

void Extractor::TakePack(const trPackHeader& pack) {
    const auto rate = KSCMPEGBitRate::FromUnits(pack.muxRate);
    const bool varies = m_rSearch.muxRateKnown && rate != m_rSearch.muxRate;
    m_rSearch.muxRate = varies ? KSCMPEGBitRate::Variable() : rate;
    m_rSearch.muxRateKnown = true;

    if (!m_rSearch.firstSCR)
        m_rSearch.firstSCR = pack.scr;
    MeasureElapsed(*m_rSearch.firstSCR, pack.scr);
}

// ---- What begins with a length field ----

// Makes the length field and all that it covers the scanner's header.
Extractor::teOutcome Extractor::FetchWithLength() {
    const uint8_t* field = m_scanner.FetchHeader(gknPacketLengthSize);
    if (!field)
        return keOutcomeWaiting;
    const uint32_t size = gknPacketLengthSize + kclLoadBE16(field);
    return m_scanner.FetchHeader(size) ? keOutcomeHandled : keOutcomeWaiting;
}

Extractor::teOutcome Extractor::HandleSystemHeader(KSCMPEGSystemHeaderSettings& header) {
    const teOutcome fetched = FetchWithLength();
    if (fetched != keOutcomeHandled || m_rSearch.streamsListed)
        return fetched;

    const Bytes body = m_scanner.GetHeader().subspan(gknPacketLengthSize);
    header.GetFromHeader(body.data(), static_cast<uint32_t>(body.size()));
    GetSystemSettings()->SetMuxRateBound(header.GetRateBound());
    m_rSearch.streamsListed = AddElementaryStreamsFromSystemHeader(header);
    return OutcomeOf(m_rSearch.streamsListed);
}

Extractor::teOutcome Extractor::HandlePacket(uint32_t streamID, uint32_t lengthMin) {
    const uint8_t* field = m_scanner.FetchHeader(gknPacketLengthSize);
    if (!field)
        return keOutcomeWaiting;
    const uint32_t length = kclLoadBE16(field);
    if (length < lengthMin)
        return OutcomeOf(kclFail(keErrorSyntax));
    const uint32_t size = gknPacketLengthSize + length;
    const uint8_t* packet = m_scanner.FetchHeader(size);
    if (!packet)
        return keOutcomeWaiting;
    if (!Parser::CanParse(streamID))
        return OutcomeOf(LeaveOutPacket(streamID, Bytes(packet, size)));
    Parser* parser = FindOrAddElementaryStream(streamID);
    return OutcomeOf(parser && ParsePESPacket(parser, packet, size, TRUE, FALSE, m_bStrict));
}

// Padding is no stream.
boolean_t Extractor::LeaveOutPacket(uint32_t streamID, Bytes packet) {
    if (streamID == keCodePadding)
        return TRUE;
    trStreamLeftOut stream;
    stream.streamID = streamID;
    if (!LeaveOut(streamID, stream))
        return FALSE;
    trPacketHeader header;
    const trHeaderResult result = streamID == keCodePrivate2
                                      ? kclPacketLengthDecode(packet, header)
                                      : kclPacketHeaderDecode(packet, header);
    CountLeftOut(streamID, result.size <= packet.size() ? packet.size() - result.size : 0);
    return TRUE;
}
