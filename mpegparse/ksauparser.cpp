/*
 * Cuts the bytes of an elementary stream into access units and announces them with their
 * positions, sizes and times. Packet descriptors queue up through ProviderChanged, while EvProcess
 * hands buffers to the subclass's EvParseData, which reports its finds through PassOver and
 * MarkAU. Both take as many bytes off the packet queue as they add to m_uPosition, so the front
 * packet is the one in which the next unit begins. Units found before the first time stamp wait
 * until one dates them, too many are waiting or the stream ends.
 */
#include "common/ksauparser.h"

#include <new>
#include <utility>

#include "common/ksalloc.h"
#include "common/ksmem.h"
#include "common/ksmpgau.h"
#include "common/ksstartcode.h"

namespace {

constexpr uint32_t gknSparePacketsAtFirst = 16;

}  // namespace

KSCMPEGAUParser* KSCMPEGAUParser::NewByStream(KSCMPEGStreamElementary* stream) {
    if (stream && stream->GetType() == KSCMPEGStream::keTypeVideo)
        return new (std::nothrow) KSCMPEGAUParserVideo;
    if (stream && stream->GetType() == KSCMPEGStream::keTypeAudio)
        return new (std::nothrow) KSCMPEGAUParserAudio;
    return nullptr;
}

KSCMPEGAUParser::~KSCMPEGAUParser() {
    CancelAllDependencies();
    Close();
}

void KSCMPEGAUParser::Reset() {
    // The list nodes move to the spare list instead of being freed, so a later start can use them
    // again.
    m_spare.splice(m_spare.end(), m_packets);
    m_scanner.Reset();
    m_waiting.clear();
    m_stamp = {};
    m_uSinceStamp = 0;
    m_stampedPTS.reset();
    m_uPosition = 0;
    m_uBytesParsed = 0;
    m_bFirst = true;
    m_bBegun = false;
    m_bStamped = false;
    m_bPredicted = false;
    m_bEnded = false;
    m_failure.reset();
}

boolean_t KSCMPEGAUParser::FailSyntax(const char* what) const {
    const KSCMPEGStreamElementary* stream = GetStream();
    const uint32_t id = stream ? stream->GetElementarySettings().GetStreamID() : 0;
    const auto position = static_cast<unsigned long long>(m_uPosition);
    if (m_packets.empty())
        return kclFailPrintf(keErrorSyntax, "%s, stream 0x%X, at byte %llu of its payload", what,
                             id, position);
    return kclFailPrintf(keErrorSyntax,
                         "%s, stream 0x%X, at byte %llu of its payload, in the packet whose "
                         "payload begins at byte %llu",
                         what, id, position,
                         static_cast<unsigned long long>(m_packets.front().GetOffset()));
}

KSCMPEGStreamElementary* KSCMPEGAUParser::GetStream() const {
    return IsInitialized() ? KSCMPEGStreamElementary::TypeSafeDownCast(GetFirstIn()) : nullptr;
}

// ---- Life cycle ----

boolean_t KSCMPEGAUParser::EvInitialize() {
    if (!KSCMPEGStreamProcessor::EvInitialize())
        return FALSE;
    if (!GetStream())
        return kclFail(keErrorWrongState);
    Reset();
    if (!m_scanner.AllocateBlock())
        return kclFail(keErrorNoMemory);
    return !m_spare.empty() || MorePackets(gknSparePacketsAtFirst);
}

boolean_t KSCMPEGAUParser::EvProcess() {
    // A failure is kept: later calls put the same error back and parse nothing until Reset clears
    // it.
    if (m_failure) {
        KSCError::GetGlobalError()->Copy(*m_failure);
        return FALSE;
    }
    KSCMPEGStreamElementary* stream = GetStream();
    if (!stream)
        return kclFail(keErrorWrongState);
    if (KSCMPEGStreamProcessor::EvProcess() && ParseBuffer(stream))
        return TRUE;
    m_failure = *KSCError::GetGlobalError();
    return FALSE;
}

boolean_t KSCMPEGAUParser::IsMore() {
    // Stays true after the input runs dry until EndStream has run, so that one more EvProcess can
    // close the last unit.
    return KSCMPEGStreamProcessor::IsMore() || (IsStarted() && !m_bEnded && !m_failure);
}

boolean_t KSCMPEGAUParser::ParseBuffer(KSCMPEGStreamElementary* stream) {
    KSCBuffer* buffer = GetBufferToEmpty(stream);
    // Having no buffer is no error while the base has more to come or the end has already been
    // dealt with. Otherwise the data end here.
    if (!buffer)
        return KSCMPEGStreamProcessor::IsMore() || m_bEnded || EndStream();
    if (!kclMemIsDataReadable(buffer->Pointer(), buffer->GetFullness()))
        return kclFail(keErrorRead);
    if (!EvParseData(buffer->Cursor(), buffer->GetFullness()))
        return FALSE;
    // Added before the join, because JoinParsedPackets measures the packets' ends against this
    // total.
    m_uBytesParsed += buffer->GetFullness();
    JoinParsedPackets();
    if (!OfferChange(keClassMPEGAUParser, keAUParserBufferEvent, 0, 0, buffer))
        return FALSE;
    if (!buffer->IsPending())
        buffer->MarkEmpty();
    return TRUE;
}

boolean_t KSCMPEGAUParser::EndStream() {
    // Set first, so that the end is handled once even if a step below fails.
    m_bEnded = true;
    return EvEndOfData() && AnnounceWaiting(nullptr, 0);
}

boolean_t KSCMPEGAUParser::EvClose() {
    m_spare.splice(m_spare.end(), m_packets);
    return KSCMPEGStreamProcessor::EvClose();
}

// ---- The queue of packets ----

boolean_t KSCMPEGAUParser::ProviderChanged(KSCCollaborator* provider, teKSClassID id, int change,
                                           uint32_t size, uintptr_t value, void* data) {
    if (id == keClassMPEGDemultiplexer && change == keDemultiplexerPacketEvent && data) {
        // No unit begins in an empty packet, which would only hide the next one's time stamps.
        const auto& packet = *static_cast<const KSCMPEGPacketDescriptor*>(data);
        // Both streams may be null, and two nulls must not count as a match.
        const bool isOurs = packet.GetStream() && packet.GetStream() == GetStream();
        if (isOurs && packet.GetPayloadSize() > 0 && !DupPacket(packet))
            return FALSE;
    }
    return KSCMPEGStreamProcessor::ProviderChanged(provider, id, change, size, value, data);
}

boolean_t KSCMPEGAUParser::MorePackets(uint32_t count) {
    return kclTryAlloc([&] { m_spare.insert(m_spare.end(), count, {}); }) ||
           kclFail(keErrorNoMemory);
}

boolean_t KSCMPEGAUParser::DupPacket(const KSCMPEGPacketDescriptor& packet) {
    if (m_spare.empty() && !MorePackets(1))
        return FALSE;
    m_packets.splice(m_packets.end(), m_spare, m_spare.begin());
    m_packets.back().Copy(packet);
    return TRUE;
}

// No unit begins in the packets that the open one has passed, so one entry serves for them all, and
// a unit without an end takes no memory. The last few bytes may yet prove to begin a start code.
void KSCMPEGAUParser::JoinParsedPackets() {
    while (m_packets.size() > 1) {
        KSCMPEGPacketDescriptor& first = m_packets.front();
        const auto second = std::next(m_packets.begin());
        const uint32_t size = first.GetPayloadSize() + second->GetPayloadSize();
        // With 4-byte start codes, two packets of 2000 bytes from position 0 join once 4004 bytes
        // are parsed. The joined entry keeps the first one's time stamps, which the open unit
        // still needs.
        if (m_uPosition + size + gknStartCodeSize > m_uBytesParsed)
            return;
        first.SetPayloadSize(size);
        m_spare.splice(m_spare.begin(), m_packets, second);
    }
}

// ---- Announcing a unit ----

boolean_t KSCMPEGAUParser::MarkAU(uint32_t size, uint64_t period, uint64_t delay) {
    m_bBegun = true;
    KSCMPEGAUDescriptor unit;
    bool stamped = false;
    // The stamps have to be read first, as UsePackets may drop the packet that the unit begins in.
    if (!TakeTimeStamps(unit, delay, stamped) || !UsePackets(size))
        return FALSE;
    unit.SetStream(GetStream());
    unit.SetPosition(m_uPosition);
    unit.SetSize(size);
    unit.SetUnitCount(1);
    m_uPosition += size;

    m_stampedPTS.reset();
    if (stamped) {
        if (unit.GetPTS() > unit.GetDTS())
            m_stampedPTS = unit.GetPTS();
        // The waiting units go out before this one to keep the order, and before m_uSinceStamp is
        // reset, as their times are counted back from it.
        if (!AnnounceWaiting(&unit, m_uSinceStamp))
            return FALSE;
        m_stamp = unit.GetDTS();
        m_uSinceStamp = 0;
    } else if (!m_bStamped) {
        if (!kclTryAlloc([&] { m_waiting.push_back({unit, m_uSinceStamp, delay}); }))
            return kclFail(keErrorNoMemory);
        m_uSinceStamp += period;
        return m_waiting.size() < gknUnstampedUnitsMax || AnnounceWaiting(nullptr, 0);
    }
    // The next unit is predicted from here: a DTS of 5000 and a period of 1000 give 6000, then
    // 7000.
    m_uSinceStamp += period;
    return Announce(unit);
}

void KSCMPEGAUParser::DecodeNextAt(const KSCMPEGTime& time) {
    m_stamp = time;
    m_uSinceStamp = 0;
}

boolean_t KSCMPEGAUParser::Announce(KSCMPEGAUDescriptor& unit) {
    return OfferChange(keClassMPEGAUParser, keAUParserAccessUnitEvent, 0, 0, &unit);
}

// Without a stamped unit the waiting units keep the times counted from 0 that they have. A time
// before 0 cannot be told, and is taken as 0.
boolean_t KSCMPEGAUParser::AnnounceWaiting(const KSCMPEGAUDescriptor* stamped,
                                           uint64_t stampedAfter) {
    // The work is done once. The first call sets m_bStamped even if nothing waits, and from then
    // on MarkAU queues no more units.
    if (std::exchange(m_bStamped, true) || m_waiting.empty())
        return TRUE;
    m_bPredicted = !stamped;
    for (trWaiting& each : m_waiting) {
        if (stamped) {
            // Units counted at 0, 1000 and 2000 before a stamped one at 3000 with a DTS of 10000
            // get 7000, 8000 and 9000. With a DTS of 2500 they get 0, 500 and 1500.
            const uint64_t back = stampedAfter - each.decoding;
            const uint64_t time = stamped->GetDTS().GetTicks();
            const KSCMPEGTime dts = KSCMPEGTime::FromTicks(time > back ? time - back : 0);
            each.unit.SetDTS(dts);
            each.unit.SetPTS(dts + KSCMPEGTime::FromTicks(each.delay));
        }
        if (!Announce(each.unit))
            return FALSE;
    }
    m_waiting.clear();
    return TRUE;
}

// A packet passed over only in part keeps its time stamps for the first unit that begins in it. A
// size of 0 just marks the stream as begun.
boolean_t KSCMPEGAUParser::PassOver(uint64_t size) {
    m_bBegun = true;
    if (!UsePackets(size))
        return FALSE;
    m_uPosition += size;
    return TRUE;
}

// A packet's time stamps are those of the first unit that begins in it. The others decode a period
// after the unit before them.
boolean_t KSCMPEGAUParser::TakeTimeStamps(KSCMPEGAUDescriptor& unit, uint64_t delay,
                                          bool& stamped) {
    const KSCMPEGTime dts = m_stamp + KSCMPEGTime::FromTicks(m_uSinceStamp);
    const KSCMPEGTime pts = dts + KSCMPEGTime::FromTicks(delay);
    stamped = !m_packets.empty() && m_packets.front().HasTimeStamps();
    if (!stamped) {
        unit.SetDTS(dts);
        unit.SetPTS(pts);
        return TRUE;
    }
    KSCMPEGPacketDescriptor& packet = m_packets.front();
    if (m_bCheckTime) {
        // The first stamped unit has nothing to be compared with. After it, while m_bCheckTime is
        // set, both times must equal the prediction exactly.
        if (!m_bFirst && (packet.GetPTS() != pts || packet.GetDTS() != dts))
            return FailSyntax("Time stamps other than those that the units before them predict");
        m_bFirst = false;
    }
    unit.SetDTS(packet.GetDTS());
    unit.SetPTS(packet.GetPTS());
    // Cleared so that a second unit beginning in this packet takes predicted times.
    packet.ClearTimeStamps();
    return TRUE;
}

boolean_t KSCMPEGAUParser::UsePackets(uint64_t size) {
    while (size > 0) {
        if (m_packets.empty())
            return kclFail(keErrorEmpty);
        KSCMPEGPacketDescriptor& packet = m_packets.front();
        // A packet used to its last byte is dropped too, or the next unit would look for its
        // stamps in the wrong packet. Taking 600 bytes from packets of 100 and 2000 drops the
        // first and leaves 1500 in the second.
        if (packet.GetPayloadSize() > size) {
            packet.SetPayloadSize(packet.GetPayloadSize() - size);
            break;
        }
        size -= packet.GetPayloadSize();
        m_spare.splice(m_spare.begin(), m_packets, m_packets.begin());
    }
    return TRUE;
}
