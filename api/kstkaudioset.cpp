/*
 * Offers the toolkit's audio settings as a thin layer over an internal settings object. `Audio`
 * fetches that object from a wrapper, and the getters and setters work on it directly, so the
 * wrapper keeps no second copy of a value here. Enumerations cross the border by a plain cast,
 * which requires both sides to number their layers, modes and frequencies alike.
 */
#include "api/kstkaudioset.h"

#include "apiutil/kstkwrap.h"

namespace {

constexpr auto Audio = kclSettingsOf<KSCMPEGStreamAudioSettings>;

}  // namespace

KSTKCMPEGStreamAudioSettings::KSTKCMPEGStreamAudioSettings()
    : KSTKCMPEGStreamElementarySettings(kclNewOrFail<KSCMPEGStreamAudioSettings>()) {}

// Delegates to the constructor below, which allocates a new internal object from the other's
// values, so later changes to one wrapper do not reach the other.
KSTKCMPEGStreamAudioSettings::KSTKCMPEGStreamAudioSettings(
    const KSTKCMPEGStreamAudioSettings& other)
    : KSTKCMPEGStreamAudioSettings(Audio(other)) {}

KSTKCMPEGStreamAudioSettings::KSTKCMPEGStreamAudioSettings(
    const KSCMPEGStreamAudioSettings& settings)
    : KSTKCMPEGStreamElementarySettings(kclNewOrFail<KSCMPEGStreamAudioSettings>(settings)) {}

KSTKCMPEGStreamAudioSettings& KSTKCMPEGStreamAudioSettings::operator=(
    const KSTKCMPEGStreamAudioSettings& other) {
    // Copies the values into the internal object already held instead of exchanging objects, so
    // each wrapper keeps its own.
    Audio(*this).Copy(Audio(other));
    return *this;
}

bool KSTKCMPEGStreamAudioSettings::operator==(const KSTKCMPEGStreamAudioSettings& other) const {
    return Audio(*this) == Audio(other);
}

KSTKCMPEGStreamAudioSettings* KSTKCMPEGStreamAudioSettings::GetAudioSettings() const {
    return kclNewSettingsAs<KSTKCMPEGStreamAudioSettings>(&Audio(*this));
}

// The number is passed on without a range check here; `Layer()` does the checking when a name is
// wanted.
void KSTKCMPEGStreamAudioSettings::SetLayer(tkeLayer layer) {
    Audio(*this).SetLayer(static_cast<teAudioLayer>(layer));
}

tkeLayer KSTKCMPEGStreamAudioSettings::GetLayer() const {
    return static_cast<tkeLayer>(Audio(*this).GetLayer());
}

const char* KSTKCMPEGStreamAudioSettings::Layer() const {
    const teAudioLayer layer = Audio(*this).GetLayer();
    // A value that is no audio layer is named as layer I, so that `LayerToStr` is given only real
    // layers. `GetLayer` still reports the stored value.
    return KSCMPEGStreamAudioSettings::LayerToStr(kclIsAudioLayer(layer) ? layer : keAudioLayerI);
}

void KSTKCMPEGStreamAudioSettings::SetAudioMode(tkeAudioMode mode) {
    Audio(*this).SetMode(static_cast<teAudioMode>(mode));
}

tkeAudioMode KSTKCMPEGStreamAudioSettings::GetAudioMode() const {
    return static_cast<tkeAudioMode>(Audio(*this).GetMode());
}

const char* KSTKCMPEGStreamAudioSettings::AudioMode() const {
    return KSCMPEGStreamAudioSettings::ModeToStr(Audio(*this).GetMode());
}

void KSTKCMPEGStreamAudioSettings::SetSamplingFrequency(tkeSamplingFrequency frequency) {
    Audio(*this).SetSamplingFrequency(static_cast<teAudioFrequency>(frequency));
}

tkeSamplingFrequency KSTKCMPEGStreamAudioSettings::GetSamplingFrequency() const {
    return static_cast<tkeSamplingFrequency>(Audio(*this).GetSamplingFrequency());
}

const char* KSTKCMPEGStreamAudioSettings::SamplingFrequency() const {
    // A frequency that converts to 0 samples per second has no usable name, so it is caught before
    // the internal name lookup.
    if (SamplesPerSecond() == 0)
        return "Undefined";
    return KSCMPEGStreamAudioSettings::SamplingFrequencyToStr(Audio(*this).GetSamplingFrequency());
}

unsigned int KSTKCMPEGStreamAudioSettings::SamplesPerSecond() const {
    return KSCMPEGStreamAudioSettings::ToSamplesPerSecond(Audio(*this).GetSamplingFrequency());
}

void KSTKCMPEGStreamAudioSettings::SetPES(boolean_t pes) {
    Audio(*this).SetPES(pes);
}

boolean_t KSTKCMPEGStreamAudioSettings::IsPES() const {
    return Audio(*this).IsPES();
}

unsigned int KSTKCMPEGStreamAudioSettings::GetFrameSize(boolean_t padding) const {
    return Audio(*this).GetFrameSize(padding);
}

unsigned int KSTKCMPEGStreamAudioSettings::GetUncompressedFrameSize() const {
    return Audio(*this).GetUncompressedFrameSize();
}
