/*
 * Runs a recording on the encoder board, from finding it to shutting it down. EvInitialize creates
 * an audio and a video unit as the settings ask, and plans a list of steps: a map and the images
 * for each unit, then one wait. EnterNextStep names the file that a step needs, LoadMap and
 * LoadImageBlock take its content, and FinishStep moves on. In the final wait HandleMessages
 * prepares the units. The units and steps live in m_rRun, which Clear empties, and setting changes
 * are passed to whichever unit exists.
 */
#include "common/ksencboarddev.h"

#include <bit>
#include <cstring>

#include "common/ksalloc.h"
#include "common/ksauddsp.h"
#include "common/ksaudenc.h"
#include "common/kserror.h"
#include "common/ksversion.h"

using namespace encregs;

namespace {

// About how long each step of the initialisation takes, which is its share of the progress.
constexpr uint32_t gknMapMilliseconds = 10;
constexpr uint32_t gknImageMilliseconds = 500;
constexpr uint32_t gknPrepareMilliseconds = 200;

constexpr uint32_t gknEveryChip = 0xFFFF;

// The immediate mute and the scheduled one both use this packing, so a scheduled entry carries a
// value in the register's own form.
uint32_t MuteBits(boolean_t left, boolean_t right) {
    return (left ? keMuteLeft : 0u) | (right ? keMuteRight : 0u);
}

// The DSP's program is never told the layer.
boolean_t CheckLayer(const KSCMPEGStreamAudioSettings& settings) {
    return settings.GetLayer() == keAudioLayerII ||
           kclFail(keErrorUnsupported, "The board encodes only Layer II audio");
}

}  // namespace

// ---- The board ----

uintptr_t KSCMPEGEncoderBoardDevice::Open(KSCDeviceIOVirtual::tkeBusType bus,
                                          const KSCVersionInfo& info) {
    // The pointer is converted to KSCDevice before it becomes a handle, because the close and
    // control entries turn the handle back into that type. The handle owns the device, which is
    // deleted on closing.
    KSCDevice* const device = kclNew<KSCMPEGEncoderBoardDevice>(bus, info).release();
    return kclMessageValue(device);
}

KSCMPEGEncoderBoardDevice::KSCMPEGEncoderBoardDevice(KSCDeviceIOVirtual::tkeBusType bus,
                                                     const KSCVersionInfo& info)
    : KSCMPEGEncoderDevice(info.GetName().Text(), info), m_port(bus) {
    for (const teType type : {KSCMPEGStream::keTypeVideo, KSCMPEGStream::keTypeAudio}) {
        SetTypeSupported(type, TRUE);
        SetBufferSize(type, Unit::gknBlockSize);
    }
}

KSCMPEGEncoderBoardDevice::~KSCMPEGEncoderBoardDevice() {
    // Closed here because the overrides and members of this class are gone by the time a base
    // destructor runs.
    Close();
}

boolean_t KSCMPEGEncoderBoardDevice::ISAPort(KSCDeviceISAVirtual::tePort port) {
    m_uPort = port;
    // While a recording is initialised the new port is just stored, and the next initialisation
    // probes it. A missing board is no error here, since EvInitialize reports it.
    if (!IsInitialized())
        FindBoard();
    return TRUE;
}

bool KSCMPEGEncoderBoardDevice::FindBoard() {
    const bool found = m_port.ISAPort(m_uPort) && m_port.Probe();
    // The register has one bit for each chip, so 1011 in binary counts as 3. It is not read unless
    // the probe succeeded, and without a board the count becomes 0.
    const uint32_t fitted = found ? m_port.Read(keRegChipsFitted) : 0;
    SetVideoProcessorsAvailable(static_cast<uint32_t>(std::popcount(fitted)));
    return found;
}

boolean_t KSCMPEGEncoderBoardDevice::CommandDSP(boolean_t (KSCDeviceCPU::*command)()) {
    if (!m_port.Probe())
        return kclFail(keErrorNoBoard);
    // A temporary object is enough, since the running state is read from the board's control value
    // and not kept in the object. These commands need no RAM object either, so I_CProcessor is not
    // called.
    KSCMPEGAudioEncoderDevice::CProcessor dsp(m_port.Audio());
    return (dsp.*command)();
}

int32_t KSCMPEGEncoderBoardDevice::Control(int id, uint32_t size, uintptr_t value) {
    if (id == keEncoderInitStep)
        return FinishStep() || HandleError();
    // Runs before the base class stores the option, so a refusal here leaves the stored settings
    // unchanged. Codes that ForwardVideoOption does not know pass through.
    if (m_rRun.video && !ForwardVideoOption(static_cast<teMsg>(id), size, value))
        return FALSE;
    if (!KSCMPEGEncoderDevice::Control(id, size, value))
        return FALSE;

    // The hook would miss a mute that restores the stored flags after a timed one.
    if (id == keEncoderAudioMute && kclMessageAddress<trEncoderMute>(value)->at.frameRate == 0)
        ApplyMute();
    return TRUE;
}

// ---- Bring-up ----

boolean_t KSCMPEGEncoderBoardDevice::EvInitialize() {
    if (!FindBoard())
        return kclFail(keErrorNoBoard);
    // Input settings loaded before the initialisation were kept in m_input and reach the board
    // here.
    if (m_input)
        m_port.Write(keRegInput, *m_input);
    if (!CreateUnits())
        return FALSE;

    // Found only when it is due, it would end the recording.
    if (m_schedule.Holds(Schedule::keChangeScene) && !CheckSceneCanChange())
        return FALSE;
    // This writes nothing without an audio unit, so it must follow CreateUnits.
    ApplyMute();
    // The plan holds at least the wait, so there is a first step to enter even if no unit was
    // created.
    return PlanSteps() && EnterNextStep();
}

boolean_t KSCMPEGEncoderBoardDevice::CreateUnits() {
    const trSettings& settings = GetSettings();
    if (IsAudioRecording()) {
        if (!VerifySettings(settings.audio, TRUE))
            return FALSE;
        m_rRun.audio = kclNew<KSCMPEGEncoderAudioUnit>(m_port.Audio());
        if (!m_rRun.audio)
            return kclFail(keErrorNoMemory);
    }
    if (IsVideoRecording()) {
        // Matches the settings with the chips fitted and the processor limit, and gives nothing if
        // no choice fits.
        const auto choice = KSCMPEGEncoderVideoUnit::Choose(
            settings.video, m_port.Read(keRegChipsFitted), settings.videoProcessorLimit);
        if (!choice || !settings.video.Verify(TRUE))
            return FALSE;
        m_rRun.video = kclNew<KSCMPEGEncoderVideoUnit>(m_port.Video(), *choice);
        if (!m_rRun.video)
            return kclFail(keErrorNoMemory);
    }
    // Begin comes after both units have been created, so a lack of memory for the second leaves
    // neither of them begun.
    return ForEachUnit([&](Unit& unit) { return unit.Begin(settings); });
}

// The audio's steps come first, so that a bad file of its own fails before the long downloads.
boolean_t KSCMPEGEncoderBoardDevice::PlanSteps() {
    // An audio unit with one image and a video unit with two give six steps: map, image, map,
    // image, image and wait.
    for (Unit* const unit : std::array<Unit*, 2>{m_rRun.audio.get(), m_rRun.video.get()}) {
        if (!unit)
            continue;
        if (!PlanStep(keInitStepLoadMap, unit, gknMapMilliseconds))
            return FALSE;
        for (uint32_t image = 0; image < unit->GetImageCount(); ++image) {
            if (!PlanStep(keInitStepLoadImage, unit, gknImageMilliseconds))
                return FALSE;
        }
    }
    // The wait belongs to no unit, so code that handles a step must check its kind before using
    // the unit.
    return PlanStep(keInitStepWait, nullptr, gknPrepareMilliseconds);
}

boolean_t KSCMPEGEncoderBoardDevice::PlanStep(tkeInitStep kind, Unit* unit, uint32_t milliseconds) {
    // Each entry is paired with one AddInitStep, which keeps this list and the progress in the
    // same order. Running out of memory becomes an ordinary failure here.
    if (!kclTryAlloc([&] { m_rRun.steps.push_back({kind, unit}); }))
        return kclFail(keErrorNoMemory);
    return AddInitStep(milliseconds);
}

boolean_t KSCMPEGEncoderBoardDevice::EnterNextStep() {
    // The counter moves past the entry at once, so the current step is always at stepsEntered - 1,
    // as UnitOfStep expects. The index stays within the list because the wait is last and
    // FinishStep refuses to leave it.
    const auto [kind, unit] = m_rRun.steps[m_rRun.stepsEntered++];
    char name[gknEncoderNameSize];
    if (kind == keInitStepLoadMap) {
        unit->Encoder().GetMapName(name, sizeof name);
        SetMapFile(name, unit->Encoder().GetMapLength());
    } else if (kind == keInitStepLoadImage) {
        unit->Encoder().GetDownloadImageName(name, sizeof name);
        SetImageFile(name, unit->Encoder().GetDownloadImageKey());
    }
    return SetInitStep(kind);
}

// Null, with an error, unless a step of this kind is the current one.
KSCMPEGEncoderBoardDevice::Unit* KSCMPEGEncoderBoardDevice::UnitOfStep(tkeInitStep kind) {
    if (GetInitStep() != kind)
        return kclFailNull(keErrorWrongState);
    return m_rRun.steps[m_rRun.stepsEntered - 1].unit;
}

boolean_t KSCMPEGEncoderBoardDevice::LoadMap(KSCBuffer& map) {
    Unit* const unit = UnitOfStep(keInitStepLoadMap);
    return unit && unit->LoadMap(map);
}

boolean_t KSCMPEGEncoderBoardDevice::LoadImageBlock(KSCBuffer& block) {
    Unit* const unit = UnitOfStep(keInitStepLoadImage);
    // Blocks are accepted only during an image step, and go to the memory of the encoder whose
    // image is being loaded.
    return unit && unit->Encoder().WriteImageBlock(GetImageMemory(), block);
}

boolean_t KSCMPEGEncoderBoardDevice::FinishStep() {
    // A map needs no closing work, while an image must be finished by its unit first. If that
    // fails, the step stays current.
    if (GetInitStep() == keInitStepLoadMap)
        return EnterNextStep();
    Unit* const unit = UnitOfStep(keInitStepLoadImage);
    return unit && unit->FinishImage() && EnterNextStep();
}

// The only wait is the last step.
boolean_t KSCMPEGEncoderBoardDevice::HandleMessages() {
    // The downloads of both units are over by now. The step becomes done only if the units were
    // prepared, so a failure leaves the initialisation incomplete.
    return ForEachUnit([](Unit& unit) { return unit.Prepare(); }) && SetInitStep(keInitStepDone);
}

// ---- Shutting down ----

// Not every model stops its microcode when it is closed.
boolean_t KSCMPEGEncoderBoardDevice::ShutDown() {
    // A failure does not stop the shutdown: the remaining devices are still closed, and the error
    // is reported at the end.
    KSCFirstError steps;
    if (m_rRun.video)
        steps.Check(m_rRun.video->Device().TransportStop());
    ForEachUnit([&](Unit& unit) {
        steps.Check(unit.Device().Close());
        return TRUE;
    });
    // Emptying m_rRun destroys the units, so it has to wait until their devices have been closed.
    Clear();
    return steps.Finish();
}

void KSCMPEGEncoderBoardDevice::Clear() {
    m_rRun = {};
    m_schedule.Clear();
    SetTransportState(keTransportStateIdle);
    KSCMPEGEncoderDevice::Clear();
}

// ---- Settings: without a unit they wait for the next initialisation ----

boolean_t KSCMPEGEncoderBoardDevice::VerifySettings(const KSCMPEGStreamVideoSettings& settings,
                                                    boolean_t report) {
    // Verify takes the report flag but Choose does not, so when no report is wanted the probe is
    // held until the return to cover both.
    std::optional<KSCErrorProbe> quiet;
    if (!report)
        quiet.emplace();
    // Without a board all sixteen bits are assumed to be set, so settings can be checked before
    // any hardware is present.
    const uint32_t fitted = m_port.Probe() ? m_port.Read(keRegChipsFitted) : gknEveryChip;
    return settings.Verify(report) &&
           KSCMPEGEncoderVideoUnit::Choose(settings, fitted, GetSettings().videoProcessorLimit);
}

boolean_t KSCMPEGEncoderBoardDevice::VerifySettings(const KSCMPEGStreamAudioSettings& settings,
                                                    boolean_t report) {
    std::optional<KSCErrorProbe> quiet;
    if (!report)
        quiet.emplace();
    if (!CheckLayer(settings) || !settings.Verify(report))
        return FALSE;
    // SettingsToMessage makes the same test, but it runs after the downloads. Here the mistake is
    // found before they start.
    return kclAudioSamplingRate(settings.GetSamplingFrequency()) != 0 || kclFail(keErrorInvalid);
}

boolean_t KSCMPEGEncoderBoardDevice::LoadVideoInputSettings(KSCBuffer& settings) {
    uint32_t input = 0;
    // The content must be exactly the four bytes of the register value. It is copied bytewise, so
    // the buffer needs no particular alignment.
    if (settings.GetFullness() != sizeof input)
        return kclFail(keErrorBadSize);
    std::memcpy(&input, settings.Content().data(), sizeof input);
    // Kept even when it is also written now, because each later initialisation writes it again.
    m_input = input;
    if (IsInitialized())
        m_port.Write(keRegInput, input);
    return TRUE;
}

boolean_t KSCMPEGEncoderBoardDevice::ChangeVideoSettings() {
    return !m_rRun.video || m_rRun.video->BringUp().ChangeSettings(
                                KSCMPEGEncoderVideoUnit::WithSize(GetSettings().video));
}

boolean_t KSCMPEGEncoderBoardDevice::ChangeVideoEncodingWindowOffset() {
    return !m_rRun.video ||
           m_rRun.video->Model().SetEncodingWindowVerticalOffset(GetSettings().windowOffset.y);
}

boolean_t KSCMPEGEncoderBoardDevice::ChangeVideoPreprocessingFilter() {
    return !m_rRun.video || m_rRun.video->Model().SetPreprocessingFilter(GetSettings().filter);
}

boolean_t KSCMPEGEncoderBoardDevice::ChangeVideoQuantizerScaleCode() {
    return !m_rRun.video ||
           m_rRun.video->Model().SetQuantizerScaleCode(GetSettings().quantizerScaleCode);
}

boolean_t KSCMPEGEncoderBoardDevice::ChangeGOP() {
    return !m_rRun.video || m_rRun.video->BringUp().ChangeGOP(GetSettings().gop);
}

// The options that the microcode follows although they have no hook. They come here before they are
// stored, so that a refused one does not wait for the next initialisation and fail that.
boolean_t KSCMPEGEncoderBoardDevice::ForwardVideoOption(teMsg code, uint32_t size,
                                                        uintptr_t value) {
    // The unit must exist, which Control checks before it calls this.
    KSCMPEGEncoderVideoUnit& video = *m_rRun.video;
    const auto word = static_cast<uint32_t>(value);
    const boolean_t flag = size != 0;
    // Repeating the stored value is allowed at any time. A real change is refused once the
    // bring-up accepts nothing but a new rate.
    const auto canBecomeFlag = [&](boolean_t stored) {
        return flag == stored || !video.BringUp().CanOnlyTheRateChange() ||
               kclFail(keErrorWrongState);
    };
    switch (code) {
    case keEncoderVideoOutputTimecode:
        // The time code is packed into both message arguments, so it is rebuilt from the two
        // together.
        return video.ChangeOutputTimecode(kclEncoderTimecodeUnpack({size, word}));
    case keEncoderVideoInputPolarity:
        return canBecomeFlag(GetSettings().videoInputPolarity) &&
               video.Model().SetInputPolarity(flag);
    case keEncoderVideoPTSInUserData:
        return canBecomeFlag(GetSettings().videoPTSInUserData) &&
               video.Model().EnablePTSInsertion(flag);
    case keEncoderSliceHeaderInterval:
        // The interval travels in the size argument, unlike the fullness below, which comes in the
        // value.
        return video.SetSliceHeaderInterval(size);
    case keEncoderVBVInitialFullness:
        return video.Model().SetVBVBufferInitialFullness(word);
    default:
        return TRUE;
    }
}

boolean_t KSCMPEGEncoderBoardDevice::ChangeAudioSettings() {
    const KSCMPEGStreamAudioSettings& settings = GetSettings().audio;
    // The layer is checked even without an audio unit, so a wrong one is refused when it is set.
    // With a unit, SetSettings also refuses a new sampling frequency or packet mode once the
    // program is prepared.
    return CheckLayer(settings) &&
           (!m_rRun.audio || m_rRun.audio->AudioEncoder().SetSettings(settings));
}

boolean_t KSCMPEGEncoderBoardDevice::ChangeAudioGain() {
    return !m_rRun.audio ||
           m_rRun.audio->AudioEncoder().SetGain(GetSettings().gainLeft, GetSettings().gainRight);
}

// The switches are the board's, ahead of the DSP.
void KSCMPEGEncoderBoardDevice::ApplyMute() {
    // With neither channel muted this writes 0, which also lifts an earlier mute.
    if (m_rRun.audio)
        m_port.Write(keRegAudioMute, MuteBits(GetSettings().muteLeft, GetSettings().muteRight));
}

boolean_t KSCMPEGEncoderBoardDevice::MuteAudioChannelsAt(const KSCTimecode& at, boolean_t left,
                                                         boolean_t right) {
    // The bits are fixed when the entry is added, so later changes to the stored flags do not
    // alter a scheduled mute.
    return m_schedule.Add({Schedule::keMute, at, MuteBits(left, right)});
}

boolean_t KSCMPEGEncoderBoardDevice::ChangeSceneAt(const KSCTimecode& at) {
    return CheckSceneCanChange() && m_schedule.Add({Schedule::keChangeScene, at});
}

boolean_t KSCMPEGEncoderBoardDevice::CheckSceneCanChange() {
    // Without a video unit the model is not known yet, so the change is accepted for now and
    // EvInitialize checks again once the unit exists.
    return !m_rRun.video || m_rRun.video->Model().IsAuthoringInterface() ||
           kclFail(keErrorUnsupported, "The microcode for this video takes no scene change");
}
