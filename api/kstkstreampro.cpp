/*
 * Runs streams through a buffer pool processor and keeps, for inputs and for outputs, a list of
 * records that tie each internal stream to its public handle and its file. Attaching checks the
 * stream, lets the detachment criteria clear the way, adds a record and then fills a slot of the
 * processor; detaching undoes this in a set order. The list and the slots must agree, so a refused
 * slot takes the record out again. The selected record of each list serves the calls that name no
 * stream, while other settings queries and the iterators walk the lists.
 */
#include "api/kstkstreampro.h"

#include "apiutil/kstkwrap.h"
#include "common/kserror.h"
#include "common/kspoolpro.h"
#include "common/ksversion.h"

namespace {

constexpr char gkszAlreadyAttached[] = "Stream is already attached";
constexpr char gkszNotAttached[] = "Stream not attached";
constexpr char gkszNotSelected[] = "Stream not selected";

// Tells two cases apart: keStreamNone when nothing is selected, keStreamEndOfList when the
// selected record has no stream.
teStreamType TypeOf(const KSTKCAttachedStreamRecord* selected) {
    if (!selected)
        return keStreamNone;
    return selected->stream ? kclApiStreamType(*selected->stream) : keStreamEndOfList;
}

// The member pointer picks the counter, so one routine serves both directions. Nothing selected is
// a plain 0, while a record without a stream is also an error.
unsigned long CountBytes(const KSTKCAttachedStreamRecord* selected,
                         KSCUINT64 (KSCBufferPool::*count)() const) {
    if (!selected)
        return 0;
    if (!selected->stream)
        return kclFail(keErrorInvalid, gkszNotAttached);
    return (selected->stream->*count)().Low();
}

// A copy of the first settings of one kind in any of the streams.
template <class Public, class Internal>
Public* FirstSettings(const KSTKCAttachedStreams& streams, boolean_t (KSCMPEGStream::*has)() const,
                      const Internal* (KSCMPEGStream::*first)() const) {
    for (unsigned int index = 0; index < streams.Count(); ++index) {
        const KSCMPEGStream& stream = *streams.Nth(index)->stream;
        if (!(stream.*has)())
            continue;
        if (const Internal* settings = (stream.*first)())
            return kclNewSettingsAs<Public>(settings);
        // A stream that claims this kind but yields no settings is an error, yet the search goes
        // on, so a later stream can still give the result.
        kclFail(keErrorBadArgument);
    }
    return nullptr;
}

KSTKCMPEGStreamVideoSettings* FirstVideo(const KSTKCAttachedStreams& streams) {
    return FirstSettings<KSTKCMPEGStreamVideoSettings>(streams, &KSCMPEGStream::HasVideo,
                                                       &KSCMPEGStream::GetFirstVideoStreamSettings);
}

KSTKCMPEGStreamAudioSettings* FirstAudio(const KSTKCAttachedStreams& streams) {
    return FirstSettings<KSTKCMPEGStreamAudioSettings>(streams, &KSCMPEGStream::HasAudio,
                                                       &KSCMPEGStream::GetFirstAudioStreamSettings);
}

// Works for public handles and internal streams alike, as Find takes either. A stream in both
// lists is reported as an input, and the input flag is left untouched when neither list has it.
template <class Stream>
KSTKCAttachedStreamRecord* FindIn(const KSTKCAttachedStreams& inputs,
                                  const KSTKCAttachedStreams& outputs, const Stream* stream,
                                  boolean_t& input) {
    KSTKCAttachedStreamRecord* asInput = inputs.Find(stream);
    KSTKCAttachedStreamRecord* record = asInput ? asInput : outputs.Find(stream);
    if (record)
        input = asInput != nullptr;
    return record;
}

}  // namespace

KSTKCMPEGStreamProcessor::KSTKCMPEGStreamProcessor(KSCBufferPoolProcessor* processor)
    : KSTKCProcessor(processor), m_pProcessor(processor) {}

KSTKCMPEGStreamProcessor::~KSTKCMPEGStreamProcessor() {
    if (!m_pProcessor)
        return;
    // The application may not yet have read why the run failed.
    const KSCErrorProbe quiet;

    // A board or a file may be using the buffers. A manager that took over in mid-run does not know
    // that the processor is running, so both are closed.
    GetPrimary()->Close();
    m_pProcessor->Close();
    // Derived parts are already gone when this destructor runs, so the calls name this class's own
    // versions. Closing comes before them because detaching gives up streams whose buffers could
    // still be in use.
    KSTKCMPEGStreamProcessor::DetachAllIn();
    KSTKCMPEGStreamProcessor::DetachAllOut();
}

boolean_t KSTKCMPEGStreamProcessor::GetVersionInfo(char*& name, unsigned int nameSize,
                                                   char*& version, unsigned int versionSize,
                                                   char*& copyright, unsigned int copyrightSize) {
    const KSCVersionInfo* info = get_version_info();
    if (!info || !info->GetVersion() || !info->GetCopyright())
        return FALSE;
    info->GetName().Value(name, nameSize);
    info->GetVersion()->VersionLabel(version, versionSize, FALSE);
    return info->GetCopyright()->CopyrightLabel(copyright, copyrightSize) > 0;
}

// ---- Attaching ----

boolean_t KSTKCMPEGStreamProcessor::AttachIn(KSTKCMPEGStream* stream) {
    return AddAttachedIn(stream ? stream->Handle() : nullptr, stream);
}

boolean_t KSTKCMPEGStreamProcessor::AttachOut(KSTKCMPEGStream* stream) {
    return AddAttachedOut(stream ? stream->Handle() : nullptr, stream);
}

boolean_t KSTKCMPEGStreamProcessor::AttachIn(KSCMPEGStream* stream) {
    return AddAttachedIn(stream, nullptr);
}

boolean_t KSTKCMPEGStreamProcessor::AttachOut(KSCMPEGStream* stream) {
    return AddAttachedOut(stream, nullptr);
}

boolean_t KSTKCMPEGStreamProcessor::AttachIn(teStreamType type, unsigned int bufferCount,
                                             unsigned int bufferSize) {
    return AttachNew(m_inputs, kclNewKSCStream(type, bufferCount, bufferSize));
}

boolean_t KSTKCMPEGStreamProcessor::AttachOut(teStreamType type, unsigned int bufferCount,
                                              unsigned int bufferSize) {
    return AttachNew(m_outputs, kclNewKSCStream(type, bufferCount, bufferSize));
}

boolean_t KSTKCMPEGStreamProcessor::AttachIn(const KSTKCMPEGStreamSettings* settings,
                                             unsigned int bufferCount, unsigned int bufferSize) {
    return AttachNew(m_inputs, kclNewKSCStream(settings, bufferCount, bufferSize));
}

boolean_t KSTKCMPEGStreamProcessor::AttachOut(const KSTKCMPEGStreamSettings* settings,
                                              unsigned int bufferCount, unsigned int bufferSize) {
    return AttachNew(m_outputs, kclNewKSCStream(settings, bufferCount, bufferSize));
}

// The address of the list tells the direction. The attach runs first, as an argument, and
// kclLeaveToProcessors then receives the stream together with the outcome; a null stream skips
// both and gives false.
boolean_t KSTKCMPEGStreamProcessor::AttachNew(KSTKCAttachedStreams& streams, KSCMPEGStream* made) {
    return made &&
           kclLeaveToProcessors(made, &streams == &m_inputs ? AttachIn(made) : AttachOut(made));
}

// Puts a stream into one of the lists and into the matching slot of the processor, or into
// neither, so that a failure leaves the two in step. Streams that the criteria have detached by
// then are not brought back.
boolean_t KSTKCMPEGStreamProcessor::AddAttached(KSTKCAttachedStreams& streams,
                                                KSCMPEGStream* stream, KSTKCMPEGStream* handle) {
    if (!kclCheckStream(stream))
        return FALSE;
    if (!m_pProcessor)
        return kclFail(keErrorNoMemory);

    // The criteria may detach the stream, which only one of the application's own survives.
    if (const KSTKCAttachedStreamRecord* earlier = streams.Find(stream);
        earlier && !earlier->applicationOwned)
        return kclFail(keErrorInvalid, gkszAlreadyAttached);
    const bool input = &streams == &m_inputs;
    const teStreamType type = kclApiStreamType(*stream);
    if (!(input ? EnforceAttachInDetachmentCriteria(type)
                : EnforceAttachOutDetachmentCriteria(type)))
        return FALSE;
    // Looked up afresh, because the criteria may have erased records, and the earlier pointer may
    // no longer lead to one.
    if (streams.Find(stream))
        return kclFail(keErrorInvalid, gkszAlreadyAttached);

    // The record comes first: if it cannot be added, the processor has not been touched, and if
    // the processor refuses, Erase is enough to undo it.
    const KSTKCAttachedStreamRecord* record = streams.Append(stream, handle);
    if (!record)
        return FALSE;
    if (input ? m_pProcessor->AttachIn(stream, nullptr) : m_pProcessor->AttachOut(stream, nullptr))
        return TRUE;
    streams.Erase(record);
    return kclFail(keErrorFull);
}

// Adds a file processor to the run and ties it to the record of the stream that it serves, so that
// RemoveAttached can later remove and delete it.
boolean_t KSTKCMPEGStreamProcessor::AddFile(KSCProcessor* file) {
    if (!AddSecondaryProcessor(file))
        return FALSE;
    if (file && file->IsA(keClassFileProcessor)) {
        // The ends are crossed: what the file puts out is an input here, and what it takes in is
        // an output. The IsA test above is what allows the cast.
        const auto& ends = static_cast<const KSCBufferPoolProcessor&>(*file);
        KSTKCAttachedStreamRecord* fed =
            m_inputs.Find(KSCMPEGStream::TypeSafeDownCast(ends.GetFirstOut()));
        KSTKCAttachedStreamRecord* drained =
            m_outputs.Find(KSCMPEGStream::TypeSafeDownCast(ends.GetFirstIn()));
        if (KSTKCAttachedStreamRecord* record = fed ? fed : drained)
            record->file = file;
    }
    return TRUE;
}

// ---- Detaching ----

boolean_t KSTKCMPEGStreamProcessor::DetachIn() {
    return RemoveAttachedIn(m_inputs.Selected());
}

boolean_t KSTKCMPEGStreamProcessor::DetachOut() {
    return RemoveAttachedOut(m_outputs.Selected());
}

boolean_t KSTKCMPEGStreamProcessor::DetachIn(KSTKCMPEGStream* stream) {
    return RemoveAttachedIn(m_inputs.Find(stream));
}

boolean_t KSTKCMPEGStreamProcessor::DetachOut(KSTKCMPEGStream* stream) {
    return RemoveAttachedOut(m_outputs.Find(stream));
}

boolean_t KSTKCMPEGStreamProcessor::DetachIn(KSCMPEGStream* stream) {
    return RemoveAttachedIn(m_inputs.Find(stream));
}

boolean_t KSTKCMPEGStreamProcessor::DetachOut(KSCMPEGStream* stream) {
    return RemoveAttachedOut(m_outputs.Find(stream));
}

boolean_t KSTKCMPEGStreamProcessor::DetachAllIn() {
    // Record 0 is taken each time, as the rest move up. With A, B and C, removing A puts B at 0,
    // and an index that went on to 1 would skip it.
    while (m_inputs.Count() > 0)
        RemoveAttachedIn(m_inputs.Nth(0));
    return TRUE;
}

boolean_t KSTKCMPEGStreamProcessor::DetachAllOut() {
    while (m_outputs.Count() > 0)
        RemoveAttachedOut(m_outputs.Nth(0));
    return TRUE;
}

// Detaches in a fixed order: notice, file, board, handle, record, slot. A missing record counts as
// success, so detaching a stream that is not attached returns TRUE.
boolean_t KSTKCMPEGStreamProcessor::RemoveAttached(KSTKCAttachedStreams& streams,
                                                   KSTKCAttachedStreamRecord* record) {
    if (!record || !record->stream)
        return TRUE;
    const bool input = &streams == &m_inputs;
    // Kept apart from the record, which is gone by the time the processor lets the stream go.
    KSCMPEGStream* stream = record->stream;
    EvDetach(stream, input);

    // The file goes first, so that the buffers which are still pending then are not its own.
    if (record->file && RemoveSecondaryProcessor(record->file))
        delete record->file;
    // Pending buffers on a board could still be read or written after the detach, so both
    // processors are stopped first.
    if (IsHeldByBoard(stream)) {
        GetPrimary()->Stop();
        m_pProcessor->Stop();
    }

    // The application may have attached the handle that it got from this record the other way too.
    if (KSTKCAttachedStreamRecord* twin =
            (input ? m_outputs : m_inputs).Find(record->onDemand.get())) {
        // Erase would destroy the handle with this record and leave the twin pointing at a dead
        // object, so its ownership moves over and the twin no longer counts as the application's
        // own.
        twin->onDemand = std::move(record->onDemand);
        twin->applicationOwned = false;
    }
    streams.Erase(record);

    // The slot is given up last, since IsHeldByBoard finds the stream by its slot.
    if (input)
        m_pProcessor->DetachIn(stream);
    else
        m_pProcessor->DetachOut(stream);
    return TRUE;
}

bool KSTKCMPEGStreamProcessor::IsHeldByBoard(KSCMPEGStream* stream) const {
    // A stream that has left the processor's slots may have been deleted.
    const bool inSlot = m_pProcessor->FindInput(stream) != KSCBufferPoolProcessor::gknNotFound ||
                        m_pProcessor->FindOutput(stream) != KSCBufferPoolProcessor::gknNotFound;
    // The order of the tests matters: HasPendingBuffers reads the stream, so it runs only once a
    // slot is known to hold it.
    return inSlot && m_pProcessor->IsA(keClassMPEGDeviceProcessor) && stream->HasPendingBuffers();
}

// ---- Selecting and finding ----

KSTKCMPEGStream* KSTKCMPEGStreamProcessor::GetAPIStream(KSTKCAttachedStreamRecord* record) {
    if (!record || !record->stream)
        return nullptr;
    if (!record->publicStream) {
        // FALSE makes the handle non-owning: it goes with the record, while the stream stays.
        // Keeping it in publicStream gives later calls the same handle.
        record->onDemand.reset(kclNewApiStream(*record->stream, FALSE));
        record->publicStream = record->onDemand.get();
    }
    return record->publicStream;
}

teStreamType KSTKCMPEGStreamProcessor::GetInputStreamType() {
    return TypeOf(m_inputs.Selected());
}

teStreamType KSTKCMPEGStreamProcessor::GetOutputStreamType() {
    return TypeOf(m_outputs.Selected());
}

unsigned long KSTKCMPEGStreamProcessor::GetBytesIn() {
    return CountBytes(m_inputs.Selected(), &KSCBufferPool::GetBytesIn);
}

unsigned long KSTKCMPEGStreamProcessor::GetBytesOut() {
    return CountBytes(m_outputs.Selected(), &KSCBufferPool::GetBytesOut);
}

KSTKCAttachedStreamRecord* KSTKCMPEGStreamProcessor::FindAttached(KSTKCMPEGStream* stream,
                                                                  boolean_t& input) const {
    return FindIn(m_inputs, m_outputs, stream, input);
}

KSTKCAttachedStreamRecord* KSTKCMPEGStreamProcessor::FindAttached(KSCMPEGStream* stream,
                                                                  boolean_t& input) const {
    return FindIn(m_inputs, m_outputs, stream, input);
}

// ---- Settings ----

boolean_t KSTKCMPEGStreamProcessor::CheckAttached(KSTKCMPEGStream* stream) const {
    if (!stream)
        return kclFail(keErrorBadArgument);
    boolean_t input = FALSE;
    return FindAttached(stream, input) || kclFail(keErrorInvalid, gkszNotAttached);
}

KSTKCMPEGStream* KSTKCMPEGStreamProcessor::RequireSelected(KSTKCAttachedStreams& streams) {
    if (KSTKCMPEGStream* stream = GetAPIStream(streams.Selected()))
        return stream;
    // The texts look swapped, but applications know them this way round.
    return kclFailNull(keErrorNoObject, streams.Count() > 0 ? gkszNotAttached : gkszNotSelected);
}

boolean_t KSTKCMPEGStreamProcessor::SetSettings(KSTKCMPEGStreamSettings* settings,
                                                KSTKCMPEGStream* stream) {
    if (!settings)
        return kclFail(keErrorBadArgument);
    // CheckAttached stands first because it also rejects a null stream, which the second call
    // would use.
    return CheckAttached(stream) && stream->SetSettings(settings);
}

KSTKCMPEGStreamSettings* KSTKCMPEGStreamProcessor::GetSettings(KSTKCMPEGStream* stream) {
    return CheckAttached(stream) ? stream->GetSettings() : nullptr;
}

boolean_t KSTKCMPEGStreamProcessor::SetInputSettings(KSTKCMPEGStreamSettings* settings) {
    KSTKCMPEGStream* stream = RequireSelected(m_inputs);
    return stream && SetSettings(settings, stream);
}

KSTKCMPEGStreamSettings* KSTKCMPEGStreamProcessor::GetInputSettings() {
    const KSTKCMPEGStream* stream = RequireSelected(m_inputs);
    return stream ? stream->GetSettings() : nullptr;
}

boolean_t KSTKCMPEGStreamProcessor::SetOutputSettings(KSTKCMPEGStreamSettings* settings) {
    KSTKCMPEGStream* stream = RequireSelected(m_outputs);
    return stream && SetSettings(settings, stream);
}

KSTKCMPEGStreamSettings* KSTKCMPEGStreamProcessor::GetOutputSettings() {
    const KSTKCMPEGStream* stream = RequireSelected(m_outputs);
    return stream ? stream->GetSettings() : nullptr;
}

KSTKCMPEGStreamVideoSettings* KSTKCMPEGStreamProcessor::GetInputVideoSettings() const {
    return FirstVideo(m_inputs);
}

KSTKCMPEGStreamAudioSettings* KSTKCMPEGStreamProcessor::GetInputAudioSettings() const {
    return FirstAudio(m_inputs);
}

KSTKCMPEGStreamVideoSettings* KSTKCMPEGStreamProcessor::GetOutputVideoSettings() const {
    return FirstVideo(m_outputs);
}

KSTKCMPEGStreamAudioSettings* KSTKCMPEGStreamProcessor::GetOutputAudioSettings() const {
    return FirstAudio(m_outputs);
}

// ---- Iterators ----

KSCMPEGStream* KSTKCMPEGStreamProcessor::CIterator::Reset() {
    // The position counts the streams handed out so far, and 0 means before the first.
    m_uPosition = 0;
    return Next();
}

// On a fresh iterator this moves on to the first stream; otherwise it repeats the last one handed
// out: at position 2 that is Nth(1).
KSCMPEGStream* KSTKCMPEGStreamProcessor::CIterator::Item() {
    if (m_uPosition == 0)
        return Next();
    const KSTKCAttachedStreamRecord* record = m_streams.Nth(m_uPosition - 1);
    return record ? record->stream : nullptr;
}

// At the end the position stays put: with two streams a third call gives null, and Item still
// gives the second.
KSCMPEGStream* KSTKCMPEGStreamProcessor::CIterator::Next() {
    return m_uPosition < m_streams.Count() ? m_streams.Nth(m_uPosition++)->stream : nullptr;
}
