/*
 * Runs the encoder board as a processor: it hands empty buffers down for the board to fill, lets
 * the software multiplexers work and decides when a run is over. Requests to the board go through
 * Control and Query, with a code that names the subject. EvProcess is the pump: it refills the
 * rings, runs the base class and the multiplexers, then collects reports and the transport state.
 * The streams it serves are in m_streams, which EvClose empties, so a start has to follow a fresh
 * initialization. The teardown methods carry on after a failed step and return the combined
 * result.
 */
#include "common/ksencoder.h"

#include <algorithm>
#include <new>

#include "common/ksencinit.h"
#include "common/kserror.h"
#include "common/ksguts.h"

namespace {

// The room for one picture report's persistent form, in bytes.
constexpr uint32_t gknReportSize = 64;
// FetchPictureReports unpacks each report from an array of this size, so a larger persistent form
// has to stop the build.
static_assert(KSCMPEGVideoPicture::gknPersistentSize <= gknReportSize);

// Update comes first so that IsEmpty is asked about the present state. GetMore calls this through
// any_of, which stops at the first stream with data and leaves those after it without an update.
bool HoldsData(KSCMPEGStream* stream) {
    stream->Update();
    return !stream->IsEmpty();
}

}  // namespace

// ---- The object ----

KSCMPEGEncoder::KSCMPEGEncoder() {
    ConfigureMultiplexer({});
}

KSCMPEGEncoder::KSCMPEGEncoder(const KSCDeviceConfig& config) : KSCMPEGDeviceProcessor(config) {
    ConfigureMultiplexer({});
}

// The board lets go of the engine's buffers before the engine goes.
KSCMPEGEncoder::~KSCMPEGEncoder() {
    CancelAllDependencies();
    Close();
    DetachAllMultiplexers();
}

boolean_t KSCMPEGEncoder::IsA(teKSClassID id) const {
    return kclIsA<KSCMPEGDeviceProcessor>(*this, keClassMPEGEncoder, id);
}

boolean_t KSCMPEGEncoder::ProviderChanged(KSCCollaborator* provider, teKSClassID id, int change,
                                          uint32_t size, uintptr_t value, void* data) {
    if (id == keClassMPEGStream && change == KSCMPEGStream::keNotifySettings) {
        const auto* stream = static_cast<const KSCMPEGStream*>(data);
        if (!stream)
            return kclFail(keErrorInternal);
        // A system stream can carry both kinds, so this is two checks and not a choice between
        // them. The base class hears of the change after the board has accepted it.
        const KSCMPEGStreamVideoSettings* video = stream->GetFirstVideoStreamSettings();
        const KSCMPEGStreamAudioSettings* audio = stream->GetFirstAudioStreamSettings();
        if ((video && !SendVideoSettings(*video)) || (audio && !SendAudioSettings(*audio)))
            return FALSE;
    }
    return KSCChannelProcessor::ProviderChanged(provider, id, change, size, value, data);
}

boolean_t KSCMPEGEncoder::ISAPort(tePort port) {
    KSCDeviceISA::ISAPort(port);
    return Control(keEncoderPort, port);
}

boolean_t KSCMPEGEncoder::Reset() {
    // Close runs even if the reset of the processor fails.
    KSCFirstError steps;
    steps.Check(Control(keEncoderResetProcessor));
    steps.Check(Close());
    return steps.Finish();
}

boolean_t KSCMPEGEncoder::ConnectVideoInput(KSCVideoInput* input) {
    // Null means no input: BeginInitializationSequence tests the pointer before it calls Prepare,
    // which is also when a new input takes effect.
    m_pVideoInput = input;
    return TRUE;
}

// ---- The life cycle ----

KSCProcessorInitializer* KSCMPEGEncoder::CreateInitializer() {
    auto* initializer = new (std::nothrow) CInitializer(this);
    return initializer ? initializer : kclFailNull(keErrorNoMemory);
}

boolean_t KSCMPEGEncoder::EvInitialize() {
    if (!BeginInitializationSequence())
        return FALSE;
    // With initializers present, the rest of the sequence is left to them. Without any, one on the
    // stack runs it to its end before this returns.
    return GetInitializers() || CInitializer(this).Run();
}

boolean_t KSCMPEGEncoder::EvStart() {
    // The multiplexers start first and the rings are filled next, so the board has somewhere to
    // put its output when the base class starts it.
    if (!m_multiplexers.Start() || !DispatchAllStreams() || !KSCMPEGDeviceProcessor::EvStart())
        return FALSE;
    m_runTimer.Start();
    return TRUE;
}

boolean_t KSCMPEGEncoder::EvProcess() {
    // Brought up to date before the steps that can fail, because NoteRunningTime reads its seconds
    // from this timer.
    m_runTimer.Update();
    if (!DispatchAllStreams() || !DispatchBoardInput())
        return FALSE;
    if (!KSCMPEGDeviceProcessor::EvProcess() || !m_multiplexers.Process()) {
        NoteRunningTime();
        return FALSE;
    }

    if (m_options.pictureReports)
        FetchPictureReports();
    tkeTransportState state{};
    // A state that cannot be read becomes the unknown state and does not end the run.
    if (!QueryRecord(keEncoderTransportState, state))
        state = gknTransportStateUnknown;
    if (!SetTransportState(state))
        return FALSE;
    m_bMore = GetMore();
    return TRUE;
}

boolean_t KSCMPEGEncoder::EvStop() {
    m_runTimer.Stop();
    KSCFirstError steps;
    steps.Check(KSCMPEGDeviceProcessor::EvStop());
    steps.Check(m_multiplexers.Stop());
    return steps.Finish();
}

boolean_t KSCMPEGEncoder::EvClose() {
    KSCFirstError steps;
    steps.Check(KSCMPEGDeviceProcessor::EvClose());
    steps.Check(m_multiplexers.Close());
    DetachAllMultiplexers();
    m_systemStreams.clear();
    m_streams.clear();
    ReleaseBoardInputPool();
    return steps.Finish();
}

boolean_t KSCMPEGEncoder::GetMore() {
    if (!IsStarted() || !KSCBufferPoolProcessor::IsMore())
        return FALSE;
    // Until the board has finished, there is more to come whatever the streams hold. After that
    // the streams are marked as ended, and the run goes on until the multiplexers and the streams
    // are drained.
    if (!Query(keEncoderFinished))
        return TRUE;
    for (KSCMPEGStream* stream : m_streams)
        stream->SetEOS(TRUE);
    return m_multiplexers.IsMore() || std::ranges::any_of(m_streams, HoldsData);
}

// After an overflow or an underflow, how long the run kept up is what its user needs to know.
void KSCMPEGEncoder::NoteRunningTime() const {
    KSCError* error = KSCError::GetGlobalError();
    if (error->GetCode() != keErrorFull && error->GetCode() != keErrorEmpty)
        return;
    const uint32_t seconds = m_runTimer.GetSeconds();
    char line[sizeof(KSCError::_rError::extra)];
    // 3725 seconds give (01:02:05): 3725 / 3600 is 1, the 125 left over / 60 is 2, and 3725 % 60
    // is 5.
    kclFormat(line, sizeof line, "Stopped after %lu seconds (%02u:%02u:%02u)",
              static_cast<unsigned long>(seconds), seconds / 3600, seconds % 3600 / 60,
              seconds % 60);
    error->ExtraAppend(line, '\n');
}

// ---- Buffers to the board ----

// The streams take turns until each has filled its ring or run out of empty buffers.
boolean_t KSCMPEGEncoder::DispatchAllStreams() {
    // Each round gives every stream at most one buffer, and a round that dispatches nothing ends
    // the loop. If one stream can take three and another one, rounds one to three dispatch and the
    // fourth ends it. A finished board gets none.
    for (bool again = !Query(keEncoderFinished); again;) {
        again = false;
        for (KSCMPEGStream* stream : m_streams) {
            if (!DispatchStream(stream, again))
                return FALSE;
        }
    }
    return TRUE;
}

// Sets `dispatched` when a buffer goes down, and otherwise leaves it.
boolean_t KSCMPEGEncoder::DispatchStream(KSCMPEGStream* stream, bool& dispatched) {
    const teType type = stream->GetType();
    // The ring is asked first, because In would take a buffer out of the stream that a full ring
    // could not accept.
    KSCBuffer* buffer = Query(keEncoderOutputBuffer, type) ? stream->In(nullptr) : nullptr;
    if (!buffer)
        return TRUE;
    dispatched = true;
    return Dispatch(keEncoderOutputBuffer, type, *buffer);
}

boolean_t KSCMPEGEncoder::DispatchBoardInput() {
    if (!m_pBoardInputPool || !Query(keEncoderMultiplexerInput))
        return TRUE;
    KSCBuffer* buffer = GetBufferToEmpty(m_pBoardInputPool);
    return !buffer || Dispatch(keEncoderMultiplexerInput, KSCBuffer::gknDescriptorTag, *buffer);
}

// Marked before it goes, since the board may be done with it before the call returns.
boolean_t KSCMPEGEncoder::Dispatch(teEncoderCode code, uint32_t size, KSCBuffer& buffer) {
    buffer.Dispatch(TRUE);
    if (Control(code, size, kclMessageValue(buffer.Struct())))
        return TRUE;
    // The board refused the buffer, so the mark must not stay on it.
    buffer.Dispatch(FALSE);
    return FALSE;
}

// ---- Reports from the board ----

// A lost report is not worth the recording.
void KSCMPEGEncoder::FetchPictureReports() {
    const KSCErrorProbe quiet;
    uint8_t memory[gknReportSize];
    KSCGuts guts(memory, sizeof memory, FALSE);
    KSCMPEGVideoPicture picture;
    // The count is read once, so a report that arrives meanwhile waits for the next call.
    // Rewinding lets the reports share the same memory, and the first failure ends the loop but
    // keeps those already appended.
    for (uint32_t left = QueryWord(keEncoderPictureReports); left > 0; --left) {
        guts.Rewind();
        if (!QueryBuffer(keEncoderPictureReports, guts) || !picture.GetFrom(guts) ||
            !m_pictures.Append(picture))
            return;
    }
}
