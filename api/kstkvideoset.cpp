#include "api/kstkvideoset.h"

#include <limits>

#include "apiutil/kstkconvert.h"
#include "apiutil/kstkwrap.h"

namespace {

constexpr auto Video = kclSettingsOf<KSCMPEGStreamVideoSettings>;

constexpr double gkfThousandths = 1000.0;

}  // namespace

KSTKCMPEGStreamVideoSettings::KSTKCMPEGStreamVideoSettings()
    : KSTKCMPEGStreamElementarySettings(kclNewOrFail<KSCMPEGStreamVideoSettings>()) {}

KSTKCMPEGStreamVideoSettings::KSTKCMPEGStreamVideoSettings(
    const KSTKCMPEGStreamVideoSettings& other)
    : KSTKCMPEGStreamVideoSettings(Video(other)) {}

KSTKCMPEGStreamVideoSettings::KSTKCMPEGStreamVideoSettings(
    const KSCMPEGStreamVideoSettings& settings)
    : KSTKCMPEGStreamElementarySettings(kclNewOrFail<KSCMPEGStreamVideoSettings>(settings)) {}

KSTKCMPEGStreamVideoSettings& KSTKCMPEGStreamVideoSettings::operator=(
    const KSTKCMPEGStreamVideoSettings& other) {
    Video(*this).Copy(Video(other));
    return *this;
}

bool KSTKCMPEGStreamVideoSettings::operator==(const KSTKCMPEGStreamVideoSettings& other) const {
    return Video(*this) == Video(other);
}

KSTKCMPEGStreamVideoSettings* KSTKCMPEGStreamVideoSettings::GetVideoSettings() const {
    return kclNewSettingsAs<KSTKCMPEGStreamVideoSettings>(&Video(*this));
}

// ---- Picture rate ----

void KSTKCMPEGStreamVideoSettings::SetPictureRate(tkePictureRate rate) {
    Video(*this).SetPictureRate(static_cast<KSCMPEGClock::teMPEGPictureRate>(rate));
}

tkePictureRate KSTKCMPEGStreamVideoSettings::GetPictureRate() const {
    return static_cast<tkePictureRate>(Video(*this).GetPictureRate());
}

void KSTKCMPEGStreamVideoSettings::SetPictureRate(double framesPerSecond) {
    const double rate = framesPerSecond * gkfThousandths;
    const bool fits = rate >= 0 && rate <= std::numeric_limits<uint32_t>::max();
    const auto code =
        KSCMPEGStreamVideoSettings::FrameRateToPictureRate(fits ? static_cast<uint32_t>(rate) : 0);
    Video(*this).SetPictureRate(
        code != KSCMPEGClock::kePictureRateUnknown ? code : KSCMPEGClock::kePictureRate29_97);
}

double KSTKCMPEGStreamVideoSettings::GetPictureRate(double& framesPerSecond) const {
    uint32_t rate = KSCMPEGClock::GetPictureRate(GetPictureRate()).frameRate;
    if (rate == 0)
        rate = KSCMPEGClock::GetPictureRate(keFrameRate29_97).frameRate;
    return framesPerSecond = rate / gkfThousandths;
}

void KSTKCMPEGStreamVideoSettings::SetFrameRate(unsigned int rate) {
    Video(*this).SetFrameRate(rate);
}

unsigned int KSTKCMPEGStreamVideoSettings::GetFrameRate() const {
    return Video(*this).GetFrameRate();
}

// ---- Picture size and shape ----

void KSTKCMPEGStreamVideoSettings::SetResolution(tkeResolution resolution) {
    Video(*this).SetResolution(kclApiToKSCResolution(resolution));
}

tkeResolution KSTKCMPEGStreamVideoSettings::GetResolution() const {
    return kclKSCToApiResolution(Video(*this).GetResolution());
}

void KSTKCMPEGStreamVideoSettings::SetHorizontalSize(unsigned int width) {
    Video(*this).SetHorizontalSize(width);
}

unsigned int KSTKCMPEGStreamVideoSettings::GetHorizontalSize() const {
    return Video(*this).GetHorizontalSize();
}

void KSTKCMPEGStreamVideoSettings::SetVerticalSize(unsigned int height) {
    Video(*this).SetVerticalSize(height);
}

unsigned int KSTKCMPEGStreamVideoSettings::GetVerticalSize() const {
    return Video(*this).GetVerticalSize();
}

void KSTKCMPEGStreamVideoSettings::SetPelAspectRatio(tkePelAspectRatio ratio) {
    Video(*this).SetPelAspectRatio(
        static_cast<KSCMPEGStreamVideoSettings::tkePelAspectRatio>(ratio));
}

tkePelAspectRatio KSTKCMPEGStreamVideoSettings::GetPelAspectRatio() const {
    return static_cast<tkePelAspectRatio>(Video(*this).GetPelAspectRatio());
}

// ---- The VBV buffer ----

void KSTKCMPEGStreamVideoSettings::CalculateVBVBufferSize() {
    Video(*this).CalculateVBVBufferSize();
}

void KSTKCMPEGStreamVideoSettings::SetVBVBufferSize(unsigned long bytes) {
    Video(*this).SetVBVBufferSize(kclApiToKSCWord(bytes));
}

unsigned long KSTKCMPEGStreamVideoSettings::GetVBVBufferSize() const {
    return Video(*this).GetVBVBufferSize();
}
