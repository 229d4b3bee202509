#include "common/ksauparser.h"

#include <new>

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
    if (const KSCMPEGStreamElementary* stream = GetStream())
        m_duration = stream->GetElementarySettings().GetSTCTicksPerFrame();
    m_spare.splice(m_spare.end(), m_packets);
    m_scanner.Reset();
    m_pts = m_dts = {};
    m_uPosition = 0;
    m_uBytesParsed = 0;
    m_bFirst = true;
    m_bBegun = false;
    m_failure.reset();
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

boolean_t KSCMPEGAUParser::ParseBuffer(KSCMPEGStreamElementary* stream) {
    KSCBuffer* buffer = GetBufferToEmpty(stream);
    if (!buffer)
        return TRUE;
    if (!kclMemIsDataReadable(buffer->Pointer(), buffer->GetFullness()))
        return kclFail(keErrorRead);
    if (!EvParseData(buffer->Cursor(), buffer->GetFullness()))
        return FALSE;
    m_uBytesParsed += buffer->GetFullness();
    JoinParsedPackets();
    if (!OfferChange(keClassMPEGAUParser, keAUParserBufferEvent, 0, 0, buffer))
        return FALSE;
    if (!buffer->IsPending())
        buffer->MarkEmpty();
    return TRUE;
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
        if (m_uPosition + size + gknStartCodeSize > m_uBytesParsed)
            return;
        first.SetPayloadSize(size);
        m_spare.splice(m_spare.begin(), m_packets, second);
    }
}

// ---- Announcing a unit ----

boolean_t KSCMPEGAUParser::MarkAU(uint32_t size) {
    m_bBegun = true;
    if (!TakeTimeStamps() || !UsePackets(size))
        return FALSE;

    KSCMPEGAUDescriptor unit;
    unit.SetStream(GetStream());
    unit.SetPosition(m_uPosition);
    unit.SetSize(size);
    unit.SetUnitCount(1);
    unit.SetPTS(m_pts);
    unit.SetDTS(m_dts);
    if (!OfferChange(keClassMPEGAUParser, keAUParserAccessUnitEvent, 0, 0, &unit))
        return FALSE;
    m_dts += m_duration;
    m_uPosition += size;
    return TRUE;
}

boolean_t KSCMPEGAUParser::PassOver(uint64_t size) {
    m_bBegun = true;
    if (!UsePackets(size))
        return FALSE;
    m_uPosition += size;
    return TRUE;
}

// A packet's time stamps are those of the first unit that begins in it.
boolean_t KSCMPEGAUParser::TakeTimeStamps() {
    if (m_packets.empty() || !m_packets.front().HasTimeStamps())
        return TRUE;
    KSCMPEGPacketDescriptor& packet = m_packets.front();
    if (m_bCheckTime) {
        if (!m_bFirst && (packet.GetPTS() != m_pts || packet.GetDTS() != m_dts))
            return kclFail(keErrorSyntax);
        m_bFirst = false;
    }
    m_pts = packet.GetPTS();
    m_dts = packet.GetDTS();
    packet.ClearTimeStamps();
    return TRUE;
}

boolean_t KSCMPEGAUParser::UsePackets(uint64_t size) {
    while (size > 0) {
        if (m_packets.empty())
            return kclFail(keErrorEmpty);
        KSCMPEGPacketDescriptor& packet = m_packets.front();
        if (packet.GetPayloadSize() > size) {
            packet.SetPayloadSize(packet.GetPayloadSize() - size);
            break;
        }
        size -= packet.GetPayloadSize();
        m_spare.splice(m_spare.begin(), m_packets, m_packets.begin());
    }
    return TRUE;
}
