/*
 * Translates values between the toolkit's public types and the internal ones. Products go through
 * a table, while resolutions and access unit kinds keep their numbers and are only limited to the
 * range both sides share. What has no counterpart becomes an "unknown" or "other" value, and
 * numeric quantities are scaled, clamped or split into magnitude and sign.
 */
#include "apiutil/kstkconvert.h"

#include <cmath>

#include "common/ksdeveisa.h"
#include "common/kserror.h"

namespace {

struct trProduct {
    tkeType api;
    KSCProduct::tkeType internal;
};

// Searched from the top in both directions, so a value that appeared twice would always give its
// first row. A product missing here converts to the unknown type on either side.
constexpr trProduct gkaProducts[] = {
    {keProductNone, KSCProduct::tkeType{}},
    {keProductDigitalInputI, KSCProduct::keTypeDVIBI},
    {keProductDigitalInputII, KSCProduct::keTypeDVIBII},
    {keProductMPEG2Decoder, KSCProduct::keTypeM2D},
    {keProductMPEG2DecoderSDI, KSCProduct::keTypeM2DSDI},
    {keProductMPEG1EncoderSIF, KSCProduct::keTypeM1EncSIF},
    {keProductMPEG2EncoderHalf, KSCProduct::keTypeM2EHalf},
    {keProductMPEG2EncoderFull, KSCProduct::keTypeM2EFull},
    {keProductMPEG2EncoderFullAFF, KSCProduct::keTypeM2EFullAFF},
    {keProductMPEG2EncoderMCM, KSCProduct::keTypeM2EncAFF_MCM},
};

// Both sides number the kinds alike.
constexpr uint32_t gknAUKindsMask = KSCMPEGAUType::MaskOf(KSCMPEGAUType::keKindCount) - 1;
// The build stops if the internal kinds no longer end right after the audio frame, since the mask
// would then pass bits that the API does not name.
static_assert(KSTKCMPEGAUType::keKindAudioFrame + 1 == KSCMPEGAUType::keKindCount);

}  // namespace

KSCMPEGBitRate kclApiToKSCBitRate(unsigned long bitsPerSecond) {
    // Stops one unit short of the 32-bit maximum, so that adding up to a whole unit to the value
    // cannot wrap round to a tiny rate.
    constexpr uint32_t highest =
        std::numeric_limits<uint32_t>::max() - KSCMPEGBitRate::gknBitsPerUnit;
    return KSCMPEGBitRate::FromBps(std::min(kclApiToKSCWord(bitsPerSecond), highest));
}

KSCGain kclApiToKSCGain(float decibels) {
    KSCGain magnitude;
    magnitude = std::fabs(decibels);
    // The sign is put back after converting the magnitude: -6 becomes 6, then -6.
    return decibels < 0 ? -magnitude : magnitude;
}

float kclKSCToApiGain(const KSCGain& gain) {
    // Fractions of a decibel are dropped here, so a gain of 2.5 dB is reported as 2.
    const int32_t whole = gain.Value() / KSCGain::gknPerDecibel;
    return static_cast<float>(whole);
}

tkeType kclKSCToApiProductType(KSCProduct::tkeType type) {
    for (const auto& [api, internal] : gkaProducts) {
        if (internal == type)
            return api;
    }
    return keProductUnknown;
}

KSCProduct::tkeType kclApiToKSCProductType(tkeType type) {
    for (const auto& [api, internal] : gkaProducts) {
        if (api == type)
            return internal;
    }
    return KSCProduct::keTypeUnknown;
}

tkeType kclProbeProductType(KSCDeviceEISA& device) {
    KSCDeviceEISA::CConfig identifier(device);
    // The board is asked for its product only after it has answered the probe and proved to be one
    // of ours. A board of ours that the table lacks gives the unknown product without raising
    // `keErrorNoBoard`.
    if (identifier.Probe() && identifier.IsOwnBoard())
        return kclKSCToApiProductType(identifier.GetProduct());
    kclFail(keErrorNoBoard);
    return keProductUnknown;
}

tkeResolution kclKSCToApiResolution(KSCMPEGStreamVideoSettings::tkeResolution resolution) {
    const bool shared =
        resolution >= 0 && resolution <= KSCMPEGStreamVideoSettings::keResolutionFull;
    return shared ? static_cast<tkeResolution>(resolution) : kePictureSizeOther;
}

KSCMPEGStreamVideoSettings::tkeResolution kclApiToKSCResolution(tkeResolution resolution) {
    const bool shared = resolution >= kePictureSizeNone && resolution <= kePictureSizeFull;
    return shared ? static_cast<KSCMPEGStreamVideoSettings::tkeResolution>(resolution)
                  : KSCMPEGStreamVideoSettings::keResolutionUnknown;
}

KSTKCMPEGAUType kclKSCToApiAUType(const KSCMPEGAUType& kinds) {
    return KSTKCMPEGAUType(kinds.GetMask() & gknAUKindsMask);
}

KSCMPEGAUType kclApiToKSCAUType(const KSTKCMPEGAUType& kinds) {
    return KSCMPEGAUType(kinds.GetMask() & gknAUKindsMask);
}

KSCMPEGTimeSigned kclApiToKSCAVDelay(float frames, const KSCMPEGStreamVideoSettings* video) {
    constexpr float framesPerSecondDefault = 29.97f;
    // The rate counts thousandths of a frame per second. At 25000, a delay of 3 frames is 3 / 25 =
    // 0.12 seconds; without a known rate, 29.97 is assumed.
    const uint32_t rate = video ? video->GetFrameRate() : 0;
    const float seconds =
        frames / (rate > 0 ? static_cast<float>(rate) * 0.001f : framesPerSecondDefault);
    // The time holds only the magnitude, and the flag carries the sign: -0.12 seconds becomes 0.12
    // with a false flag. Zero also gets a false flag.
    return {KSCMPEGTime(double{std::fabs(seconds)}, FALSE), seconds > 0};
}
