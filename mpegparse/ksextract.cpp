/*
 * Finds out what kind of MPEG stream its input holds and gathers the settings needed to read it.
 * `EvProcess` does one step a call, by `m_eState`: detection scores buffers and keeps them in
 * `m_held`, a further search may look for a late video header, preparation creates the settings or
 * a parser, and extraction reads the held buffers again before it takes new ones. The parsers in
 * `m_parsers` collect what is learned of the elementary streams, and completion turns that into
 * `m_pSettings`. Settings are handed out once the state is done, and are null if nothing was
 * recognised.
 */
#include "common/ksextract.h"

#include <algorithm>
#include <optional>
#include <string>

#include "common/ksalloc.h"
#include "common/kserror.h"
#include "common/ksformat.h"
#include "common/ksmem.h"
#include "common/ksmpgheaders.h"
#include "common/ksstartcode.h"
#include "common/kstspacket.h"

namespace {

constexpr uint32_t gknBytesLimit = 0x400000;

// How far a stream that has shown no header of its own is looked for.
constexpr uint32_t gknHeaderBytesLimit = KSCMPEGStreamElementarySettings::gknLeadingBytesMax;

// In milliseconds of stream time. A multiplex gets some time to show streams that it did not list.
constexpr uint32_t gknTimeLimit = 2000;
constexpr uint32_t gknSystemTimeMin = 250;
constexpr uint32_t gknTicksPerMillisecond = KSCMPEGClock::gknTicksPerSecond / 1000;

// The pool through which a file is read, and so the sample that decides its type.
constexpr uint32_t gknFileBufferCount = 4;
// Four buffers of 16384 bytes make a sample of 65536 bytes, or 64 KiB.
constexpr uint32_t gknFileBufferSize = 16384;

boolean_t CheckReadable(const KSCBuffer& buffer) {
    return kclMemIsDataReadable(buffer.Pointer(), buffer.GetFullness()) || kclFail(keErrorRead);
}

}  // namespace

// ---- Files ----

KSCMPEGStreamSettings* KSCMPEGStreamSettingsExtractor::ExtractSettingsFromFile(
    const KSCFileName& name) {
    auto file = kclNew<KSCFileBinary>(name);
    if (!file)
        return kclFailNull(keErrorNoMemory);
    if (!file->OpenFor(KSCFile::keAccessRead))
        return nullptr;

    KSCBufferPool pool;
    // Declared after the pool, so that it is destroyed, and thereby closed, while the pool still
    // exists.
    KSCMPEGStreamSettingsExtractor extractor;
    extractor.SetWholeFile(&name);
    if (!pool.I_KSCBufferPool(gknFileBufferCount, gknFileBufferSize) ||
        !extractor.AttachIn(&pool, file.get()))
        return nullptr;
    // Once attached, the file is no longer this function's to delete; until then each early return
    // deletes it.
    file.release();
    // Detection may finish without creating settings and without failing, so the answer can be
    // null with no error raised.
    return extractor.Go() ? extractor.m_pSettings.release() : nullptr;
}

KSCMPEGStream* kscNewByAutoDetect(const KSCFileName& name, unsigned int count, unsigned int size) {
    const std::unique_ptr<KSCMPEGStreamSettings> settings(
        KSCMPEGStreamSettingsExtractor::ExtractSettingsFromFile(name));
    if (!settings)
        return nullptr;
    KSCMPEGStream* stream = KSCMPEGStream::NewBySettings(*settings, count, size);
    return stream ? stream : kclFailNull(keErrorNoMemory);
}

// ---- Life cycle ----

KSCMPEGStreamSettingsExtractor::~KSCMPEGStreamSettingsExtractor() {
    Close();
}

// Leaves the buffer queues, the parsers and the settings alone: `EvClose` empties the first two
// and `EvInitialize` drops the last.
void KSCMPEGStreamSettingsExtractor::Reset() {
    m_eState = keExtractStateIdle;
    m_rSearch = {};
    m_scanner.Reset();
    m_bReplaying = false;
    m_tables.clear();
    m_programsLeftOut.clear();
    m_pidsWithPayload.reset();
    m_privatePIDs.reset();
    m_leftOut.clear();
    m_leftOutByIndex.clear();
    m_declaredTypes.fill(0);
    ResetEvidence();
}

boolean_t KSCMPEGStreamSettingsExtractor::EvInitialize() {
    Reset();
    m_pSettings.reset();
    if (!KSCBufferPoolProcessor::EvInitialize())
        return FALSE;
    if (!m_scanner.AllocateBlock())
        return kclFail(keErrorNoMemory);
    m_eState = keExtractStateDetectType;
    return TRUE;
}

// Neither the state nor `m_pSettings` is cleared here, so a finished result can still be fetched
// after closing.
boolean_t KSCMPEGStreamSettingsExtractor::EvClose() {
    const boolean_t closed = KSCBufferPoolProcessor::EvClose();
    while (m_held.Remove()) {
    }
    while (m_behind.Remove()) {
    }
    // This map points to objects that `m_parsers` owns, so it goes first.
    m_parsersByPID.clear();
    m_parsers.clear();
    m_scanner.FreeBlock();
    return closed;
}

void KSCMPEGStreamSettingsExtractor::EvReleasePool(KSCBufferPool* pool) {
    KSCBufferPoolProcessor::EvReleasePool(pool);
    if (pool != GetFirstIn())
        return;
    // Both queues hold buffers of the first input pool, so they must let go of them when it is
    // released; the release of another pool leaves them alone.
    while (KSCBuffer* buffer = m_held.Remove())
        buffer->Dispatch(FALSE);
    while (KSCBuffer* buffer = m_behind.Remove())
        buffer->Dispatch(FALSE);
}

boolean_t KSCMPEGStreamSettingsExtractor::EvProcess() {
    if (!KSCBufferPoolProcessor::EvProcess())
        return FALSE;
    switch (m_eState) {
    case keExtractStateDetectType:
        return DetectType();
    case keExtractStateFindSequenceHeader:
        return FindSequenceHeader();
    case keExtractStatePrepareSettings:
        return PrepareSettings();
    case keExtractStateExtractSettings:
        return ExtractSettings();
    default:
        return kclFail(keErrorInternal);
    }
}

// ---- Results ----

const KSCMPEGStreamSettings* KSCMPEGStreamSettingsExtractor::GetSettings() const {
    // Before the state is done the settings may exist but be half filled, since those of a
    // multiplex are created during preparation.
    return m_eState == keExtractStateDone ? m_pSettings.get() : nullptr;
}

KSCMPEGStreamSettings* KSCMPEGStreamSettingsExtractor::CreateSettings() const {
    return GetSettings() ? GetSettings()->Dup() : nullptr;
}

KSCMPEGStream* KSCMPEGStreamSettingsExtractor::CreateStream() const {
    return GetSettings() ? KSCMPEGStream::NewBySettings(*GetSettings(), 0, 0) : nullptr;
}

// ---- Detection ----

boolean_t KSCMPEGStreamSettingsExtractor::DetectType() {
    KSCBufferPool* pool = GetFirstIn();
    if (KSCBuffer* buffer = GetBufferToEmpty(pool)) {
        // Taken before the buffer is queued, since an empty queue is what shows that the stream
        // starts here.
        const bool first = m_held.IsEmpty();
        // Scored buffers are kept rather than marked empty, because extraction has to read the
        // same bytes again from the start.
        if (!m_held.Add(buffer))
            return kclFail(keErrorNoMemory);
        buffer->Dispatch(TRUE);
        if (!CheckReadable(*buffer))
            return FALSE;
        if (first)
            DetectLeadingPack(buffer->Cursor(), buffer->GetFullness());
        DetectMPEG2TransportPackets(buffer->Cursor(), buffer->GetFullness());
        DetectStartCodes(buffer->Cursor(), buffer->GetFullness());
        DetectElementaryAudioFrames(buffer->Cursor(), buffer->GetFullness());
        return TRUE;
    }
    // No buffer is ready but the pool still has room, so more may come. The decision waits until
    // the pool is full or the stream has ended.
    if (pool && !pool->IsEOS() && pool->GetEmptiness() != 0)
        return TRUE;

    EliminateStreamTypes();
    if (GetStreamType() != keStreamTypeNone) {
        m_eState = keExtractStatePrepareSettings;
        return TRUE;
    }
    if (!RefuseLowRateAudio())
        return FALSE;
    for (KSCBufferQueueIterator held(m_held); held.Next();)
        m_rSearch.detectedBytes += held.Item()->GetFullness();
    // What does not fit within the window may be video whose first sequence header lies further.
    m_eState = pool && !pool->IsEOS() ? keExtractStateFindSequenceHeader : keExtractStateDone;
    return TRUE;
}

// A file of MPEG-2 audio at a lower sampling rate is named, since it would pass for no MPEG at all.
boolean_t KSCMPEGStreamSettingsExtractor::RefuseLowRateAudio() const {
    KSCMPEGStreamSettingsExtractorParserAudio parser{KSCMPEGStreamAudioSettings()};
    for (KSCBufferQueueIterator held(m_held); held.Next();) {
        const Bytes data = held.Item()->Content();
        static_cast<void>(parser.Parse(data.data(), static_cast<uint32_t>(data.size()), FALSE));
    }
    const std::optional<trStreamLeftOut> reason = parser.GetReasonLeftOut();
    if (!reason || reason->reason != keLeftOutLowRate)
        return TRUE;
    const std::string why = "it holds " + kclStreamLeftOutKind(*reason) + ", which is not read";
    return kclFail(keErrorNoFileInfo, why.c_str());
}

namespace {

// A sequence header's start code and its fields: the most of one that can begin in a buffer and end
// in the next.
constexpr uint32_t gknSequenceHeaderSpan =
    gknStartCodeSize + KSCMPEGStreamVideoSettings::gknSequenceHeaderSize;

struct trFirstCode {
    const uint8_t* code;
    bool isSystem;  // a system start code rather than a sequence header
};

// The first sequence header or system start code that begins before `last` and lies wholly before
// `end`.
std::optional<trFirstCode> FindFirstSequenceHeader(const uint8_t* begin, const uint8_t* last,
                                                   const uint8_t* end) {
    for (const uint8_t* code = kclStartCodeFind(begin, end);
         code < last && end - code >= gknStartCodeSize;
         code = kclStartCodeFind(code + gknStartCodeSize, end)) {
        const uint32_t value = code[gknStartCodePrefixSize];
        // Codes from the program end code up belong to the system layer or are stream ids of
        // packets, which bare video does not contain.
        if (value >= keCodeProgramEnd)
            return trFirstCode{code, true};
        const auto available = static_cast<uint32_t>(end - code - gknStartCodeSize);
        if (value == keCodeSequenceHeader &&
            KSCMPEGStreamVideoSettings::IsSequenceHeader(code + gknStartCodeSize, available))
            return trFirstCode{code, false};
    }
    return std::nullopt;
}

}  // namespace

// Gives each buffer back once it and the start of the next have been looked through, but for the
// one in which the sequence header begins: that one is parsed again, before those that were held
// behind it. Start codes of a system layer end the search, since they would be read as its video
// otherwise.
boolean_t KSCMPEGStreamSettingsExtractor::FindSequenceHeader() {
    KSCBuffer* buffer = m_held.Remove();
    KSCBufferPool* pool = GetFirstIn();
    if (!buffer) {
        if (!pool)
            return kclFail(keErrorRead);
        buffer = GetBufferToEmpty(pool);
        if (!buffer) {
            if (pool->IsEOS())
                EndSequenceHeaderSearch();
            return TRUE;
        }
        buffer->Dispatch(TRUE);
    }
    if (!CheckReadable(*buffer))
        return FALSE;

    const Bytes data = buffer->Content();
    // The last bytes of the buffer before, then the first of this one.
    const size_t carried = m_rSearch.carried.size();
    // A header may straddle two buffers. If its span is 12 bytes, the last 11 of the buffer before
    // are joined to the first 11 of this one: a header that begins in the last carried byte needs
    // exactly 11 more, and one that lay wholly in the earlier buffer was found there.
    std::vector<uint8_t> joined = m_rSearch.carried;
    joined.insert(joined.end(), data.begin(),
                  data.begin() + static_cast<std::ptrdiff_t>(
                                     std::min<size_t>(data.size(), gknSequenceHeaderSpan - 1)));
    // Limiting the start to the carried bytes leaves codes that begin in this buffer to the second
    // search below, which counts their position from the buffer itself.
    std::optional<trFirstCode> found = FindFirstSequenceHeader(
        joined.data(), joined.data() + carried, joined.data() + joined.size());
    // `leadingBytes` is the position at which this buffer begins, so the joined bytes begin
    // `carried` earlier. At 65536 with 11 carried, a code at joined index 4 lies at 65536 - 11 + 4
    // = 65529.
    uint64_t at = m_rSearch.leadingBytes - carried;
    if (found) {
        at += static_cast<uint64_t>(found->code - joined.data());
    } else {
        found = FindFirstSequenceHeader(data.data(), data.data() + data.size(),
                                        data.data() + data.size());
        at =
            m_rSearch.leadingBytes + (found ? static_cast<uint64_t>(found->code - data.data()) : 0);
        // No header begins in the buffer before, so it can go. `m_behind` holds one buffer at
        // most, as each round removes the last one before it adds another.
        if (KSCBuffer* behind = m_behind.Remove())
            behind->MarkEmpty();
    }
    if (found && found->isSystem) {
        const std::string why = kclFormatString(
            "only its first %llu KiB are searched for a system, program or transport stream, "
            "and the start codes of one come at byte %llu",
            static_cast<unsigned long long>(m_rSearch.detectedBytes / 1024),
            static_cast<unsigned long long>(at));
        return kclFail(keErrorNoFileInfo, why.c_str());
    }
    if (found) {
        // The order must be that of the stream: the buffer before, if the header starts there,
        // then this one, then the rest of the sample. Extraction takes them from `m_held` in that
        // order.
        KSCBufferQueue rest;
        while (KSCBuffer* behind = m_behind.Remove()) {
            if (!rest.Add(behind))
                return kclFail(keErrorNoMemory);
        }
        if (!rest.Add(buffer))
            return kclFail(keErrorNoMemory);
        while (KSCBuffer* later = m_held.Remove()) {
            if (!rest.Add(later))
                return kclFail(keErrorNoMemory);
        }
        m_held.Swap(rest);
        // From here on the count means the bytes that precede the header, which completion stores
        // in the settings.
        m_rSearch.leadingBytes = at;
        m_rSearch.carried.clear();
        // Detection chose no type, so several were still possible; leaving just video makes
        // `GetStreamType` answer it.
        EliminateAllExcept(keStreamTypeVideo);
        m_eState = keExtractStatePrepareSettings;
        return TRUE;
    }
    m_rSearch.leadingBytes += data.size();
    // A pool of one buffer has none left to fill while that one is held, so there the search goes
    // on without it, and a header that begins in it and ends in the next is passed over.
    if (pool->GetBufferCount() < 2) {
        buffer->MarkEmpty();
        m_rSearch.carried.clear();
    } else {
        const size_t kept = std::min<size_t>(data.size(), gknSequenceHeaderSpan - 1);
        m_rSearch.carried.assign(data.end() - static_cast<std::ptrdiff_t>(kept), data.end());
        if (!m_behind.Add(buffer))
            return kclFail(keErrorNoMemory);
    }
    // Tested after a whole buffer, so the search can run past the limit by less than one buffer.
    if (m_rSearch.leadingBytes >= gknHeaderBytesLimit)
        EndSequenceHeaderSearch();
    return TRUE;
}

void KSCMPEGStreamSettingsExtractor::EndSequenceHeaderSearch() {
    while (KSCBuffer* behind = m_behind.Remove())
        behind->MarkEmpty();
    m_rSearch.carried.clear();
    m_eState = keExtractStateDone;
}

// ---- Preparation ----

boolean_t KSCMPEGStreamSettingsExtractor::PrepareSettings() {
    switch (GetStreamType()) {
    case keStreamTypeMPEG1System:
        return PrepareSystemSettings(KSCMPEGStreamSettings::keTypeMPEG1System);
    case keStreamTypeMPEG2Program:
        return PrepareSystemSettings(KSCMPEGStreamSettings::keTypeMPEG2Program);
    case keStreamTypeMPEG2Transport:
        return PrepareSystemSettings(KSCMPEGStreamSettings::keTypeMPEG2Transport);
    default:
        return PrepareElementarySettings();
    }
}

boolean_t KSCMPEGStreamSettingsExtractor::PrepareElementarySettings() {
    const bool packetized = GetStreamType() == keStreamTypePES;
    uint32_t streamID = GetFirstStreamID();
    // A bare elementary stream carries no stream id, so it is given the first id of its kind; a
    // packetized one keeps the id that detection saw first.
    if (!packetized)
        streamID = GetStreamType() == keStreamTypeVideo ? keCodeVideoFirst : keCodeAudioFirst;

    // Nothing can be said about packets of private data or padding.
    if (!Parser::CanParse(streamID)) {
        m_eState = keExtractStateDone;
        return TRUE;
    }

    Parser* parser = FindOrAddElementaryStream(streamID);
    if (!parser)
        return FALSE;
    parser->GetSettings().SetPES(packetized);
    m_eState = keExtractStateExtractSettings;
    return TRUE;
}

boolean_t KSCMPEGStreamSettingsExtractor::PrepareSystemSettings(
    KSCMPEGStreamSettings::tkeType type) {
    m_pSettings.reset(KSCMPEGStreamSettings::NewByType(type));
    if (!m_pSettings)
        return kclFail(keErrorNoMemory);
    if (type == KSCMPEGStreamSettings::keTypeMPEG2Transport) {
        // Detection accepts packet sizes from 64 to 512 bytes if the sync bytes fit, while reading
        // needs one of the known slot sizes.
        if (!kclIsTransportSlotSize(GetTransportPacketSize())) {
            return kclFailPrintf(keErrorRange, "transport packets in slots of %u bytes",
                                 GetTransportPacketSize());
        }
        GetTransportSettings().SetPackSize(GetTransportPacketSize());
        // The program association table has a fixed PID, so it can be watched before a packet has
        // been read; the PIDs of the program maps are learned from it.
        if (!m_continuity.Initialize() || !m_continuity.Watch(kePIDAssociation) ||
            !kclTryAlloc([&] { m_tables.try_emplace(kePIDAssociation); }))
            return kclFail(keErrorNoMemory);
    }
    m_eState = keExtractStateExtractSettings;
    return TRUE;
}

// ---- Extraction ----

boolean_t KSCMPEGStreamSettingsExtractor::ExtractSettings() {
    KSCBuffer* buffer = m_held.Remove();
    if (!buffer) {
        KSCBufferPool* pool = GetFirstIn();
        if (!pool)
            return kclFail(keErrorRead);
        buffer = GetBufferToEmpty(pool);
        // With no buffer ready this either waits, answering TRUE, or at the end of the stream
        // completes with whatever has been found.
        if (!buffer)
            return !pool->IsEOS() || CompleteSettingsExtraction();
        buffer->Dispatch(TRUE);
    }

    if (!CheckReadable(*buffer) || !ExtractFromBuffer(buffer->Content())) {
        NameSyntaxErrorPlace();
        // The rest of the buffer is given up, and with it whatever was begun there.
        m_scanner.Reset();
        m_bReplaying = false;
        m_rSearch.startCode = KSCScanner::gknNoStartCode;
        m_rSearch.nextCode.reset();
        return FALSE;
    }
    // Bytes count once the whole buffer has been read, and completeness is tested just then, so
    // the limits hold to the nearest buffer rather than to the byte.
    m_rSearch.bytesSearched += buffer->GetFullness();
    buffer->MarkEmpty();
    return !IsSearchComplete() || CompleteSettingsExtraction();
}

boolean_t KSCMPEGStreamSettingsExtractor::ExtractFromBuffer(Bytes data) {
    m_scanner.SetData(data);
    switch (GetStreamType()) {
    case keStreamTypeMPEG1System:
        return ExtractMPEG1SystemSettings();
    case keStreamTypeMPEG2Program:
        return ExtractMPEG2ProgramSettings();
    case keStreamTypeMPEG2Transport:
        return ExtractMPEG2TransportSettings();
    case keStreamTypePES:
        return ExtractPacketizedElementarySettings();
    default:
        // Bare data goes straight to the parser, but the scanner was given it too and so supplies
        // the position that a syntax error will name. The parser exists because preparation added
        // it before this state was entered.
        m_rSearch.placeOffset = m_scanner.GetOffset();
        return m_parsers.front()->Parse(data.data(), static_cast<uint32_t>(data.size()), m_bStrict);
    }
}

// A clock that steps back wraps to a long time, and so ends the search.
void KSCMPEGStreamSettingsExtractor::MeasureElapsed(const KSCMPEGTime& first,
                                                    const KSCMPEGTime& now) {
    // With MPEG's 90 kHz clock there are 90 ticks to the millisecond, so a difference of 180000
    // gives 2000, which is the time limit.
    m_rSearch.elapsed = (now.Low() - first.Low()) / gknTicksPerMillisecond;
}

boolean_t KSCMPEGStreamSettingsExtractor::Tolerate() const {
    return !m_bStrict || kclFail(keErrorSyntax);
}

void KSCMPEGStreamSettingsExtractor::NameSyntaxErrorPlace() const {
    KSCError& error = *KSCError::GetGlobalError();
    if (error.GetCode() != keErrorSyntax)
        return;
    const uint64_t at = m_rSearch.placeOffset;
    std::string place =
        kclFormatString("in the bytes from %llu on", static_cast<unsigned long long>(at));
    // The most telling place wins: the PID of a transport packet, then a start code, and the plain
    // byte position if neither is set.
    if (m_rSearch.placePID)
        place = kclTransportPacketPlace(*m_rSearch.placePID, at);
    else if (m_rSearch.placeCode)
        place = kclStartCodePlace(*m_rSearch.placeCode, at);
    // Two bytes suffice to learn whether the error already has text, which decides if a comma goes
    // in front.
    char existing[2] = {};
    error.GetExtra(existing, sizeof existing);
    error.ExtraAppend(((existing[0] != '\0' ? ", " : "") + place).c_str(), '\0');
}

// ---- Completion ----

KSCMPEGStreamSystemSettings* KSCMPEGStreamSettingsExtractor::GetSystemSettings() const {
    return m_pSettings && m_pSettings->IsA(keClassMPEGStreamSystemSettings)
               ? static_cast<KSCMPEGStreamSystemSettings*>(m_pSettings.get())
               : nullptr;
}

boolean_t KSCMPEGStreamSettingsExtractor::IsSearchComplete() const {
    // Past 4 MiB or 2000 ms the search ends, unless a parser still waits for its header and is not
    // declared as another kind. Such a parser keeps it going until `gknHeaderBytesLimit`. With no
    // parsers at all `none_of` is true, so the search ends here.
    if (m_rSearch.bytesSearched >= gknBytesLimit || m_rSearch.elapsed >= gknTimeLimit) {
        return m_rSearch.bytesSearched >= gknHeaderBytesLimit ||
               std::none_of(m_parsers.begin(), m_parsers.end(), [&](const auto& parser) {
                   return parser->IsWaiting() && !IsDeclaredOther(*parser);
               });
    }
    // Short of the limits, a multiplex needs more than finished parsers: at least 250 ms of
    // stream, a list of its streams and a known rate. At 100 ms with all parsers done it reads on,
    // since a further stream may yet appear.
    if (GetSystemSettings() && (m_rSearch.elapsed < gknSystemTimeMin || !m_rSearch.streamsListed ||
                                !m_rSearch.muxRateKnown))
        return FALSE;
    return std::all_of(m_parsers.begin(), m_parsers.end(),
                       [](const auto& parser) { return parser->IsDone(); });
}

boolean_t KSCMPEGStreamSettingsExtractor::CompleteSettingsExtraction() {
    if (KSCMPEGStreamSystemSettings* system = GetSystemSettings()) {
        if (!CompleteSystemSettings(*system))
            return FALSE;
    } else {
        std::unique_ptr<KSCMPEGStreamElementarySettings> settings(
            m_parsers.front()->GetSettings().Dup());
        if (!settings)
            return kclFail(keErrorNoMemory);
        settings->SetLeadingBytes(m_rSearch.leadingBytes);
        m_pSettings = std::move(settings);
    }
    // Set last, so that a failure above leaves `GetSettings` answering null.
    m_eState = keExtractStateDone;
    return TRUE;
}

boolean_t KSCMPEGStreamSettingsExtractor::CompleteSystemSettings(
    KSCMPEGStreamSystemSettings& settings) {
    // Comes first because it thins out `m_parsers`: what remains is appended below, and whether
    // anything remains decides the transport error.
    if (!LeaveOutStreamsOfOtherKinds())
        return FALSE;
    // Its packets are read by PID, so without one of these nothing of it could be read at all.
    if (m_parsers.empty() && settings.GetType() == KSCMPEGStreamSettings::keTypeMPEG2Transport) {
        std::string reason = "the transport stream holds no MPEG-1/2 video or audio stream";
        if (!m_leftOut.empty())
            reason += "; it holds " + kclDescribeStreamsLeftOut(m_leftOut);
        return kclFail(keErrorNoSuchItem, reason.c_str());
    }
    // `Add` would merge two PIDs that use the same stream id.
    for (const auto& parser : m_parsers) {
        if (!settings.Append(parser->GetSettings()))
            return kclFail(keErrorNoMemory);
    }
    // PCRs that never settle on one rate still give the mean over the time that they span.
    using Settings = KSCMPEGStreamSystemSettings;
    // The rate comes from the best source at hand: one that settled, whether measured or given;
    // else a measured mean; else the least rate worked out from the settings, which is why the
    // streams are appended before this.
    if (m_rSearch.muxRateKnown) {
        settings.SetBitRate(m_rSearch.muxRate);
        settings.SetRateOrigin(m_rSearch.muxRateMeasured ? Settings::keRateMeasured
                                                         : Settings::keRateGiven);
    } else if (m_rSearch.muxRateMeasured) {
        settings.SetBitRate(m_rSearch.muxRate);
        settings.SetRateOrigin(Settings::keRateMean);
        if (!MeasureRateToEnd(settings))
            return FALSE;
    } else {
        settings.SetBitRate(settings.CalculateMuxRateMin());
        settings.SetRateOrigin(Settings::keRateLeast);
    }
    std::vector<trSectionLoss> losses;
    const bool listed = kclTryAlloc([&] {
        for (const auto& [pid, table] : m_tables) {
            const KSCSectionAssembler& sections = table.sections;
            if (sections.GetDamagedCount() != 0)
                losses.push_back({pid, sections.GetDamagedCount(), sections.GetFirstDamagedAt()});
        }
    });
    if (!listed)
        return kclFail(keErrorNoMemory);
    if (!settings.SetStreamsLeftOut(m_leftOut) || !settings.SetProgramsLeftOut(m_programsLeftOut) ||
        !settings.SetSectionLosses(losses))
        return kclFail(keErrorNoMemory);
    settings.SetStartTime(m_rSearch.firstSCR.value_or(KSCMPEGTime()));
    settings.UpdateSystemInfo();
    return TRUE;
}

// ---- The parsers ----

KSCMPEGStreamSettingsExtractor::Parser* KSCMPEGStreamSettingsExtractor::AddElementaryStream(
    const KSCMPEGStreamElementarySettings* settings) {
    // Null settings, from a creation that failed in the caller, take the same path as a parser
    // that could not be made, and are reported as a lack of memory.
    std::unique_ptr<Parser> parser(settings ? Parser::NewBySettings(*settings) : nullptr);
    const auto append = [&] {
        m_parsers.push_back(std::move(parser));
        // `try_emplace` keeps the first parser entered for a PID; a later one with the same PID is
        // still found in `m_parsers`.
        m_parsersByPID.try_emplace(settings->GetPID(), m_parsers.back().get());
    };
    if (!parser || !kclTryAlloc(append))
        return kclFailNull(keErrorNoMemory);
    return m_parsers.back().get();
}

KSCMPEGStreamSettingsExtractor::Parser* KSCMPEGStreamSettingsExtractor::FindOrAddElementaryStream(
    uint32_t streamID) {
    if (Parser* parser = FindElementaryParser(streamID))
        return parser;
    const std::unique_ptr<KSCMPEGStreamElementarySettings> settings(
        KSCMPEGStreamElementarySettings::NewByStreamID(streamID));
    return AddElementaryStream(settings.get());
}

boolean_t KSCMPEGStreamSettingsExtractor::AddElementaryStreamsFromSystemHeader(
    const KSCMPEGSystemHeaderSettings& header) {
    for (uint32_t n = 0; const auto* entry = header.GetStreamSettings(n); ++n) {
        // Entries that no parser handles are passed over, while a stream already known gets its
        // bound set below rather than a second parser.
        if (!Parser::CanParse(entry->GetStreamID()))
            continue;
        Parser* parser = FindOrAddElementaryStream(entry->GetStreamID());
        if (!parser)
            return FALSE;
        parser->SetSTDBufferSizeBound(entry->GetSTDBufferSizeBound());
    }
    return TRUE;
}

KSCMPEGStreamSettingsExtractor::Parser* KSCMPEGStreamSettingsExtractor::FindElementaryParser(
    uint32_t streamID) const {
    // The first match wins. In a transport stream several PIDs may share a stream id, and there
    // the lookup by PID tells them apart.
    for (const auto& parser : m_parsers) {
        if (parser->GetSettings().GetStreamID() == streamID)
            return parser.get();
    }
    return nullptr;
}

KSCMPEGStreamSettingsExtractor::Parser* KSCMPEGStreamSettingsExtractor::FindElementaryParserByPID(
    uint32_t pid) const {
    const auto found = m_parsersByPID.find(pid);
    return found != m_parsersByPID.end() ? found->second : nullptr;
}

// ---- What is not read ----

boolean_t KSCMPEGStreamSettingsExtractor::LeaveOut(uint32_t index, const trStreamLeftOut& stream) {
    // The first reason recorded for an index stands. The index is a PID in a transport stream and
    // a stream id elsewhere, and it maps to a position in `m_leftOut`.
    if (m_leftOutByIndex.count(index) != 0)
        return TRUE;
    return kclTryAlloc([&] {
               m_leftOut.push_back(stream);
               m_leftOutByIndex.emplace(index, m_leftOut.size() - 1);
           }) ||
           kclFail(keErrorNoMemory);
}

void KSCMPEGStreamSettingsExtractor::CountLeftOut(uint32_t index, uint64_t bytes) {
    const auto found = m_leftOutByIndex.find(index);
    if (found != m_leftOutByIndex.end())
        m_leftOut[found->second].bytes += bytes;
}

bool KSCMPEGStreamSettingsExtractor::IsDeclaredOther(const Parser& parser) const {
    // Zero stands for no declaration. The kinds that are read run from 1 to 4 in the standard, so
    // a declared 3 is kept and 0x1B counts as another kind.
    const uint32_t type = m_declaredTypes[parser.GetSettings().GetStreamID() & 0xFF];
    return !IsTransport() && type != 0 &&
           (type < KSCMPEGStreamElementarySettings::keStreamTypeMPEG1Video ||
            type > KSCMPEGStreamElementarySettings::keStreamTypeMPEG2Audio);
}

boolean_t KSCMPEGStreamSettingsExtractor::LeaveOutStreamsOfOtherKinds() {
    const bool transport = IsTransport();
    // What was searched, unless the stream ended first.
    const uint64_t searched =
        m_rSearch.bytesSearched >= gknHeaderBytesLimit ? m_rSearch.bytesSearched : 0;
    // Compacts the list in place: `kept` never passes the loop's own position, so a parser moves
    // to its own slot or to one already dealt with. If the second of three is left out, the third
    // moves into its slot and `erase` drops the tail.
    auto kept = m_parsers.begin();
    for (auto& parser : m_parsers) {
        const KSCMPEGStreamElementarySettings& settings = parser->GetSettings();
        std::optional<trStreamLeftOut> stream = parser->GetReasonLeftOut();
        if (IsDeclaredOther(*parser)) {
            stream = trStreamLeftOut{};
            stream->streamType = m_declaredTypes[settings.GetStreamID() & 0xFF];
        }
        if (!stream) {
            *kept++ = std::move(parser);
            continue;
        }
        stream->searched = searched;
        const uint32_t index = transport ? settings.GetPID() : settings.GetStreamID();
        (transport ? stream->pid : stream->streamID) = index;
        // The parser is about to be destroyed, so the map must not keep a pointer to it.
        if (transport)
            m_parsersByPID.erase(settings.GetPID());
        if (!LeaveOut(index, *stream))
            return FALSE;
    }
    m_parsers.erase(kept, m_parsers.end());
    return TRUE;
}

// A stream that turns out to be read after all.
void KSCMPEGStreamSettingsExtractor::TakeBack(uint32_t index) {
    const auto found = m_leftOutByIndex.find(index);
    if (found == m_leftOutByIndex.end())
        return;
    // Erasing moves the later entries down by one, so their stored positions must follow: with
    // entries at 0, 1 and 2, taking back the one at 1 turns 2 into 1.
    const size_t gone = found->second;
    m_leftOut.erase(m_leftOut.begin() + static_cast<ptrdiff_t>(gone));
    m_leftOutByIndex.erase(found);
    for (auto& [other, position] : m_leftOutByIndex) {
        if (position > gone)
            --position;
    }
}
