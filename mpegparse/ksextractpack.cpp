// The settings extractor's work on MPEG-1 system streams, MPEG-2 program streams and bare packets.
#include <algorithm>
#include <utility>

#include "common/ksalloc.h"
#include "common/ksbits.h"
#include "common/ksbyteorder.h"
#include "common/kserror.h"
#include "common/ksextract.h"
#include "common/ksmpgheaders.h"
#include "common/ksstartcode.h"
#include "common/kstspacket.h"

namespace {

// The flags and PES_header_data_length.
constexpr uint32_t gknPESLengthMin = gknPESHeaderSize - gknPacketPrefixSize;

// The size of the packet's header from its length field on, if the bytes hold all of it.
std::optional<uint32_t> TakePacketHeader(KSCMPEGStreamSettingsExtractor::Parser& parser,
                                         uint32_t streamID, std::span<const uint8_t> packet) {
    trPacketHeader header;
    // A private stream 2 packet has no flags or time stamps after its length field, so only the
    // length is decoded; trying the full header would take payload bytes for header fields.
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

// Without a header the data goes to the parser as it is. With one, a packet whose start code or
// header can't be read is dropped and the call still succeeds, unless strict is set, in which case
// it fails with a syntax error.
boolean_t KSCMPEGStreamSettingsExtractor::ParsePESPacket(Parser* parser, const uint8_t* data,
                                                         uint32_t length, boolean_t hasHeader,
                                                         boolean_t hasStartCode, boolean_t strict) {
    if (!hasHeader)
        return parser->Parse(data, length, strict);

    Bytes packet(data, length);
    // The stream ID already in the settings decides how the header is decoded when the data has no
    // start code of its own to say so.
    uint32_t streamID = parser->GetSettings().GetStreamID();
    if (hasStartCode) {
        // The length is tested first, since loading the start code reads four bytes.
        if (length < gknPacketPrefixSize || !kclIsStartCodeWord(kclLoadBE32(data)))
            return !strict || kclFail(keErrorSyntax);
        streamID = data[gknStartCodePrefixSize];
        parser->GetSettings().SetStreamID(streamID);
        // Only the start code is cut off: TakePacketHeader expects its bytes to begin at the
        // length field.
        packet = packet.subspan(gknStartCodeSize);
    }

    const std::optional<uint32_t> headerSize = TakePacketHeader(*parser, streamID, packet);
    if (!headerSize)
        return !strict || kclFail(keErrorSyntax);
    // TakePacketHeader has checked that the size lies within the packet, so this can't run past
    // the end. A packet that is all header gives an empty payload.
    const Bytes payload = packet.subspan(*headerSize);
    return parser->Parse(payload.data(), static_cast<uint32_t>(payload.size()), strict);
}

// ---- From start code to start code ----

boolean_t KSCMPEGStreamSettingsExtractor::ExtractMPEG1SystemSettings() {
    return HandleStartCodes(&KSCMPEGStreamSettingsExtractor::HandleMPEG1SystemCode);
}

boolean_t KSCMPEGStreamSettingsExtractor::ExtractMPEG2ProgramSettings() {
    return HandleStartCodes(&KSCMPEGStreamSettingsExtractor::HandleMPEG2ProgramCode);
}

boolean_t KSCMPEGStreamSettingsExtractor::ExtractPacketizedElementarySettings() {
    return HandleStartCodes(&KSCMPEGStreamSettingsExtractor::HandlePacketizedElementaryCode);
}

// Runs one handler per start code until the data runs out, which counts as success, or a handler
// fails. A handler that waits may be called again for the same code, so it must fetch all it needs
// before it changes anything that can't be done twice.
boolean_t KSCMPEGStreamSettingsExtractor::HandleStartCodes(CodeHandler handler) {
    // A reference, so a code whose handler is still waiting outlives this call: the next call goes
    // straight back to the handler instead of searching on.
    int32_t& code = m_rSearch.startCode;
    for (;;) {
        if (code == KSCScanner::gknNoStartCode)
            code = FindNextStartCode();
        if (code == KSCScanner::gknNoStartCode)
            return TRUE;
        const teOutcome outcome = (this->*handler)(static_cast<uint32_t>(code));
        // A header that goes on past the bytes read again goes on in the rest of the buffer.
        if (outcome == keOutcomeWaiting && ResumePiece())
            continue;
        if (outcome != keOutcomeHandled)
            return outcome == keOutcomeWaiting;
        // Cleared only once the code is dealt with; this is what makes the next round search for
        // another.
        code = KSCScanner::gknNoStartCode;
    }
}

int32_t KSCMPEGStreamSettingsExtractor::FindNextStartCode() {
    m_scanner.ResetHeader();
    // FindPacketEnd may have read the start code after a packet while checking where that packet
    // ends. The scanner is then already past it, so a search would miss it; the exchange makes
    // sure that it is handed out once.
    if (m_rSearch.nextCode) {
        const uint32_t code = *std::exchange(m_rSearch.nextCode, std::nullopt);
        m_rSearch.placeOffset = m_rSearch.nextCodeOffset;
        m_rSearch.placeCode = code;
        return static_cast<int32_t>(code);
    }
    int32_t code = m_scanner.FindStartCode();
    while (code == KSCScanner::gknNoStartCode && ResumePiece())
        code = m_scanner.FindStartCode();
    if (code != KSCScanner::gknNoStartCode) {
        // The scanner stands just behind the code it found, so the place is four bytes back: an
        // offset of 104 gives 100.
        m_rSearch.placeOffset = m_scanner.GetOffset() - gknStartCodeSize;
        m_rSearch.placeCode = static_cast<uint32_t>(code);
    }
    return code;
}

// Moves the scanner from the bytes being read again to the rest of the buffer that FindPacketEnd
// set aside. Returns false if nothing is being read again, which is how callers know that the data
// is really used up.
bool KSCMPEGStreamSettingsExtractor::ResumePiece() {
    if (!std::exchange(m_bReplaying, false))
        return false;
    // Must come before SetData, so that a header begun in the old bytes can go on in the new ones.
    m_scanner.KeepHeader();
    m_scanner.SetData(m_resumed, m_uResumedOffset);
    return true;
}

KSCMPEGStreamSettingsExtractor::teOutcome KSCMPEGStreamSettingsExtractor::HandleMPEG1SystemCode(
    uint32_t code) {
    // The cast is unchecked: m_pSettings must hold MPEG-1 system settings whenever this handler is
    // chosen.
    auto& settings = static_cast<KSCMPEGStreamMPEG1SystemSettings&>(*m_pSettings);
    if (code == keCodePack)
        return HandleMPEG1Pack();
    if (code == keCodeSystemHeader)
        return HandleSystemHeader(settings.GetSystemHeader());
    return kclIsElementaryStreamID(code) ? HandlePacket(code, 0) : OutcomeOf(Tolerate());
}

KSCMPEGStreamSettingsExtractor::teOutcome KSCMPEGStreamSettingsExtractor::HandleMPEG2ProgramCode(
    uint32_t code) {
    auto& settings = static_cast<KSCMPEGStreamMPEG2ProgramSettings&>(*m_pSettings);
    switch (code) {
    case keCodePack:
        return HandleMPEG2Pack();
    case keCodeSystemHeader:
        return HandleSystemHeader(settings.GetSystemHeader());
    case keCodeProgramStreamMap: {
        const teOutcome fetched = FetchWithLength();
        // The map is parsed only when all of it is there. A damaged one doesn't change the
        // outcome, as TakeStreamMap merely ignores it.
        if (fetched == keOutcomeHandled)
            TakeStreamMap(m_scanner.GetHeader());
        return fetched;
    }
    case keCodeProgramStreamDirectory:
        settings.SetDirectoryFlag(TRUE);
        return FetchWithLength();
    // These two have no flags after the length field, so even a length of 0 is accepted, while the
    // other streams need room for the fixed part of the PES header.
    case keCodePadding:
    case keCodePrivate2:
        return HandlePacket(code, 0);
    default:
        return kclIsElementaryStreamID(code) ? HandlePacket(code, gknPESLengthMin)
                                             : OutcomeOf(Tolerate());
    }
}

KSCMPEGStreamSettingsExtractor::teOutcome
KSCMPEGStreamSettingsExtractor::HandlePacketizedElementaryCode(uint32_t code) {
    // Packets of the first stream ID alone are handled; a length field of 0 fails here, as at
    // least one byte is asked for.
    return code == GetFirstStreamID() ? HandlePacket(code, 1) : OutcomeOf(Tolerate());
}

// ---- Packs ----

KSCMPEGStreamSettingsExtractor::teOutcome KSCMPEGStreamSettingsExtractor::HandleMPEG1Pack() {
    if (!m_scanner.FetchHeader(gknPackHeaderSizeMPEG1 - gknStartCodeSize))
        return keOutcomeWaiting;
    trPackHeader pack;
    kclPackHeaderDecodeMPEG1(m_scanner.GetHeader(), pack);
    TakePack(pack);
    return keOutcomeHandled;
}

KSCMPEGStreamSettingsExtractor::teOutcome KSCMPEGStreamSettingsExtractor::HandleMPEG2Pack() {
    trPackHeader pack;
    // The decoder reports how many bytes it needs, given those it has. The header grows to that
    // size and is decoded again until it suffices, since how much stuffing follows is known only
    // after the fixed part has been read.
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

void KSCMPEGStreamSettingsExtractor::TakePack(const trPackHeader& pack) {
    const auto rate = KSCMPEGBitRate::FromUnits(pack.muxRate);
    // Once two packs differ, the rate stays variable: with 1000, 1200, 1200 the second pack makes
    // it variable, and the third can't turn it back.
    const bool varies = m_rSearch.muxRateKnown && rate != m_rSearch.muxRate;
    m_rSearch.muxRate = varies ? KSCMPEGBitRate::Variable() : rate;
    m_rSearch.muxRateKnown = true;

    // The first clock reference is kept for the whole search, so the elapsed time is measured from
    // there to each later pack; the first pack is measured against itself.
    if (!m_rSearch.firstSCR)
        m_rSearch.firstSCR = pack.scr;
    MeasureElapsed(*m_rSearch.firstSCR, pack.scr);
}

// ---- What begins with a length field ----

// Makes the length field and all that it covers the scanner's header.
KSCMPEGStreamSettingsExtractor::teOutcome KSCMPEGStreamSettingsExtractor::FetchWithLength() {
    const uint8_t* field = m_scanner.FetchHeader(gknPacketLengthSize);
    if (!field)
        return keOutcomeWaiting;
    // The size counts from the length field, as FetchHeader takes the header's total and not what
    // is still to come: a field of 16 gives 18.
    const uint32_t size = gknPacketLengthSize + kclLoadBE16(field);
    return m_scanner.FetchHeader(size) ? keOutcomeHandled : keOutcomeWaiting;
}

// ISO 13818-1, 2.5.4.1. A map that is damaged, or not yet in force, declares nothing.
void KSCMPEGStreamSettingsExtractor::TakeStreamMap(Bytes map) {
    constexpr size_t mapSizeMax = gknPacketLengthSize + 0x3FA;
    std::array<uint8_t, gknStartCodeSize + mapSizeMax> whole{};
    // The upper limit keeps the copy within the array; the lower one keeps the subtraction of the
    // CRC's size below from wrapping round.
    if (map.size() > mapSizeMax || map.size() < gknPacketLengthSize + gknSectionCRCSize)
        return;
    // The CRC covers the start code too, which the scanner's header leaves out, so the whole map
    // is put together again before the check.
    kclStoreBE32(whole.data(), kclStartCodeWord(keCodeProgramStreamMap));
    std::copy(map.begin(), map.end(), whole.begin() + gknStartCodeSize);
    if (!kclIsSectionCRCValid(Bytes(whole.data(), gknStartCodeSize + map.size())))
        return;

    KSCBitReader bits(map.first(map.size() - gknSectionCRCSize));
    bits.Skip(16);  // program_stream_map_length
    const bool current = bits.ReadFlag();
    bits.Skip(1 + 1 + 5 + 7 + 1);  // single_extension_stream_flag, reserved, version, marker
    bits.Skip(bits.Read(16) * size_t{8});        // program_stream_info_length and the descriptors
    const uint32_t entriesSize = bits.Read(16);  // elementary_stream_map_length
    // Counted from behind the length just read. Without descriptors before it, that is byte 8, so
    // a length of 8 ends at 16 and holds two entries of four bytes, at 8 and 12.
    const size_t end = bits.BytePosition() + entriesSize;
    // An entry must fit both the stated length and the bytes that are really there, since the
    // stated length may promise more.
    while (current && bits.BytePosition() + 4 <= end && bits.BitsLeft() >= 4 * 8) {
        const uint32_t streamType = bits.Read(8);
        const uint32_t streamID = bits.Read(8);
        bits.Skip(bits.Read(16) * size_t{8});  // elementary_stream_info_length and the descriptors
        // An entry whose descriptors run past the map is not recorded. If a stream ID occurs
        // twice, the later entry wins.
        if (!bits.IsOverrun())
            m_declaredTypes[streamID] = static_cast<uint8_t>(streamType);
    }
}

KSCMPEGStreamSettingsExtractor::teOutcome KSCMPEGStreamSettingsExtractor::HandleSystemHeader(
    KSCMPEGSystemHeaderSettings& header) {
    const teOutcome fetched = FetchWithLength();
    // Once the streams have been listed, later system headers are fetched only to get past them.
    if (fetched != keOutcomeHandled || m_rSearch.streamsListed)
        return fetched;

    const Bytes body = m_scanner.GetHeader().subspan(gknPacketLengthSize);
    header.GetFromHeader(body.data(), static_cast<uint32_t>(body.size()));
    GetSystemSettings()->SetMuxRateBound(header.GetRateBound());
    m_rSearch.streamsListed = AddElementaryStreamsFromSystemHeader(header);
    return OutcomeOf(m_rSearch.streamsListed);
}

KSCMPEGStreamSettingsExtractor::teOutcome KSCMPEGStreamSettingsExtractor::HandlePacket(
    uint32_t streamID, uint32_t lengthMin) {
    const uint8_t* field = m_scanner.FetchHeader(gknPacketLengthSize);
    if (!field)
        return keOutcomeWaiting;
    const uint32_t length = kclLoadBE16(field);
    // Tested before the rest is fetched, so a length that is too short fails at once instead of
    // waiting for data.
    if (length < lengthMin)
        return OutcomeOf(kclFail(keErrorSyntax));
    const uint32_t size = gknPacketLengthSize + length;
    if (!m_scanner.FetchHeader(size))
        return keOutcomeWaiting;
    // Stays the full size unless FindPacketEnd finds that the packet is cut short.
    uint32_t kept = size;
    const teOutcome end = FindPacketEnd(size, kept);
    if (end != keOutcomeHandled)
        return end;
    // Taken after FindPacketEnd, whose fetches extend the header beyond the packet.
    const uint8_t* packet = m_scanner.GetHeader().data();
    boolean_t parsed = FALSE;
    if (!Parser::CanParse(streamID)) {
        parsed = LeaveOutPacket(streamID, Bytes(packet, kept));
    } else {
        Parser* parser = FindOrAddElementaryStream(streamID);
        parsed = parser && ParsePESPacket(parser, packet, kept, TRUE, FALSE, m_bStrict);
    }
    // The order matters: the packet may lie in m_replay itself, so that buffer is replaced only
    // after the parser is done with it. Until then the new bytes wait in m_replayNext.
    if (kept < size) {
        m_scanner.ResetHeader();
        m_replay = std::move(m_replayNext);
        m_scanner.SetData(m_replay, m_uReplayOffset);
    }
    return OutcomeOf(parsed);
}

// A start code of the system layer follows a packet, after any zero bytes. Only a packet that holds
// such a code, or ends in zero bytes that may begin one, is looked at: where none follows, it ends
// at its own, and the stream is read again from there.
KSCMPEGStreamSettingsExtractor::teOutcome KSCMPEGStreamSettingsExtractor::FindPacketEnd(
    uint32_t size, uint32_t& kept) {
    const uint8_t* packet = m_scanner.GetHeader().data();
    if (kclSystemCodeFind(packet + gknPacketLengthSize, packet + size) == packet + size)
        return keOutcomeHandled;
    KSCPacketEnd after;
    // Looks at one byte more each round: after a packet of 100 bytes, the first count is 101 and
    // the byte looked at is number 100. If data runs out, the handler is called again and this
    // check starts over from the packet's end.
    for (uint32_t count = size + 1;; ++count) {
        // Where the scanner can't hold more, the packet is taken at its stated length.
        if (!m_scanner.Fits(count))
            return keOutcomeHandled;
        const uint8_t* bytes = m_scanner.FetchHeader(count);
        if (!bytes)
            return keOutcomeWaiting;
        const KSCPacketEnd::teStep step = after.Follow(bytes[count - 1]);
        if (step == KSCPacketEnd::keStepCode) {
            m_rSearch.nextCode = bytes[count - 1];
            m_rSearch.nextCodeOffset = m_scanner.GetOffset() - gknStartCodeSize;
            return keOutcomeHandled;
        }
        if (step == KSCPacketEnd::keStepDamage)
            break;
    }

    // Its value byte may lie after the packet.
    const Bytes header = m_scanner.GetHeader();
    // The search goes three bytes past the packet, so a code whose first zero is the packet's last
    // byte is still found whole. A code that begins later, or none, leaves the packet at its full
    // size.
    const uint8_t* code = kclSystemCodeFind(
        header.data() + gknPacketLengthSize,
        header.data() + std::min<size_t>(header.size(), size + gknStartCodePrefixSize));
    kept = std::min(size, static_cast<uint32_t>(code - header.data()));
    if (kept == size)
        return keOutcomeHandled;
    // Bytes that are read again already are read again once more, before the rest of the buffer.
    const Bytes unread = m_scanner.Unread();
    // Built in a local first, so a failed allocation leaves the replay state as it was. With a
    // header of 103 bytes and 40 kept, 63 are read again.
    std::vector<uint8_t> again;
    if (!kclTryAlloc([&] {
            again.assign(header.begin() + kept, header.end());
            if (m_bReplaying)
                again.insert(again.end(), unread.begin(), unread.end());
        }))
        return OutcomeOf(kclFail(keErrorNoMemory));
    m_replayNext = std::move(again);
    // The offset of the first byte to read again: at offset 503 with a header of 103 bytes and 40
    // kept, it is 440.
    m_uReplayOffset = m_scanner.GetOffset() - header.size() + kept;
    // When bytes are being read again already, the rest of the buffer was set aside earlier and
    // must not be overwritten with what is left of those bytes.
    if (!m_bReplaying) {
        m_resumed = unread;
        m_uResumedOffset = m_scanner.GetOffset();
    }
    m_bReplaying = true;
    return keOutcomeHandled;
}

// Padding is no stream.
boolean_t KSCMPEGStreamSettingsExtractor::LeaveOutPacket(uint32_t streamID, Bytes packet) {
    if (streamID == keCodePadding)
        return TRUE;
    trStreamLeftOut stream;
    stream.streamID = streamID;
    // The stream is entered before its bytes are counted; if that fails, so does the packet.
    if (!LeaveOut(streamID, stream))
        return FALSE;
    trPacketHeader header;
    const trHeaderResult result = streamID == keCodePrivate2
                                      ? kclPacketLengthDecode(packet, header)
                                      : kclPacketHeaderDecode(packet, header);
    // Only payload counts: 100 bytes with a header of 12 add 88. If the header doesn't fit in the
    // packet, 0 is added, as the subtraction would wrap round.
    CountLeftOut(streamID, result.size <= packet.size() ? packet.size() - result.size : 0);
    return TRUE;
}
