/*
 * Describes an MPEG audio stream by its layer, mode, sampling frequency and emphasis, on top of
 * the bit rate and buffer kept by the base class. These values come from a frame header, a saved
 * stream or a package, and frame sizes, durations and the bit rate index are worked out from them
 * on request. The layer has to be known before an index can become a rate, since each layer has
 * its own table. ExtractFromHeader and GetFrom do not call Verify, which is a separate step for
 * whoever needs a legal combination.
 */
#include "common/ksmpgaudioset.h"

#include <algorithm>
#include <new>
#include <ostream>

#include "common/ksbyteorder.h"
#include "common/ksformat.h"
#include "common/ksstartcode.h"
#include "common/ksstream.h"

namespace {

constexpr KSCMPEGBitRate gknVideoCDRate = KSCMPEGBitRate::FromBps(224'000);

// In kbit/s. Layer II divides its rates between the modes (ISO 11172-3, 2.4.2.3).
constexpr uint32_t gknRateMin = 32;
constexpr uint32_t gknLayerIISingleMax = 192;
constexpr uint32_t gknLayerIIStereoMin = 64;
// Inside the two-channel range of 64 to 224, this is the one table rate that stereo may not use,
// so Verify tests it by itself.
constexpr uint32_t gknLayerIISingleOnly = 80;
// Used only by Verify. It is tighter than CalculateBitRateMax, which gives the top of the layer's
// table for two channels.
constexpr uint32_t gknLayerIIStereoEncodedMax = 224;

}  // namespace

uint32_t KSCMPEGStreamAudioSettings::ToSamplesPerSecond(tkeSamplingFrequency frequency) {
    return kclAudioSamplingRate(frequency);
}

uint32_t KSCMPEGStreamAudioSettings::ToIndex(tkeLayer layer) {
    // Layer codes run downwards from Layer I, so the subtraction gives 0 for Layer I, 1 for Layer
    // II and 2 for Layer III. LayerToStr lists its texts in that order.
    return kclIsAudioLayer(layer) ? keAudioLayerI - layer : gknInvalid;
}

boolean_t KSCMPEGStreamAudioSettings::IsModeValid(tkeMode mode) {
    // Relies on the four modes having consecutive values, from stereo to single channel.
    return mode >= keAudioModeStereo && mode <= keAudioModeSingleChannel;
}

const char* KSCMPEGStreamAudioSettings::LayerToStr(tkeLayer layer) {
    static constexpr const char* texts[] = {gkszLayerI, gkszLayerII, gkszLayerIII};
    return TextOf(texts, ToIndex(layer));
}

const char* KSCMPEGStreamAudioSettings::ModeToStr(tkeMode mode) {
    static constexpr const char* texts[] = {gkszModeStereo, gkszModeJointStereo,
                                            gkszModeDualChannel, gkszModeSingleChannel};
    return TextOf(texts, mode);
}

const char* KSCMPEGStreamAudioSettings::SamplingFrequencyToStr(tkeSamplingFrequency frequency) {
    static constexpr const char* texts[] = {gkszSamplingFrequency44_1kHz,
                                            gkszSamplingFrequency48kHz, gkszSamplingFrequency32kHz};
    return TextOf(texts, frequency);
}

const char* KSCMPEGStreamAudioSettings::EmphasisToStr(tkeEmphasis emphasis) {
    // The third entry fills the place of the reserved code, so that CCITT J.17 stays at index 3.
    static constexpr const char* texts[] = {gkszEmphasisNone, gkszEmphasis50_15usec, gkszUnknown,
                                            gkszEmphasisCCITT_J_17};
    return TextOf(texts, emphasis);
}

KSCMPEGStreamAudioSettings::KSCMPEGStreamAudioSettings()
    : KSCMPEGStreamElementarySettings(keCodeAudioFirst, keCodeAudioLast) {
    SetPID(gknPIDDefault);
    SetBitRate(gknVideoCDRate);
    // The scale is chosen before the size, because SetSTDBufferSize divides the bytes by the scale
    // factor.
    SetSTDBufferScale(FALSE);
    FixSTDBuffer(gknSTDBufferSize);
}

boolean_t KSCMPEGStreamAudioSettings::IsA(teKSClassID id) const {
    return kclIsA<KSCMPEGStreamElementarySettings>(*this, id);
}

KSCMPEGStreamAudioSettings* KSCMPEGStreamAudioSettings::Dup() const {
    return new (std::nothrow) KSCMPEGStreamAudioSettings(*this);
}

boolean_t KSCMPEGStreamAudioSettings::IsEqualTo(const KSCMPEGStreamSettings& other) const {
    return IsSame(*this, other);
}

bool KSCMPEGStreamAudioSettings::operator==(const KSCMPEGStreamAudioSettings& other) const {
    return KSCMPEGStreamElementarySettings::operator==(other) && m_eLayer == other.m_eLayer &&
           m_eMode == other.m_eMode && m_eFrequency == other.m_eFrequency &&
           m_eEmphasis == other.m_eEmphasis;
}

const KSCMPEGStreamAudioSettings* KSCMPEGStreamAudioSettings::GetNthAudioSettings(
    uint32_t n) const {
    // A single audio stream answers like a list of one, so callers can treat it and a system
    // stream alike.
    return n == 0 ? this : nullptr;
}

KSCMPEGStreamAudioSettings::tkeElementaryStreamType
KSCMPEGStreamAudioSettings::GetElementaryStreamType() const {
    return GetMPEGRevision() < gknRevisionMPEG2 ? keStreamTypeMPEG1Audio : keStreamTypeMPEG2Audio;
}

// ---- Frames ----

void KSCMPEGStreamAudioSettings::ExtractFromHeader(const uint8_t* header) {
    // Loads four bytes, most significant first, so the caller must have a whole frame header in
    // memory.
    const trAudioHeader fields = kclAudioHeaderDecode(kclLoadBE32(header));
    m_eLayer = fields.layer;
    m_eMode = fields.mode;
    m_eFrequency = fields.frequency;
    m_eEmphasis = fields.emphasis;
    // Must follow the layer, whose table the index is looked up in. Index 10 means 192 kbit/s in
    // Layer II but 320 in Layer I.
    SetBitRateIndex(fields.bitRateIndex);
    SetCopyrightFlag(fields.copyright);
    SetOriginalFlag(fields.original);
}

uint32_t KSCMPEGStreamAudioSettings::GetFrameSize(boolean_t padding) const {
    const uint32_t bitRate = GetBitRate().bps();
    const uint32_t samplingRate = kclAudioSamplingRate(m_eFrequency);
    // Without a rate or a known frequency there is no frame size. Leaving here also keeps zero out
    // of the division by the sampling rate.
    if (bitRate == 0 || samplingRate == 0)
        return gknInvalid;
    // For example, Layer II at 224 kbit/s and 44.1 kHz gives 144 * 224000 / 44100, or 731 bytes,
    // and 732 with padding.
    return kclAudioFrameSize(m_eLayer, bitRate, samplingRate, padding);
}

uint32_t KSCMPEGStreamAudioSettings::GetUncompressedFrameSize() const {
    // Dual channel counts as two, like stereo. A Layer II frame of 1152 samples thus takes 1152 *
    // 2 * 2 = 4608 bytes, or 2304 in single channel mode.
    const uint32_t channels = m_eMode == keAudioModeSingleChannel ? 1 : 2;
    return GetSamplesPerFrame() * channels * sizeof(int16_t);
}

KSCMPEGTime KSCMPEGStreamAudioSettings::GetSTCTicksPerFrame() const {
    const uint32_t samplingRate = kclAudioSamplingRate(m_eFrequency);
    if (samplingRate == 0)
        return {};
    // Multiplies before dividing, so that only the final fraction is lost. With 90,000 ticks a
    // second, a Layer II frame at 44.1 kHz lasts 2351.02 ticks and gives 2351, so adding up this
    // value over many frames slowly falls behind.
    return KSCMPEGTime::FromTicks(GetSamplesPerFrame() * KSCMPEGClock::gknTicksPerSecond /
                                  samplingRate);
}

// ---- Bit rate ----

uint32_t KSCMPEGStreamAudioSettings::GetBitRateIndex() const {
    if (!kclIsAudioLayer(m_eLayer))
        return gknInvalid;
    for (uint32_t index = 1; index <= gknAudioBitRateIndexMax; ++index) {
        // Both sides are compared as KSCMPEGBitRate and so in the same units. Only an exact table
        // rate matches: 200 kbit/s in Layer II finds nothing and ends in gknInvalid.
        if (KSCMPEGBitRate::FromBps(kclAudioBitRate(m_eLayer, index)) == GetBitRate())
            return index;
    }
    return gknInvalid;
}

void KSCMPEGStreamAudioSettings::SetBitRateIndex(uint32_t index) {
    SetBitRate(KSCMPEGBitRate::FromBps(kclAudioBitRate(m_eLayer, index)));
}

bool KSCMPEGStreamAudioSettings::IsTwoChannelLayerII() const {
    // Any mode other than single channel counts as two channels, even an unknown one, which is why
    // Verify tests the mode first.
    return m_eLayer == keAudioLayerII && m_eMode != keAudioModeSingleChannel;
}

KSCMPEGBitRate KSCMPEGStreamAudioSettings::CalculateBitRateMin() const {
    const uint32_t kbps = IsTwoChannelLayerII() ? gknLayerIIStereoMin : gknRateMin;
    return KSCMPEGBitRate::FromBps(kbps * 1000);
}

KSCMPEGBitRate KSCMPEGStreamAudioSettings::CalculateBitRateMax() const {
    // Layer II in single channel mode stops short of the top of its table; the other cases may use
    // all of it.
    if (m_eLayer == keAudioLayerII && m_eMode == keAudioModeSingleChannel)
        return KSCMPEGBitRate::FromBps(gknLayerIISingleMax * 1000);
    return KSCMPEGBitRate::FromBps(kclAudioBitRate(m_eLayer, gknAudioBitRateIndexMax));
}

boolean_t KSCMPEGStreamAudioSettings::Verify(boolean_t report) const {
    if (!IsModeValid(m_eMode))
        return Reject(report, "Unknown audio compression mode");

    const uint32_t kbps = GetBitRate().bps() / 1000;
    if (IsTwoChannelLayerII() && kbps == gknLayerIISingleOnly)
        return Reject(report, "Audio layer II does not allow a bit rate of 80 kbits/s in stereo");

    const uint32_t high =
        IsTwoChannelLayerII() ? gknLayerIIStereoEncodedMax : CalculateBitRateMax().bps() / 1000;
    // Keeps the lower limit from passing the upper one, so the message cannot show a reversed
    // range.
    const uint32_t low = std::min(CalculateBitRateMin().bps() / 1000, high);
    if (kbps < low || kbps > high) {
        // The fixed text has 44 characters and each number at most ten digits, so with the final
        // zero the message needs no more than 75 bytes.
        char reason[80];
        kclFormat(reason, sizeof reason, "Audio bit rate must be %u to %u, not <%u>, kbits/s", low,
                  high, kbps);
        return Reject(report, reason);
    }

    // The range was tested in whole kbit/s, so 128,400 bit/s got through as 128. This lookup
    // catches such rates, as well as round ones that the table lacks.
    if (GetBitRateIndex() == gknInvalid)
        return Reject(report, "Audio bit rate is within range but not exact");
    return TRUE;
}

// ---- Packages ----

boolean_t KSCMPEGStreamAudioSettings::SetPackage(tkePackage package, uint32_t speed) {
    speed = SpeedOrSingle(speed);
    switch (package) {
    case kePackageVideoCD:
        // Tested before any member changes, so a refused speed leaves the settings as they were.
        if (!IsSpeedAllowed(package, speed))
            return FALSE;
        SetDiscFormat();
        m_eLayer = keAudioLayerII;
        // Joint stereo and dual channel already have two channels and are kept.
        if (m_eMode == keAudioModeSingleChannel)
            m_eMode = keAudioModeStereo;
        SetBitRate(gknVideoCDRate);
        SetStreamID(GetStreamIDMin());
        break;
    case kePackageCDI:
        if (!IsSpeedAllowed(package, speed))
            return FALSE;
        SetDiscFormat();
        // CD-i leaves the mode, the bit rate and the stream ID as they are; IsPackage then relies
        // on Verify to judge them.
        break;
    case kePackageCDROM:
    case kePackageCustom:
        break;
    default:
        return FALSE;
    }
    return KSCMPEGStreamElementarySettings::SetPackage(package, speed);
}

boolean_t KSCMPEGStreamAudioSettings::IsPackage(tkePackage package, uint32_t speed) const {
    switch (package) {
    case kePackageVideoCD:
        return IsSpeedAllowed(package, speed) && IsDiscFormat() && IsTwoChannelLayerII() &&
               GetBitRate() == gknVideoCDRate && GetStreamID() == GetStreamIDMin();
    case kePackageCDI:
        return IsSpeedAllowed(package, speed) && IsDiscFormat() && Verify(FALSE);
    default:
        return package == kePackageCDROM || package == kePackageCustom;
    }
}

bool KSCMPEGStreamAudioSettings::HasDiscLayer() const {
    return m_eLayer == keAudioLayerI || m_eLayer == keAudioLayerII;
}

bool KSCMPEGStreamAudioSettings::HasDiscEmphasis() const {
    return m_eEmphasis == keAudioEmphasisNone || m_eEmphasis == keAudioEmphasis50_15usec;
}

// Keeps a layer or emphasis that discs allow and replaces only the others, while the frequency and
// the buffer size are always set. IsDiscFormat tests the same four things.
void KSCMPEGStreamAudioSettings::SetDiscFormat() {
    if (!HasDiscLayer())
        m_eLayer = keAudioLayerII;
    if (!HasDiscEmphasis())
        m_eEmphasis = keAudioEmphasisNone;
    m_eFrequency = keAudioFrequency44_1kHz;
    FixSTDBuffer(gknSTDBufferSize);
}

bool KSCMPEGStreamAudioSettings::IsDiscFormat() const {
    return IsConstrainedParameters() && HasDiscLayer() && HasDiscEmphasis() &&
           m_eFrequency == keAudioFrequency44_1kHz && IsSTDBufferFixedAt(gknSTDBufferSize);
}

// ---- Words and print form ----

boolean_t KSCMPEGStreamAudioSettings::PutTo(KSCStream& stream) const {
    return KSCMPEGStreamElementarySettings::PutTo(stream) &&
           stream.PutWords({static_cast<uint32_t>(m_eLayer), static_cast<uint32_t>(m_eMode),
                            static_cast<uint32_t>(m_eFrequency),
                            static_cast<uint32_t>(m_eEmphasis)});
}

boolean_t KSCMPEGStreamAudioSettings::GetFrom(KSCStream& stream) {
    // Read in full before any member is set, so a short stream changes none of the four, though
    // the base part is already loaded.
    uint32_t words[4];
    if (!KSCMPEGStreamElementarySettings::GetFrom(stream) || !stream.GetWords(words))
        return FALSE;
    const auto [layer, mode, frequency, emphasis] = words;
    m_eLayer = static_cast<tkeLayer>(layer);
    m_eMode = static_cast<tkeMode>(mode);
    m_eFrequency = static_cast<tkeSamplingFrequency>(frequency);
    m_eEmphasis = static_cast<tkeEmphasis>(emphasis);
    return TRUE;
}

void KSCMPEGStreamAudioSettings::Printf(std::ostream& out) const {
    out << "Elementary Audio Stream Parameters {" << std::endl;
    KSCMPEGStreamElementarySettings::Printf(out);
    out << "Layer: " << LayerToStr(m_eLayer) << std::endl;
    out << "Compression Mode: " << ModeToStr(m_eMode) << std::endl;
    out << "Sampling Frequency: " << SamplingFrequencyToStr(m_eFrequency) << std::endl;
    out << "Emphasis: " << EmphasisToStr(m_eEmphasis) << std::endl;
    out << "Bit Rate Index: " << GetBitRateIndex() << std::endl;

    // Only at 44.1 kHz is a frame not a whole number of slots.
    out << "Frame Size (Compressed)  : " << GetFrameSize(FALSE) << " bytes";
    // Comparing the two sizes also leaves the note out when both are gknInvalid.
    if (m_eFrequency == keAudioFrequency44_1kHz && GetFrameSize(TRUE) != GetFrameSize(FALSE))
        out << " (" << GetFrameSize(TRUE) << " bytes with padding)";
    out << std::endl;
    out << "Frame Size (Uncompressed): " << GetUncompressedFrameSize() << " bytes" << std::endl;
    out << "}" << std::endl;
}
