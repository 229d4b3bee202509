/*
 * Takes an encoder from reset to running in fixed steps, with `m_eStep` deciding which call is
 * accepted next. The order is `Begin`, `LoadMap`, then for each chip its image blocks and
 * `FinishImage`, then `Prepare` and `StartTransport`. A call made out of turn fails with a
 * wrong-state error. Once ready, the `Change` methods and `FetchPicture` work on the same model,
 * and how much may change depends on whether it is FO, broadcast or already started.
 */
#include "common/ksdozbringup.h"

#include "common/ksbuffer.h"
#include "common/ksdozbcast.h"
#include "common/kserror.h"

namespace {

std::span<const uint32_t> ChipIDsFor(const KSCMPEGStreamVideoSettings& settings, boolean_t mpeg2) {
    const std::span<const uint32_t> all = gkaChipIDMapMPEG2;
    if (mpeg2) {
        // At 29.97 the last chip is not used, so a map of 8 ids would give 7. `NewMPEG2Model` asks
        // for the same number, and the two must stay in step.
        const bool ntsc = settings.GetPictureRate() == KSCMPEGClock::kePictureRate29_97;
        return all.first(ntsc ? all.size() - 1 : all.size());
    }
    switch (settings.GetResolution()) {
    case KSCMPEGStreamVideoSettings::keResolutionSIF:
    case KSCMPEGStreamVideoSettings::keResolutionHalf:
        return all.first(doz::gknRoles);
    case KSCMPEGStreamVideoSettings::keResolutionFull:
        if (settings.IsPAL())
            return gkaChipIDMap4760;
        return gkaChipIDMap4750;
    default:
        // An unlisted resolution gives no ids, so `ChooseChips` adds none.
        return {};
    }
}

bool HaveSameFormat(const KSCMPEGStreamVideoSettings& one,
                    const KSCMPEGStreamVideoSettings& other) {
    // The bit rate is left out on purpose: `ChangeSettings` uses this to let through settings that
    // differ in rate.
    return one.GetFrameRate() == other.GetFrameRate() &&
           one.GetResolution() == other.GetResolution() &&
           one.GetVBVBufferSize() == other.GetVBVBufferSize() &&
           one.GetPelAspectRatioMPEG2() == other.GetPelAspectRatioMPEG2();
}

}  // namespace

KSCMPEGVideoEncoderBringUp::trChips KSCMPEGVideoEncoderBringUp::ChooseChips(
    const KSCMPEGStreamVideoSettings& settings, boolean_t mpeg2) {
    trChips chips;
    for (const uint32_t id : ChipIDsFor(settings, mpeg2))
        chips.deviceIDs[chips.count++] = id | doz::gknDeviceIDHighBits;
    return chips;
}

boolean_t KSCMPEGVideoEncoderBringUp::CheckStep(teStep step, KSCCallSite site) const {
    // The model is checked too, because callers use `Model()` right after this succeeds.
    return (m_eStep == step && m_device.GetModel()) || kclFail(keErrorWrongState, nullptr, site);
}

boolean_t KSCMPEGVideoEncoderBringUp::Advance(boolean_t succeeded, teStep next) {
    // The work is done while the arguments are evaluated, so the step moves only afterwards. On
    // failure it stays, and the same call can be made again.
    if (succeeded)
        m_eStep = next;
    return succeeded;
}

// ---- The steps ----

boolean_t KSCMPEGVideoEncoderBringUp::Begin(const KSCMPEGStreamVideoSettings& settings,
                                            boolean_t mpeg2, const trOptions& options) {
    // Going back first means that a failure anywhere below leaves the later steps closed.
    m_eStep = keStepBegin;
    {
        // The chips are about to be reset, so it does not matter if the last run ends badly.
        const KSCErrorProbe probe;
        m_device.Close();
    }
    // The settings must be in the model before the options, since `SetOptions` takes its frame
    // rate from them and setting them can reset the GOP.
    if (!m_device.I_KSCMPEGVideoEncoderDevice(settings, mpeg2) || !Model().SetSettings(settings))
        return FALSE;
    if (settings.IsPES())
        return kclFail(keErrorUnsupported);
    return Advance(SetOptions(options) && m_device.Initialize(), keStepMap);
}

boolean_t KSCMPEGVideoEncoderBringUp::SetOptions(const trOptions& options) {
    KSCMPEGVideoEncoderDOZ& model = Model();
    KSCTimecode zero;
    // The default timecode needs the model's own frame rate, because `SendOutputTimecode` on
    // broadcast models refuses any other.
    zero.SetFrameRate(model.GetSettings().GetFrameRate());
    // Without a GOP in the options, the model keeps the one it has. The first setter to fail ends
    // the chain, with the earlier ones already applied.
    return (!options.gop || model.SetGOP(*options.gop)) &&
           model.SetOutputTimecode(options.outputTimecode.value_or(zero)) &&
           model.SetPreprocessingFilter(options.filter) &&
           model.SetQuantizerScaleCode(options.quantizerScaleCode) &&
           model.SetSliceHeaderInterval(options.sliceHeaderInterval) &&
           model.SetVBVBufferInitialFullness(options.vbvInitialFullness) &&
           model.SetEncodingWindowVerticalOffset(options.windowOffset) &&
           model.SetInputPolarity(options.inputPolarity) &&
           model.EnablePTSInsertion(options.ptsInsertion);
}

// Left to `Start`, the model's initialization would come after the download and wipe it.
boolean_t KSCMPEGVideoEncoderBringUp::LoadMap(const KSCBuffer& words) {
    if (!CheckStep(keStepMap))
        return FALSE;
    Model().SetMap(words);
    // Each chip gets its own image, so this counts the `FinishImage` calls still to come.
    m_uImagesLeft = Model().GetChipCount();
    return Advance(Model().Initialize(), keStepImage);
}

boolean_t KSCMPEGVideoEncoderBringUp::LoadImageBlock(uint32_t tag, KSCBuffer& block) {
    // The step does not move here, so an image may arrive in as many blocks as it needs.
    return CheckStep(keStepImage) && Model().WriteImageBlock(tag, block);
}

boolean_t KSCMPEGVideoEncoderBringUp::FinishImage() {
    if (!CheckStep(keStepImage) || !Model().NextDownload())
        return FALSE;
    // With 3 chips, the third call brings the count to 0 and opens `Prepare`. A failed
    // `NextDownload` returns earlier and is not counted.
    if (--m_uImagesLeft == 0)
        m_eStep = keStepPrepare;
    return TRUE;
}

// An FO model runs from its download on, and cannot be prepared. No model's `Prepare` sends the
// filter.
boolean_t KSCMPEGVideoEncoderBringUp::Prepare() {
    if (!CheckStep(keStepPrepare))
        return FALSE;
    KSCMPEGVideoEncoderDOZ& model = Model();
    // The timecode is the one setting sent here; the broadcast FO models got the rest in their
    // parameter load.
    if (model.IsFO())
        return Advance(model.SendOutputTimecode(model.GetOutputTimecode()), keStepReady);
    return Advance(model.Prepare() && model.SendPreprocessingFilter(model.GetPreprocessingFilter()),
                   keStepReady);
}

boolean_t KSCMPEGVideoEncoderBringUp::StartTransport() {
    if (!CheckStep(keStepReady))
        return FALSE;
    // The device can have lost its initialization since the step was reached, so the step alone is
    // not enough.
    if (!m_device.IsInitialized())
        return kclFail(keErrorWrongState);
    // The step stays at ready, which keeps the `Change` methods and `FetchPicture` open while the
    // transport runs.
    return m_device.Start() && m_device.TransportStart();
}

// ---- While it is ready ----

bool KSCMPEGVideoEncoderBringUp::CanOnlyTheRateChange() const {
    const bool started =
        Model().GetTransportState() == KSCMPEGVideoEncoderDOZ::keTransportStateStarted;
    // FO models are limited from the download on, other broadcast models only once started, and
    // the remaining models not at all.
    return Model().IsFO() || (Model().IsBroadcastInterface() && started);
}

boolean_t KSCMPEGVideoEncoderBringUp::ChangeSettings(const KSCMPEGStreamVideoSettings& settings) {
    if (!CheckStep(keStepReady))
        return FALSE;
    KSCMPEGVideoEncoderDOZ& model = Model();
    if (model.IsBroadcastInterface() && settings.IsPES())
        return kclFail(keErrorUnsupported);
    // Checked before anything is stored, so a refused change leaves the model's settings as they
    // were.
    if (CanOnlyTheRateChange() && !HaveSameFormat(settings, model.GetSettings()))
        return kclFail(keErrorWrongState);
    if (!model.IsFO())
        return model.SetSettings(settings);

    // On a model that is never prepared, `SetSettings` would reset the GOP and send nothing.
    const KSCMPEGBitRate before = model.GetBitRate();
    // Stored before it is sent, because sending a variable rate looks at the stored one.
    if (model.SetBitRate(settings.GetBitRate()) && model.SendBitRate(settings.GetBitRate()))
        return TRUE;
    // The model took this rate before, and the failure recorded is the new rate's.
    static_cast<void>(model.SetBitRate(before));
    return FALSE;
}

boolean_t KSCMPEGVideoEncoderBringUp::ChangeGOP(const KSCMPEGVideoEncoderGOP& gop) {
    if (!CheckStep(keStepReady))
        return FALSE;

    // A GOP that breaks a rule is left to the model, which names the rule.
    KSCString brokenRule;
    if (Model().IsBroadcastInterface() && gop.Validate(brokenRule)) {
        const KSCMPEGVideoEncoderGOP& now = Model().GetGOP();
        if (gop.referenceDistance != doz::gknBroadcastReferenceDistance)
            return kclFail(keErrorUnsupported);
        // A broadcast model that is not FO sends these two values in `TransportStart`, so they can
        // change until then but not after. Repeating the current values is accepted.
        if (CanOnlyTheRateChange() &&
            (gop.intraDistance != now.intraDistance || gop.repeatInterval != now.repeatInterval))
            return kclFail(keErrorWrongState);
    }
    return Model().SetGOP(gop);
}

boolean_t KSCMPEGVideoEncoderBringUp::ChangeOutputTimecode(const KSCTimecode& timecode) {
    // An FO model stores the timecode only after the send succeeded, so a refused one does not
    // replace the old. Other models just store it.
    return CheckStep(keStepReady) && (!Model().IsFO() || Model().SendOutputTimecode(timecode)) &&
           Model().SetOutputTimecode(timecode);
}

boolean_t KSCMPEGVideoEncoderBringUp::FetchPicture(const KSCMPEGVideoPicture*& picture) {
    // Cleared first, so the caller gets null on every failure.
    picture = nullptr;
    if (!CheckStep(keStepReady))
        return FALSE;
    // Broadcast models are polled for a report, while the others deliver pictures through their
    // messages. Both kinds then hand them over through `GetNextPicture`.
    auto* const broadcast = dynamic_cast<KSCMPEGVideoEncoderDOZBroadcast*>(&Model());
    if (!(broadcast ? broadcast->FetchPictureReport() : Model().HandleIncomingMessages()))
        return FALSE;
    picture = Model().GetNextPicture();
    return TRUE;
}
