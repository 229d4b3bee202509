// The settings extractor's work on MPEG-2 transport streams.
#include <algorithm>

#include "common/ksbits.h"
#include "common/ksbyteorder.h"
#include "common/kserror.h"
#include "common/ksextract.h"
#include "common/ksmpgheaders.h"
#include "common/kstspacket.h"

namespace {

using Extractor = KSCMPEGStreamSettingsExtractor;
using ElementarySettings = KSCMPEGStreamElementarySettings;

// A measured rate is believed when it has come out the same this many more times.
constexpr uint32_t gknRateRepeatsNeeded = 4;
constexpr uint64_t gknMeasuredRateMax = UINT32_MAX - KSCMPEGBitRate::gknBitsPerUnit;
}  // namespace

KSCMPEGStreamMPEG2TransportSettings& Extractor::GetTransportSettings() const {
    return static_cast<KSCMPEGStreamMPEG2TransportSettings&>(*m_pSettings);
}

// ---- Packets ----

boolean_t Extractor::ExtractMPEG2TransportSettings() {
    const KSCMPEGStreamMPEG2TransportSettings& settings = GetTransportSettings();
    const uint64_t start = GetTransportStart().value_or(0);
    while (!m_scanner.IsAtEnd()) {
        // Before it, the stream begins within a packet.
        if (m_scanner.GetOffset() < start) {
            m_scanner.Take(start - m_scanner.GetOffset());
            continue;
        }
        if (!m_rSearch.inPacket && m_scanner.Unread().front() != settings.GetSyncByte()) {
            if (!Tolerate())
                return FALSE;
            m_scanner.Take(1);
            continue;
        }

        m_rSearch.inPacket = !m_scanner.FetchHeader(settings.GetPackSize());
        if (m_rSearch.inPacket)
            return TRUE;
        // From the sync byte on, what follows the packet in its slot comes before the next.
        if (!ParseTransportPacket(m_scanner.GetHeader().first(gknTransportPacketSize)))
            return FALSE;
        m_scanner.ResetHeader();
    }
    return TRUE;
}

boolean_t Extractor::ParseTransportPacket(Bytes packet) {
    trTransportHeader header;
    const Bytes payload = packet.subspan(kclTransportHeaderDecode(packet, header).size);
    const uint64_t at = m_scanner.GetOffset() - m_scanner.GetHeader().size();
    if (!m_continuity.Admit(header, payload, at))
        return TRUE;
    if (header.hasPCR && header.pid == m_rSearch.pcrPID)
        TakePCR({header.pcr, header.pcrExtension, at + gknTransportPCROffset});

    if (header.pid == kePIDAssociation)
        return AssembleSection(m_rAssociation, payload, header.unitStart,
                               &Extractor::ParseProgramAssociation);
    if (header.pid == kePIDConditionalAccess)
        return TRUE;
    if (header.pid == kePIDNull)
        return ParsePrivateData(payload);
    if (m_rSearch.programTaken && header.pid == GetTransportSettings().GetProgramMapPID())
        return AssembleSection(m_rProgramMap, payload, header.unitStart,
                               &Extractor::ParseProgramMap);

    Parser* parser = FindElementaryParserByPID(header.pid);
    if (!parser && header.unitStart && m_privatePIDs[header.pid]) {
        m_privatePIDs.reset(header.pid);
        if (!AddPrivateStream(header.pid, payload))
            return FALSE;
        parser = FindElementaryParserByPID(header.pid);
    }
    if (!parser) {
        if (header.hasPayload)
            CountLeftOut(header.pid, kclTransportPESPayload(payload, header.unitStart).size());
        return TRUE;
    }
    return ParsePESPacket(parser, payload.data(), static_cast<uint32_t>(payload.size()),
                          header.unitStart, TRUE, m_bStrict);
}

void Extractor::TakePCR(const trClockSample& pcr) {
    if (!m_rSearch.firstPCR) {
        m_rSearch.firstPCR = pcr;
        return;
    }
    const trClockSample& first = *m_rSearch.firstPCR;
    MeasureElapsed(first.time, pcr.time);
    // At 90 kHz a measurement over a tenth of a second is a few units off, at 27 MHz not one.
    const uint64_t cycles = (pcr.time.Low() - first.time.Low()) * uint64_t{gknPCRCyclesPerTick} +
                            pcr.extension - first.extension;
    if (m_rSearch.muxRateKnown || cycles == 0 || cycles > INT64_MAX)
        return;

    // Of the packets themselves, without what their slots add.
    const uint64_t bytes =
        (pcr.offset - first.offset) * gknTransportPacketSize / GetTransportSettings().GetPackSize();
    const uint64_t bps = bytes * 8 * KSCMPEGClock::gknCyclesPerSecond / cycles;
    const auto rate =
        KSCMPEGBitRate::FromBps(static_cast<uint32_t>(std::min(bps, gknMeasuredRateMax)));
    // Rounding up to whole units can tip a constant rate either way.
    const uint32_t last = m_rSearch.muxRate.GetUnits();
    const bool same = rate.GetUnits() + 1 >= last && rate.GetUnits() <= last + 1;
    m_rSearch.rateRepeats = same ? m_rSearch.rateRepeats + 1 : 0;
    m_rSearch.muxRate = rate;
    m_rSearch.muxRateMeasured = true;
    m_rSearch.muxRateKnown = m_rSearch.rateRepeats >= gknRateRepeatsNeeded;
}

// ---- Sections ----

namespace {

// Until the length is in, the least that the section can be.
size_t SectionSize(const trTableSection& section) {
    if (section.size < gknSectionPrefixSize)
        return gknSectionPrefixSize;
    return kclSectionSize(section.bytes.data());
}

// Appends what the section still wants of `bytes`, and answers the count taken.
size_t FillSection(trTableSection& section, std::span<const uint8_t> bytes) {
    size_t taken = 0;
    while (taken < bytes.size() && section.size < SectionSize(section) &&
           SectionSize(section) <= section.bytes.size()) {
        const size_t count = std::min(bytes.size() - taken, SectionSize(section) - section.size);
        std::copy_n(&bytes[taken], count, &section.bytes[section.size]);
        section.size += count;
        taken += count;
    }
    return taken;
}

}  // namespace

// A section may span several packets of its PID, and a packet may end one section and begin
// others. The pointer field of a packet that begins one counts the bytes that end the last.
boolean_t Extractor::AssembleSection(trTableSection& section, Bytes payload, bool unitStart,
                                     SectionParser parse) {
    if (unitStart) {
        if (payload.empty())
            return Tolerate();
        const size_t pointer = std::min<size_t>(payload[0], payload.size() - 1);
        if (section.size != 0) {
            FillSection(section, payload.subspan(1, pointer));
            if (!TakeSection(section, parse))
                return FALSE;
        }
        section.size = 0;
        payload = payload.subspan(1 + pointer);
    } else if (section.size == 0) {
        return TRUE;  // the rest of a section whose start was not seen
    }

    while (!payload.empty() && !(section.size == 0 && payload[0] == gknStuffingByte)) {
        payload = payload.subspan(FillSection(section, payload));
        if (SectionSize(section) > section.bytes.size()) {
            section.size = 0;
            return Tolerate();  // nothing after it in the packet can be trusted
        }
        if (section.size < SectionSize(section))
            return TRUE;  // it goes on in the next packet
        if (!TakeSection(section, parse))
            return FALSE;
    }
    return TRUE;
}

// Parses the section if it is whole, and gives it up in any case.
boolean_t Extractor::TakeSection(trTableSection& section, SectionParser parse) {
    const bool whole = section.size == SectionSize(section);
    const size_t size = std::exchange(section.size, 0);
    if (!whole)
        return Tolerate();
    return (this->*parse)(Bytes(section.bytes.data(), size));
}

// ---- Tables ----

// ISO 13818-1, 2.4.4.3
boolean_t Extractor::ParseProgramAssociation(Bytes table) {
    if (table.empty() || table.front() != keTableAssociation)
        return Tolerate();

    KSCMPEGStreamMPEG2TransportSettings& settings = GetTransportSettings();
    KSCBitReader bits(table);
    const size_t end = std::min(kclSectionPrefixRead(bits), table.size());
    const uint32_t transportStreamID = bits.Read(16);
    if (!bits.IsOverrun())
        settings.SetTransportStreamID(transportStreamID);
    bits.Skip(8 + 8 + 8);  // version_number and the section numbers

    while (bits.BytePosition() + gknAssociationEntrySize <= end) {
        const uint32_t program = bits.Read(16);
        const uint32_t pid = kclTablePIDRead(bits);
        if (program == 0) {
            settings.SetNetworkPID(pid);
        } else if (!m_rSearch.programTaken) {
            settings.SetProgramNumber(program);
            settings.SetProgramMapPID(pid);
            m_rSearch.programTaken = true;
            if (!m_continuity.Watch(pid))
                return kclFail(keErrorNoMemory);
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
    const size_t end = kclSectionPrefixRead(bits);
    bits.Skip(16 + 8 + 8 + 8);  // program_number, version_number and the section numbers
    const uint32_t pcrPID = kclTablePIDRead(bits);
    if (bits.IsOverrun())
        return TRUE;
    GetTransportSettings().SetPCRPID(pcrPID);
    if (m_rSearch.pcrPID == kePIDNull)
        m_rSearch.pcrPID = pcrPID;
    kclDescriptorsSkip(bits);

    while (bits.BytePosition() < end && bits.BitsLeft() >= gknProgramMapEntrySize * 8) {
        const uint32_t streamType = bits.Read(8);
        const uint32_t pid = kclTablePIDRead(bits);
        kclDescriptorsSkip(bits);
        if (!AddTransportStream(streamType, pid))
            return FALSE;
    }
    return TRUE;
}

boolean_t Extractor::AddTransportStream(uint32_t streamType, uint32_t pid) {
    if (streamType == ElementarySettings::keStreamTypePrivatePES && !FindElementaryParserByPID(pid))
        m_privatePIDs.set(pid);
    const bool videoOrAudio = streamType >= ElementarySettings::keStreamTypeMPEG1Video &&
                              streamType <= ElementarySettings::keStreamTypeMPEG2Audio;
    if (FindElementaryParserByPID(pid))
        return TRUE;
    if (!videoOrAudio) {
        trStreamLeftOut stream;
        stream.pid = pid;
        stream.streamType = streamType;
        if (!LeaveOut(pid, stream))
            return FALSE;
        return m_continuity.Watch(pid) || kclFail(keErrorNoMemory);
    }
    TakeBack(pid);

    const std::unique_ptr<ElementarySettings> settings(ElementarySettings::NewByStreamType(
        static_cast<ElementarySettings::tkeElementaryStreamType>(streamType)));
    if (settings)
        settings->SetPID(pid);
    if (!AddElementaryStream(settings.get()))
        return FALSE;
    return m_continuity.Watch(pid) || kclFail(keErrorNoMemory);
}

// Some multiplexers declare MPEG audio as private data, whose packets then tell what it is.
boolean_t Extractor::AddPrivateStream(uint32_t pid, Bytes payload) {
    if (payload.size() < gknStartCodeSize || !kclIsStartCodeWord(kclLoadBE32(payload.data())))
        return TRUE;
    const uint32_t id = payload[gknStartCodePrefixSize];
    if (kclIsAudioStreamID(id))
        return AddTransportStream(ElementarySettings::keStreamTypeMPEG1Audio, pid);
    if (kclIsVideoStreamID(id))
        return AddTransportStream(ElementarySettings::keStreamTypeMPEG2Video, pid);
    return TRUE;
}

// ---- Our private data in null packets ----

boolean_t Extractor::ParsePrivateData(Bytes payload) {
    const std::optional<uint32_t> count = kclPrivateDataPrefixRead(payload);
    if (!count)
        return TRUE;
    if (gknTransportHeaderSize + gknPrivateDataPrefixSize + *count > gknTransportPacketSize)
        return Tolerate();
    Bytes items =
        payload.subspan(gknPrivateDataPrefixSize,
                        std::min<size_t>(*count, payload.size() - gknPrivateDataPrefixSize));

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
    case keCodePrivate2: {
        const trPrivateTiming timing = kclPrivateTimingRead(item);
        if (timing.muxRate) {
            m_rSearch.muxRate.SetUnits(*timing.muxRate);
            m_rSearch.muxRateKnown = true;
            m_rSearch.muxRateMeasured = false;
        }
        if (timing.start)
            m_rSearch.firstSCR = *timing.start;
        return TRUE;
    }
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
