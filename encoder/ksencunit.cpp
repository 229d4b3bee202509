/*
 * Brings up the board's audio and video encoders from one set of recording settings. For video,
 * Choose first picks the chips and the standard from what is fitted, the unit is then constructed
 * with that choice, and Begin starts the bring-up. Both Choose and Begin pass the settings through
 * WithSize, so that the chips are chosen for the same picture size that is later encoded.
 * AwaitAudioStart holds the caller until the video model reports that audio may start.
 */
#include "common/ksencunit.h"

#include <algorithm>

#include "common/ksaudenc.h"
#include "common/kserror.h"

namespace {

// The fewest that any model works with: the 4500 makes SIF video on two.
constexpr uint32_t gknFewestChips = 2;

// In microseconds.
constexpr uint32_t gknAudioStartPoll = 1000;
// Together with the poll above, this allows 1000 waits before AwaitAudioStart gives up.
constexpr uint32_t gknAudioStartTimeout = 1000000;

bool IsAvailable(const KSCMPEGVideoEncoderBringUp::trChips& chips, uint32_t fitted,
                 uint32_t limit) {
    // Bit n of the mask stands for the chip with id n. With fitted at 0x3, ids 0 and 1 pass, while
    // id 2 gives 0x3 >> 2 & 1 = 0 and fails.
    const auto isFitted = [fitted](uint32_t id) {
        return (fitted >> (id & ro4000::gknDeviceIDMask) & 1) != 0;
    };
    // A count of 0 stands for no possible choice and is refused, since all_of would accept an
    // empty range. The limit is tested before any id is read.
    return chips.count > 0 && chips.count <= limit &&
           std::all_of(chips.deviceIDs.begin(), chips.deviceIDs.begin() + chips.count, isFitted);
}

bool IsBroadcastRate(KSCMPEGClock::teMPEGPictureRate rate) {
    return rate == KSCMPEGClock::kePictureRate23_976 || rate == KSCMPEGClock::kePictureRate25 ||
           rate == KSCMPEGClock::kePictureRate29_97;
}

// A time code that was never given a rate has the default, which does not suit other video.
KSCTimecode AtVideoRate(KSCTimecode timecode, const KSCMPEGStreamVideoSettings& video) {
    // A time code that already has another rate is returned unchanged. The parameter is a copy, so
    // the caller's value stays as it was.
    if (timecode.GetFrameRate() == KSCTimecode::gknRateDefault) {
        timecode.SetFrameRate(video.GetFrameRate());
        timecode.Normalize();
    }
    return timecode;
}

}  // namespace

// ---- Audio ----

// Left to `Start`, the encoder's initialization would reset the DSP after it has been prepared.
boolean_t KSCMPEGEncoderAudioUnit::Begin(const trSettings& settings) {
    // The steps depend on one another and stop at the first failure. Settings and gains come after
    // the encoder's initialization.
    return m_device.I_KSCMPEGAudioEncoderDevice() && m_device.Initialize() &&
           Encoder().Initialize() && AudioEncoder().SetSettings(settings.audio) &&
           AudioEncoder().SetGain(settings.gainLeft, settings.gainRight);
}

boolean_t KSCMPEGEncoderAudioUnit::LoadMap(const KSCBuffer& words) {
    Encoder().SetMap(words);
    return TRUE;
}

// ---- Video ----

KSCMPEGStreamVideoSettings KSCMPEGEncoderVideoUnit::WithSize(
    const KSCMPEGStreamVideoSettings& settings) {
    KSCMPEGStreamVideoSettings sized = settings;
    // Only a size with both parts at 0 counts as not given. If just one is 0, the settings pass
    // through as they are.
    if (sized.GetHorizontalSize() == 0 && sized.GetVerticalSize() == 0)
        sized.SetResolution(KSCMPEGStreamVideoSettings::keResolutionSIF);
    return sized;
}

std::optional<KSCMPEGEncoderVideoUnit::trChoice> KSCMPEGEncoderVideoUnit::Choose(
    const KSCMPEGStreamVideoSettings& settings, uint32_t fitted, uint32_t limit) {
    const KSCMPEGStreamVideoSettings sized = WithSize(settings);
    const trChoice usual{KSCMPEGVideoEncoderBringUp::ChooseChips(sized, FALSE)};
    if (usual.chips.count == 0 || !IsBroadcastRate(sized.GetPictureRate()) || sized.IsPES()) {
        return kclFailWith(std::nullopt, keErrorUnsupported,
                           "The board has no microcode for this video");
    }

    // Full resolution prefers MPEG-2 and falls back to the usual choice. SIF prefers the usual
    // chips and falls back to the first two of the same ids. Any other size has the same choice in
    // both places.
    trChoice best = usual;
    trChoice fallback = usual;
    if (sized.GetResolution() == KSCMPEGStreamVideoSettings::keResolutionFull)
        best = {KSCMPEGVideoEncoderBringUp::ChooseChips(sized, TRUE), true};
    if (sized.GetResolution() == KSCMPEGStreamVideoSettings::keResolutionSIF)
        fallback.chips.count = gknFewestChips;

    // The better choice is tried first. If SIF would usually take three chips and the limit is 2,
    // the first test fails on its count and the second can still pass with two.
    for (const trChoice& choice : {best, fallback}) {
        if (IsAvailable(choice.chips, fitted, limit))
            return choice;
    }
    // The count named is that of the fallback, the last choice to be tried.
    kclFailPrintf(keErrorUnsupported, "This video needs %u video processors", fallback.chips.count);
    return std::nullopt;
}

KSCMPEGEncoderVideoUnit::KSCMPEGEncoderVideoUnit(
    KSCMPEGVideoEncoderDevice::CVideoDeviceInterface* board, const trChoice& choice)
    : m_pBoard(board),
      m_bMPEG2(choice.mpeg2),
      m_device(board, choice.chips.count, choice.chips.deviceIDs.data(), nullptr, gknBlockSize) {}

boolean_t KSCMPEGEncoderVideoUnit::Begin(const trSettings& settings) {
    KSCMPEGVideoEncoderBringUp::trOptions options;
    options.gop = settings.gop;
    // When no time code was set, the default in the options stays in place.
    if (settings.outputTimecodeSet)
        options.outputTimecode = AtVideoRate(settings.outputTimecode, settings.video);
    options.filter = settings.filter;
    options.quantizerScaleCode = settings.quantizerScaleCode;
    options.vbvInitialFullness = settings.vbvInitialFullness;
    options.windowOffset = settings.windowOffset.y;
    options.inputPolarity = settings.videoInputPolarity;
    options.ptsInsertion = settings.videoPTSInUserData;
    return m_bringUp.Begin(WithSize(settings.video), m_bMPEG2, options) &&
           SetSliceHeaderInterval(settings.sliceHeaderInterval);
}

boolean_t KSCMPEGEncoderVideoUnit::ChangeOutputTimecode(const KSCTimecode& timecode) {
    // The rate comes from the settings that the model holds.
    return m_bringUp.ChangeOutputTimecode(AtVideoRate(timecode, Model().GetSettings()));
}

// An FO model is never prepared, so its setter alone would keep the value and never judge it.
boolean_t KSCMPEGEncoderVideoUnit::SetSliceHeaderInterval(uint32_t interval) {
    // The value is sent to an FO model before it is stored, so one that fails to go down is not
    // kept. Other models go straight to the setter.
    return (!Model().IsFO() || Model().SendSliceHeaderInterval(interval)) &&
           Model().SetSliceHeaderInterval(interval);
}

boolean_t KSCMPEGEncoderVideoUnit::AwaitAudioStart() {
    // A model that is ready at once costs no wait. Otherwise the time limit is tested before each
    // wait, and the model is looked at once more after the last one.
    for (uint32_t waited = 0; !Model().IsReadyToStartAudio(); waited += gknAudioStartPoll) {
        if (waited >= gknAudioStartTimeout)
            return kclFail(keErrorHardwareTimeout, "Video microcode did not start");
        m_pBoard->MicrosecondsWait(gknAudioStartPoll);
    }
    return TRUE;
}
