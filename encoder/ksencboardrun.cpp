// A run of an encoder board's device: the frame clock, the transport and the data.
#include "common/ksencboarddev.h"
#include "common/kserror.h"
#include "platform/ksclock.h"

using namespace encregs;

namespace {

constexpr std::chrono::milliseconds gknIdleSleep{1};

// The encoders have both this much time and this many steps to end their streams, so that an
// application that comes back late is not taken for a board that hangs.
constexpr uint32_t gknPostrollMilliseconds = 5000;
constexpr uint32_t gknPostrollSteps = 100;

}  // namespace

// ---- The transport ----

// A stop that came between two runs was meant for the earlier one, and would leave this one empty.
boolean_t KSCMPEGEncoderBoardDevice::TransportStart(const KSCTimecode& at) {
    if (!IsStarted())
        m_rRun.stopNow = false;
    return m_schedule.Add({Schedule::keStart, at});
}

boolean_t KSCMPEGEncoderBoardDevice::TransportStop() {
    m_rRun.stopNow = true;
    return TRUE;
}

boolean_t KSCMPEGEncoderBoardDevice::TransportStop(const KSCTimecode& at) {
    return m_schedule.Add({Schedule::keStop, at});
}

boolean_t KSCMPEGEncoderBoardDevice::TransportPause(const KSCTimecode& at) {
    return m_schedule.Add({Schedule::kePause, at});
}

boolean_t KSCMPEGEncoderBoardDevice::TransportContinue(const KSCTimecode& at) {
    return m_schedule.Add({Schedule::keContinue, at});
}

// Without video the frames are those that the application's time codes count, whatever video an
// earlier run has left in the settings.
KSCMPEGClock::teMPEGPictureRate KSCMPEGEncoderBoardDevice::GetInputRate() {
    if (m_rRun.video)
        return m_rRun.video->Model().GetSettings().GetPictureRate();
    const auto rate =
        KSCMPEGStreamVideoSettings::FrameRateToPictureRate(GetCurrentTimeCode().GetFrameRate());
    return rate != KSCMPEGClock::kePictureRateUnknown ? rate : KSCMPEGClock::kePictureRate29_97;
}

boolean_t KSCMPEGEncoderBoardDevice::FireDueEvents() {
    const uint32_t frameRate = KSCMPEGClock::GetPictureRate(GetInputRate()).frameRate;
    while (!IsInPostroll()) {
        const auto event = m_schedule.TakeDue(GetVideoFrame(), frameRate);
        if (!event)
            return !m_rRun.stopNow || StopEncoding();
        if (!Fire(*event))
            return FALSE;
    }
    return TRUE;
}

boolean_t KSCMPEGEncoderBoardDevice::Fire(const Schedule::trEvent& event) {
    const tkeTransportState state = GetTransportState();
    switch (event.action) {
    case Schedule::keStart:
        return state != keTransportStateReady || StartEncoding();
    case Schedule::keStop:
        return StopEncoding();
    case Schedule::kePause:
        return state != keTransportStateStarted ||
               (ForEachUnit([](Unit& unit) { return unit.Device().TransportPause(); }) &&
                SetTransportState(keTransportStatePaused));
    case Schedule::keContinue:
        return state != keTransportStatePaused ||
               (ForEachUnit([](Unit& unit) { return unit.Device().TransportContinue(); }) &&
                SetTransportState(keTransportStateStarted));
    case Schedule::keMute:
        m_port.Write(keRegAudioMute, event.mute);
        return TRUE;
    case Schedule::keChangeScene:
        return !m_rRun.video || m_rRun.video->Model().ChangeScene();
    }
    return kclFail(keErrorInternal);
}

boolean_t KSCMPEGEncoderBoardDevice::StartEncoding() {
    if (m_rRun.video &&
        !(m_rRun.video->BringUp().StartTransport() && m_rRun.video->AwaitAudioStart()))
        return FALSE;
    if (m_rRun.audio && !m_rRun.audio->Device().TransportStart())
        return FALSE;
    return SetTransportState(keTransportStateStarted);
}

// Each unit is told once: the audio's wait for its last bytes begins anew with every stop.
boolean_t KSCMPEGEncoderBoardDevice::StopEncoding() {
    if (!ForEachUnit([](Unit& unit) { return unit.Device().TransportStop(); }))
        return FALSE;

    // Video without a picture has no end code to wait for.
    if (m_rRun.video && !m_rRun.encodedFrame)
        m_rRun.video->Collector().SetEOS(TRUE);
    BeginPostroll();
    return SetTransportState(keTransportStateStopping);
}

// ---- The steps of a run ----

// The application's buffers are in the rings already.
boolean_t KSCMPEGEncoderBoardDevice::EvStart() {
    if (GetInitStep() != keInitStepDone)
        return kclFail(keErrorWrongState);
    return ForEachUnit([](Unit& unit) { return unit.Device().Start(); }) &&
           SetTransportState(keTransportStateReady);
}

boolean_t KSCMPEGEncoderBoardDevice::EvProcess() {
    if (!m_port.HasSignature())
        return kclFail(keErrorNoBoard);
    if (!FireDueEvents())
        return FALSE;

    const bool frameDue = MayTakeFrame();
    bool collected = false;
    if ((frameDue && !TakeFrame()) || !ForEachUnit([&](Unit& unit) {
            return unit.Device().Process() && Collect(unit, collected);
        }))
        return FALSE;
    if (IsInPostroll() && !WatchPostroll())
        return FALSE;

    // Callers spin on this step.
    const bool frameWanted = GetTransportState() == keTransportStateStarted ||
                             (!IsInPostroll() && !m_schedule.IsEmpty());
    if (!collected && !(frameDue && frameWanted))
        KSCHostClock::Get().Sleep(gknIdleSleep);
    return TRUE;
}

// Half of each FIFO is kept free for what one frame and the end of the stream may bring.
bool KSCMPEGEncoderBoardDevice::MayTakeFrame() {
    return IsInPostroll() || m_port.HasStatus(keStatusLiveInput) ||
           ForEachUnit([](Unit& unit) { return !unit.Collector().GetFIFO()->IsHalf(); });
}

// The encoders need frames to end their streams too, but the time code stays at the stop.
boolean_t KSCMPEGEncoderBoardDevice::TakeFrame() {
    m_port.Write(keRegNextFrame, static_cast<uint32_t>(GetInputRate()));
    if (!IsInPostroll())
        SetVideoFrame(GetVideoFrame() + 1);
    if (GetTransportState() == keTransportStateStarted)
        m_rRun.encodedFrame = true;
    return !m_rRun.video || FetchPictureReport();
}

boolean_t KSCMPEGEncoderBoardDevice::FetchPictureReport() {
    const KSCMPEGVideoPicture* picture = nullptr;
    if (!m_rRun.video->BringUp().FetchPicture(picture))
        return FALSE;
    if (!picture)
        return TRUE;
    SetVideoFramesEncoded(GetVideoFramesEncoded() + 1);
    return !GetSettings().pictureReports || GetPictureQueue().Append(*picture) ||
           kclFail(keErrorNoMemory);
}

// Sets `collected` when bytes have moved, and otherwise leaves it.
boolean_t KSCMPEGEncoderBoardDevice::Collect(Unit& unit, bool& collected) {
    KSCMPEGStreamEncoderCollector& collector = unit.Collector();
    const teType type = collector.GetType();
    while (KSCBuffer::trBuffer* const descriptor = GetBuffer(type)) {
        KSCBuffer buffer(descriptor);
        if (!collector.Collect(buffer))
            return FALSE;
        if (collector.IsBufferCompleted())
            NextBuffer(type);
        else if (collector.GetBytesCollected() == 0)
            break;
        collected = true;
    }
    return TRUE;
}

boolean_t KSCMPEGEncoderBoardDevice::WatchPostroll() {
    if (ForEachUnit([](Unit& unit) { return unit.Collector().IsEOS(); })) {
        Flush();
        SetFinished();
        return SetTransportState(keTransportStateStopped);
    }

    // The board is not to blame for the time that a stream spends without a buffer.
    const auto hasBuffer = [this](Unit& unit) {
        return unit.Collector().IsEOS() || GetBuffer(unit.Collector().GetType());
    };
    if (!ForEachUnit(hasBuffer)) {
        GetPostrollTimer().Reset();
        m_rRun.postrollSteps = 0;
    }
    if (++m_rRun.postrollSteps >= gknPostrollSteps &&
        GetPostrollTimer().GetMilliseconds() >= gknPostrollMilliseconds)
        return kclFail(keErrorHardwareTimeout, "The encoder did not end its stream");
    return TRUE;
}
