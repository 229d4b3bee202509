#include "common/ksencdev.h"

#include <numeric>
#include <utility>

#include "common/kserror.h"
#include "common/ksstrans.h"

// ---- The object ----

KSCMPEGEncoderDevice::KSCMPEGEncoderDevice(const char* name, const KSCVersionInfo& info)
    : KSCDevice(&info) {
    Name() = name;
}

KSCMPEGEncoderDevice::~KSCMPEGEncoderDevice() = default;

boolean_t KSCMPEGEncoderDevice::IsA(teKSClassID id) const {
    return kclIsA<KSCDevice, KSCDeviceCPU, KSCTransportControllable>(*this, id);
}

teKSClassID KSCMPEGEncoderDevice::GetClassID() const {
    return keClassMPEGEncoderDevice;
}

boolean_t KSCMPEGEncoderDevice::ProviderChanged(KSCCollaborator* provider, teKSClassID id,
                                                int change, uint32_t size, uintptr_t value,
                                                void* data) {
    return KSCProcessor::ProviderChanged(provider, id, change, size, value, data) &&
           KSCCollaborator::ProviderChanged(provider, id, change, size, value, data);
}

void KSCMPEGEncoderDevice::Clear() {
    m_run = {};
    m_pictures.Clear();
    m_postrollTimer.Stop();
}

boolean_t KSCMPEGEncoderDevice::EvStop() {
    Clear();
    return TRUE;
}

boolean_t KSCMPEGEncoderDevice::EvClose() {
    Clear();
    return TRUE;
}

// ---- Time ----

boolean_t KSCMPEGEncoderDevice::SetCurrentTimeCode(const KSCTimecode& timecode) {
    return SetVideoFrame(timecode.GetTotalFrames());
}

KSCTimecode KSCMPEGEncoderDevice::GetCurrentTimeCode() {
    KSCTimecode timecode;
    timecode.SetFrameRate(m_run.transportFrameRate != 0 ? m_run.transportFrameRate
                                                        : m_settings.video.GetFrameRate());
    timecode.SetTotalFrames(GetVideoFrame());
    return timecode;
}

boolean_t KSCMPEGEncoderDevice::SetVideoFrame(uint32_t frame) {
    m_run.videoFrame = frame;
    return TRUE;
}

void KSCMPEGEncoderDevice::BeginPostroll() {
    if (!std::exchange(m_run.postroll, true))
        m_postrollTimer.Start();
}

// ---- Stream types ----

void KSCMPEGEncoderDevice::SetTypeSupported(teType type, boolean_t supported) {
    if (IsType(type))
        m_ports[type].supported = supported != FALSE;
}

void KSCMPEGEncoderDevice::SetBufferSize(teType type, uint32_t bytes) {
    if (IsType(type))
        m_ports[type].bufferSize = bytes;
}

KSCMPEGEncoderDevice::teType KSCMPEGEncoderDevice::GetMultiplexType() const {
    for (const teType type : {KSCMPEGStream::keTypeMPEG1System, KSCMPEGStream::keTypeMPEG2Program,
                              KSCMPEGStream::keTypeMPEG2Transport}) {
        if (IsTypeEnabled(type))
            return type;
    }
    return gknTypeNotMultiplexed;
}

boolean_t KSCMPEGEncoderDevice::IsVideoRecording() const {
    return IsMultiplexing() || IsTypeEnabled(KSCMPEGStream::keTypeVideo);
}

boolean_t KSCMPEGEncoderDevice::IsAudioRecording() const {
    return IsMultiplexing() || IsTypeEnabled(KSCMPEGStream::keTypeAudio);
}

// ---- Buffers ----

boolean_t KSCMPEGEncoderDevice::AddBuffer(teType type, KSCBuffer::trBuffer* descriptor) {
    if (!descriptor)
        return kclFail(keErrorBadRequest);
    if (!IsType(type))
        return kclFail(keErrorNoSuchItem);
    if (!IsTypeSupported(type))
        return kclFail(keErrorUnsupported);

    trRing& ring = m_run.rings[type];
    if (ring.IsFull())
        return kclFail(keErrorFull);
    ring.slots[ring.write] = descriptor;
    ring.write = (ring.write + 1) % gknRingSlots;
    return TRUE;
}

boolean_t KSCMPEGEncoderDevice::CanAddBuffer(teType type) const {
    return IsTypeSupported(type) && !m_run.rings[type].IsFull();
}

KSCBuffer::trBuffer* KSCMPEGEncoderDevice::GetBuffer(teType type) const {
    if (!IsType(type))
        return nullptr;
    const trRing& ring = m_run.rings[type];
    return ring.IsEmpty() ? nullptr : ring.slots[ring.read];
}

void KSCMPEGEncoderDevice::NextBuffer(teType type) {
    if (!GetBuffer(type))
        return;
    trRing& ring = m_run.rings[type];
    ring.read = (ring.read + 1) % gknRingSlots;
}

void KSCMPEGEncoderDevice::Flush() {
    for (uint32_t index = 0; index < gknEncoderStreamTypes; ++index) {
        const auto type = static_cast<teType>(index);
        while (KSCBuffer::trBuffer* descriptor = GetBuffer(type)) {
            KSCBuffer(descriptor).MarkReady();
            NextBuffer(type);
        }
    }
}

KSCBuffer::trBuffer* KSCMPEGEncoderDevice::TakeMultiplexerInput() {
    return std::exchange(m_run.multiplexerInput, nullptr);
}

// ---- Initialisation ----

boolean_t KSCMPEGEncoderDevice::AddInitStep(uint32_t milliseconds) {
    if (m_run.stepCount == gknMaxInitSteps)
        return kclFail(keErrorFull);
    m_run.durations[m_run.stepCount++] = milliseconds;
    return TRUE;
}

// The steps stop one short of complete, which is left for `keInitStepDone`.
uint32_t KSCMPEGEncoderDevice::GetProgressAfter(uint32_t steps) const {
    const auto durationOf = [this](uint32_t count) {
        return std::accumulate(m_run.durations.begin(), m_run.durations.begin() + count,
                               uint64_t{0});
    };
    const uint64_t total = durationOf(m_run.stepCount);
    if (total == 0)
        return 0;
    return static_cast<uint32_t>(durationOf(steps) * (gknProgressComplete - 1) / total);
}

boolean_t KSCMPEGEncoderDevice::SetInitStep(tkeInitStep step) {
    m_run.step = step;
    if (step == keInitStepError)
        return FALSE;

    const bool last = step == keInitStepDone;
    if (last != (m_run.stepsEntered == m_run.stepCount))
        return kclFail(keErrorDevice);
    m_run.stepDuration = last ? 0 : m_run.durations[m_run.stepsEntered++];
    m_run.stepTarget = last ? gknProgressComplete : GetProgressAfter(m_run.stepsEntered);
    return TRUE;
}

boolean_t KSCMPEGEncoderDevice::HandleError() {
    if (m_run.step != keInitStepNone)
        SetInitStep(keInitStepError);
    return FALSE;
}

void KSCMPEGEncoderDevice::SetMapFile(const char* name, uint32_t words) {
    kclStrLimitCopy(m_run.mapName, name, sizeof m_run.mapName);
    m_run.mapLength = words;
}

void KSCMPEGEncoderDevice::SetImageFile(const char* name, uint32_t dataID) {
    kclStrLimitCopy(m_run.imageName, name, sizeof m_run.imageName);
    m_run.imageDataID = dataID;
}

// ---- Default hooks ----

boolean_t KSCMPEGEncoderDevice::VerifySettings(const KSCMPEGStreamVideoSettings& settings,
                                               boolean_t report) {
    return settings.Verify(report);
}

boolean_t KSCMPEGEncoderDevice::VerifySettings(const KSCMPEGStreamAudioSettings& settings,
                                               boolean_t report) {
    return settings.Verify(report);
}

boolean_t KSCMPEGEncoderDevice::MuteAudioChannelsAt(const KSCTimecode&, boolean_t, boolean_t) {
    return kclFail(keErrorUnsupported);
}

boolean_t KSCMPEGEncoderDevice::ChangeSceneAt(const KSCTimecode&) {
    return kclFail(keErrorUnsupported);
}

boolean_t KSCMPEGEncoderDevice::BeginFadeAt(const KSCTimecode&) {
    return kclFail(keErrorUnsupported);
}

boolean_t KSCMPEGEncoderDevice::EndFadeAt(const KSCTimecode&) {
    return kclFail(keErrorUnsupported);
}

boolean_t KSCMPEGEncoderDevice::LoadMicrocodeData(KSCBuffer&) {
    return kclFail(keErrorUnsupported);
}

boolean_t KSCMPEGEncoderDevice::LoadMicrocodeInstructions(KSCBuffer&) {
    return kclFail(keErrorUnsupported);
}

boolean_t KSCMPEGEncoderDevice::LoadVideoInputSettings(KSCBuffer&) {
    return kclFail(keErrorUnsupported);
}

boolean_t KSCMPEGEncoderDevice::VerifyMicrocodeData(KSCBuffer&) {
    return kclFail(keErrorUnsupported);
}
