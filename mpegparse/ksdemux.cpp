#include "common/ksdemux.h"

#include <algorithm>
#include <utility>

#include "common/ksalloc.h"
#include "common/ksbyteorder.h"
#include "common/ksdetect.h"
#include "common/kserror.h"
#include "common/ksmem.h"
#include "common/kstspacket.h"

namespace {

constexpr uint32_t gknStreamIDCount = 256;
constexpr uint32_t gknPIDCount = kePIDNull + 1;

// A route's place, plus one, fits in a byte.
static_assert(KSCBufferPoolProcessor::gknMaxSlots < UINT8_MAX);

// The first slots of a transport stream, whose sync bytes must all be in step.
constexpr uint32_t gknLockSlots = 5;

constexpr uint32_t gknScratchBufferCountMin = 8;
constexpr uint32_t gknScratchBufferSize = 2048;

// Of a packet header that goes to an output, without its start code.
constexpr uint32_t gknRoutedHeaderSizeMax = 1024 - gknStartCodeSize;

// An SCR is the arrival time of the byte that ends its field, this far into the pack.
constexpr uint32_t gknSCRByte = 8;
constexpr uint32_t gknBytesPerRateUnit = KSCMPEGBitRate::gknBitsPerUnit / 8;

uint32_t M1SHeaderLimit(const trPacketHeader& header) {
    return std::min(header.PacketSize(), gknRoutedHeaderSizeMax);
}

// The zero bytes after a packet that are held with it while its end is in doubt; where more come,
// it ends where its length says.
constexpr uint32_t gknZerosHeldMax = 4096;
constexpr uint32_t gknSuspectSizeMax = UINT16_MAX + gknZerosHeldMax + gknStartCodeSize;
constexpr uint32_t gknReplayBufferCount = 2;

}  // namespace

KSCMPEGDemultiplexer::~KSCMPEGDemultiplexer() {
    CancelAllDependencies();
    Close();
}

void KSCMPEGDemultiplexer::Reset() {
    KSCMPEGPacketRouter::Reset();
    for (trRoute& route : m_routes) {
        if (route.collected)
            std::exchange(route.collected, nullptr)->MarkEmpty();
        route.begun = false;
    }
    m_bHeaderWanted = false;
    m_uPacketOffset = m_uPacketEnd = 0;
    m_bPayloadChecked = m_bEndsAtCode = m_bCountsPassedOver = false;
    m_rAfter = {};
    m_rSuspect.Begin(0, 0, nullptr);
    m_rPack = {};
    m_rTransport = {};
    m_rLock = {};
    m_continuity.Reset();
    for (auto& [pid, sections] : m_tables)
        sections.Reset();
}

// ---- Life cycle ----

boolean_t KSCMPEGDemultiplexer::EvInitialize() {
    if (!KSCMPEGPacketRouter::EvInitialize())
        return FALSE;
    const auto* input = SelectInput<KSCMPEGStreamSystem>();
    if (!input)
        return kclFail(keErrorRange);
    m_eInputType = input->GetType();
    if (IsTransport() && !TakeTransportFormat(*input))
        return FALSE;

    if (IsTransport() && !m_continuity.Initialize())
        return kclFail(keErrorNoMemory);
    m_routeOfPID.fill(0);
    for (CIteratorOut each(this); each.Next();) {
        if (!AddRoute(each.Item()))
            return FALSE;
    }
    if (!TakeStreamsLeftOut(input->GetSystemSettings()))
        return FALSE;
    m_damaged.clear();
    if (IsTransport() && !TakeTablePIDs(input->GetSystemSettings()))
        return FALSE;
    SetState(FirstState());
    return MakeScratchPool();
}

boolean_t KSCMPEGDemultiplexer::TakeTransportFormat(const KSCMPEGStreamSystem& input) {
    const auto& settings =
        static_cast<const KSCMPEGStreamMPEG2TransportSettings&>(input.GetSystemSettings());
    if (!kclIsTransportSlotSize(settings.GetPackSize())) {
        return kclFailPrintf(keErrorRange, "transport packets in slots of %u bytes",
                             settings.GetPackSize());
    }
    m_rTransport = {settings.GetPackSize(), settings.GetSyncByte()};
    return TRUE;
}

boolean_t KSCMPEGDemultiplexer::MakeScratchPool() {
    // Each PID may hold a buffer for any length of time. An even count makes whole pages.
    const uint32_t count = std::max(gknScratchBufferCountMin, (GetOutputCount() + 1) / 2 * 2);
    m_pScratch = kclNew<KSCBufferPool>();
    if (!m_pScratch)
        return kclFail(keErrorNoMemory);
    if (!m_pScratch->I_KSCBufferPool(count, gknScratchBufferSize))
        return FALSE;
    if (IsTransport())
        return TRUE;
    m_pReplay = kclNew<KSCBufferPool>();
    if (!m_pReplay || !kclTryAlloc([&] { m_rSuspect.bytes.reserve(gknSuspectSizeMax); }))
        return kclFail(keErrorNoMemory);
    return m_pReplay->I_KSCBufferPool(gknReplayBufferCount, gknSuspectSizeMax);
}

boolean_t KSCMPEGDemultiplexer::EvClose() {
    const boolean_t closed = KSCMPEGPacketRouter::EvClose();
    m_routes.clear();
    m_routeOfPID.fill(0);
    m_pScratch.reset();
    m_pReplay.reset();
    SetState(keStateNone);
    return closed;
}

void KSCMPEGDemultiplexer::EvEOS() {
    // A stream shorter than the slots that the search wants still has its packets.
    if (m_eState == keStateLock && !Scanner().GetHeader().empty()) {
        m_rLock.inputEnded = true;
        return;
    }
    // What is held of a packet is read again before the stream ends.
    if (m_eState == keStateSuspect) {
        m_rSuspect.inputEnded = true;
        return;
    }
    if (std::exchange(m_bCountsPassedOver, false))
        m_damaged.back().passedOver = GetOffset() - m_damaged.back().end;
    for (trRoute& route : m_routes) {
        if (route.collected)
            SequenceCollected(route);
    }
    KSCMPEGPacketRouter::EvEOS();
}

void KSCMPEGDemultiplexer::EvRestart() {
    const trTransportFormat format = m_rTransport;
    Reset();
    m_rTransport = format;
    SetState(FirstState());
}

boolean_t KSCMPEGDemultiplexer::Parse() {
    switch (m_eState) {
    case keStateStartCode:
        return SearchForStartCode();
    case keStateLock:
        return LockOnM2TPackets();
    case keStateSyncByte:
        return SearchForM2TSyncByte();
    case keStateTransportPacket:
        return ParseM2TPacket();
    case keStatePackHeader:
        return IsMPEG1() ? ParseM1SPackHeader() : ParseM2PPackHeader();
    case keStateSystemHeader:
        return ParseSystemHeader();
    case keStatePacketHeader:
        // Skipping the others by their length keeps their contents from imitating start codes.
        if (!kclIsElementaryStreamID(GetStartCode()))
            return SkipPacket();
        return IsMPEG1() ? ParseM1SPacketHeader() : ParseM2PPESHeader();
    case keStatePayload:
        return SequenceBytes();
    case keStatePacketEnd:
        return CheckPacketEnd();
    case keStateSuspect:
        return GatherSuspect();
    case keStateReplay:
        return ReplaySuspect();
    case keStateNone:
        break;
    }
    return kclFail(keErrorWrongState);
}

// ---- Routes ----

uint32_t KSCMPEGDemultiplexer::GetStreamIndex(const KSCMPEGStreamElementary* stream) const {
    const KSCMPEGStreamElementarySettings& settings = stream->GetElementarySettings();
    return IsTransport() ? settings.GetPID() : settings.GetStreamID();
}

uint32_t KSCMPEGDemultiplexer::GetStreamIndexMax() const {
    return IsTransport() ? gknPIDCount : gknStreamIDCount;
}

boolean_t KSCMPEGDemultiplexer::AddRoute(KSCBufferPool* pool) {
    KSCMPEGStreamElementary* output = KSCMPEGStreamElementary::TypeSafeDownCast(pool);
    if (!output)
        return kclFail(keErrorUnsupported);
    const uint32_t index = GetStreamIndex(output);
    if (index >= GetStreamIndexMax())
        return kclFail(keErrorRange);
    if (FindRoute(index))
        return kclFail(keErrorUnsupported);
    const bool added = kclTryAlloc([&] {
        m_routes.push_back({index, output, nullptr, false, nullptr, false});
    });
    if (!added || (IsTransport() && !m_continuity.Watch(index)))
        return kclFail(keErrorNoMemory);
    if (IsTransport())
        m_routeOfPID[index] = static_cast<uint8_t>(m_routes.size());
    return TRUE;
}

KSCMPEGDemultiplexer::trRoute* KSCMPEGDemultiplexer::FindRoute(uint32_t index) {
    for (trRoute& route : m_routes) {
        if (route.index == index)
            return IfAttached(route.output) ? &route : nullptr;
    }
    return nullptr;
}

boolean_t KSCMPEGDemultiplexer::TakeStreamsLeftOut(const KSCMPEGStreamSystemSettings& settings) {
    m_listedIDs.reset();
    for (const auto& stream : settings.GetSettingsList()) {
        if (const auto* elementary =
                KSCMPEGStreamElementarySettings::TypeSafeDownCast(stream.get()))
            m_listedIDs.set(elementary->GetStreamID() & 0xFF);
    }
    const bool taken = kclTryAlloc([&] {
        m_leftOut.clear();
        m_leftOutIndex.assign(GetStreamIndexMax(), 0);
        for (const trStreamLeftOut& stream : settings.GetStreamsLeftOut()) {
            const uint32_t index = IsTransport() ? stream.pid : stream.streamID;
            if (index >= GetStreamIndexMax() || m_leftOutIndex[index] != 0 || FindRoute(index))
                continue;
            m_leftOut.push_back(stream);
            m_leftOut.back().bytes = 0;
            m_leftOutIndex[index] = static_cast<uint16_t>(m_leftOut.size());
        }
    });
    if (!taken)
        return kclFail(keErrorNoMemory);
    // Their repeats are no bytes of theirs.
    for (const trStreamLeftOut& stream : m_leftOut) {
        if (IsTransport() && !m_continuity.Watch(stream.pid))
            return kclFail(keErrorNoMemory);
    }
    return TRUE;
}

// Their packets are only checked, since the settings have read the tables already.
boolean_t KSCMPEGDemultiplexer::TakeTablePIDs(const KSCMPEGStreamSystemSettings& settings) {
    const auto& transport = static_cast<const KSCMPEGStreamMPEG2TransportSettings&>(settings);
    std::vector<uint32_t> pids = {kePIDAssociation};
    const bool taken = kclTryAlloc([&] {
        m_tables.clear();
        if (transport.GetProgramMapPID() != kePIDAssociation)
            pids.push_back(transport.GetProgramMapPID());
        for (const trProgramLeftOut& program : transport.GetProgramsLeftOut())
            pids.push_back(program.mapPID);
        for (const uint32_t pid : pids)
            m_tables.try_emplace(pid & kePIDNull);
    });
    if (!taken)
        return kclFail(keErrorNoMemory);
    m_tablePIDs.reset();
    for (const auto& [pid, sections] : m_tables) {
        // A PID that an output reads is that output's.
        if (m_routeOfPID[pid] != 0)
            continue;
        m_tablePIDs.set(pid);
        if (!m_continuity.Watch(pid))
            return kclFail(keErrorNoMemory);
    }
    return TRUE;
}

void KSCMPEGDemultiplexer::CheckTableSections(uint32_t pid, std::span<const uint8_t> payload,
                                              bool unitStart, uint64_t offset) {
    // Whatever a section holds, the outputs go on as they are.
    static_cast<void>(m_tables.at(pid).Add(
        payload, offset, unitStart,
        [](KSCSectionAssembler::teOutcome, std::span<const uint8_t>, uint64_t) { return TRUE; }));
}

std::vector<trSectionLoss> KSCMPEGDemultiplexer::GetSectionLosses() const {
    std::vector<trSectionLoss> losses;
    // Without memory the list is as long as it could be made.
    static_cast<void>(kclTryAlloc([&] {
        for (const auto& [pid, sections] : m_tables) {
            if (sections.GetDamagedCount() != 0)
                losses.push_back({pid, sections.GetDamagedCount(), sections.GetFirstDamagedAt()});
        }
    }));
    return losses;
}

// In a program or system stream, a stream id that the settings do not know is added.
void KSCMPEGDemultiplexer::CountLeftOut(uint32_t index, uint64_t bytes) {
    if (index >= m_leftOutIndex.size())
        return;
    if (m_leftOutIndex[index] == 0) {
        if (IsTransport() || index == keCodePadding || m_listedIDs[index])
            return;
        trStreamLeftOut stream;
        stream.streamID = index;
        if (kclIsAudioStreamID(index) || kclIsVideoStreamID(index))
            stream.reason = keLeftOutLate;
        if (!kclTryAlloc([&] { m_leftOut.push_back(stream); }))
            return;
        m_leftOutIndex[index] = static_cast<uint16_t>(m_leftOut.size());
    }
    m_leftOut[m_leftOutIndex[index] - 1].bytes += bytes;
}

KSCMPEGStreamElementary* KSCMPEGDemultiplexer::PacketOutput() {
    const trRoute* route = FindRoute(GetStartCode());
    return route ? route->output : nullptr;
}

// ---- System and program streams ----

boolean_t KSCMPEGDemultiplexer::SearchForStartCode() {
    if (SearchForCode(keCodePack, keCodeProgramStreamDirectory))
        EnterCode();
    return TRUE;
}

// After a start code of the system layer. The end code leaves the search to go on.
void KSCMPEGDemultiplexer::EnterCode() {
    m_uPacketOffset = GetOffset() - gknStartCodeSize;
    if (std::exchange(m_bCountsPassedOver, false))
        m_damaged.back().passedOver = m_uPacketOffset - m_damaged.back().end;
    if (GetStartCode() == keCodePack)
        SetState(keStatePackHeader);
    else if (GetStartCode() == keCodeSystemHeader)
        SetState(keStateSystemHeader);
    else if (GetStartCode() == keCodeProgramEnd)
        SetState(keStateStartCode);
    else
        SetState(keStatePacketHeader);
}

boolean_t KSCMPEGDemultiplexer::ParseM1SPackHeader() {
    trPackHeader header;
    const trHeaderResult result = DecodeHeader(kclPackHeaderDecodeMPEG1, header);
    if (result.status == keHeaderComplete)
        BeginPack(header, result.size);
    return TRUE;
}

boolean_t KSCMPEGDemultiplexer::ParseM2PPackHeader() {
    trPackHeader header;
    const trHeaderResult result = DecodeHeader(kclPackHeaderDecodeMPEG2, header);
    if (result.status == keHeaderComplete)
        BeginPack(header, result.size);
    return result.status != keHeaderMalformed || FailHeaderSyntax("a malformed pack header");
}

void KSCMPEGDemultiplexer::BeginPack(const trPackHeader& header, uint32_t size) {
    m_rPack = {header, GetOffset() - size - gknStartCodeSize};
    SetState(keStateStartCode);
}

// The arrival time of the next byte.
KSCMPEGTime KSCMPEGDemultiplexer::UpdateSCR() const {
    if (m_rPack.muxRate == 0)
        return m_rPack.scr;
    constexpr uint64_t ticksPerByte = KSCMPEGClock::gknTicksPerSecond / gknBytesPerRateUnit;
    const uint64_t bytes = GetOffset() - m_rPack.offset - gknSCRByte;
    return m_rPack.scr + KSCMPEGTime::FromTicks(bytes * ticksPerByte / m_rPack.muxRate);
}

boolean_t KSCMPEGDemultiplexer::SkipPacket() {
    trPacketHeader header;
    if (DecodeHeader(kclPacketLengthDecode, header).status == keHeaderComplete) {
        BeginPayload(nullptr, header.length);
        SetState(keStatePayload);
    }
    return TRUE;
}

// Counts the payload of a packet that no output takes, reading no further into it than its PES
// header's fixed part, and never beyond the packet.
boolean_t KSCMPEGDemultiplexer::SkipLeftOut() {
    constexpr uint32_t fixedSize = gknPESHeaderSize - gknStartCodeSize;
    trPacketHeader header;
    if (DecodeHeader(kclPacketLengthDecode, header).status != keHeaderComplete)
        return TRUE;
    uint32_t headerSize = gknPacketLengthSize;
    if (GetStartCode() != keCodePrivate2 && header.PacketSize() >= fixedSize) {
        const uint8_t* fixed = FetchHeader(fixedSize);
        if (!fixed)
            return TRUE;
        if (kclIsPESHeader(std::span(fixed, fixedSize)))
            headerSize = std::min(header.PacketSize(), fixedSize + fixed[fixedSize - 1]);
    }
    CountLeftOut(GetStartCode(), header.PacketSize() - headerSize);
    BeginPayload(nullptr, PayloadSize(header));
    SetState(keStatePayload);
    return TRUE;
}

boolean_t KSCMPEGDemultiplexer::ParseM1SPacketHeader() {
    const auto decode =
        GetStartCode() == keCodePrivate2 ? kclPacketLengthDecode : kclPacketHeaderDecodeMPEG1;
    trPacketHeader header;
    const trHeaderResult result = DecodeHeader(decode, header, M1SHeaderLimit);
    KSCMPEGStreamElementary* output = PacketOutput();
    if (result.status == keHeaderIncomplete) {
        if (result.size <= M1SHeaderLimit(header))
            return TRUE;
        // Either the packet is all header, or the header is too long to keep.
        if (header.PacketSize() > gknRoutedHeaderSizeMax) {
            if (output)
                return FailHeaderSyntax("a packet header too long to keep");
        } else if (!FetchHeader(header.PacketSize())) {
            return TRUE;
        }
    }
    if (!output)
        CountLeftOut(GetStartCode(), PayloadSize(header));
    return BeginPacket(header, output);
}

boolean_t KSCMPEGDemultiplexer::ParseM2PPESHeader() {
    KSCMPEGStreamElementary* output = PacketOutput();
    if (GetStartCode() == keCodePadding || (output && GetStartCode() == keCodePrivate2))
        return SkipPacket();
    if (!output)
        return SkipLeftOut();

    trPacketHeader header;
    const trHeaderResult result = DecodeHeader(kclPacketHeaderDecodeMPEG2, header);
    if (result.status == keHeaderIncomplete)
        return TRUE;
    if (result.status == keHeaderMalformed || !header.prefixValid)
        return FailHeaderSyntax("a malformed packet header");
    return BeginPacket(header, output);
}

boolean_t KSCMPEGDemultiplexer::BeginPacket(const trPacketHeader& header,
                                            KSCMPEGStreamElementary* output) {
    KSCMPEGPacketDescriptor packet = Describe(header, output);
    packet.SetSCR(UpdateSCR());
    packet.SetArrival({m_rPack.scr, m_rPack.scrExtension, GetOffset() - m_rPack.offset - gknSCRByte,
                       m_rPack.muxRate});
    if (!EvPacket(packet))
        return FALSE;

    // A dependent may have detached the output in answer to the event.
    output = IfAttached(output);
    m_bHeaderWanted = output && output->GetElementarySettings().IsPES();
    BeginPayload(output, packet.GetPayloadSize());
    SetState(keStatePayload);
    return TRUE;
}

boolean_t KSCMPEGDemultiplexer::SequenceBytes() {
    if (m_bHeaderWanted && !SequenceHeader())
        return TRUE;
    if (m_bPayloadChecked)
        SequencePayload(StepBytes());
    else
        SequenceUnchecked(StepBytes());
    if (m_eState != keStatePayload || !IsPayloadDone())
        return TRUE;
    m_bPayloadChecked = false;
    m_uPacketEnd = GetOffset();
    SetState(std::exchange(m_bEndsAtCode, false) ? keStateStartCode : keStatePacketEnd);
    return TRUE;
}

// ---- The end of a packet ----

// The payload goes out as it comes, up to a start code of the system layer in it, or zero bytes at
// the end of what the input has of it, which may begin one. From there on it is held back until
// what follows its end tells whether the packet ends there.
void KSCMPEGDemultiplexer::SequenceUnchecked(uint32_t most) {
    for (uint32_t left = most; !IsPayloadDone() && left > 0;) {
        if (!FetchBuffer())
            return;
        const auto unread = Scanner().Unread();
        const size_t count = std::min<size_t>({GetPayloadLeft(), unread.size(), left});
        left -= static_cast<uint32_t>(count);
        const auto clear = static_cast<uint32_t>(
            kclSystemCodeFind(unread.data(), unread.data() + count) - unread.data());
        SequencePayload(clear);
        if (clear == count)
            continue;
        m_rSuspect.Begin(GetOffset(), GetPayloadLeft(), GetPayloadOutput());
        BeginPayload(nullptr, 0);
        SetState(keStateSuspect);
        return;
    }
}

// Bytes that are read again take no larger steps than the input's buffers, so that the outputs'
// buffers hold what a step sends them as they would without.
uint32_t KSCMPEGDemultiplexer::StepBytes() const {
    const KSCBufferPool* input = GetInputPool();
    if (!IsReplaying() || !input || input->GetBufferCount() == 0)
        return UINT32_MAX;
    return static_cast<uint32_t>(
        std::max<KSCUINT64>(1, input->GetCapacity() / input->GetBufferCount()));
}

// Zero bytes, then a start code of the system layer.
boolean_t KSCMPEGDemultiplexer::CheckPacketEnd() {
    while (FetchBuffer()) {
        const uint8_t byte = Scanner().Take(1).front();
        switch (m_rAfter.Follow(byte)) {
        case KSCPacketEnd::keStepMore:
            continue;
        case KSCPacketEnd::keStepCode:
            m_rAfter = {};
            BeginHeaderAfter(byte);
            EnterCode();
            return TRUE;
        case KSCPacketEnd::keStepDamage:
            m_rAfter = {};
            SetState(keStateStartCode);
            m_bCountsPassedOver = true;
            return NoteDamage(m_uPacketEnd, false);
        }
    }
    return TRUE;
}

// An input that ends first, and a run of zero bytes, show no damage.
boolean_t KSCMPEGDemultiplexer::GatherSuspect() {
    trSuspect& suspect = m_rSuspect;
    while (FetchBuffer()) {
        if (suspect.bytes.size() < suspect.payload) {
            const auto taken = Scanner().Take(suspect.payload - suspect.bytes.size());
            suspect.bytes.insert(suspect.bytes.end(), taken.begin(), taken.end());
            continue;
        }
        const uint8_t byte = Scanner().Take(1).front();
        suspect.bytes.push_back(byte);
        const KSCPacketEnd::teStep step = suspect.after.Follow(byte);
        if (step == KSCPacketEnd::keStepMore && suspect.after.CountZeros() < gknZerosHeldMax)
            continue;
        suspect.endsThere = step != KSCPacketEnd::keStepDamage;
        SetState(keStateReplay);
        return ReplaySuspect();
    }
    if (!suspect.inputEnded)
        return TRUE;
    suspect.endsThere = true;
    SetState(keStateReplay);
    return ReplaySuspect();
}

// What is held is read again: the payload up to the packet's end, or up to the start code that its
// length runs past, and then the stream.
boolean_t KSCMPEGDemultiplexer::ReplaySuspect() {
    trSuspect& suspect = m_rSuspect;
    KSCBuffer* buffer = m_pReplay->In(nullptr);
    if (!buffer)
        return TRUE;
    const std::span<const uint8_t> bytes = suspect.bytes;
    Replay(buffer, bytes, suspect.offset);

    uint32_t payload = std::min<uint32_t>(suspect.payload, static_cast<uint32_t>(bytes.size()));
    if (!suspect.endsThere) {
        // Its value byte may lie after the packet.
        const uint8_t* code = kclSystemCodeFind(
            bytes.data(),
            bytes.data() + std::min<size_t>(bytes.size(), payload + gknStartCodePrefixSize));
        const auto codeAt = static_cast<size_t>(code - bytes.data());
        m_bEndsAtCode = codeAt < payload;
        if (m_bEndsAtCode) {
            payload = static_cast<uint32_t>(codeAt);
            if (!NoteDamage(suspect.offset + codeAt, true))
                return FALSE;
        }
    }
    BeginPayload(IfAttached(suspect.output), payload);
    m_bPayloadChecked = true;
    SetState(keStatePayload);
    return TRUE;
}

boolean_t KSCMPEGDemultiplexer::NoteDamage(uint64_t end, bool runsPast) {
    const trDamagedPacket damaged{
        .streamID = GetStartCode(), .offset = m_uPacketOffset, .end = end, .runsPast = runsPast};
    return kclTryAlloc([&] { m_damaged.push_back(damaged); }) || kclFail(keErrorNoMemory);
}

// The header goes through the queue too, where earlier payload may still wait. False while every
// scratch buffer is waiting there.
bool KSCMPEGDemultiplexer::SequenceHeader() {
    KSCBuffer* copy = m_pScratch->In(nullptr);
    if (!copy)
        return false;
    uint8_t startCode[gknStartCodeSize];
    kclStoreBE32(startCode, kclStartCodeWord(GetStartCode()));
    const auto header = Scanner().GetHeader();
    copy->CopyFrom(startCode, gknStartCodeSize);
    copy->CopyFrom(header.data(), static_cast<uint32_t>(header.size()));
    SequenceBuffer(GetPayloadOutput(), copy);
    m_bHeaderWanted = false;
    return true;
}

// ---- Transport streams ----

// The stream may begin anywhere in a packet, and a payload may hold the sync byte. So the first few
// slots are gathered, and the packets begin where the sync bytes are in step; the slots up to a
// boundary are routed from there.
// The packets that they route stay where they are for the whole step, but not longer.
boolean_t KSCMPEGDemultiplexer::LockOnM2TPackets() {
    const boolean_t stepped = LockOnM2TSlots();
    m_continuity.KeepPayloads();
    return stepped;
}

boolean_t KSCMPEGDemultiplexer::ParseM2TPacket() {
    const boolean_t stepped = ParseM2TSlots();
    m_continuity.KeepPayloads();
    return stepped;
}

boolean_t KSCMPEGDemultiplexer::LockOnM2TSlots() {
    const uint32_t slot = m_rTransport.packetSize;
    const uint32_t lead = kclTransportPacketOffset(slot);
    if (!FetchHeader(gknLockSlots * slot) && !m_rLock.inputEnded)
        return TRUE;
    std::span<const uint8_t> window = Scanner().GetHeader();
    if (!m_rLock.found) {
        const size_t first =
            KSCMPEGStreamTypeDetector::FindTransportPackets(window, m_rTransport.syncByte, slot);
        if (first == window.size()) {
            return kclFailPrintf(keErrorSyntax,
                                 "no transport packets in step in the first %u bytes",
                                 static_cast<uint32_t>(window.size()));
        }
        m_rLock = {true, false, first};
    }

    // So that the next slot begins after the window, it ends at a boundary.
    const size_t slots = (gknLockSlots * slot + lead - m_rLock.next + slot - 1) / slot;
    const size_t end = m_rLock.next + slots * slot - lead;
    if (!m_rLock.inputEnded) {
        if (!FetchHeader(static_cast<uint32_t>(end)))
            return TRUE;
        window = Scanner().GetHeader();
    }

    const uint64_t offset = GetOffset() - window.size();
    BeginTransportStep();
    for (; m_rLock.next + gknTransportPacketSize <= window.size(); m_rLock.next += slot) {
        const auto packet = window.subspan(m_rLock.next, gknTransportPacketSize);
        if (packet[0] != m_rTransport.syncByte)
            return LoseSync(offset + m_rLock.next);
        if (const teStep step = RouteM2TPacket(packet, offset + m_rLock.next); step != keStepDone)
            return step == keStepWaiting;
    }
    // A packet cut short by the end of the input is no loss of sync, but a stray byte is.
    if (m_rLock.next < window.size() && window[m_rLock.next] != m_rTransport.syncByte)
        return LoseSync(offset + m_rLock.next);
    ResetHeader();
    SetState(keStateSyncByte);
    return TRUE;
}

boolean_t KSCMPEGDemultiplexer::FailPacketSyntax(const char* what, uint32_t pid, uint64_t offset) {
    return kclFailPrintf(keErrorSyntax, "%s, %s", what, kclTransportPacketPlace(pid, offset));
}

boolean_t KSCMPEGDemultiplexer::LoseSync(uint64_t offset) {
    return kclFailPrintf(keErrorSyntax, "the transport packets lose their sync at byte %llu",
                         offset);
}

// A slot begins with the bytes before its packet, if any, and then the sync byte.
boolean_t KSCMPEGDemultiplexer::SearchForM2TSyncByte() {
    const KSCBuffer* buffer = FetchBuffer();
    if (!buffer)
        return TRUE;
    if (!kclMemIsDataReadable(buffer->Pointer(), buffer->GetFullness()))
        return kclFail(keErrorRead);
    const uint32_t lead = kclTransportPacketOffset(m_rTransport.packetSize);
    const uint8_t* bytes = FetchHeader(lead + 1);
    if (!bytes)
        return TRUE;
    if (bytes[lead] != m_rTransport.syncByte)
        return LoseSync(GetOffset() - 1);
    SetState(keStateTransportPacket);
    return TRUE;
}

// The slots that follow in the buffer in hand go in the same step, each as if the sync byte had
// been looked for first: a step for each would cost more than the routing. Most of them are taken
// there and then, without being fetched as a header.
boolean_t KSCMPEGDemultiplexer::ParseM2TSlots() {
    const uint32_t slot = m_rTransport.packetSize;
    const uint32_t lead = kclTransportPacketOffset(slot);
    const uint8_t sync = m_rTransport.syncByte;
    BeginTransportStep();
    for (;;) {
        const uint8_t* bytes = FetchHeader(slot);
        if (!bytes)
            return TRUE;
        const auto packet = std::span(bytes + lead, gknTransportPacketSize);
        if (const teStep step = RouteM2TPacket(packet, GetOffset() - slot + lead);
            step != keStepDone)
            return step == keStepWaiting;
        ResetHeader();
        SetState(keStateSyncByte);
        const std::span<const uint8_t> unread = Scanner().Unread();
        size_t next = 0;
        while (unread.size() - next >= slot && unread[next + lead] == sync &&
               RouteM2TContinuation(unread.subspan(next + lead).first<gknTransportPacketSize>()))
            next += slot;
        Scanner().Take(next);
        if (unread.size() - next < slot || unread[next + lead] != sync)
            return TRUE;
        SetState(keStateTransportPacket);
    }
}

// A packet of payload alone that goes on with a unit, whose output has room for it after what its
// step has copied there already, and that is the next of its PID. Its payload is copied at once,
// as the whole way would do it; any other packet takes that way.
bool KSCMPEGDemultiplexer::RouteM2TContinuation(
    std::span<const uint8_t, gknTransportPacketSize> packet) {
    trTransportHeader header;
    if (!kclPlainTransportHeaderDecode(packet, header) || header.error || !header.hasPayload ||
        header.unitStart || header.pid < kePIDFirstFree)
        return false;
    const trRoute* route = RouteInStep(header.pid);
    if (!route || !route->begun || route->collected || !route->filling ||
        !CanAppendNow(*route->filling, gknTransportPayloadSizeMax))
        return false;
    KSCBuffer* buffer = route->filling;
    const auto payload = packet.subspan<gknTransportHeaderSize>();
    if (!m_continuity.AdmitIfNext(header, payload))
        return false;
    AppendNow(*buffer, payload.data(), gknTransportPayloadSizeMax);
    return true;
}

KSCMPEGDemultiplexer::teStep KSCMPEGDemultiplexer::RouteM2TPacket(std::span<const uint8_t> packet,
                                                                  uint64_t offset) {
    trTransportHeader header;
    const trHeaderResult result = kclTransportHeaderDecode(packet, header);
    const bool usable = !header.error && header.hasPayload && header.pid >= kePIDFirstFree;
    trRoute* route = usable ? RouteInStep(header.pid) : nullptr;
    // What comes before the first packet that begins a payload unit cannot be told from its header.
    if (route && !route->begun && !header.unitStart)
        route = nullptr;

    // Straight into the output if it can, or else by way of a buffer of its own. A packet that
    // waits for a buffer comes again, and must not pass for its own repeat.
    KSCBuffer* target = route && !route->collected ? FillingBuffer(*route) : nullptr;
    if (route && !target && !route->collected) {
        route->collected = m_pScratch->In(nullptr);
        if (!route->collected)
            return keStepWaiting;
        route->collected->Dispatch(TRUE);
    }
    const auto payload = packet.subspan(std::min<size_t>(result.size, packet.size()));
    if (!m_continuity.AdmitInPlace(header, payload, offset))
        return keStepDone;
    if (!route && m_tablePIDs[header.pid]) {
        if (!header.error && header.hasPayload)
            CheckTableSections(header.pid, payload, header.unitStart,
                               offset + (packet.size() - payload.size()));
        return keStepDone;
    }
    if (!route) {
        if (usable && m_leftOutIndex[header.pid] != 0)
            CountLeftOut(header.pid, kclTransportPESPayload(payload, header.unitStart).size());
        return keStepDone;
    }

    if (result.status != keHeaderComplete) {
        static_cast<void>(
            FailPacketSyntax("an adaptation field longer than its packet", header.pid, offset));
        return keStepFailed;
    }
    route->begun = true;
    // Most payloads go on with a unit, into the room that the output has.
    if (target && !header.unitStart) {
        CopyNow(*target, payload);
        return keStepDone;
    }
    return Collect(*route, payload, header.unitStart, target, offset) ? keStepDone : keStepFailed;
}

boolean_t KSCMPEGDemultiplexer::Collect(trRoute& route, std::span<const uint8_t> payload,
                                        bool unitStart, KSCBuffer* target, uint64_t offset) {
    if (unitStart && !route.output->GetElementarySettings().IsPES()) {
        const char* const cut = "a PES header longer than the payload of its packet";
        if (payload.size() < gknPESHeaderSize)
            return FailPacketSyntax(cut, route.index, offset);
        route.output->GetElementarySettings().SetStreamID(payload[gknStartCodePrefixSize]);
        const uint32_t headerSize = gknPESHeaderSize + payload[gknPESHeaderSize - 1];
        if (payload.size() < headerSize)
            return FailPacketSyntax(cut, route.index, offset);
        payload = payload.subspan(headerSize);
    }
    if (target) {
        CopyNow(*target, payload);
        return TRUE;
    }

    // While the route's own buffer holds nothing, the output's buffers may take the payload after
    // all, across the end of one: then that buffer goes back.
    KSCBuffer& buffer = *route.collected;
    if (buffer.GetFullness() == 0) {
        payload = CopyWhatFits(route, payload);
        if (payload.empty()) {
            std::exchange(route.collected, nullptr)->MarkEmpty();
            return TRUE;
        }
    }
    if (payload.size() > buffer.Size() - buffer.GetFullness())
        return kclFail(keErrorInternal);
    buffer.CopyFrom(payload.data(), static_cast<uint32_t>(payload.size()));
    if (buffer.Size() - buffer.GetFullness() < m_rTransport.packetSize)
        SequenceCollected(route);
    return TRUE;
}

// Answers what is left.
std::span<const uint8_t> KSCMPEGDemultiplexer::CopyWhatFits(trRoute& route,
                                                            std::span<const uint8_t> payload) {
    while (!payload.empty()) {
        KSCBuffer* buffer = BufferForNow(route.output, 1);
        if (!buffer)
            break;
        payload = payload.subspan(KSCDemultiplexerSequencer::CopyInto(*buffer, payload));
    }
    return payload;
}

// Within a step nothing but this parser writes to the outputs, so the buffer that the pool gave
// stays the one to fill until it is full.
KSCBuffer* KSCMPEGDemultiplexer::FillingBuffer(trRoute& route) {
    const KSCBuffer* buffer = route.filling;
    if (!buffer || buffer->IsReady() ||
        buffer->Size() - buffer->GetFullness() < gknTransportPayloadSizeMax)
        route.filling = BufferForNow(route.output, gknTransportPayloadSizeMax);
    return route.filling;
}

// Nothing detaches an output during a step either, so each is looked for once.
void KSCMPEGDemultiplexer::BeginTransportStep() {
    for (trRoute& route : m_routes) {
        route.filling = nullptr;
        route.attached = IfAttached(route.output) != nullptr;
    }
}

KSCMPEGDemultiplexer::trRoute* KSCMPEGDemultiplexer::RouteInStep(uint32_t pid) {
    const uint8_t place = m_routeOfPID[pid];
    return place != 0 && m_routes[place - 1].attached ? &m_routes[place - 1] : nullptr;
}

void KSCMPEGDemultiplexer::SequenceCollected(trRoute& route) {
    SequenceBuffer(IfAttached(route.output), std::exchange(route.collected, nullptr));
}
