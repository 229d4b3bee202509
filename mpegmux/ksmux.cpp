#include "mpegmux/ksmux.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <utility>

#include "common/ksalloc.h"
#include "common/ksmpgsyntax.h"
#include "mpegmux/ksmuxaudio.h"
#include "mpegmux/ksmuxm1s.h"
#include "mpegmux/ksmuxm2p.h"
#include "mpegmux/ksmuxm2t.h"
#include "mpegmux/ksmuxunpack.h"
#include "mpegmux/ksmuxvideo.h"

namespace {

// An input is read in parts of this size, so that what is read is still in the cache when it is
// written.
constexpr uint32_t gknReadSize = 64 << 10;

// While the engine waits for one input it takes this much of the others, and the A/V delay on top,
// since a live source that is held up on one stream may never deliver the other.
constexpr tMuxTime gknReadAheadSpan = gknMuxSecond;
constexpr uint32_t gknReadAheadSize = 4 << 20;

constexpr uint64_t gknAVDelayTicksMax = uint64_t{1} << 32;

struct trNumber {
    uint32_t value;
    uint32_t first;  // the range that it must lie in
    uint32_t last;
};

// The first to ask for a free number keeps it, and each of the others gets the next free one. Every
// range must have room for all who use it.
void ResolveClashes(std::vector<trNumber>& numbers, std::set<uint32_t> taken) {
    const auto claim = [&taken](const trNumber& number) {
        return number.value >= number.first && number.value <= number.last &&
               taken.insert(number.value).second;
    };
    std::vector<trNumber*> refused;
    for (trNumber& number : numbers) {
        if (!claim(number))
            refused.push_back(&number);
    }
    for (trNumber* number : refused) {
        while (!claim(*number))
            number->value = number->value < number->last
                                ? std::max(number->value + 1, number->first)
                                : number->first;
    }
}

std::set<uint32_t> TablePIDs(const KSCMPEGStreamSystemSettings& output) {
    if (output.GetType() != KSCMPEGStreamSettings::keTypeMPEG2Transport)
        return {};
    const auto& transport = static_cast<const KSCMPEGStreamMPEG2TransportSettings&>(output);
    return {transport.GetProgramMapPID(), transport.GetNetworkPID()};
}

const KSCMPEGStreamElementarySettings& InputSettings(const KSCMPEGMultiplexer& engine,
                                                     uint32_t slot) {
    return KSCMPEGStreamElementary::TypeSafeDownCast(engine.GetInput(slot))
        ->GetElementarySettings();
}

std::vector<KSCMuxTrack> MakeTracks(const KSCMPEGMultiplexer& engine,
                                    const KSCMPEGStreamSystemSettings& output) {
    std::vector<trNumber> ids;
    std::vector<trNumber> pids;
    uint32_t videoCount = 0;
    uint32_t audioCount = 0;
    for (uint32_t slot = 0; slot < engine.GetInputCount(); ++slot) {
        const KSCMPEGStreamElementarySettings& input = InputSettings(engine, slot);
        const KSCMPEGStreamElementarySettings* entry = nullptr;
        if (input.GetType() == KSCMPEGStreamSettings::keTypeVideo)
            entry = output.GetNthVideoSettings(videoCount++);
        else
            entry = output.GetNthAudioSettings(audioCount++);
        const KSCMPEGStreamElementarySettings& wanted = entry ? *entry : input;
        ids.push_back({wanted.GetStreamID(), input.GetStreamIDMin(), input.GetStreamIDMax()});
        pids.push_back({wanted.GetPID(), kePIDFirstFree, kePIDNull - 1});
    }
    ResolveClashes(ids, {});
    ResolveClashes(pids, TablePIDs(output));

    std::vector<KSCMuxTrack> tracks;
    for (uint32_t slot = 0; slot < ids.size(); ++slot) {
        const uint32_t id = ids[slot].value;
        const bool isVideo = kclIsVideoStreamID(id);
        std::string name =
            kclFormatString("%s stream 0x%X (input %u)", isVideo ? "video" : "audio", id, slot + 1);
        if (isVideo) {
            tracks.emplace_back(std::make_unique<KSCMuxVideoSource>(std::move(name)), id,
                                pids[slot].value, engine.GetConfig().GetVideoStartCodeAlign());
        } else {
            tracks.emplace_back(std::make_unique<KSCMuxAudioSource>(std::move(name)), id,
                                pids[slot].value, 1);
        }
    }
    return tracks;
}

std::unique_ptr<KSCMuxWriter> MakeWriter(const KSCMPEGStreamSystemSettings& settings,
                                         std::span<KSCMuxTrack> tracks, KSCMuxSink& sink) {
    switch (settings.GetType()) {
    case KSCMPEGStreamSettings::keTypeMPEG1System:
        return std::make_unique<KSCMuxMPEG1Writer>(
            static_cast<const KSCMPEGStreamMPEG1SystemSettings&>(settings), tracks, sink);
    case KSCMPEGStreamSettings::keTypeMPEG2Program:
        return std::make_unique<KSCMuxProgramWriter>(
            static_cast<const KSCMPEGStreamMPEG2ProgramSettings&>(settings), tracks, sink);
    default:
        return std::make_unique<KSCMuxTransportWriter>(
            static_cast<const KSCMPEGStreamMPEG2TransportSettings&>(settings), tracks, sink);
    }
}

}  // namespace

// ---- One run, from initialisation to close ----

class KSCMPEGMultiplexer::CRun {
public:
    CRun(KSCMPEGMultiplexer& engine, std::unique_ptr<KSCMPEGStreamSystemSettings> settings);

    boolean_t Process();

private:
    struct trInput {
        const KSCBufferPool* pool;  // only to see that it is still attached
        std::optional<KSCMuxUnpacker> unpacker;
    };

    // What came of an attempt to read.
    enum teRead { keReadDone, keReadWaits, keReadFailed };

    bool AreStreamsAttached() const;
    bool HasInput() const;
    boolean_t Multiplex();
    bool HandsBuffersBack();
    teRead ReadWhatIsNeeded(uint32_t lookahead);

    // Whether every track still knows the lookahead, as it did when `NoteWhatIsKnown` last saw it,
    // so that no reading is needed.
    bool IsKnownStill(uint32_t lookahead) const;
    void NoteWhatIsKnown(uint32_t lookahead);
    // While they still know it: how many more bytes the tracks may consume all together and still
    // know it.
    uint64_t Consumable() const { return m_known.margin - (Consumed() - m_known.consumed); }
    uint64_t Consumed() const;
    boolean_t ReadAhead();
    // Whether the input's pool is full and its writer also writes the input waited for, which then
    // cannot come before this one is read.
    bool HoldsUpWaiting(uint32_t slot) const;
    teRead Read(uint32_t slot);

    KSCMPEGMultiplexer& m_engine;
    const KSCMPEGMultiplexerConfig m_config;
    const std::unique_ptr<KSCMPEGStreamSystemSettings> m_pSettings;
    const KSCBufferPool* const m_pOutput;
    std::vector<trInput> m_inputs;
    std::vector<KSCMuxTrack> m_tracks;
    KSCMuxSink m_sink;
    std::unique_ptr<KSCMuxWriter> m_pWriter;  // once every input has shown its format
    uint32_t m_uLookahead = 0;                // the writer's, once it has begun
    bool m_bEnded = false;
    bool m_bInputEmptied = false;  // a read emptied an input's buffer
    uint32_t m_uWaiting = 0;       // the input that the last read waited for
    KSCFirstError m_outcome;

    // What the tracks knew when they last knew the lookahead: how many bytes all together may be
    // consumed before one of them may need to read again.
    struct trKnown {
        uint32_t lookahead = 0;
        uint64_t consumed = 0;
        uint64_t margin = 0;
        bool valid = false;
    } m_known;
};

KSCMPEGMultiplexer::CRun::CRun(KSCMPEGMultiplexer& engine,
                               std::unique_ptr<KSCMPEGStreamSystemSettings> settings)
    : m_engine(engine),
      m_config(engine.m_config),
      m_pSettings(std::move(settings)),
      m_pOutput(engine.GetFirstOut()),
      m_tracks(MakeTracks(engine, *m_pSettings)),
      m_sink(engine) {
    for (uint32_t slot = 0; slot < engine.GetInputCount(); ++slot) {
        m_inputs.push_back({engine.GetInput(slot), std::nullopt});
        if (InputSettings(engine, slot).IsPES())
            m_inputs.back().unpacker.emplace();
    }
}

boolean_t KSCMPEGMultiplexer::CRun::Process() {
    if (!m_outcome.Finish())
        return FALSE;
    if (m_bEnded) {
        return !HasInput() ||
               kclFail(keErrorWrongState, "the multiplex has ended; close it before the next run");
    }
    boolean_t succeeded = FALSE;
    if (!AreStreamsAttached())
        kclFail(keErrorWrongState, "a stream was attached or detached while multiplexing");
    else if (!kclTryAlloc([&] { succeeded = Multiplex(); }))
        kclFail(keErrorNoMemory);
    m_sink.Pause();
    m_outcome.Check(succeeded);
    return succeeded;
}

bool KSCMPEGMultiplexer::CRun::AreStreamsAttached() const {
    bool same = m_engine.GetFirstOut() == m_pOutput && m_engine.GetInputCount() == m_inputs.size();
    for (uint32_t slot = 0; same && slot < m_inputs.size(); ++slot)
        same = m_engine.GetInput(slot) == m_inputs[slot].pool;
    return same;
}

bool KSCMPEGMultiplexer::CRun::HasInput() const {
    for (uint32_t slot = 0; slot < m_engine.GetInputCount(); ++slot) {
        if (m_engine.GetBufferToEmpty(m_engine.GetInput(slot)))
            return true;
    }
    return false;
}

boolean_t KSCMPEGMultiplexer::CRun::Multiplex() {
    while (m_sink.Drain()) {
        if (m_pWriter && m_pWriter->IsFinished()) {
            m_engine.GetFirstOut()->MarkEOS();
            m_bEnded = true;
            break;
        }
        const uint32_t lookahead = m_pWriter ? m_uLookahead : 0;
        if (!IsKnownStill(lookahead)) {
            const teRead read = ReadWhatIsNeeded(lookahead);
            if (read != keReadDone)
                return read == keReadWaits && ReadAhead();
            NoteWhatIsKnown(lookahead);
        }

        if (m_pWriter) {
            // Mostly the writer steps on, and asks no more, while nothing waits at the sink and
            // the tracks still know enough.
            do {
                if (!m_pWriter->Step(Consumable()))
                    return FALSE;
                if (HandsBuffersBack() || !m_sink.Drain())
                    return TRUE;
            } while (!m_pWriter->IsFinished() && IsKnownStill(m_uLookahead));
            continue;
        }
        m_pWriter = MakeWriter(*m_pSettings, m_tracks, m_sink);
        for (const KSCMuxTrack& track : m_tracks) {
            if (!track.Source().GetPassedOver().empty())
                m_engine.m_notices.push_back(track.Source().GetPassedOver());
            if (!track.Source().GetNotice().empty())
                m_engine.m_notices.push_back(track.Source().GetNotice() +
                                             m_pWriter->BufferFieldsOf(track));
        }
        if (!m_pWriter->Begin(m_config))
            return FALSE;
        m_uLookahead = m_pWriter->Lookahead();
        if (HandsBuffersBack())
            return TRUE;
    }
    return TRUE;
}

// A buffer that was emptied or filled goes back to its file at once, which reads or writes it in
// the background while the multiplex goes on; the files would otherwise wait until the multiplex
// runs out of input or of room.
bool KSCMPEGMultiplexer::CRun::HandsBuffersBack() {
    // Both flags are taken, whichever is set.
    const bool emptied = std::exchange(m_bInputEmptied, false);
    const bool handedOn = m_sink.TakeHandedOn();
    return emptied || handedOn;
}

uint64_t KSCMPEGMultiplexer::CRun::Consumed() const {
    uint64_t total = 0;
    for (const KSCMuxTrack& track : m_tracks)
        total += track.Source().Position();
    return total;
}

// Only reading makes more known, so what the tracks know lasts until one of them has consumed its
// margin.
void KSCMPEGMultiplexer::CRun::NoteWhatIsKnown(uint32_t lookahead) {
    uint64_t margin = UINT64_MAX;
    for (const KSCMuxTrack& track : m_tracks)
        margin = std::min(margin, track.KnownMargin(lookahead));
    m_known = {.lookahead = lookahead,
               .consumed = Consumed(),
               .margin = margin,
               .valid = m_pWriter != nullptr};
}

bool KSCMPEGMultiplexer::CRun::IsKnownStill(uint32_t lookahead) const {
    return m_known.valid && lookahead == m_known.lookahead &&
           Consumed() - m_known.consumed <= m_known.margin;
}

KSCMPEGMultiplexer::CRun::teRead KSCMPEGMultiplexer::CRun::ReadWhatIsNeeded(uint32_t lookahead) {
    for (uint32_t slot = 0; slot < m_tracks.size(); ++slot) {
        while (!m_tracks[slot].Knows(lookahead)) {
            if (const teRead read = Read(slot); read != keReadDone) {
                m_uWaiting = slot;
                return read;
            }
        }
    }
    return keReadDone;
}

// An input that holds up the writer of the one waited for is read beyond the span, as far as the
// size allows: the writer may have the bytes that are waited for behind those that it cannot hand
// on. Beyond the size it fails, rather than wait for ever.
boolean_t KSCMPEGMultiplexer::CRun::ReadAhead() {
    const tMuxTime span =
        gknReadAheadSpan + std::abs(m_config.GetAVDelay().GetSignedTicks()) * gknMuxTick;
    for (uint32_t slot = 0; slot < m_tracks.size(); ++slot) {
        const KSCMuxTrack& track = m_tracks[slot];
        teRead read = keReadDone;
        while (read == keReadDone && !track.Source().IsFinished() &&
               track.KnownSize() < gknReadAheadSize &&
               (track.KnownSpan() < span || HoldsUpWaiting(slot)))
            read = Read(slot);
        if (read == keReadFailed)
            return FALSE;
        if (read == keReadDone && track.KnownSize() >= gknReadAheadSize && HoldsUpWaiting(slot)) {
            const KSCBufferPool* pool = m_engine.GetInput(slot);
            return m_tracks[m_uWaiting].Source().Fail(
                keErrorFull,
                kclFormatString("its writer waits for the full buffers of %s; give that "
                                "input more than %llu bytes of buffers",
                                track.Source().Name().c_str(),
                                static_cast<unsigned long long>(pool->GetCapacity()))
                    .c_str());
        }
    }
    return TRUE;
}

bool KSCMPEGMultiplexer::CRun::HoldsUpWaiting(uint32_t slot) const {
    const KSCBufferPool* pool = m_engine.GetInput(slot);
    const KSCBufferPoolProcessor* writer = pool->GetWriter();
    return slot != m_uWaiting && writer && writer == m_engine.GetInput(m_uWaiting)->GetWriter() &&
           !pool->IsEOS() && pool->GetEmptiness() == 0;
}

KSCMPEGMultiplexer::CRun::teRead KSCMPEGMultiplexer::CRun::Read(uint32_t slot) {
    KSCBufferPool* pool = m_engine.GetInput(slot);
    KSCMuxSource& source = m_tracks[slot].Source();
    KSCBuffer* buffer = m_engine.GetBufferToEmpty(pool);
    if (!buffer && !pool->IsEOS())
        return keReadWaits;
    if (!buffer)
        return source.Finish() ? keReadDone : keReadFailed;

    const uint32_t size = std::min(buffer->GetFullness(), gknReadSize);
    const std::span<const uint8_t> bytes = buffer->Content().first(size);
    auto& unpacker = m_inputs[slot].unpacker;
    const boolean_t accepted = unpacker ? unpacker->Feed(bytes, source) : source.Append(bytes);
    buffer->Consume(size);
    m_bInputEmptied |= buffer->GetFullness() == 0 && !pool->IsEOS();
    return accepted ? keReadDone : keReadFailed;
}

// ---- The processor ----

KSCMPEGMultiplexer::KSCMPEGMultiplexer(const KSCMPEGMultiplexerConfig& config) : m_config(config) {}

KSCMPEGMultiplexer::~KSCMPEGMultiplexer() {
    Close();
}

boolean_t KSCMPEGMultiplexer::EvInitialize() {
    if (!CheckStreams())
        return FALSE;
    if (m_config.GetMode() != KSCMPEGMultiplexerConfig::keModeSTDCompliant &&
        m_config.GetMode() != KSCMPEGMultiplexerConfig::keModeFixedInterleave)
        return kclFail(keErrorRange, "the multiplexing mode is unknown");
    if (m_config.GetAVDelay().GetTicks() >= gknAVDelayTicksMax)
        return kclFail(keErrorRange, "the A/V delay is longer than time stamps can tell");
    if (!KSCMPEGStreamProcessor::EvInitialize())
        return FALSE;
    m_notices.clear();

    std::unique_ptr<KSCMPEGStreamSystemSettings> settings(
        KSCMPEGStreamSystem::TypeSafeDownCast(GetFirstOut())->GetSystemSettings().Dup());
    const auto begin = [&] { m_pRun = std::make_unique<CRun>(*this, std::move(settings)); };
    return (settings && kclTryAlloc(begin)) || kclFail(keErrorNoMemory);
}

boolean_t KSCMPEGMultiplexer::CheckStreams() const {
    if (GetInputCount() == 0 || GetOutputCount() != 1)
        return kclFail(keErrorWrongState, "the multiplexer needs an input and exactly one output");
    if (!KSCMPEGStreamSystem::TypeSafeDownCast(GetFirstOut()))
        return kclFail(keErrorStreamType, "the multiplexer's output is not a multiplexed stream");
    if (GetFirstOut()->GetBufferCount() == 0)
        return kclFail(keErrorWrongState, "the multiplexer's output has no buffers");

    uint32_t videoCount = 0;
    for (uint32_t slot = 0; slot < GetInputCount(); ++slot) {
        const auto* input = KSCMPEGStreamElementary::TypeSafeDownCast(GetInput(slot));
        if (!input || !(input->HasVideo() || input->HasAudio()))
            return kclFailPrintf(keErrorStreamType, "input %u is neither video nor audio",
                                 slot + 1);
        if (input->GetBufferCount() == 0)
            return kclFailPrintf(keErrorWrongState, "input %u has no buffers", slot + 1);
        videoCount += input->HasVideo();
    }
    if (videoCount > KSCMPEGSystemHeaderSettings::gknVideoBoundMax ||
        GetInputCount() - videoCount > KSCMPEGSystemHeaderSettings::gknAudioBoundMax)
        return kclFail(keErrorFull, "there are more inputs than stream ids");
    return TRUE;
}

boolean_t KSCMPEGMultiplexer::EvClose() {
    m_pRun.reset();
    return KSCMPEGStreamProcessor::EvClose();
}

boolean_t KSCMPEGMultiplexer::EvProcess() {
    return KSCMPEGStreamProcessor::EvProcess() && m_pRun->Process();
}
