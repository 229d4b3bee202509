#include "common/ksanalyzer.h"

#include <cinttypes>
#include <optional>

#include "common/ksalloc.h"
#include "common/ksauparser.h"
#include "common/kserror.h"
#include "common/ksmpgau.h"

namespace {

constexpr uint32_t gknStreamBufferCount = 4;
constexpr uint32_t gknStreamBufferSize = 0x8000;
constexpr uint32_t gknKilobyte = 1024;

}  // namespace

KSCMPEGStreamAnalyzer::~KSCMPEGStreamAnalyzer() {
    CancelAllDependencies();
    Close();
}

// ---- Life cycle ----

boolean_t KSCMPEGStreamAnalyzer::EvInitialize() {
    if (!KSCMPEGStreamProcessor::EvInitialize())
        return FALSE;
    m_time = {};
    m_pDemultiplexer = kclNew<KSCMPEGDemultiplexer>();
    if (!m_pDemultiplexer || !DependUpon(m_pDemultiplexer.get()))
        return kclFail(keErrorNoMemory);
    if (GetFirstOut())
        return kclFail(keErrorWrongState);

    while (KSCBufferPool* input = GetFirstIn()) {
        if (!AddInput(input))
            return FALSE;
    }
    return m_pDemultiplexer->Initialize() && m_parsers.Initialize();
}

boolean_t KSCMPEGStreamAnalyzer::AddInput(KSCBufferPool* pool) {
    const KSCMPEGStreamSystem* input = KSCMPEGStreamSystem::TypeSafeDownCast(pool);
    if (!input)
        return kclFail(keErrorWrongState);
    if (input->GetType() == KSCMPEGStream::keTypeMPEG2Transport)
        return kclFail(keErrorUnsupported,
                       "Can analyze MPEG system layer streams of type M1S or M2P only");
    if (!MoveIn(m_pDemultiplexer.get(), pool))
        return FALSE;

    for (const auto& settings : input->GetSystemSettings().GetSettingsList()) {
        if (!AddStream(*settings))
            return FALSE;
    }
    return TRUE;
}

boolean_t KSCMPEGStreamAnalyzer::AddStream(const KSCMPEGStreamSettings& settings) {
    std::unique_ptr<KSCMPEGStreamElementary> made(KSCMPEGStreamElementary::NewBySettings(
        settings, gknStreamBufferCount, gknStreamBufferSize));
    if (!made || !m_pDemultiplexer->AttachOut(made.get(), nullptr))
        return kclFail(keErrorNoMemory);
    KSCMPEGStreamElementary* stream = made.release();
    stream->SetAutoDelete(TRUE);
    // The buffer model and the parsers count payload only.
    stream->GetElementarySettings().SetPES(FALSE);

    std::unique_ptr<KSCMPEGAUParser> parser(KSCMPEGAUParser::NewByStream(stream));
    if (!parser || !parser->AttachIn(stream, nullptr) ||
        !parser->DependUpon(m_pDemultiplexer.get()) || !DependUpon(parser.get()))
        return kclFail(keErrorNoMemory);
    if (!m_parsers.Add(parser.get()))
        return kclFail(keErrorWrongState);
    parser.release();

    const uint32_t bufferSize = stream->GetElementarySettings().GetSTDBufferSize();
    return kclTryAlloc([&] {
               m_streams.push_front({stream, bufferSize});
           }) ||
           kclFail(keErrorNoMemory);
}

boolean_t KSCMPEGStreamAnalyzer::EvStart() {
    return KSCMPEGStreamProcessor::EvStart() && m_pDemultiplexer->Start() && m_parsers.Start();
}

boolean_t KSCMPEGStreamAnalyzer::EvProcess() {
    if (!m_pDemultiplexer->Process() || !m_parsers.Process())
        return FALSE;
    do {
        UpdateSTDBuffers();
        if (m_bVerify && !Verify())
            return FALSE;
    } while (CountEvents() > gknEventsWaitingMax);
    return KSCMPEGStreamProcessor::EvProcess();
}

boolean_t KSCMPEGStreamAnalyzer::IsMore() {
    return m_parsers.IsMore() || (IsStarted() && CountEvents() > 0);
}

boolean_t KSCMPEGStreamAnalyzer::EvStop() {
    KSCFirstError steps;
    steps.Check(m_pDemultiplexer->Stop());
    steps.Check(m_parsers.Stop());
    steps.Check(KSCMPEGStreamProcessor::EvStop());
    return steps.Finish();
}

boolean_t KSCMPEGStreamAnalyzer::EvClose() {
    KSCFirstError steps;
    for (KSCProcessorMgrIterator each(m_parsers); each.Next();)
        CancelDependency(each.Item());
    steps.Check(m_parsers.Close());
    m_parsers.ClearAndDestroy();

    if (m_pDemultiplexer) {
        CancelDependency(m_pDemultiplexer.get());
        steps.Check(m_pDemultiplexer->Close());
        while (KSCBufferPool* input = m_pDemultiplexer->GetFirstIn())
            steps.Check(m_pDemultiplexer->MoveIn(this, input));
        m_pDemultiplexer.reset();
    }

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
    if (id == keClassMPEGAUParser && change == keAUParserAccessUnitEvent && data) {
        const auto& unit = *static_cast<const KSCMPEGAUDescriptor*>(data);
        if (!Decode(unit.GetStream(), unit.GetDTS(), unit.GetSize()))
            return FALSE;
    } else if (id == keClassMPEGDemultiplexer && change == keDemultiplexerPacketEvent && data) {
        const auto& packet = *static_cast<const KSCMPEGPacketDescriptor*>(data);
        if (trStream* record = FindDescriptor(packet.GetStream()))
            record->bufferSize = packet.GetSTDBufferSize();
        if (!Deliver(packet.GetStream(), packet.GetSCR(), packet.GetPayloadSize()))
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

boolean_t KSCMPEGStreamAnalyzer::Deliver(KSCMPEGStreamElementary* stream, const KSCMPEGTime& time,
                                         uint32_t bytes) {
    trStream* record = FindDescriptor(stream);
    return !record || NewUnit(record->deliveries, {time, bytes});
}

boolean_t KSCMPEGStreamAnalyzer::Decode(KSCMPEGStreamElementary* stream, const KSCMPEGTime& time,
                                        uint32_t bytes) {
    trStream* record = FindDescriptor(stream);
    return !record || NewUnit(record->decodes, {time, bytes});
}

boolean_t KSCMPEGStreamAnalyzer::NewUnit(Units& queue, const trUnit& unit) {
    if (m_spare.empty() && !kclTryAlloc([&] { m_spare.emplace_back(); }))
        return kclFail(keErrorNoMemory);
    queue.splice(queue.end(), m_spare, m_spare.begin());
    queue.back() = unit;
    return TRUE;
}

size_t KSCMPEGStreamAnalyzer::CountEvents() const {
    size_t count = 0;
    for (const trStream& each : m_streams)
        count += each.deliveries.size() + each.decodes.size();
    return count;
}

// ---- The model ----

void KSCMPEGStreamAnalyzer::UpdateSTDBuffers() {
    std::optional<KSCMPEGTime> earliest;
    bool anyEmpty = false;
    for (const trStream& each : m_streams) {
        for (const Units* queue : {&each.deliveries, &each.decodes}) {
            if (queue->empty())
                anyEmpty = true;
            else if (!earliest || queue->front().time < *earliest)
                earliest = queue->front().time;
        }
    }
    // An empty queue may yet get an earlier event, until the parsers have finished.
    if (!earliest || (anyEmpty && m_parsers.IsMore() && CountEvents() <= gknEventsWaitingMax))
        return;

    m_time = *earliest;
    for (trStream& each : m_streams)
        each.level += TakeDueBytes(each.deliveries) - TakeDueBytes(each.decodes);
    DumpSTDBufferLevels(m_pDumpFile);
}

int64_t KSCMPEGStreamAnalyzer::TakeDueBytes(Units& queue) {
    int64_t bytes = 0;
    while (!queue.empty() && queue.front().time <= m_time) {
        bytes += queue.front().bytes;
        RecycleUnit(queue);
    }
    return bytes;
}

void KSCMPEGStreamAnalyzer::DumpSTDBufferLevels(FILE* file) const {
    if (!file)
        return;
    std::fprintf(file, "%" PRIu32, m_time.Low());
    for (const trStream& each : m_streams)
        std::fprintf(file, "%c%" PRId64, m_cSeparator, each.level);
    std::fputc('\n', file);
}

boolean_t KSCMPEGStreamAnalyzer::Verify() const {
    for (const trStream& each : m_streams) {
        const bool under = each.level < 0;
        if (!under && each.level <= each.bufferSize)
            continue;

        char name[64];
        each.stream->GetElementarySettings().GetStreamName(name, sizeof name);
        char size[32];
        if (each.bufferSize % gknKilobyte == 0)
            kclFormat(size, sizeof size, "%lu kB", each.bufferSize / gknKilobyte);
        else
            kclFormat(size, sizeof size, "%lu bytes", each.bufferSize);
        return kclFailPrintf(under ? keErrorEmpty : keErrorFull,
                             "%s STD buffer of %s by %ld bytes!\n(SCR=%lu, STD_buffer_size=%s)",
                             under ? "Underflowed" : "Overflowed", name,
                             under ? -each.level : each.level - each.bufferSize, m_time.Low(),
                             size);
    }
    return TRUE;
}
