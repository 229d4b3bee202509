/*
 * Holds the settings of an elementary video stream and tests or adapts them to the limits of its
 * buffers and of disc packages. Sizes are looked up in a table by resolution and by PAL or NTSC,
 * and the MPEG revision follows from the resolution, which in turn decides how the aspect ratio is
 * reported. A change of frame rate therefore resets the aspect ratio and the picture size. Bit
 * rate and VBV buffer size are tied together by the longest delay that the stream can express. The
 * settings can be read from a sequence header, or stored and loaded as words.
 */
#include "common/ksmpgvideoset.h"

#include <algorithm>
#include <array>
#include <new>
#include <ostream>

#include "common/ksformat.h"
#include "common/ksmpgsequence.h"
#include "common/ksstartcode.h"
#include "common/ksstrans.h"
#include "common/ksstream.h"

namespace {

// The limits of a constrained parameters stream (ISO 11172-2, 2.4.3.2), and its STD buffer.
constexpr KSCMPEGBitRate gknConstrainedRate = KSCMPEGBitRate::FromBps(1'856'000);
constexpr uint32_t gknConstrainedWidth = 768;
constexpr uint32_t gknConstrainedHeight = 576;
// Frame rates are kept in thousandths, so this is 30 frames per second.
constexpr uint32_t gknConstrainedFrameRate = 30000;
constexpr uint32_t gknConstrainedVBVSize = 40 * 1024;
constexpr uint32_t gknConstrainedSTDSize = 46 * 1024;

constexpr uint32_t gknMainLevelVBVSize = 224 * 1024;

// The longest vbv_delay, and the ticks in which 1 bit/s delivers a byte.
constexpr uint64_t gknVBVDelayMax = 0xFFFE;
constexpr uint64_t gknTicksPerByte = 8 * KSCMPEGClock::gknTicksPerSecond;

// In bit/s, at single speed.
constexpr uint32_t gknDiscVideoRate = 1'151'600;

// The highest rates of SIF and QSIF, with a VBV buffer below the nominal size and with a full one.
constexpr KSCMPEGBitRate gknSIFRateMaxSmallVBV = KSCMPEGBitRate::FromBps(5'000'000);
constexpr KSCMPEGBitRate gknSIFRateMax = KSCMPEGBitRate::FromBps(8'000'000);

// One row gives the width and both heights of a resolution, so the same resolution can be found
// again after a change between NTSC and PAL.
struct trResolution {
    KSCMPEGStreamVideoSettings::tkeResolution resolution;
    const char* name;
    uint32_t width;
    uint32_t heightNTSC;
    uint32_t heightPAL;

    constexpr uint32_t Height(bool pal) const { return pal ? heightPAL : heightNTSC; }
};

// NTSC QSIF has 112 lines and not 120, which would not be whole macroblocks.
constexpr trResolution gkaResolutions[] = {
    {KSCMPEGStreamVideoSettings::keResolutionQSIF, KSCMPEGStreamVideoSettings::gkszResolutionQSIF,
     176, 112, 144},
    {KSCMPEGStreamVideoSettings::keResolutionSIF, KSCMPEGStreamVideoSettings::gkszResolutionSIF,
     352, 240, 288},
    {KSCMPEGStreamVideoSettings::keResolutionHalf, KSCMPEGStreamVideoSettings::gkszResolutionHalf,
     352, 480, 576},
    {KSCMPEGStreamVideoSettings::keResolutionFull, KSCMPEGStreamVideoSettings::gkszResolutionFull,
     704, 480, 576},
    {KSCMPEGStreamVideoSettings::keResolutionDVB, KSCMPEGStreamVideoSettings::gkszResolutionDVB,
     720, 480, 576},
};

// Indexed by the aspect ratio code, so the texts must keep the order of the enumeration: the
// MPEG-1 codes first, then the MPEG-2 ones. The size comes from the last code; a text too few
// would leave a null at the end.
constexpr std::array<const char*, KSCMPEGStreamVideoSettings::keAspectMPEG2_221_100 + 1>
    gkaPelAspectRatios{
        "<Forbidden>",
        "1.0000; VGA, etc.",
        "0.6735",
        "0.7031; 16:9, 625-line",
        "0.7615",
        "0.8055",
        "0.8437; 16:9, 525-line",
        "0.8935",
        "0.9157; CCIR601, 625-line",
        "0.9815",
        "1.0255",
        "1.0695",
        "1.0950; CCIR601, 525-line",
        "1.1575",
        "1.2015",
        "<Reserved>",
        "<Forbidden>",
        "1:0; Square Pixel",
        "4:3",
        "16:9",
        "2.21:1",
    };

// Answers by value, because a resolution that is not in the table gets a row made here, with the
// unknown name and sizes of 0.
trResolution ResolutionOf(KSCMPEGStreamVideoSettings::tkeResolution resolution) {
    for (const trResolution& entry : gkaResolutions) {
        if (entry.resolution == resolution)
            return entry;
    }
    return {KSCMPEGStreamVideoSettings::keResolutionUnknown,
            KSCMPEGStreamVideoSettings::gkszUnknown, 0, 0, 0};
}

KSCMPEGStreamVideoSettings::tkePelAspectRatio DefaultAspect(bool pal) {
    return pal ? KSCMPEGStreamVideoSettings::keAspectCCIR625
               : KSCMPEGStreamVideoSettings::keAspectCCIR525;
}

// A buffer of a constrained stream, grown in step with a higher rate and rounded up to whole units.
uint32_t GrowWithRate(uint32_t bytes, uint32_t unit, const KSCMPEGBitRate& rate) {
    const uint64_t constrained = gknConstrainedRate.GetUnits();
    // A rate below the constrained one counts as that rate, so the buffer never shrinks under its
    // base size. The product is taken in 64 bits. For 46 units of 1024 bytes, twice the
    // constrained rate gives 92 units, or 94208 bytes.
    const uint64_t scaled =
        uint64_t{std::max(rate, gknConstrainedRate).GetUnits()} * (bytes / unit);
    // Adding the divisor less 1 rounds a partial unit up before the count is turned back into
    // bytes.
    return static_cast<uint32_t>((scaled + constrained - 1) / constrained * unit);
}

}  // namespace

KSCMPEGStreamVideoSettings::KSCMPEGStreamVideoSettings()
    : KSCMPEGStreamElementarySettings(keCodeVideoFirst, keCodeVideoLast) {
    SetPID(gknPIDDefault);
    SetBitRate(gknConstrainedRate);
    FixSTDBuffer(gknConstrainedSTDSize);
    SetVBVBufferSize(gknConstrainedVBVSize);
    // Unless the member already holds this rate, this goes through ChangeFrameRate and so also
    // sets the aspect ratio and the size.
    SetPictureRate(KSCMPEGClock::kePictureRate29_97);
}

boolean_t KSCMPEGStreamVideoSettings::IsA(teKSClassID id) const {
    return kclIsA<KSCMPEGStreamElementarySettings>(*this, id);
}

// The caller owns the copy and must expect null when memory runs out, since this form of new does
// not throw.
KSCMPEGStreamVideoSettings* KSCMPEGStreamVideoSettings::Dup() const {
    return new (std::nothrow) KSCMPEGStreamVideoSettings(*this);
}

boolean_t KSCMPEGStreamVideoSettings::IsEqualTo(const KSCMPEGStreamSettings& other) const {
    return IsSame(*this, other);
}

// Compares the aspect ratio as stored, not as GetPelAspectRatio reports it, so an MPEG-1 code and
// its MPEG-2 counterpart count as different.
bool KSCMPEGStreamVideoSettings::operator==(const KSCMPEGStreamVideoSettings& other) const {
    return KSCMPEGStreamElementarySettings::operator==(other) &&
           m_uFrameRate == other.m_uFrameRate && m_ePictureRate == other.m_ePictureRate &&
           m_ePelAspectRatio == other.m_ePelAspectRatio &&
           m_uHorizontalSize == other.m_uHorizontalSize &&
           m_uVerticalSize == other.m_uVerticalSize && m_uVBVBufferSize == other.m_uVBVBufferSize;
}

// A single video stream acts as a list of one: index 0 is this object, and any other index gives
// null.
const KSCMPEGStreamVideoSettings* KSCMPEGStreamVideoSettings::GetNthVideoSettings(
    uint32_t n) const {
    return n == 0 ? this : nullptr;
}

uint32_t KSCMPEGStreamVideoSettings::GetMPEGRevision() const {
    // The revision is not stored but follows from the picture size, so a new size can change the
    // stream type and the reported aspect ratio.
    return IsSIFOrSmaller() ? gknRevisionMPEG1 : gknRevisionMPEG2;
}

KSCMPEGStreamVideoSettings::tkeElementaryStreamType
KSCMPEGStreamVideoSettings::GetElementaryStreamType() const {
    return GetMPEGRevision() < gknRevisionMPEG2 ? keStreamTypeMPEG1Video : keStreamTypeMPEG2Video;
}

void KSCMPEGStreamVideoSettings::GetFromSequenceHeader(const uint8_t* body, uint32_t length) {
    trSequenceHeader header;
    // Everything is tested before the first assignment, so a short or undecodable header leaves
    // the settings as they were.
    if (!body || length < gknSequenceHeaderSize || !kclSequenceHeaderDecode({body, length}, header))
        return;
    m_uHorizontalSize = header.horizontalSize;
    m_uVerticalSize = header.verticalSize;
    m_ePelAspectRatio = static_cast<tkePelAspectRatio>(header.aspectRatio);
    // The picture rate is assigned directly, because SetPictureRate would replace the size and
    // aspect ratio just taken from the header with defaults.
    m_ePictureRate = static_cast<tkePictureRate>(header.pictureRate);
    SetBitRate(KSCMPEGBitRate::FromUnits(header.bitRateUnits));
    m_uVBVBufferSize = header.vbvUnits * gknVBVUnit;
    // The frame rate is derived from the code to keep the two members in step.
    m_uFrameRate = PictureRateToFrameRate(m_ePictureRate);
}

// Stricter than GetFromSequenceHeader: the values must also be plausible, not only decodable.
bool KSCMPEGStreamVideoSettings::IsSequenceHeader(const uint8_t* body, uint32_t length) {
    trSequenceHeader header;
    return body && length >= gknSequenceHeaderSize &&
           kclSequenceHeaderDecode({body, length}, header) && header.IsPlausible();
}

// ---- Picture rate ----

uint32_t KSCMPEGStreamVideoSettings::PictureRateToFrameRate(tkePictureRate rate) {
    return KSCMPEGClock::GetPictureRate(rate).frameRate;
}

// Only an exact match counts, and the first code with that rate wins. A rate close to a listed one
// still gives the unknown code.
KSCMPEGStreamVideoSettings::tkePictureRate KSCMPEGStreamVideoSettings::FrameRateToPictureRate(
    uint32_t frameRate) {
    for (size_t code = 0; code < gkaFrameRate.size(); ++code) {
        if (gkaFrameRate[code] == frameRate)
            return static_cast<tkePictureRate>(code);
    }
    return KSCMPEGClock::kePictureRateUnknown;
}

KSCMPEGTime KSCMPEGStreamVideoSettings::PictureRateToSTCTicksPerFrame(tkePictureRate rate) {
    // As an unsigned number even a negative code fails the range test below, and so gives 0 ticks
    // instead of reading outside the table.
    const uint32_t code = rate;
    return KSCMPEGTime::FromTicks(code < gkaSTCTicksPerFrame.size() ? gkaSTCTicksPerFrame[code]
                                                                    : 0);
}

const char* KSCMPEGStreamVideoSettings::PictureRateToStr(tkePictureRate rate) {
    // Indexed by the picture rate code. Codes without a text of their own hold gkszUnknown, so
    // that the later ones stay in place.
    static constexpr const char* texts[] = {
        gkszUnknown,
        gkszPictureRateNTSCFilm,
        gkszUnknown,
        gkszPictureRatePAL,
        gkszPictureRateNTSC,
        gkszUnknown,
        gkszPictureRatePALField,
        gkszPictureRateNTSCField,
    };
    return TextOf(texts, rate);
}

// Prints a rate in thousandths. With digits at 0 it shows the decimals up to the first zero: 29970
// gives "29.97", 23976 gives "23.976" and 25000 gives "25" without a point.
uint32_t KSCMPEGStreamVideoSettings::FrameRateToString(char* buffer, uint32_t size,
                                                       uint32_t frameRate, uint32_t digits,
                                                       boolean_t withUnit) {
    constexpr uint32_t digitsMax = 3;
    char decimals[digitsMax + 1];
    kclFormat(decimals, sizeof decimals, "%03u", frameRate % 1000);
    if (digits == 0)
        digits = std::find(decimals, decimals + digitsMax, '0') - decimals;
    // The limit keeps the null inside the four bytes when a caller asks for more than three
    // decimals.
    decimals[std::min(digits, digitsMax)] = '\0';
    return kclFormat(buffer, size, "%u%s%s%s", frameRate / 1000, digits > 0 ? "." : "", decimals,
                     withUnit ? " f/s" : "");
}

KSCMPEGTime KSCMPEGStreamVideoSettings::GetSTCTicksPerFrame() const {
    return PictureRateToSTCTicksPerFrame(m_ePictureRate);
}

void KSCMPEGStreamVideoSettings::SetPictureRate(tkePictureRate rate) {
    // An unchanged rate must not reach ChangeFrameRate, which would overwrite an aspect ratio or
    // size that was set separately.
    if (rate != m_ePictureRate)
        ChangeFrameRate(PictureRateToFrameRate(rate));
}

void KSCMPEGStreamVideoSettings::SetFrameRate(uint32_t frameRate) {
    if (frameRate != m_uFrameRate)
        ChangeFrameRate(frameRate);
}

void KSCMPEGStreamVideoSettings::ChangeFrameRate(uint32_t frameRate) {
    // Read before the rate changes, because the lookup compares the current height with the one
    // for PAL or NTSC. If the new rate turns NTSC into PAL, a SIF picture of 240 lines is still
    // recognized here and gets 288 lines at the end.
    const tkeResolution resolution = GetResolution();
    m_uFrameRate = frameRate;
    // A rate that is not in the table is kept in m_uFrameRate, while the code becomes unknown.
    m_ePictureRate = FrameRateToPictureRate(frameRate);
    SetPelAspectRatioToDefault();
    SetResolution(resolution);
}

// ---- Picture size and shape ----

const char* KSCMPEGStreamVideoSettings::ResolutionToStr(tkeResolution resolution) {
    return ResolutionOf(resolution).name;
}

uint32_t KSCMPEGStreamVideoSettings::ResolutionToString(char* buffer, uint32_t size,
                                                        tkeResolution resolution) {
    return kclStrLimitCopy(buffer, ResolutionToStr(resolution), size);
}

// The height must fit the current system: 352x288 is SIF under PAL but unknown under NTSC.
KSCMPEGStreamVideoSettings::tkeResolution KSCMPEGStreamVideoSettings::GetResolution() const {
    for (const trResolution& entry : gkaResolutions) {
        if (entry.width == m_uHorizontalSize && entry.Height(IsPAL()) == m_uVerticalSize)
            return entry.resolution;
    }
    return keResolutionUnknown;
}

// The height depends on IsPAL(), so the frame rate has to be right before this call. An unlisted
// resolution sets both sizes to 0.
void KSCMPEGStreamVideoSettings::SetResolution(tkeResolution resolution) {
    const trResolution entry = ResolutionOf(resolution);
    m_uHorizontalSize = entry.width;
    m_uVerticalSize = entry.Height(IsPAL());
}

bool KSCMPEGStreamVideoSettings::IsSIFOrSmaller() const {
    // Relies on the order of the enumeration: QSIF must not come after SIF, and the larger
    // resolutions must.
    return GetResolution() <= keResolutionSIF;
}

// Gives width, height and frame rate, as in "352x240x29.97".
uint32_t KSCMPEGStreamVideoSettings::GetDimensionsString(char* buffer, uint32_t size) const {
    char rate[32];
    FrameRateToString(rate, sizeof rate, m_uFrameRate, 0, FALSE);
    return kclFormat(buffer, size, "%ux%ux%s", m_uHorizontalSize, m_uVerticalSize, rate);
}

const char* KSCMPEGStreamVideoSettings::PelAspectRatioToStr(tkePelAspectRatio ratio) {
    // A code outside the table, which a loaded stream could hold, is shown as reserved instead of
    // indexing past the end.
    const bool known = ratio >= keAspectForbidden && ratio <= keAspectMPEG2_221_100;
    return gkaPelAspectRatios[known ? ratio : keAspectReserved];
}

void KSCMPEGStreamVideoSettings::SetPelAspectRatioToDefault() {
    m_ePelAspectRatio = DefaultAspect(IsPAL());
}

KSCMPEGStreamVideoSettings::tkePelAspectRatio KSCMPEGStreamVideoSettings::GetPelAspectRatio()
    const {
    // The stored code may belong to either revision. It is translated only when asked for, so the
    // member keeps what was set while the size decides which family of codes the caller sees.
    return GetMPEGRevision() < gknRevisionMPEG2 ? GetPelAspectRatioMPEG1()
                                                : GetPelAspectRatioMPEG2();
}

KSCMPEGStreamVideoSettings::tkePelAspectRatio KSCMPEGStreamVideoSettings::GetPelAspectRatioMPEG1()
    const {
    // MPEG-2 codes name the shape of the picture and MPEG-1 codes the shape of a pel, so 4:3 and
    // 16:9 need the line system to find their counterpart. 2.21:1 has none here and becomes
    // forbidden.
    switch (m_ePelAspectRatio) {
    case keAspectMPEG2Square:
        return keAspectSquare;
    case keAspectMPEG2_4_3:
        return DefaultAspect(IsPAL());
    case keAspectMPEG2_16_9:
        return IsPAL() ? keAspectWide625 : keAspectWide525;
    case keAspectMPEG2Forbidden:
    case keAspectMPEG2_221_100:
        return keAspectForbidden;
    default:
        // MPEG-1 codes pass unchanged; anything higher that no case names is held at the reserved
        // code.
        return std::min(m_ePelAspectRatio, keAspectReserved);
    }
}

KSCMPEGStreamVideoSettings::tkePelAspectRatio KSCMPEGStreamVideoSettings::GetPelAspectRatioMPEG2()
    const {
    switch (m_ePelAspectRatio) {
    case keAspectSquare:
        return keAspectMPEG2Square;
    case keAspectWide625:
    case keAspectWide525:
        return keAspectMPEG2_16_9;
    default:
        // Codes that are already MPEG-2 pass unchanged. The remaining MPEG-1 codes, such as the
        // CCIR601 ones, are taken as 4:3.
        return m_ePelAspectRatio >= keAspectMPEG2Forbidden ? m_ePelAspectRatio : keAspectMPEG2_4_3;
    }
}

// ---- Buffers and bit rate ----

uint32_t KSCMPEGStreamVideoSettings::GetVBVBufferSizeMax() const {
    // These are the bytes that arrive during the longest vbv_delay: 1856000 bit/s give 168932.
    // Rounding down to whole units below keeps the buffer within that delay.
    const uint64_t bytes = GetBitRate().bps() * gknVBVDelayMax / gknTicksPerByte;
    return static_cast<uint32_t>(bytes / gknVBVUnit * gknVBVUnit);
}

uint32_t KSCMPEGStreamVideoSettings::GetVBVBufferSizeNominal() const {
    return GrowWithRate(gknConstrainedVBVSize, gknVBVUnit, GetBitRate());
}

void KSCMPEGStreamVideoSettings::CalculateVBVBufferSize() {
    // The usual size holds unless the bit rate is too low to fill it in time. Above SIF, 2000000
    // bit/s deliver only 182038 bytes within the longest delay, less than the usual 229376, so the
    // delay sets the size.
    const uint32_t usual = IsSIFOrSmaller() ? gknConstrainedVBVSize : gknMainLevelVBVSize;
    SetVBVBufferSize(std::min(usual, GetVBVBufferSizeMax()));
}

void KSCMPEGStreamVideoSettings::LimitVBVBufferSize(uint32_t oneLimit, uint32_t otherLimit) {
    // The limits may come in either order. The setter is called only for a size outside them, so a
    // size in range causes no side effects.
    const auto [low, high] = std::minmax(oneLimit, otherLimit);
    if (m_uVBVBufferSize < low || m_uVBVBufferSize > high)
        SetVBVBufferSize(std::clamp(m_uVBVBufferSize, low, high));
}

uint32_t KSCMPEGStreamVideoSettings::GetSTDBufferSizeNominal() const {
    // Keeps the constrained ratio of 46 to 40, with the constrained VBV size as the least: 80 kB
    // of VBV give 92 kB. The 64-bit type keeps the product from wrapping.
    const uint64_t vbvSize = std::max(m_uVBVBufferSize, gknConstrainedVBVSize);
    return static_cast<uint32_t>(vbvSize * gknConstrainedSTDSize / gknConstrainedVBVSize);
}

// Up to the constrained VBV size the answer is a fixed 46 kB. Above it the buffer follows the bit
// rate, not the VBV size as in GetSTDBufferSizeNominal.
uint32_t KSCMPEGStreamVideoSettings::GetSTDBufferSizeCSPS() const {
    if (m_uVBVBufferSize <= gknConstrainedVBVSize)
        return gknConstrainedSTDSize;
    return GrowWithRate(gknConstrainedSTDSize, 1024, GetBitRate());
}

// The reverse of GetVBVBufferSizeMax: the least rate that fills the buffer within the longest
// vbv_delay. A buffer of 40960 bytes needs 450014 bit/s before rounding to units.
KSCMPEGBitRate KSCMPEGStreamVideoSettings::CalculateBitRateMin() const {
    constexpr uint32_t unit = KSCMPEGBitRate::gknBitsPerUnit;
    // In 64 bits, so that a huge buffer cannot wrap to a rate that `Verify` accepts.
    const uint64_t bps = (m_uVBVBufferSize * gknTicksPerByte + gknVBVDelayMax / 2) / gknVBVDelayMax;
    // Rounded up, since a rate cut down to a whole unit could fall below what the buffer needs.
    return KSCMPEGBitRate::FromUnits(static_cast<uint32_t>((bps + unit - 1) / unit));
}

KSCMPEGBitRate KSCMPEGStreamVideoSettings::CalculateBitRateMax() const {
    if (!IsSIFOrSmaller())
        return gknElementaryRateMax;
    // The nominal size itself grows with the current bit rate, so the same buffer can count as
    // full at a low rate and as too small at a high one.
    return m_uVBVBufferSize < GetVBVBufferSizeNominal() ? gknSIFRateMaxSmallVBV : gknSIFRateMax;
}

// Only the relation of rate to buffer is tested here; the rate must be high enough to fill the VBV
// buffer in time. The upper limit from CalculateBitRateMax is not applied.
boolean_t KSCMPEGStreamVideoSettings::Verify(boolean_t report) const {
    if (CalculateBitRateMin() > GetBitRate())
        return Reject(report, "Video bit rate and VBV_buffer_size exceeds VBV_delay limit");
    return TRUE;
}

boolean_t KSCMPEGStreamVideoSettings::IsConstrainedParameters() const {
    // Each limit is inclusive, and one value above its limit is enough to make the answer false.
    return GetBitRate() <= gknConstrainedRate && m_uHorizontalSize <= gknConstrainedWidth &&
           m_uVerticalSize <= gknConstrainedHeight && m_uFrameRate <= gknConstrainedFrameRate &&
           m_uVBVBufferSize <= gknConstrainedVBVSize;
}

// ---- Packages ----

boolean_t KSCMPEGStreamVideoSettings::SetPackage(tkePackage package, uint32_t speed) {
    speed = SpeedOrSingle(speed);
    switch (package) {
    case kePackageVideoCD:
        // The speed is tested before any setter runs, so a refused package leaves the settings
        // unchanged.
        if (!IsSpeedAllowed(package, speed))
            return FALSE;
        SetDiscFormat(DefaultAspect(IsPAL()), speed);
        // IsPackage asks for exactly this stream ID on a Video CD; the CD-I case has no such
        // condition.
        SetStreamID(GetStreamIDMin());
        break;
    case kePackageCDI:
        if (!IsSpeedAllowed(package, speed))
            return FALSE;
        SetDiscFormat(IsPAL() ? keAspect1_0695 : keAspect1_2015, speed);
        break;
    case kePackageCDROM:
        // A data disc limits nothing but the bit rate, and a rate that already fits is kept.
        SetBitRate(std::min(GetBitRate(), RateAtSpeed(gknSectorDataRate, speed)));
        break;
    case kePackageCustom:
        break;
    default:
        return FALSE;
    }
    return KSCMPEGStreamElementarySettings::SetPackage(package, speed);
}

boolean_t KSCMPEGStreamVideoSettings::IsPackage(tkePackage package, uint32_t speed) const {
    speed = SpeedOrSingle(speed);
    switch (package) {
    case kePackageVideoCD:
        // The aspect ratio that SetPackage chose is not compared, so another ratio does not
        // disqualify the settings.
        return IsSpeedAllowed(package, speed) && GetStreamID() == GetStreamIDMin() &&
               IsDiscFormat(RateAtSpeed(gknDiscVideoRate, speed));
    case kePackageCDI:
        // Without audio the video may have the whole disc, which is more than `SetPackage` gives.
        return IsSpeedAllowed(package, speed) &&
               IsDiscFormat(std::min(RateAtSpeed(gknSectorRawRate, speed), gknCDIVideoRateMax));
    case kePackageCDROM:
        return GetBitRate() <= RateAtSpeed(gknSectorDataRate, speed);
    default:
        // Any settings fit the custom package, and a package that is not listed fits none.
        return package == kePackageCustom;
    }
}

void KSCMPEGStreamVideoSettings::SetDiscFormat(tkePelAspectRatio ratio, uint32_t speed) {
    // The height comes from the current frame rate system, which this method leaves alone. The
    // rate is scaled by speed but capped at the CD-I limit for both kinds of disc.
    SetResolution(keResolutionSIF);
    SetPelAspectRatio(ratio);
    SetBitRate(std::min(RateAtSpeed(gknDiscVideoRate, speed), gknCDIVideoRateMax));
    SetVBVBufferSize(gknConstrainedVBVSize);
    FixSTDBuffer(gknConstrainedSTDSize);
}

bool KSCMPEGStreamVideoSettings::IsDiscFormat(const KSCMPEGBitRate& rateMax) const {
    // Rates may be lower than the limit, but the VBV and STD buffers must have exactly the
    // constrained sizes, as SetDiscFormat sets them.
    return m_uFrameRate <= gknConstrainedFrameRate && GetResolution() == keResolutionSIF &&
           GetBitRate() <= rateMax && m_uVBVBufferSize == gknConstrainedVBVSize &&
           IsSTDBufferFixedAt(gknConstrainedSTDSize);
}

// ---- Words and print form ----

boolean_t KSCMPEGStreamVideoSettings::PutTo(KSCStream& stream) const {
    // The base class writes first, then five words in the order in which GetFrom takes them back.
    // The picture rate code is left out, because it can be found from the frame rate.
    return KSCMPEGStreamElementarySettings::PutTo(stream) &&
           stream.PutWords({m_uHorizontalSize, m_uVerticalSize, m_uFrameRate, m_uVBVBufferSize,
                            static_cast<uint32_t>(m_ePelAspectRatio)});
}

boolean_t KSCMPEGStreamVideoSettings::GetFrom(KSCStream& stream) {
    uint32_t words[5];
    // The words go to a local array first, so if reading fails the members of this class keep
    // their values, though the base class may already have read its part.
    if (!KSCMPEGStreamElementarySettings::GetFrom(stream) || !stream.GetWords(words))
        return FALSE;
    const auto [width, height, frameRate, vbvSize, aspect] = words;
    m_uHorizontalSize = width;
    m_uVerticalSize = height;
    m_uFrameRate = frameRate;
    // Looked up again because it is not among the stored words.
    m_ePictureRate = FrameRateToPictureRate(frameRate);
    m_uVBVBufferSize = vbvSize;
    m_ePelAspectRatio = static_cast<tkePelAspectRatio>(aspect);
    return TRUE;
}

void KSCMPEGStreamVideoSettings::Printf(std::ostream& out) const {
    char rate[32];
    FrameRateToString(rate, sizeof rate, m_uFrameRate, 0, TRUE);

    out << "Elementary Video Stream Parameters {" << std::endl;
    KSCMPEGStreamElementarySettings::Printf(out);
    out << "Video Resolution: " << m_uHorizontalSize << "x" << m_uVerticalSize << " ("
        << ResolutionToStr(GetResolution()) << ")" << std::endl;
    out << "Picture Rate: " << PictureRateToStr(m_ePictureRate) << std::endl;
    out << "Frame Rate: " << rate << std::endl;
    // Shows the translated ratio, which can differ from the stored code when that belongs to the
    // other MPEG revision.
    out << "Pel Aspect Ratio: " << PelAspectRatioToStr(GetPelAspectRatio()) << std::endl;
    out << "VBV Buffer Size: " << m_uVBVBufferSize / 1024 << " kB (" << m_uVBVBufferSize
        << " bytes)" << std::endl;
    out << "}" << std::endl;
}
