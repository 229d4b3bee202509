/*
 * Models how the decoder buffer of each elementary stream in a system stream fills and empties,
 * and keeps the earliest underflow or overflow found. While the demultiplexer and parsers process,
 * their events come back through ProviderChanged: packets are queued as deliveries, access units
 * as decodes. EvProcess then moves the model clock from one instant to the next, and at each
 * instant every stream takes in the arrived bytes before it drops the decoded units. Byte
 * positions count payload from the start of each stream, and times are exact fractions of clock
 * periods, so comparisons involve no rounding. Breaches pass through Found into one shared record,
 * which Verify turns into an error.
 */
#include "common/ksanalyzer.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <optional>

#include "common/ksalloc.h"
#include "common/ksauparser.h"
#include "common/kserror.h"
#include "common/ksmpg1sysset.h"
#include "common/ksmpg2sysset.h"
#include "common/ksmpgbitrate.h"
#include "common/ksmpgclock.h"

namespace {

constexpr uint32_t gknStreamBufferCount = 4;
constexpr uint32_t gknStreamBufferSize = 0x8000;
constexpr uint32_t gknKilobyte = 1024;

// A mux rate counts units of 50 bytes a second, so at a rate of 1 a byte takes this many periods of
// the 27 MHz clock.
constexpr uint64_t gknCyclesPerByteAtUnit =
    KSCMPEGClock::gknCyclesPerSecond / (KSCMPEGBitRate::gknBitsPerUnit / 8);
// With the 27 MHz clock and 90 kHz time stamps this is 300.
constexpr uint64_t gknCyclesPerTick =
    KSCMPEGClock::gknCyclesPerSecond / KSCMPEGClock::gknTicksPerSecond;

// The system header's entries may stand for all audio or all video streams at once.
constexpr uint32_t gknAllAudioStreams = 0xB8;
constexpr uint32_t gknAllVideoStreams = 0xB9;
constexpr uint32_t gknFirstVideoStream = 0xE0;
constexpr uint32_t gknFirstAudioStream = 0xC0;

// The type is tested before each cast, since the settings' class follows from it. Null means that
// the input has no system header to consult, which BoundOf treats as no bound.
const KSCMPEGSystemHeaderSettings* SystemHeaderOf(const KSCMPEGStreamSystem& input) {
    const KSCMPEGStreamSystemSettings& settings = input.GetSystemSettings();
    if (input.GetType() == KSCMPEGStream::keTypeMPEG1System)
        return &static_cast<const KSCMPEGStreamMPEG1SystemSettings&>(settings).GetSystemHeader();
    if (input.GetType() == KSCMPEGStream::keTypeMPEG2Program)
        return &static_cast<const KSCMPEGStreamMPEG2ProgramSettings&>(settings).GetSystemHeader();
    return nullptr;
}

// 0 when the header has no entry for the stream.
uint32_t BoundOf(const KSCMPEGSystemHeaderSettings* header, uint32_t streamID) {
    if (!header)
        return 0;
    // For example, 0xE3 looks for 0xB9 and 0xC1 for 0xB8. An identifier below 0xC0 has no
    // collective entry and stands for itself.
    const uint32_t all = streamID >= gknFirstVideoStream   ? gknAllVideoStreams
                         : streamID >= gknFirstAudioStream ? gknAllAudioStreams
                                                           : streamID;
    // An entry for the stream itself wins over a collective one wherever it stands, so the search
    // goes on after a collective match.
    uint32_t shared = 0;
    for (uint32_t n = 0; const auto* entry = header->GetStreamSettings(n); ++n) {
        if (entry->GetStreamID() == streamID)
            return entry->GetSTDBufferSizeBound();
        if (entry->GetStreamID() == all)
            shared = entry->GetSTDBufferSizeBound();
    }
    return shared;
}

}  // namespace

// Virtual calls made from here still reach this class's overrides, and the parsers and the
// demultiplexer still exist. Neither would hold in the base class's destructor.
KSCMPEGStreamAnalyzer::~KSCMPEGStreamAnalyzer() {
    CancelAllDependencies();
    Close();
}

// ---- Life cycle ----

boolean_t KSCMPEGStreamAnalyzer::EvInitialize() {
    if (!KSCMPEGStreamProcessor::EvInitialize())
        return FALSE;
    // A breach left from an earlier run would otherwise hold its place in Found and hide the
    // breaches of this one.
    m_time = {};
    m_rBreach = {};
    m_pDemultiplexer = kclNew<KSCMPEGDemultiplexer>();
    if (!m_pDemultiplexer || !DependUpon(m_pDemultiplexer.get()))
        return kclFail(keErrorNoMemory);
    // The analyzer's results are its breach record and the level dump, so an attached output is
    // refused.
    if (GetFirstOut())
        return kclFail(keErrorWrongState);

    // AddInput moves the pool on to the demultiplexer, so each pass sees a new first input and the
    // loop ends when none is left.
    while (KSCBufferPool* input = GetFirstIn()) {
        if (!AddInput(input))
            return FALSE;
    }
    return m_pDemultiplexer->Initialize() && m_parsers.Initialize();
}

// Hands one input to the demultiplexer and makes a tracked stream for each of its settings. The
// input stays with the demultiplexer until EvClose moves it back.
boolean_t KSCMPEGStreamAnalyzer::AddInput(KSCBufferPool* pool) {
    const KSCMPEGStreamSystem* input = KSCMPEGStreamSystem::TypeSafeDownCast(pool);
    if (!input)
        return kclFail(keErrorWrongState);
    if (input->GetType() == KSCMPEGStream::keTypeMPEG2Transport)
        return kclFail(keErrorUnsupported,
                       "Can analyze MPEG system layer streams of type M1S or M2P only");
    if (!MoveIn(m_pDemultiplexer.get(), pool))
        return FALSE;

    const KSCMPEGSystemHeaderSettings* header = SystemHeaderOf(*input);
    for (const auto& settings : input->GetSystemSettings().GetSettingsList()) {
        const auto* elementary = KSCMPEGStreamElementarySettings::TypeSafeDownCast(settings.get());
        // A bound of 0, for settings that are not elementary or have no entry in the header, lets
        // AddStream fall back on the stream's own buffer size.
        const uint32_t bound = elementary ? BoundOf(header, elementary->GetStreamID()) : 0;
        if (!AddStream(*settings, bound))
            return FALSE;
    }
    return TRUE;
}

// Builds the chain for one stream: demultiplexer output, parser, then the record that the model
// works on. Each object stays in a unique_ptr until another owner has accepted it, so a failure
// before that frees it.
boolean_t KSCMPEGStreamAnalyzer::AddStream(const KSCMPEGStreamSettings& settings,
                                           uint32_t bufferSize) {
    std::unique_ptr<KSCMPEGStreamElementary> made(KSCMPEGStreamElementary::NewBySettings(
        settings, gknStreamBufferCount, gknStreamBufferSize));
    if (!made || !m_pDemultiplexer->AttachOut(made.get(), nullptr))
        return kclFail(keErrorNoMemory);
    KSCMPEGStreamElementary* stream = made.release();
    stream->SetAutoDelete(TRUE);
    // The buffer model and the parsers count payload only.
    stream->GetElementarySettings().SetPES(FALSE);

    // The parser depends on the demultiplexer that feeds it, and the analyzer on the parser, which
    // is how access unit events reach ProviderChanged.
    std::unique_ptr<KSCMPEGAUParser> parser(KSCMPEGAUParser::NewByStream(stream));
    if (!parser || !parser->AttachIn(stream, nullptr) ||
        !parser->DependUpon(m_pDemultiplexer.get()) || !DependUpon(parser.get()))
        return kclFail(keErrorNoMemory);
    if (!m_parsers.Add(parser.get()))
        return kclFail(keErrorWrongState);
    // From here EvClose destroys the parser through m_parsers; the record keeps a plain pointer to
    // it.
    const KSCMPEGAUParser* added = parser.release();

    if (bufferSize == 0)
        bufferSize = stream->GetElementarySettings().GetSTDBufferSize();
    // Adding at the front leaves the records in reverse order of creation. Code that wants the
    // input's order must walk them backwards, as GetStreamsWithPredictedTimes does.
    return kclTryAlloc([&] {
               m_streams.push_front({stream, added, bufferSize});
           }) ||
           kclFail(keErrorNoMemory);
}

boolean_t KSCMPEGStreamAnalyzer::EvStart() {
    return KSCMPEGStreamProcessor::EvStart() && m_pDemultiplexer->Start() && m_parsers.Start();
}

boolean_t KSCMPEGStreamAnalyzer::EvProcess() {
    if (!m_pDemultiplexer->Process() || !m_parsers.Process())
        return FALSE;
    // One model step is made per call, and more while too many events wait, which bounds the
    // queues. UpdateSTDBuffers tests the same limit, so it does not turn away a step that the loop
    // asks for.
    do {
        UpdateSTDBuffers();
        // Checking after every step stops the run at the breach instead of at the end of the
        // input.
        if (m_bVerify && !Verify())
            return FALSE;
    } while (CountEvents() > gknEventsWaitingMax);
    return KSCMPEGStreamProcessor::EvProcess();
}

// When the parsers have finished, queued events still need further calls of EvProcess, as one call
// may handle a single instant.
boolean_t KSCMPEGStreamAnalyzer::IsMore() {
    return m_parsers.IsMore() || (IsStarted() && CountEvents() > 0);
}

// Every step runs even if an earlier one failed, so a failure in the demultiplexer does not leave
// the parsers running.
boolean_t KSCMPEGStreamAnalyzer::EvStop() {
    KSCFirstError steps;
    steps.Check(m_pDemultiplexer->Stop());
    steps.Check(m_parsers.Stop());
    steps.Check(KSCMPEGStreamProcessor::EvStop());
    return steps.Finish();
}

boolean_t KSCMPEGStreamAnalyzer::EvClose() {
    KSCFirstError steps;
    // The parsers go first, because they read the demultiplexer's outputs and depend on it.
    // Dependencies are cancelled while both ends still exist.
    for (KSCProcessorMgrIterator each(m_parsers); each.Next();)
        CancelDependency(each.Item());
    steps.Check(m_parsers.Close());
    m_parsers.ClearAndDestroy();

    // There is no demultiplexer if initialization failed before making one. Its inputs return to
    // the analyzer before it is destroyed, so that they stay attached and a later EvInitialize
    // finds them again.
    if (m_pDemultiplexer) {
        CancelDependency(m_pDemultiplexer.get());
        steps.Check(m_pDemultiplexer->Close());
        while (KSCBufferPool* input = m_pDemultiplexer->GetFirstIn())
            steps.Check(m_pDemultiplexer->MoveIn(this, input));
        m_pDemultiplexer.reset();
    }

    // Queued units are recycled before the records that hold their queues are dropped.
    for (trStream& each : m_streams) {
        RecycleAllUnits(each.deliveries);
        RecycleAllUnits(each.decodes);
    }
    m_streams.clear();
    steps.Check(KSCMPEGStreamProcessor::EvClose());
    return steps.Finish();
}

// ---- Events ----

boolean_t KSCMPEGStreamAnalyzer::ProviderChanged(KSCCollaborator* provider, teKSClassID id,
                                                 int change, uint32_t size, uintptr_t value,
                                                 void* data) {
    // The type behind the data pointer follows from the provider's class and the kind of change
    // together, so both are tested before the cast.
    if (id == keClassMPEGAUParser && change == keAUParserAccessUnitEvent && data) {
        if (!Decode(*static_cast<const KSCMPEGAUDescriptor*>(data)))
            return FALSE;
    } else if (id == keClassMPEGDemultiplexer && change == keDemultiplexerPacketEvent && data) {
        if (!Deliver(*static_cast<const KSCMPEGPacketDescriptor*>(data)))
            return FALSE;
    }
    return KSCMPEGStreamProcessor::ProviderChanged(provider, id, change, size, value, data);
}

KSCMPEGStreamAnalyzer::trStream* KSCMPEGStreamAnalyzer::FindDescriptor(
    const KSCMPEGStreamElementary* stream) {
    for (trStream& each : m_streams) {
        if (each.stream == stream)
            return &each;
    }
    return nullptr;
}

std::vector<uint32_t> KSCMPEGStreamAnalyzer::GetStreamsWithPredictedTimes() const {
    std::vector<uint32_t> ids;
    // Walking backwards gives the order in which the streams were added. An empty result can also
    // mean that memory ran out.
    for (auto each = m_streams.rbegin(); each != m_streams.rend(); ++each) {
        const uint32_t id = each->stream->GetElementarySettings().GetStreamID();
        if (each->parser->IsTimePredicted() && !kclTryAlloc([&] { ids.push_back(id); }))
            return {};
    }
    return ids;
}

// Queues a packet's payload with its position in the stream. Packets of 100 and 50 bytes begin at
// 0 and 100 and leave `delivered` at 150, so the queue is sorted by position without gaps, as
// FindPacket needs.
boolean_t KSCMPEGStreamAnalyzer::Deliver(const KSCMPEGPacketDescriptor& packet) {
    trStream* record = FindDescriptor(packet.GetStream());
    if (!record)
        return TRUE;
    // This comes before the test for payload, so that a packet without any can still change the
    // size.
    if (packet.IsSTDBufferSizeDeclared()) {
        record->bufferSize = packet.GetSTDBufferSize();
        record->sizeDeclared = true;
    }
    if (packet.GetPayloadSize() == 0)
        return TRUE;
    const trPacket queued{packet.GetArrival(), packet.GetOffset(), record->delivered,
                          packet.GetPayloadSize()};
    if (!NewUnit(record->deliveries, queued))
        return FALSE;
    record->delivered += queued.bytes;
    record->deliveredOffset = queued.offset + queued.bytes;
    // An earlier underflow was waiting for the file offset of its first missing byte, and this
    // packet holds it. If byte 1200 was missing and a packet at offset 8000 begins at 1200 - 200 =
    // 1000, the offset is 8200.
    if (record->missing && *record->missing < record->delivered) {
        record->underflow.offset = queued.offset + (*record->missing - queued.begin);
        record->missing.reset();
        Found(record->underflow, record->underflowTime, true);
    }
    return TRUE;
}

boolean_t KSCMPEGStreamAnalyzer::Decode(const KSCMPEGAUDescriptor& unit) {
    trStream* record = FindDescriptor(unit.GetStream());
    if (!record)
        return TRUE;
    // Payload before the first access unit belongs to no unit that will be decoded. It counts as
    // removed from the start, or it would occupy the buffer for good.
    if (!record->started) {
        record->started = true;
        record->skipped = std::max(record->removed, unit.GetPosition());
        record->removed = record->skipped;
    }
    // A unit is stored as its decoding time and the position just after its last byte, which is
    // all that its removal needs.
    const trUnit queued{unit.GetDTS(), unit.GetPosition() + unit.GetSize()};
    return NewUnit(record->decodes, queued);
}

size_t KSCMPEGStreamAnalyzer::CountEvents() const {
    size_t count = 0;
    for (const trStream& each : m_streams)
        count += each.deliveries.size() + each.decodes.size();
    return count;
}

// ---- Exact times ----

// Times stay far below 2^64 periods, and rates below 2^22, so no product overflows.
KSCMPEGStreamAnalyzer::trInstant KSCMPEGStreamAnalyzer::trInstant::AtTick(const KSCMPEGTime& time) {
    return {static_cast<unsigned __int128>(time.GetTicks()) * gknCyclesPerTick, 1};
}

bool KSCMPEGStreamAnalyzer::trInstant::operator<(const trInstant& other) const {
    // Multiplying crosswise compares the fractions without dividing: 10/3 is less than 7/2 because
    // 20 is less than 21. It needs denominators above 0, which ArrivalOf ensures.
    return numerator * other.denominator < other.numerator * denominator;
}

KSCMPEGTime KSCMPEGStreamAnalyzer::trInstant::Tick() const {
    return KSCMPEGTime::FromTicks(
        static_cast<uint64_t>(numerator / denominator / gknCyclesPerTick));
}

double KSCMPEGStreamAnalyzer::trInstant::Seconds() const {
    return static_cast<double>(numerator) / static_cast<double>(denominator) /
           KSCMPEGClock::gknCyclesPerSecond;
}

KSCMPEGStreamAnalyzer::trInstant KSCMPEGStreamAnalyzer::trPacket::ArrivalOf(uint64_t byte) const {
    // The result is kept over the mux rate to stay exact. At a rate of 1000 a byte takes 540000 /
    // 1000 = 540 periods, so byte 10 of a payload at distance 20 arrives 30 * 540 = 16200 periods
    // after the clock reference.
    const unsigned __int128 scr =
        static_cast<unsigned __int128>(arrival.scr.GetTicks()) * gknCyclesPerTick +
        arrival.scrExtension;
    // Without a rate the whole payload arrives at the clock reference, and the denominator must
    // not become 0.
    if (arrival.muxRate == 0)
        return {scr, 1};
    return {scr * arrival.muxRate + (arrival.distance + byte) * gknCyclesPerByteAtUnit,
            arrival.muxRate};
}

uint64_t KSCMPEGStreamAnalyzer::trPacket::CountArrived(const trInstant& time) const {
    if (time < ArrivalOf(0))
        return 0;
    if (arrival.muxRate == 0)
        return bytes;
    // Those after the first whose distance from it, in periods at the rate, is within the time
    // since it.
    const unsigned __int128 since =
        time.numerator * arrival.muxRate - ArrivalOf(0).numerator * time.denominator;
    // At 540 periods a byte, 1300 periods after the first byte give 1300 / 540 = 2 later ones, so
    // 3 have arrived. The limit to the packet's size is applied before the result is narrowed to
    // 64 bits.
    const unsigned __int128 later = since / (gknCyclesPerByteAtUnit * time.denominator);
    return later + 1 < bytes ? static_cast<uint64_t>(later) + 1 : bytes;
}

uint64_t KSCMPEGStreamAnalyzer::trStream::CountArrived(const trInstant& time) const {
    // `arrived` holds the packets already taken off the queue, and the first `begun` of those
    // still queued may have arrived in part.
    uint64_t count = arrived;
    for (size_t n = 0; n < begun; ++n)
        count += deliveries[n].CountArrived(time);
    return count;
}

int64_t KSCMPEGStreamAnalyzer::trStream::LevelWith(uint64_t bytes) const {
    // While the first unit's leading payload is still arriving, `skipped` keeps the level at 0.
    // After an underflow the level is negative until the missing bytes come: 900 arrived and 1000
    // removed give -100.
    return static_cast<int64_t>(std::max(bytes, skipped) - removed);
}

const KSCMPEGStreamAnalyzer::trPacket* KSCMPEGStreamAnalyzer::trStream::FindPacket(
    uint64_t byte) const {
    // The packet wanted is the last one that begins at or before the byte. Null means that the
    // byte is not delivered yet or that its packet has left the queue.
    const auto after =
        std::upper_bound(deliveries.begin(), deliveries.end(), byte,
                         [](uint64_t at, const trPacket& packet) { return at < packet.begin; });
    if (after == deliveries.begin())
        return nullptr;
    const trPacket& packet = *std::prev(after);
    return byte < packet.begin + packet.bytes ? &packet : nullptr;
}

// ---- The model ----

// The earliest time at which something happens: a packet begins or ends to arrive, a unit leaves,
// or a byte arrives that the buffer cannot hold.
bool KSCMPEGStreamAnalyzer::FindNextInstant(trInstant& next) const {
    // `next` has a meaning only when the result is true.
    bool found = false;
    const auto consider = [&](const trInstant& time) {
        if (!found || time < next)
            next = time;
        found = true;
    };
    for (const trStream& each : m_streams) {
        if (each.begun < each.deliveries.size())
            consider(each.deliveries[each.begun].ArrivalOf(0));
        // Advance takes packets off at the front, so the end of the front packet is the one that
        // matters.
        if (each.begun > 0) {
            const trPacket& first = each.deliveries.front();
            consider(first.ArrivalOf(first.bytes - 1));
        }
        if (!each.decodes.empty())
            consider(trInstant::AtTick(each.decodes.front().time));
        if (each.overflowing)
            consider(each.overflowEnd);
        if (!each.overflowed) {
            // This is the first byte that does not fit: with 1000 removed and a buffer of 500,
            // bytes 1000 to 1499 fill it and byte 1500 overflows. After an overflow it is not
            // sought again until a removal.
            const uint64_t byte = each.removed + each.bufferSize;
            const trPacket* packet = each.FindPacket(byte);
            const trInstant full = packet ? packet->ArrivalOf(byte - packet->begin) : trInstant{};
            // A buffer that a packet made smaller is full at once. But when packets overlap in
            // time, the byte that does not fit may have come while bytes before it have not yet:
            // the buffer then fills at one of the arrivals still to come.
            if (packet && (m_time < full || each.LevelAt(m_time) > int64_t{each.bufferSize}))
                consider(std::max(full, m_time));
            else if (packet) {
                for (size_t n = 0; n < each.begun; ++n) {
                    const trPacket& arriving = each.deliveries[n];
                    // With `count` bytes in, the next one to arrive has index `count`.
                    const uint64_t count = arriving.CountArrived(m_time);
                    if (count < arriving.bytes)
                        consider(arriving.ArrivalOf(count));
                }
            }
        }
    }
    return found;
}

void KSCMPEGStreamAnalyzer::UpdateSTDBuffers() {
    // A step must not pass an event that has yet to be queued. It therefore waits until every
    // stream has both a packet still to begin and a unit to decode, unless the parsers are done or
    // too many events wait.
    bool anyEmpty = false;
    for (const trStream& each : m_streams)
        anyEmpty = anyEmpty || each.begun == each.deliveries.size() || each.decodes.empty();
    // An empty queue may yet get an earlier event, until the parsers have finished.
    const bool more = m_parsers.IsMore();
    if (anyEmpty && more && CountEvents() <= gknEventsWaitingMax)
        return;
    trInstant next;
    if (!FindNextInstant(next)) {
        if (!more)
            Finish();
        return;
    }

    // Overflow reads m_time, so it is set before any stream advances.
    m_time = next;
    for (trStream& each : m_streams)
        Advance(each, next);
    DumpSTDBufferLevels(m_pDumpFile);
    if (!more && CountEvents() == 0)
        Finish();
}

// Arrivals come before the removals of the same time.
void KSCMPEGStreamAnalyzer::Advance(trStream& record, const trInstant& now) {
    while (record.begun < record.deliveries.size() &&
           record.deliveries[record.begun].ArrivalOf(0) <= now)
        ++record.begun;
    // The time is fixed for the whole call, so this count stays valid through all the removals
    // below.
    const uint64_t arrived = record.CountArrived(now);
    const auto checkOverflow = [&] {
        const int64_t level = record.LevelWith(arrived);
        if (level > int64_t{record.bufferSize} && !record.overflowed)
            Overflow(record);
        // The level does not fall between removals, so the last excess stored before the overflow
        // ends is the greatest.
        if (record.overflowing)
            record.overflow.bytes = static_cast<uint64_t>(level - record.bufferSize);
    };
    const auto endOverflow = [&] {
        if (record.overflowing)
            Found(record.overflow, record.overflowTime, true);
        record.overflowing = false;
    };

    checkOverflow();
    if (record.overflowing && record.overflowEnd <= now)
        endOverflow();
    while (!record.decodes.empty() && trInstant::AtTick(record.decodes.front().time) <= now) {
        const trUnit unit = record.decodes.front();
        RecycleUnit(record.decodes);
        // The overflow is reported with the excess it had before this unit leaves. Clearing
        // `overflowed` then lets checkOverflow open a new one if the buffer is still too full:
        // with 600 bytes in a buffer of 500, removing 50 leaves an excess of 50.
        endOverflow();
        record.overflowed = false;
        record.lastRemoval = now;
        if (arrived < unit.end)
            Underflow(record, unit, arrived);
        // A unit may end before what was skipped or removed already, and the position must not go
        // back.
        record.removed = std::max(record.removed, unit.end);
        checkOverflow();
        if (record.overflowing && record.overflowEnd <= now)
            endOverflow();
    }

    // Finished packets go last, because Overflow and Underflow look up bytes in the queue. Their
    // bytes move into `arrived`, so the stream's total does not change.
    while (record.begun > 0 &&
           record.deliveries.front().CountArrived(now) == record.deliveries.front().bytes) {
        record.arrived += record.deliveries.front().bytes;
        RecycleUnit(record.deliveries);
        --record.begun;
    }
    record.level = record.LevelWith(arrived);
}

void KSCMPEGStreamAnalyzer::Overflow(trStream& record) {
    const uint64_t byte = record.removed + record.bufferSize;
    const trPacket* packet = record.FindPacket(byte);
    // These values stand when the byte's packet is no longer queued.
    trInstant when = m_time;
    trInstant end = m_time;
    uint64_t offset = record.deliveredOffset;
    if (packet) {
        // A byte that came before the last removal overflows from the removal on.
        when = std::max(packet->ArrivalOf(byte - packet->begin), record.lastRemoval);
        // Unless packets overlap in time, every byte before that one had come by then too.
        if (record.CountArrived(when) <= byte)
            when = m_time;
        // The excess can grow until this packet has arrived, so the breach stays open until then
        // or until a removal.
        end = std::max(packet->ArrivalOf(packet->bytes - 1), m_time);
        offset = packet->offset + (byte - packet->begin);
    }
    record.overflowed = true;
    record.overflowing = true;
    record.overflowTime = when;
    record.overflowEnd = end;
    record.overflow = {};
    record.overflow.isOverflow = true;
    record.overflow.stream = record.stream;
    record.overflow.bufferSize = record.bufferSize;
    record.overflow.offset = offset;
    // The amount is not final yet; Advance or Finish reports the breach again when it is.
    Found(record.overflow, when, false);
}

// The first missing byte may lie in a packet that is still to come.
void KSCMPEGStreamAnalyzer::Underflow(trStream& record, const trUnit& unit, uint64_t arrived) {
    // Positions start at 0, so the count of arrived bytes is also the position of the first
    // missing one. A unit that ends at 1000 with 900 arrived lacks 100 bytes from byte 900 on.
    const trPacket* packet = record.FindPacket(arrived);
    trBreach breach;
    breach.stream = record.stream;
    breach.bytes = unit.end - arrived;
    breach.bufferSize = record.bufferSize;
    breach.offset = packet ? packet->offset + (arrived - packet->begin) : record.deliveredOffset;
    const trInstant when = trInstant::AtTick(unit.time);
    const bool known = packet || arrived < record.delivered;
    // Only the first such underflow is kept, as later ones of the stream come no earlier. Deliver
    // completes it when the byte turns up, or Finish at the end of the input.
    if (!known && !record.missing) {
        record.missing = arrived;
        record.underflow = breach;
        record.underflowTime = when;
    }
    Found(breach, when, known);
}

// The earliest breach wins, and of two at the same time the one earlier in the file. One found
// later waits for it to be complete; once it is, only another of the same time can take its place.
void KSCMPEGStreamAnalyzer::Found(const trBreach& breach, const trInstant& when, bool done) {
    // This refers to the record that is replaced below, so all comparisons come before the
    // assignment.
    const trFoundBreach& kept = m_rBreach;
    const bool sameTime = kept.found && !(when < kept.when) && !(kept.when < when);
    // The same time, stream and kind mean a new report of the kept breach, which may replace it
    // with its final figures. If an open overflow at time 10 is kept, an underflow at 12 is
    // dropped, and the overflow's second report at 10 completes it.
    const bool same = sameTime && kept.breach.stream == breach.stream &&
                      kept.breach.isOverflow == breach.isOverflow;
    const bool first = sameTime && breach.offset < kept.breach.offset && done;
    if (kept.done && !first)
        return;
    if (!same && !first && kept.found && !(when < kept.when))
        return;
    m_rBreach = {breach, when, true, done};
    trBreach& made = m_rBreach.breach;
    made.time = when.Tick();
    made.seconds = when.Seconds();
    // The name and identifier are copied, so that a message can be made without going back to the
    // stream.
    const KSCMPEGStreamElementarySettings& settings = breach.stream->GetElementarySettings();
    made.streamID = settings.GetStreamID();
    const trStream* record = FindDescriptor(breach.stream);
    made.timePredicted = record && record->parser->IsTimePredicted();
    settings.GetStreamName(made.streamName, sizeof made.streamName);
}

// What is still overflowing at the end has reached its highest level.
void KSCMPEGStreamAnalyzer::Finish() {
    // No packet will bring a byte that is still missing, so its breach keeps the offset just after
    // the last payload delivered. Clearing both marks makes a repeated call report nothing twice.
    for (trStream& each : m_streams) {
        if (each.overflowing)
            Found(each.overflow, each.overflowTime, true);
        each.overflowing = false;
        if (each.missing)
            Found(each.underflow, each.underflowTime, true);
        each.missing.reset();
    }
}

void KSCMPEGStreamAnalyzer::DumpSTDBufferLevels(FILE* file) const {
    if (!file)
        return;
    // Each instant gives one row: the time in ticks, then the levels in the order of the records,
    // with the stream added last coming first.
    std::fprintf(file, "%" PRIu32, m_time.Tick().Low());
    for (const trStream& each : m_streams)
        std::fprintf(file, "%c%" PRId64, m_cSeparator, each.level);
    std::fputc('\n', file);
}

boolean_t KSCMPEGStreamAnalyzer::Verify() const {
    const trBreach* breach = GetBreach();
    if (!breach)
        return TRUE;
    char size[32];
    // A size is given in kilobytes only when that is exact: 47104 becomes 46 kB, while 47000 stays
    // in bytes.
    if (breach->bufferSize % gknKilobyte == 0)
        kclFormat(size, sizeof size, "%lu kB", breach->bufferSize / gknKilobyte);
    else
        kclFormat(size, sizeof size, "%lu bytes", breach->bufferSize);
    const bool under = !breach->isOverflow;
    return kclFailPrintf(under ? keErrorEmpty : keErrorFull,
                         "%s STD buffer of %s by %ld bytes!\n(SCR=%lu, STD_buffer_size=%s)",
                         under ? "Underflowed" : "Overflowed", breach->streamName, breach->bytes,
                         breach->time.Low(), size);
}
