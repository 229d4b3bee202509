// The settings extractor's work on MPEG-2 transport streams.
#include <algorithm>

#include "common/ksbits.h"
#include "common/ksbyteorder.h"
#include "common/kserror.h"
#include "common/ksextract.h"
#include "common/ksmpgheaders.h"

namespace {

using Extractor = KSCMPEGStreamSettingsExtractor;
using ElementarySettings = KSCMPEGStreamElementarySettings;

// A measured rate is believed when it has come out the same this many more times.
constexpr uint32_t gknRateRepeatsNeeded = 4;
constexpr uint64_t gknMeasuredRateMax = UINT32_MAX - KSCMPEGBitRate::gknBitsPerUnit;

// section_length counts from after the first, and includes the second.
constexpr size_t gknSectionPrefixSize = 3;
constexpr size_t gknSectionCRCSize = 4;

// The rate item of our private data.
constexpr size_t gknItemRateOffset = 2;
constexpr size_t gknItemTimeOffset = gknItemRateOffset + gknMuxRateSize;

// The section that the pointer field points at, as far as this packet has it.
std::span<const uint8_t> SectionIn(std::span<const uint8_t> payload) {
    if (payload.empty())
        return payload;
    return payload.subspan(std::min(size_t{1} + payload[0], payload.size()));
}

// Reads from table_id through section_length, and answers the offset at which the entries end.
size_t ReadSectionPrefix(KSCBitReader& bits) {
    bits.Skip(8 + 4);  // table_id, section_syntax_indicator, '0', reserved
    const size_t end = gknSectionPrefixSize + bits.Read(12);
    return end - std::min(end, gknSectionCRCSize);
}

uint32_t ReadPID(KSCBitReader& bits) {
    bits.Skip(3);  // reserved
    return bits.Read(13);
}

void SkipDescriptors(KSCBitReader& bits) {
    bits.Skip(4);  // reserved
    bits.Skip(size_t{8} * bits.Read(12));
}

}  // namespace

KSCMPEGStreamMPEG2TransportSettings& Extractor::GetTransportSettings() const {
    return static_cast<KSCMPEGStreamMPEG2TransportSettings&>(*m_pSettings);
}

// ---- Packets ----

boolean_t Extractor::ExtractMPEG2TransportSettings() {
    const KSCMPEGStreamMPEG2TransportSettings& settings = GetTransportSettings();
    while (!m_scanner.IsAtEnd()) {
        if (!m_rSearch.inPacket && m_scanner.Unread().front() != settings.GetSyncByte()) {
            if (!Tolerate())
                return FALSE;
            m_scanner.Take(1);
            continue;
        }

        m_rSearch.inPacket = !m_scanner.FetchHeader(settings.GetPackSize());
        if (m_rSearch.inPacket)
            return TRUE;
        if (!ParseTransportPacket(m_scanner.GetHeader()))
            return FALSE;
        m_scanner.ResetHeader();
    }
    return TRUE;
}

boolean_t Extractor::ParseTransportPacket(Bytes packet) {
    trTransportHeader header;
    const Bytes payload = packet.subspan(kclTransportHeaderDecode(packet, header).size);
    if (header.hasPCR && header.pid == m_rSearch.pcrPID)
        TakePCR({header.pcr, m_scanner.GetOffset() - packet.size() + gknTransportPCROffset});

    // A packet that continues a section has no pointer field, and none of the table's header.
    if (header.pid == kePIDAssociation)
        return !header.unitStart || ParseProgramAssociation(SectionIn(payload));
    if (header.pid == kePIDConditionalAccess)
        return TRUE;
    if (header.pid == kePIDNull)
        return ParsePrivateData(payload);
    if (m_rSearch.programTaken && header.pid == GetTransportSettings().GetProgramMapPID())
        return !header.unitStart || ParseProgramMap(SectionIn(payload));

    Parser* parser = FindElementaryParserByPID(header.pid);
    return !parser || ParsePESPacket(parser, payload.data(), static_cast<uint32_t>(payload.size()),
                                     header.unitStart, TRUE, m_bStrict);
}

void Extractor::TakePCR(const trClockSample& pcr) {
    if (!m_rSearch.firstPCR) {
        m_rSearch.firstPCR = pcr;
        return;
    }
    const trClockSample& first = *m_rSearch.firstPCR;
    MeasureElapsed(first.time, pcr.time);
    const uint32_t ticks = pcr.time.Low() - first.time.Low();
    if (m_rSearch.muxRateKnown || ticks == 0)
        return;

    const uint64_t bps = (pcr.offset - first.offset) * 8 * KSCMPEGClock::gknTicksPerSecond / ticks;
    const auto rate =
        KSCMPEGBitRate::FromBps(static_cast<uint32_t>(std::min(bps, gknMeasuredRateMax)));
    m_rSearch.rateRepeats = rate == m_rSearch.muxRate ? m_rSearch.rateRepeats + 1 : 0;
    m_rSearch.muxRate = rate;
    m_rSearch.muxRateKnown = m_rSearch.rateRepeats >= gknRateRepeatsNeeded;
}

// ---- Tables ----

// ISO 13818-1, 2.4.4.3
boolean_t Extractor::ParseProgramAssociation(Bytes table) {
    if (table.empty() || table.front() != keTableAssociation)
        return Tolerate();

    KSCMPEGStreamMPEG2TransportSettings& settings = GetTransportSettings();
    KSCBitReader bits(table);
    const size_t end = std::min(ReadSectionPrefix(bits), table.size());
    const uint32_t transportStreamID = bits.Read(16);
    if (!bits.IsOverrun())
        settings.SetTransportStreamID(transportStreamID);
    bits.Skip(8 + 8 + 8);  // version_number and the section numbers

    constexpr size_t entrySize = 4;
    while (bits.BytePosition() + entrySize <= end) {
        const uint32_t program = bits.Read(16);
        const uint32_t pid = ReadPID(bits);
        if (program == 0) {
            settings.SetNetworkPID(pid);
        } else if (!m_rSearch.programTaken) {
            settings.SetProgramNumber(program);
            settings.SetProgramMapPID(pid);
            m_rSearch.programTaken = true;
        }
    }
    return TRUE;
}

// ISO 13818-1, 2.4.4.8
boolean_t Extractor::ParseProgramMap(Bytes table) {
    m_rSearch.streamsListed = true;
    if (table.empty() || table.front() != keTableProgramMap)
        return Tolerate();

    KSCBitReader bits(table);
    const size_t end = ReadSectionPrefix(bits);
    bits.Skip(16 + 8 + 8 + 8);  // program_number, version_number and the section numbers
    const uint32_t pcrPID = ReadPID(bits);
    if (bits.IsOverrun())
        return TRUE;
    GetTransportSettings().SetPCRPID(pcrPID);
    if (m_rSearch.pcrPID == kePIDNull)
        m_rSearch.pcrPID = pcrPID;
    SkipDescriptors(bits);

    constexpr size_t entrySize = 5;
    while (bits.BytePosition() < end && bits.BitsLeft() >= entrySize * 8) {
        const uint32_t streamType = bits.Read(8);
        const uint32_t pid = ReadPID(bits);
        SkipDescriptors(bits);
        if (!AddTransportStream(streamType, pid))
            return FALSE;
    }
    return TRUE;
}

boolean_t Extractor::AddTransportStream(uint32_t streamType, uint32_t pid) {
    const bool videoOrAudio = streamType >= ElementarySettings::keStreamTypeMPEG1Video &&
                              streamType <= ElementarySettings::keStreamTypeMPEG2Audio;
    if (!videoOrAudio || FindElementaryParserByPID(pid))
        return TRUE;

    const std::unique_ptr<ElementarySettings> settings(ElementarySettings::NewByStreamType(
        static_cast<ElementarySettings::tkeElementaryStreamType>(streamType)));
    if (settings)
        settings->SetPID(pid);
    return AddElementaryStream(settings.get()) != nullptr;
}

// ---- Our private data in null packets ----

boolean_t Extractor::ParsePrivateData(Bytes payload) {
    constexpr std::string_view magic = gkszPrivateDataMagic;
    constexpr size_t prefixSize = magic.size() + sizeof(uint16_t);
    if (payload.size() < prefixSize || !std::equal(magic.begin(), magic.end(), payload.begin()))
        return TRUE;

    const size_t count = kclLoadBE16(&payload[magic.size()]);
    if (gknTransportHeaderSize + prefixSize + count > GetTransportSettings().GetPackSize())
        return Tolerate();
    Bytes items = payload.subspan(prefixSize, std::min(count, payload.size() - prefixSize));

    while (items.size() >= gknPacketPrefixSize) {
        if (!kclIsStartCodeWord(kclLoadBE32(items.data()))) {
            if (!Tolerate())
                return FALSE;
            items = items.subspan(1);
            continue;
        }
        const uint32_t id = items[gknStartCodePrefixSize];
        const size_t length = kclLoadBE16(&items[gknStartCodeSize]);
        items = items.subspan(gknPacketPrefixSize);
        if (length > items.size() && !Tolerate())
            return FALSE;
        const Bytes item = items.first(std::min(length, items.size()));
        if (!ParsePrivateItem(id, item))
            return FALSE;
        items = items.subspan(item.size());
    }
    return items.empty() || Tolerate();
}

boolean_t Extractor::ParsePrivateItem(uint32_t id, Bytes item) {
    switch (id) {
    case keCodePrivate2:
        if (item.size() >= gknItemTimeOffset) {
            m_rSearch.muxRate.SetUnits(kclMuxRateDecode(&item[gknItemRateOffset]));
            m_rSearch.muxRateKnown = true;
        }
        if (item.size() >= gknItemTimeOffset + KSCMPEGTime::gknFieldSize)
            m_rSearch.firstSCR = KSCMPEGTime(&item[gknItemTimeOffset]);
        return TRUE;
    case keCodeSystemHeader:
        if (m_rSearch.streamsListed) {
            const KSCMPEGSystemHeaderSettings header(item.data(),
                                                     static_cast<uint32_t>(item.size()));
            GetTransportSettings().SetMuxRateBound(header.GetRateBound());
        }
        return TRUE;
    default:
        return Tolerate();
    }
}
