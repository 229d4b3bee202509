#include "common/ksgop.h"

#include <algorithm>
#include <cstring>

#include "common/ksmpgvideoset.h"
#include "common/ksstream.h"

namespace {

constexpr uint32_t gknMaxSize = 36;
constexpr uint32_t gknMaxReferenceDistance = 3;
constexpr uint32_t gknMaxRepeatInterval = 32;
constexpr uint32_t gknPatternBufferSize = 128;
constexpr char gkszEllipsis[] = "...";

// Null when every rule holds. Each rule makes the divisions of the later ones safe.
const char* FindBrokenRule(const KSCMPEGVideoEncoderGOP& gop) {
    if (gop.size > gknMaxSize)
        return "GOP Size (G) cannot be more than 36";
    if (gop.intraDistance < 1)
        return "Intraframe Distance (N) must be 1 or more";
    if (gop.referenceDistance < 1 || gop.referenceDistance > gknMaxReferenceDistance)
        return "Reference Distance (M) must be 1, 2, or 3";
    if (gop.size < gop.intraDistance)
        return "GOP Size (G) must be at least the Intraframe Distance (N)";
    if (gop.size % gop.intraDistance != 0)
        return "Nominal GOP Size (G) must be a multiple of Intraframe Distance (N)";
    if (gop.intraDistance % gop.referenceDistance != 0)
        return "Intraframe Distance (N) must be multiple of Reference Distance (M)";
    if (gop.uncertainty >= gop.intraDistance)
        return "GOP Uncertainty (U) must be less than Intraframe Distance (N)";
    if (gop.repeatInterval > gknMaxRepeatInterval)
        return "Sequence Header Repeat Interval (R) must be 0 through 32";
    return nullptr;
}

uint32_t GOPToStr(char* buffer, uint32_t size, uint32_t pictures, uint32_t intraDistance,
                  uint32_t referenceDistance) {
    if (!buffer || size == 0)
        return 0;
    const bool hasPattern = intraDistance != 0 && referenceDistance != 0;
    const uint32_t length = hasPattern ? std::min(pictures, size - 1) : 0;
    for (uint32_t position = 0; position < length; ++position) {
        const uint32_t sinceIntra = position % intraDistance;
        buffer[position] = sinceIntra == 0 ? 'I' : sinceIntra % referenceDistance == 0 ? 'P' : 'B';
    }
    buffer[length] = '\0';
    if (length < size - 1 || length < sizeof gkszEllipsis)
        return length;
    std::memcpy(buffer + length - sizeof gkszEllipsis, gkszEllipsis, sizeof gkszEllipsis);
    return length - 1;
}

}  // namespace

KSCMPEGVideoEncoderGOP::KSCMPEGVideoEncoderGOP() {
    SetDefaults(keDefaultsIPB, KSCMPEGStreamVideoSettings());
}

bool KSCMPEGVideoEncoderGOP::operator==(const KSCMPEGVideoEncoderGOP& other) const {
    return defaults == other.defaults && size == other.size &&
           intraDistance == other.intraDistance && referenceDistance == other.referenceDistance &&
           uncertainty == other.uncertainty && repeatInterval == other.repeatInterval;
}

void KSCMPEGVideoEncoderGOP::SetDefaults(tkeDefaults kind,
                                         const KSCMPEGStreamVideoSettings& settings) {
    defaults = kind;
    if (kind == keDefaultsNone)
        return;

    // The rate is in thousandths, and 50 more lifts 23.976 and 29.97 to their whole numbers.
    const uint32_t halfSecond = (settings.GetFrameRate() + 50) / 2000;
    size = (halfSecond + 2) / 3 * 3;
    intraDistance = kind == keDefaultsI ? 1 : kind == keDefaultsIP ? size / 3 : size;
    referenceDistance = kind == keDefaultsI || kind == keDefaultsIP ? 1 : gknMaxReferenceDistance;
    uncertainty = 0;
    repeatInterval = 1;
}

boolean_t KSCMPEGVideoEncoderGOP::Validate(KSCString& message) const {
    const char* rule = FindBrokenRule(*this);
    message = rule;
    return rule == nullptr;
}

uint32_t KSCMPEGVideoEncoderGOP::ToString(char* buffer, uint32_t bufferSize) const {
    return GOPToStr(buffer, bufferSize, size, intraDistance, referenceDistance);
}

KSCMPEGVideoEncoderGOP::operator KSCString() const {
    char pattern[gknPatternBufferSize];
    ToString(pattern, sizeof pattern);
    return pattern;
}

boolean_t KSCMPEGVideoEncoderGOP::PutTo(KSCStream& stream) const {
    return stream.PutWords(
        {defaults, size, intraDistance, referenceDistance, uncertainty, repeatInterval});
}

boolean_t KSCMPEGVideoEncoderGOP::GetFrom(KSCStream& stream) {
    uint32_t words[6];
    if (!stream.GetWords(words))
        return FALSE;
    defaults = static_cast<tkeDefaults>(words[0]);
    size = words[1];
    intraDistance = words[2];
    referenceDistance = words[3];
    uncertainty = words[4];
    repeatInterval = words[5];
    return TRUE;
}
