#include "common/ksrouter.h"

#include <algorithm>
#include <utility>

#include "common/kserror.h"

namespace {

constexpr int gknStartCodesPerStep = 17;

}  // namespace

void KSCMPEGPacketRouter::Reset() {
    KSCMPEGStreamParser::Reset();
    m_sequencer.Abandon();
    // Only a new start takes back a flush that has completed.
    if (m_sequencer.IsStarted() && m_sequencer.Stop())
        static_cast<void>(m_sequencer.Start());
    BeginPayload(nullptr, 0);
    m_uStartCode = 0;
    m_uStepsUnread = 0;
    m_bEnded = false;
    m_bDataLost = false;
}

// ---- Life cycle ----

boolean_t KSCMPEGPacketRouter::EvInitialize() {
    return KSCMPEGStreamParser::EvInitialize() && m_sequencer.Initialize();
}

boolean_t KSCMPEGPacketRouter::EvStart() {
    return CheckBuffers() && m_sequencer.Start() && KSCMPEGStreamParser::EvStart();
}

// A run would wait for ever for a stream that has nowhere to keep a byte.
boolean_t KSCMPEGPacketRouter::CheckBuffers() const {
    if (IsInputAttached() && GetInputPool()->GetCapacity() == 0)
        return kclFail(keErrorWrongState, "the input has no buffers");
    for (uint32_t slot = 0; slot < GetOutputCount(); ++slot) {
        if (GetOutput(slot)->GetCapacity() == 0)
            return kclFailPrintf(keErrorWrongState, "output %u has no buffers", slot + 1);
    }
    return TRUE;
}

// A transport stream takes two steps for every 188 bytes. In the middle of an input buffer, with
// nothing queued, neither the slots' files nor the sequencer can help, and asking them costs more
// than the parsing.
bool KSCMPEGPacketRouter::IsInMidBuffer() {
    return !Scanner().IsAtEnd() && m_sequencer.IsEmpty();
}

boolean_t KSCMPEGPacketRouter::EvProcess() {
    if (std::exchange(m_bBufferReleased, false) || !IsInMidBuffer()) {
        if (!m_bEnded && !IsInputAttached())
            return kclFail(keErrorWrongState);
        if (!KSCMPEGStreamParser::EvProcess())
            return FALSE;
    }
    if (!Parse())
        return FALSE;
    if (!IsInMidBuffer() && (!m_sequencer.Process() || !CheckRoom()))
        return FALSE;
    return !m_bDataLost || kclFail(keErrorNoMemory);
}

// An output without an attached reader or a file may still be emptied by its caller between
// steps. One that stays full while nothing else is copied, step after step, is read by nobody, and
// the run would wait for ever.
boolean_t KSCMPEGPacketRouter::CheckRoom() {
    KSCBufferPool* full = m_sequencer.WaitingForRoom();
    const bool unread = full && full->GetReaderCount() == 0 && !IsOutputFile(full);
    m_uStepsUnread = unread && !m_sequencer.HasCopied() ? m_uStepsUnread + 1 : 0;
    if (m_uStepsUnread >= gknStepsUnreadMax) {
        return kclFailPrintf(keErrorFull,
                             "output %u is full and nothing reads it: attach a reader or a file to "
                             "it, or detach it",
                             FindOutput(full) + 1);
    }
    if (full)
        HandOnPartlyFilled();
    return TRUE;
}

// The reader of the full output may be waiting for bytes of another one before it reads on, as a
// multiplexer does: what the others hold goes to their readers now, however little it is. A file
// or an anonymous reader waits for nothing, and gets whole buffers still.
void KSCMPEGPacketRouter::HandOnPartlyFilled() {
    for (CIteratorOut each(this); each.Next();) {
        if (each.Item()->GetReaderCount() == 0)
            continue;
        KSCBuffer* partial = each.Item()->In(nullptr);
        if (partial && !partial->IsReady() && partial->GetFullness() > 0)
            partial->MarkReady();
    }
}

boolean_t KSCMPEGPacketRouter::EvStop() {
    KSCFirstError steps;
    steps.Check(KSCMPEGStreamParser::EvStop());
    steps.Check(m_sequencer.Stop());
    return steps.Finish();
}

boolean_t KSCMPEGPacketRouter::EvClose() {
    KSCFirstError steps;
    steps.Check(KSCMPEGStreamParser::EvClose());
    m_sequencer.Abandon();
    steps.Check(m_sequencer.Close());
    return steps.Finish();
}

void KSCMPEGPacketRouter::EvReleasePool(KSCBufferPool* pool) {
    KSCMPEGStreamParser::EvReleasePool(pool);
    m_sequencer.Forget(pool);
    if (pool == m_pPayloadOutput)
        m_pPayloadOutput = nullptr;
    if (pool == GetInputPool() && !m_bEnded)
        EvRestart();
}

void KSCMPEGPacketRouter::EvReleaseBuffer(KSCBuffer* buffer) {
    Sequence(nullptr, buffer, 0, 0);
    m_bBufferReleased = true;
}

void KSCMPEGPacketRouter::EvEOS() {
    m_sequencer.Flush(TRUE);
    if (!m_sequencer.IsMore())
        MarkEOS();
}

void KSCMPEGPacketRouter::MarkEOS() {
    if (m_bEnded)
        return;
    for (CIteratorOut each(this); each.Next();)
        each.Item()->MarkEOS();
    m_bEnded = true;
}

// ---- Packets ----

bool KSCMPEGPacketRouter::SearchForCode(uint32_t first, uint32_t last) {
    for (int tries = 0; tries < gknStartCodesPerStep; ++tries) {
        const int32_t code = FindNextStartCode();
        if (code == KSCScanner::gknNoStartCode)
            break;
        m_uStartCode = static_cast<uint32_t>(code);
        ResetHeader();
        if (m_uStartCode >= first && m_uStartCode <= last)
            return true;
    }
    return false;
}

boolean_t KSCMPEGPacketRouter::EvPacket(const KSCMPEGPacketDescriptor& packet) {
    return OfferChange(keClassMPEGDemultiplexer, keDemultiplexerPacketEvent, 0, 0,
                       const_cast<KSCMPEGPacketDescriptor*>(&packet));
}

uint32_t KSCMPEGPacketRouter::PayloadSize(const trPacketHeader& header) {
    const auto fetched = static_cast<uint32_t>(Scanner().GetHeader().size());
    return header.PacketSize() > fetched ? header.PacketSize() - fetched : 0;
}

boolean_t KSCMPEGPacketRouter::FailHeaderSyntax(const char* what) {
    const uint64_t at = GetOffset() - Scanner().GetHeader().size() - gknStartCodeSize;
    return kclFailPrintf(keErrorSyntax, "%s, %s", what, kclStartCodePlace(GetStartCode(), at));
}

KSCMPEGPacketDescriptor KSCMPEGPacketRouter::Describe(const trPacketHeader& header,
                                                      KSCMPEGStreamElementary* output) {
    KSCMPEGPacketDescriptor packet;
    packet.SetStream(output);
    packet.SetOffset(GetOffset());
    packet.SetPayloadSize(PayloadSize(header));
    if (header.hasPTS)
        packet.SetTimeStamps(header.pts, header.dts);
    if (header.hasSTD)
        packet.DeclareSTDBufferSize(header.STDBufferSize());
    else if (output)
        packet.SetSTDBufferSize(output->GetElementarySettings().GetSTDBufferSize());
    return packet;
}

void KSCMPEGPacketRouter::BeginPayload(KSCMPEGStreamElementary* output, uint32_t size) {
    m_pPayloadOutput = output;
    m_uPayloadLeft = size;
}

void KSCMPEGPacketRouter::SequencePayload(uint32_t most) {
    for (uint32_t left = std::min(most, m_uPayloadLeft); left > 0;) {
        KSCBuffer* buffer = FetchBuffer();
        if (!buffer)
            return;
        const uint32_t offset = buffer->Offset() + Scanner().GetPosition();
        const auto count = static_cast<uint32_t>(Scanner().Take(left).size());
        if (m_pPayloadOutput)
            Sequence(m_pPayloadOutput, buffer, offset, count);
        m_uPayloadLeft -= count;
        left -= count;
    }
}

void KSCMPEGPacketRouter::SequenceBuffer(KSCMPEGStreamElementary* output, KSCBuffer* buffer) {
    buffer->MarkReady();
    // Pending, so that even an empty buffer is not handed out again before its release.
    buffer->Dispatch(TRUE);
    if (output)
        Sequence(output, buffer, 0, buffer->GetFullness());
    Sequence(nullptr, buffer, 0, 0);
}

KSCBuffer* KSCMPEGPacketRouter::BufferForNow(KSCMPEGStreamElementary* output, uint32_t size) {
    if (!output || m_sequencer.IsCopyingInto(output))
        return nullptr;
    KSCBuffer* buffer = output->In(nullptr);
    return buffer && buffer->Size() - buffer->GetFullness() >= size ? buffer : nullptr;
}

void KSCMPEGPacketRouter::Sequence(KSCBufferPool* pool, KSCBuffer* buffer, uint32_t offset,
                                   uint32_t count) {
    if (!m_sequencer.Sequence(pool, buffer, offset, count))
        m_bDataLost = true;
}
