// The settings extractor's work on MPEG-2 transport streams.
#include <algorithm>

#include "common/ksbits.h"
#include "common/ksbyteorder.h"
#include "common/kserror.h"
#include "common/ksextract.h"
#include "common/ksmpgheaders.h"
#include "common/kstspacket.h"

namespace {

// A measured rate is believed when it has come out the same this many more times.
constexpr uint32_t gknRateRepeatsNeeded = 4;
// Leaves room for one unit below the 32-bit limit, so that rounding a rate up to whole units
// cannot overflow.
constexpr uint64_t gknMeasuredRateMax = UINT32_MAX - KSCMPEGBitRate::gknBitsPerUnit;

// The last PCR of a file is looked for from its end in blocks of this size, this far back at most.
constexpr uint32_t gknReadBackBlockSize = 64 * 1024;
constexpr uint64_t gknReadBackMax = uint64_t{64} << 20;
}  // namespace

// The cast is unchecked: call this only while m_pSettings holds transport settings.
KSCMPEGStreamMPEG2TransportSettings& KSCMPEGStreamSettingsExtractor::GetTransportSettings() const {
    return static_cast<KSCMPEGStreamMPEG2TransportSettings&>(*m_pSettings);
}

// ---- Packets ----

boolean_t KSCMPEGStreamSettingsExtractor::ExtractMPEG2TransportSettings() {
    // Works through the input one slot at a time and returns TRUE when it runs out, to go on from
    // there at the next call. FALSE means that a packet failed or that Tolerate refused a fault.
    const KSCMPEGStreamMPEG2TransportSettings& settings = GetTransportSettings();
    const uint64_t start = GetTransportStart().value_or(0);
    while (!m_scanner.IsAtEnd()) {
        // Before it, the stream begins within a packet.
        if (m_scanner.GetOffset() < start) {
            // Goes back to the loop's test afterwards, since the sync check below needs at least
            // one unread byte.
            m_scanner.Take(start - m_scanner.GetOffset());
            continue;
        }
        // Only the first byte of a slot is checked. With inPacket set, a part of the slot was
        // fetched by an earlier call, and the next unread byte is from its middle.
        if (!m_rSearch.inPacket && m_scanner.Unread().front() != settings.GetSyncByte()) {
            if (!Tolerate())
                return FALSE;
            m_scanner.Take(1);
            continue;
        }

        // The slot is not complete yet; inPacket keeps that for the next call.
        m_rSearch.inPacket = !m_scanner.FetchHeader(settings.GetPackSize());
        if (m_rSearch.inPacket)
            return TRUE;
        // From the sync byte on, what follows the packet in its slot comes before the next.
        if (!ParseTransportPacket(m_scanner.GetHeader().first(gknTransportPacketSize)))
            return FALSE;
        // Must follow the parsing, which reads the packet from this header and derives its offset
        // from the header's size.
        m_scanner.ResetHeader();
    }
    return TRUE;
}

boolean_t KSCMPEGStreamSettingsExtractor::ParseTransportPacket(Bytes packet) {
    trTransportHeader header;
    const Bytes payload = packet.subspan(kclTransportHeaderDecode(packet, header).size);
    // The scanner already stands behind the slot. With slots of 188 bytes and the scanner at 376,
    // the packet began at 188.
    const uint64_t at = m_scanner.GetOffset() - m_scanner.GetHeader().size();
    m_rSearch.placeOffset = at;
    m_rSearch.placePID = header.pid;
    // A packet that is not admitted counts neither for the clock nor for a stream, and the run
    // goes on.
    if (!m_continuity.Admit(header, payload, at))
        return TRUE;
    // Comes before the payload is sorted by PID, because a PCR may come in a packet of any PID,
    // even one without payload.
    if (header.hasPCR && header.pid == m_rSearch.pcrPID)
        TakePCR({header.pcr, header.pcrExtension, at + gknTransportPCROffset});

    // What the payload lacks of the packet is the header in front of it: a payload of 170 bytes
    // out of 188 begins 18 bytes in.
    const uint64_t payloadAt = at + (packet.size() - payload.size());
    if (header.pid == kePIDAssociation)
        return AssembleSection(header.pid, payload, payloadAt, header.unitStart,
                               &KSCMPEGStreamSettingsExtractor::ParseProgramAssociation);
    if (header.pid == kePIDConditionalAccess)
        return TRUE;
    if (header.pid == kePIDNull)
        return ParsePrivateData(payload);
    // Another program's map may share a PID with a stream of the first, which goes first.
    if (m_tables.count(header.pid) != 0 &&
        (header.pid == GetTransportSettings().GetProgramMapPID() ||
         !FindElementaryParserByPID(header.pid)))
        return AssembleSection(header.pid, payload, payloadAt, header.unitStart,
                               &KSCMPEGStreamSettingsExtractor::ParseProgramMap);

    Parser* parser = FindElementaryParserByPID(header.pid);
    // The first unit start on a private PID decides. The mark is cleared first, so the test is
    // made once; if it finds audio or video, this same packet is the new parser's first.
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
    // DropTransportStreamsNotIn keeps the streams marked here, even if a later map omits them.
    if (header.hasPayload)
        m_pidsWithPayload.set(header.pid);
    return ParsePESPacket(parser, payload.data(), static_cast<uint32_t>(payload.size()),
                          header.unitStart, TRUE, m_bStrict);
}

void KSCMPEGStreamSettingsExtractor::TakePCR(const trClockSample& pcr) {
    // The first PCR stays the base of all later measurements, so the mean covers a longer stretch
    // each time and jitter weighs less.
    if (!m_rSearch.firstPCR) {
        m_rSearch.firstPCR = pcr;
        return;
    }
    // Kept up to date even when the rate is known, since FindLastPCR searches back only as far as
    // this one.
    m_rSearch.lastPCR = pcr;
    const trClockSample& first = *m_rSearch.firstPCR;
    MeasureElapsed(first.time, pcr.time);
    if (m_rSearch.muxRateKnown)
        return;
    const std::optional<KSCMPEGBitRate> measured = MeanRate(first, pcr);
    if (!measured)
        return;
    const KSCMPEGBitRate rate = *measured;
    // Rounding up to whole units can tip a constant rate either way.
    const uint32_t last = m_rSearch.muxRate.GetUnits();
    // One unit of difference is allowed: after 20000, the rates 19999 to 20001 count as the same.
    // Adding to the new rate instead of subtracting from the last keeps a last rate of 0 from
    // wrapping.
    const bool same = rate.GetUnits() + 1 >= last && rate.GetUnits() <= last + 1;
    m_rSearch.rateRepeats = same ? m_rSearch.rateRepeats + 1 : 0;
    m_rSearch.muxRate = rate;
    m_rSearch.muxRateMeasured = true;
    // Rates of 20000, 20001, 20000, 20001, 20000 bring the repeats to 0, 1, 2, 3, 4, so the fifth
    // measurement settles it.
    m_rSearch.muxRateKnown = m_rSearch.rateRepeats >= gknRateRepeatsNeeded;
}

std::optional<KSCMPEGBitRate> KSCMPEGStreamSettingsExtractor::MeanRate(
    const trClockSample& first, const trClockSample& last) const {
    // At 90 kHz a measurement over a tenth of a second is a few units off, at 27 MHz not one.
    const uint64_t cycles = (last.time.Low() - first.time.Low()) * uint64_t{gknPCRCyclesPerTick} +
                            last.extension - first.extension;
    // Two PCRs of one tick, with extension 250 first and 10 last, would give -240, which wraps to
    // a huge unsigned number and is refused here. The zero test guards the division below.
    if (cycles == 0 || cycles > INT64_MAX || last.offset <= first.offset)
        return std::nullopt;

    // Of the packets themselves, without what their slots add.
    const uint64_t bytes = (last.offset - first.offset) * gknTransportPacketSize /
                           GetTransportSettings().GetPackSize();
    // With slots of 192 bytes, 192000 bytes of file hold 188000 bytes of packets. Over 2700000
    // cycles, a tenth of a second, that makes 15040000 bits per second.
    const uint64_t bps = bytes * 8 * KSCMPEGClock::gknCyclesPerSecond / cycles;
    return KSCMPEGBitRate::FromBps(static_cast<uint32_t>(std::min(bps, gknMeasuredRateMax)));
}

// The mean of the part that was read stands where the file has no later PCR of the PID.
boolean_t KSCMPEGStreamSettingsExtractor::MeasureRateToEnd(KSCMPEGStreamSystemSettings& settings) {
    // Without the file or a base PCR there is nothing to measure to, so the rate is only marked as
    // the mean of the start.
    if (!m_pWholeFile || !m_rSearch.firstPCR) {
        settings.SetRateOrigin(KSCMPEGStreamSystemSettings::keRateMeanOfStart);
        return TRUE;
    }
    KSCFileBinary file(*m_pWholeFile);
    if (!file.OpenFor(KSCFile::keAccessRead))
        return FALSE;
    const std::optional<trClockSample> last = FindLastPCR(file);
    // FindLastPCR answers nothing on a failed read too, so this test has to come before its answer
    // is taken as "no later PCR".
    if (file.HasError())
        return FALSE;
    // Where none is found so near the end, the last one may lie further back than was read.
    if (!last) {
        // In a file of 100 MiB the search stops at 36 MiB. If the last PCR seen lies at 10 MiB,
        // the stretch between was not searched, and the rate is marked. In a file of up to 64 MiB
        // no such gap can be.
        if (file.Size() - std::min<uint64_t>(file.Size(), gknReadBackMax) >
            m_rSearch.lastPCR.value_or(*m_rSearch.firstPCR).offset)
            settings.SetRateOrigin(KSCMPEGStreamSystemSettings::keRateMeanOfStart);
        return TRUE;
    }
    // Where the two samples give no usable rate, the one already set stays.
    if (const std::optional<KSCMPEGBitRate> rate = MeanRate(*m_rSearch.firstPCR, *last))
        settings.SetBitRate(*rate);
    return TRUE;
}

// From the end back to the last PCR that the run has seen, a block at a time. Within a block, the
// packets are where the sync bytes are in step to its end.
std::optional<KSCMPEGStreamSettingsExtractor::trClockSample>
KSCMPEGStreamSettingsExtractor::FindLastPCR(KSCFileBinary& file) {
    const KSCMPEGStreamMPEG2TransportSettings& settings = GetTransportSettings();
    const uint32_t slot = settings.GetPackSize();
    const uint64_t size = file.Size();
    const uint64_t seen = m_rSearch.lastPCR.value_or(*m_rSearch.firstPCR).offset;
    // Whichever is nearer to the end: the last PCR seen, or the limit on reading back.
    const uint64_t bound = std::max(seen, size - std::min(size, gknReadBackMax));
    std::vector<uint8_t> block;
    if (!kclTryAlloc([&] { block.resize(gknReadBackBlockSize + slot); }))
        return std::nullopt;

    for (uint64_t end = size; end > bound;) {
        // Blocks are cut at the bound, so the last one may be shorter and the loop ends exactly
        // there.
        const uint64_t begin = end - std::min<uint64_t>(end - bound, gknReadBackBlockSize);
        // One slot more, for a packet that the block's end cuts.
        const auto length = static_cast<uint32_t>(std::min<uint64_t>(size, end + slot) - begin);
        if (!file.Seek(KSCUINT64(begin)))
            return std::nullopt;
        const int got = file.Read(block.data(), length);
        if (got < 0)
            return std::nullopt;
        // Only the bytes really read are looked at, as a read may give fewer than asked for.
        const auto bytes = std::span<const uint8_t>(block.data(), static_cast<size_t>(got));

        std::optional<trClockSample> last;
        for (size_t at = FindTransportPackets(bytes, settings.GetSyncByte(), slot);
             at + gknTransportPacketSize <= bytes.size(); at += slot) {
            trTransportHeader header;
            const auto packet = bytes.subspan(at, gknTransportPacketSize);
            // Out of step, the bytes that follow cannot be taken for packets. What was found
            // before still counts.
            if (packet[0] != settings.GetSyncByte())
                break;
            kclTransportHeaderDecode(packet, header);
            // Each match replaces the one before, which leaves the last of the block.
            if (header.hasPCR && header.pid == m_rSearch.pcrPID)
                last = trClockSample{header.pcr, header.pcrExtension,
                                     begin + at + gknTransportPCROffset};
        }
        // Blocks are taken from the end, so the first one with a later PCR holds the file's last.
        if (last && last->offset > seen)
            return last;
        end = begin;
    }
    return std::nullopt;
}

// ---- Sections ----

// A damaged table would name streams that are not there.
boolean_t KSCMPEGStreamSettingsExtractor::AssembleSection(uint32_t pid, Bytes payload,
                                                          uint64_t payloadAt, bool unitStart,
                                                          SectionParser parse) {
    // The PID must have been entered in m_tables before its packets are sent here.
    const auto found = m_tables.find(pid);
    if (found == m_tables.end())
        return kclFail(keErrorInternal);
    // The parse may add entries to m_tables while this entry's assembler is still at work, so the
    // container must keep references to its elements valid when it grows.
    return found->second.sections.Add(
        payload, payloadAt, unitStart,
        [&](KSCSectionAssembler::teOutcome outcome, Bytes section, uint64_t) {
            if (outcome != KSCSectionAssembler::keSectionSound)
                return Tolerate();
            return (this->*parse)(pid, section);
        });
}

// ---- Tables ----

// ISO 13818-1, 2.4.4.3
boolean_t KSCMPEGStreamSettingsExtractor::ParseProgramAssociation(uint32_t /*pid*/, Bytes table) {
    KSCBitReader bits(table);
    const trSectionHeader section = kclSectionHeaderRead(bits);
    if (section.tableID != keTableAssociation)
        return Tolerate();
    // A table marked as not yet current announces a later state and is passed over.
    if (!section.current || bits.IsOverrun())
        return TRUE;

    KSCMPEGStreamMPEG2TransportSettings& settings = GetTransportSettings();
    settings.SetTransportStreamID(section.extension);
    // Bounded by the section's own end and by the bytes present, whichever comes first.
    const size_t end = std::min(section.end, table.size());
    while (bits.BytePosition() + gknAssociationEntrySize <= end) {
        const uint32_t program = bits.Read(16);
        const uint32_t pid = kclTablePIDRead(bits);
        // Entries 0 to PID 16, 1 to PID 256 and 2 to PID 512 make 16 the network PID, take program
        // 1 with its map on 256, and note program 2 as left out.
        if (program == 0) {
            settings.SetNetworkPID(pid);
        } else if (!m_rSearch.programTaken) {
            settings.SetProgramNumber(program);
            settings.SetProgramMapPID(pid);
            m_rSearch.programTaken = true;
            // From here on, ParseTransportPacket sends the PID's packets to ParseProgramMap.
            if (!kclTryAlloc([&] { m_tables.try_emplace(pid); }) || !m_continuity.Watch(pid))
                return kclFail(keErrorNoMemory);
        } else if (program != settings.GetProgramNumber() && !AddOtherProgram(program, pid)) {
            return FALSE;
        }
    }
    return TRUE;
}

boolean_t KSCMPEGStreamSettingsExtractor::AddOtherProgram(uint32_t number, uint32_t pid) {
    // The association table is repeated all through a stream, so a program is entered once, with
    // the map PID it had first.
    for (const trProgramLeftOut& program : m_programsLeftOut) {
        if (program.number == number)
            return TRUE;
    }
    trProgramLeftOut program;
    program.number = number;
    program.mapPID = pid;
    const bool added = kclTryAlloc([&] {
        m_programsLeftOut.push_back(program);
        // Leaves an existing entry as it is, for programs whose maps share a PID.
        m_tables.try_emplace(pid);
    });
    return (added && m_continuity.Watch(pid)) || kclFail(keErrorNoMemory);
}

// ISO 13818-1, 2.4.4.8. A PID may carry the maps of several programs.
boolean_t KSCMPEGStreamSettingsExtractor::ParseProgramMap(uint32_t pid, Bytes table) {
    KSCBitReader bits(table);
    const trSectionHeader section = kclSectionHeaderRead(bits);
    const KSCMPEGStreamMPEG2TransportSettings& settings = GetTransportSettings();
    const bool taken = m_rSearch.programTaken && pid == settings.GetProgramMapPID();
    // Set before the table is refused, so that a foreign table on this PID also ends the wait for
    // the list of streams. ParsePrivateItem depends on this mark.
    if (taken && section.tableID != keTableProgramMap)
        m_rSearch.streamsListed = true;
    if (section.tableID != keTableProgramMap)
        return Tolerate();
    if (!section.current || bits.IsOverrun())
        return TRUE;
    // In a program map the extension is the program number, which tells apart the maps that share
    // a PID.
    if (taken && section.extension == settings.GetProgramNumber()) {
        trTableSections& own = m_tables.at(pid);
        // Maps are repeated often; only a new version is worked through.
        if (own.version == section.version)
            return TRUE;
        own.version = section.version;
        return ParseTakenProgramMap(bits, section.end);
    }
    for (trProgramLeftOut& program : m_programsLeftOut) {
        if (program.number == section.extension && program.mapPID == pid)
            return ParseOtherProgramMap(program, bits, section.end);
    }
    return TRUE;
}

boolean_t KSCMPEGStreamSettingsExtractor::ParseTakenProgramMap(KSCBitReader& bits, size_t end) {
    m_rSearch.streamsListed = true;
    const uint32_t pcrPID = kclTablePIDRead(bits);
    if (bits.IsOverrun())
        return TRUE;
    GetTransportSettings().SetPCRPID(pcrPID);
    // The settings follow each new map, but the measurement stays with the first PCR PID, because
    // samples of two clocks cannot be compared.
    if (m_rSearch.pcrPID == kePIDNull)
        m_rSearch.pcrPID = pcrPID;
    kclDescriptorsSkip(bits);

    std::vector<uint32_t> listed;
    // An entry is begun only if its fixed part is still there in full.
    while (bits.BytePosition() < end && bits.BitsLeft() >= gknProgramMapEntrySize * 8) {
        const uint32_t streamType = bits.Read(8);
        const uint32_t pid = kclTablePIDRead(bits);
        kclDescriptorsSkip(bits);
        if (!kclTryAlloc([&] { listed.push_back(pid); }))
            return kclFail(keErrorNoMemory);
        if (!AddTransportStream(streamType, pid))
            return FALSE;
    }
    // Can only be done once the whole list is read; a failure above leaves the streams as they
    // were.
    DropTransportStreamsNotIn(listed);
    return TRUE;
}

// Of another program, its streams are named only; each is listed once, as it was first listed.
boolean_t KSCMPEGStreamSettingsExtractor::ParseOtherProgramMap(trProgramLeftOut& program,
                                                               KSCBitReader& bits, size_t end) {
    program.mapFound = true;
    kclTablePIDRead(bits);  // PCR_PID
    kclDescriptorsSkip(bits);
    while (bits.BytePosition() < end && bits.BitsLeft() >= gknProgramMapEntrySize * 8) {
        trStreamLeftOut stream;
        stream.streamType = bits.Read(8);
        stream.pid = kclTablePIDRead(bits);
        kclDescriptorsSkip(bits);
        // No version is kept for these programs, so each repeat of the map comes through here and
        // would list its streams again.
        const bool known = std::any_of(program.streams.begin(), program.streams.end(),
                                       [&](const auto& each) { return each.pid == stream.pid; });
        if (!known && !kclTryAlloc([&] { program.streams.push_back(stream); }))
            return kclFail(keErrorNoMemory);
    }
    return TRUE;
}

boolean_t KSCMPEGStreamSettingsExtractor::AddTransportStream(uint32_t streamType, uint32_t pid) {
    // Marks the PID for ParseTransportPacket, which looks into its first unit. Until then the
    // stream is entered as left out below.
    if (streamType == KSCMPEGStreamElementarySettings::keStreamTypePrivatePES &&
        !FindElementaryParserByPID(pid))
        m_privatePIDs.set(pid);
    const bool videoOrAudio =
        streamType >= KSCMPEGStreamElementarySettings::keStreamTypeMPEG1Video &&
        streamType <= KSCMPEGStreamElementarySettings::keStreamTypeMPEG2Audio;
    // A PID that has a parser keeps it, even if a new map gives it another type.
    if (FindElementaryParserByPID(pid))
        return TRUE;
    if (!videoOrAudio) {
        trStreamLeftOut stream;
        stream.pid = pid;
        stream.streamType = streamType;
        if (!LeaveOut(pid, stream))
            return FALSE;
        // Watched although left out, because its packets are still counted.
        return m_continuity.Watch(pid) || kclFail(keErrorNoMemory);
    }
    // The PID may have been left out before, as private data or under an older map, and must not
    // be listed both ways.
    TakeBack(pid);

    const std::unique_ptr<KSCMPEGStreamElementarySettings> settings(
        KSCMPEGStreamElementarySettings::NewByStreamType(
            static_cast<KSCMPEGStreamElementarySettings::tkeElementaryStreamType>(streamType)));
    if (settings)
        settings->SetPID(pid);
    // The settings are freed on return, so the callee must not hold on to the pointer. It is also
    // given null when the type yields no settings.
    if (!AddElementaryStream(settings.get()))
        return FALSE;
    return m_continuity.Watch(pid) || kclFail(keErrorNoMemory);
}

// A stream that a new version of the map no longer lists goes, but not once its packets have come:
// those are in the file.
void KSCMPEGStreamSettingsExtractor::DropTransportStreamsNotIn(const std::vector<uint32_t>& pids) {
    const auto listed = [&](uint32_t pid) {
        return std::find(pids.begin(), pids.end(), pid) != pids.end();
    };
    for (auto parser = m_parsers.begin(); parser != m_parsers.end();) {
        const uint32_t pid = (*parser)->GetSettings().GetPID();
        if (listed(pid) || m_pidsWithPayload[pid]) {
            ++parser;
            continue;
        }
        // The entry by PID goes with the parser, so that no lookup finds a stream that was
        // dropped.
        m_parsersByPID.erase(pid);
        parser = m_parsers.erase(parser);
    }
    // Runs from the end, because TakeBack removes entries; the copy stays valid after its entry is
    // gone.
    for (size_t n = m_leftOut.size(); n-- > 0;) {
        const trStreamLeftOut stream = m_leftOut[n];
        if (stream.IsTransport() && stream.bytes == 0 && !listed(stream.pid))
            TakeBack(stream.pid);
    }
    // Private PIDs still waiting for their first unit are forgotten too, or a later packet could
    // bring back a stream that the map has dropped.
    for (uint32_t pid = 0; pid < m_privatePIDs.size(); ++pid) {
        if (m_privatePIDs[pid] && !listed(pid))
            m_privatePIDs.reset(pid);
    }
}

// Some multiplexers declare MPEG audio as private data, whose packets then tell what it is.
boolean_t KSCMPEGStreamSettingsExtractor::AddPrivateStream(uint32_t pid, Bytes payload) {
    // Without a start code the data does not tell what it is. The stream then stays left out, and
    // that is no error.
    if (payload.size() < gknStartCodeSize || !kclIsStartCodeWord(kclLoadBE32(payload.data())))
        return TRUE;
    // A payload that begins 00 00 01 C0 is taken as audio, and one that begins 00 00 01 E0 as
    // video.
    const uint32_t id = payload[gknStartCodePrefixSize];
    if (kclIsAudioStreamID(id))
        return AddTransportStream(KSCMPEGStreamElementarySettings::keStreamTypeMPEG1Audio, pid);
    if (kclIsVideoStreamID(id))
        return AddTransportStream(KSCMPEGStreamElementarySettings::keStreamTypeMPEG2Video, pid);
    return TRUE;
}

// ---- Our private data in null packets ----

boolean_t KSCMPEGStreamSettingsExtractor::ParsePrivateData(Bytes payload) {
    const std::optional<uint32_t> count = kclPrivateDataPrefixRead(payload);
    // An ordinary null packet, without our prefix.
    if (!count)
        return TRUE;
    // A count that no packet could hold is damage.
    if (gknTransportHeaderSize + gknPrivateDataPrefixSize + *count > gknTransportPacketSize)
        return Tolerate();
    // The payload can still be shorter than the count says, so the items are cut to what is there.
    Bytes items =
        payload.subspan(gknPrivateDataPrefixSize,
                        std::min<size_t>(*count, payload.size() - gknPrivateDataPrefixSize));

    while (items.size() >= gknPacketPrefixSize) {
        if (!kclIsStartCodeWord(kclLoadBE32(items.data()))) {
            if (!Tolerate())
                return FALSE;
            // Looks for the next start code a byte at a time; each step has to be tolerated.
            items = items.subspan(1);
            continue;
        }
        const uint32_t id = items[gknStartCodePrefixSize];
        const size_t length = kclLoadBE16(&items[gknStartCodeSize]);
        // Taking the prefix off first lets the loop advance even when an item's length is 0.
        items = items.subspan(gknPacketPrefixSize);
        if (length > items.size() && !Tolerate())
            return FALSE;
        // An item that claims more than is left is cut short, if that was tolerated.
        const Bytes item = items.first(std::min(length, items.size()));
        if (!ParsePrivateItem(id, item))
            return FALSE;
        items = items.subspan(item.size());
    }
    // Fewer bytes than a prefix may be left over. A count of 20 with one item of 6 + 8 bytes and
    // one of 6 + 0 leaves none.
    return items.empty() || Tolerate();
}

boolean_t KSCMPEGStreamSettingsExtractor::ParsePrivateItem(uint32_t id, Bytes item) {
    switch (id) {
    case keCodePrivate2: {
        const trPrivateTiming timing = kclPrivateTimingRead(item);
        // A stated rate overrules any measured one, and with muxRateKnown set TakePCR measures no
        // more.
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
        // A header that comes before the streams are listed is passed over without an error.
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
