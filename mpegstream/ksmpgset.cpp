#include "common/ksmpgset.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "common/kserror.h"
#include "common/ksformat.h"
#include "common/ksmpgelemset.h"
#include "common/ksmpgsysset.h"
#include "common/ksstrans.h"
#include "common/ksstream.h"

namespace {

// A highest speed of 0 means that the package has no speeds, and 1 that there is no choice.
struct trPackage {
    const char* name;
    uint32_t speedMax;
};

// Indexed by the package code, so the entries must follow the order of the enumeration.
constexpr std::array<trPackage, KSCMPEGStreamSettings::kePackageUnknown> gkaPackages{{
    {"Custom", 0},
    {"CD-ROM", 16},
    {"CD-I", 4},
    {"Video-CD", 1},
}};

// A package offers these up to its highest.
constexpr std::array<uint32_t, 10> gkaSpeeds{1, 2, 3, 4, 6, 8, 10, 12, 14, 16};

// Room for any package's name and speed.
constexpr uint32_t gknPackageTextSize = 16;

// Codes beyond the table, kePackageUnknown among them, get the unknown name and no speeds, so
// callers need not check the code first.
trPackage PackageOf(uint32_t package) {
    return package < gkaPackages.size() ? gkaPackages[package]
                                        : trPackage{KSCMPEGStreamSettings::gkszUnknown, 0};
}

// The speed is named only where there is a choice.
uint32_t FormatPackage(char* buffer, uint32_t size, KSCMPEGStreamSettings::tkePackage package,
                       uint32_t speed) {
    const auto [name, speedMax] = PackageOf(package);
    return speedMax > 1 ? kclFormat(buffer, size, "%s %ux", name, speed)
                        : kclStrLimitCopy(buffer, name, size);
}

}  // namespace

// Relies on the system types being consecutive in the enumeration; every other code goes to the
// elementary settings.
KSCMPEGStreamSettings* KSCMPEGStreamSettings::NewByType(tkeType type) {
    if (type >= keTypeMPEG1System && type <= keTypeMPEG2Transport)
        return KSCMPEGStreamSystemSettings::NewByType(type);
    return KSCMPEGStreamElementarySettings::NewByType(type);
}

const char* KSCMPEGStreamSettings::TypeToStr(tkeType type) {
    // The order must match the type codes, starting with the one for no type.
    static constexpr const char* texts[] = {
        gkszNone,
        gkszTypeElementaryVideo,
        gkszTypeElementaryAudio,
        gkszTypeMPEG1System,
        gkszTypeMPEG2Program,
        gkszTypeMPEG2Transport,
    };
    return TextOf(texts, type);
}

boolean_t KSCMPEGStreamSettings::IsA(teKSClassID id) const {
    return id == keClassMPEGStreamSettings;
}

bool KSCMPEGStreamSettings::operator==(const KSCMPEGStreamSettings& other) const {
    return m_bCopyright == other.m_bCopyright && m_uCopyrightNumber == other.m_uCopyrightNumber &&
           m_bOriginal == other.m_bOriginal && m_bitRate == other.m_bitRate &&
           m_ePackage == other.m_ePackage && m_uSpeed == other.m_uSpeed;
}

// Lets a check refuse a value in one return statement, with an error set only if the caller wants
// a report.
boolean_t KSCMPEGStreamSettings::Reject(boolean_t report, const char* reason) {
    return report ? kclFail(keErrorRange, reason) : FALSE;
}

// ---- Packages ----

const char* KSCMPEGStreamSettings::PackageToStr(tkePackage package) {
    return PackageOf(package).name;
}

// Null and empty text mean the custom package. If no name matches, the search ends at the table's
// size, which is the value of kePackageUnknown.
KSCMPEGStreamSettings::tkePackage KSCMPEGStreamSettings::StrToPackage(const char* text) {
    if (!text || !*text)
        return kePackageCustom;
    const auto found = std::find_if(gkaPackages.begin(), gkaPackages.end(), [&](const auto& entry) {
        return kclStrCompareNoCase(entry.name, text) == 0;
    });
    return static_cast<tkePackage>(found - gkaPackages.begin());
}

uint32_t KSCMPEGStreamSettings::GetPackageSpeedMax(tkePackage package) {
    return PackageOf(package).speedMax;
}

// Returns the number of speeds stored, or gknInvalid if they do not all fit. For CD-I, with a
// highest speed of 4, it stores 1, 2, 3 and 4; a capacity of 4 is enough, because the limit is
// tested before the room.
uint32_t KSCMPEGStreamSettings::GetPackageSpeeds(uint32_t* speeds, uint32_t capacity,
                                                 tkePackage package) {
    uint32_t count = 0;
    for (const uint32_t speed : gkaSpeeds) {
        if (!IsSpeedAllowed(package, speed))
            break;
        if (count == capacity)
            return gknInvalid;
        speeds[count++] = speed;
    }
    return count;
}

// Fills the buffer with terminated strings one after the other and an empty one at the end, and
// returns the length without that last terminator. The present tables give 16 strings in 152
// bytes. Each string needs 16 free bytes before it is written, so a size below 159 gives 0.
uint32_t KSCMPEGStreamSettings::GetPackageStrings(char* buffer, uint32_t size) {
    uint32_t used = 0;
    for (int32_t code = kePackageCustom; code < kePackageUnknown; ++code) {
        const auto package = static_cast<tkePackage>(code);
        std::array<uint32_t, gkaSpeeds.size()> speeds{};
        // Custom has no speeds but must still appear once; the zeroed array then supplies a speed
        // that is not printed.
        const uint32_t choices =
            std::max(GetPackageSpeeds(speeds.data(), speeds.size(), package), 1u);
        for (const uint32_t speed : std::span(speeds).first(choices)) {
            if (size - used < gknPackageTextSize)
                return 0;
            used += FormatPackage(buffer + used, gknPackageTextSize, package, speed) + 1;
        }
    }
    buffer[used] = '\0';
    return used;
}

// Stores the pair without testing it. Derived settings such as those of private stream 2 refuse
// unsuitable packages before they come here.
boolean_t KSCMPEGStreamSettings::SetPackage(tkePackage package, uint32_t speed) {
    m_ePackage = package;
    m_uSpeed = speed;
    return TRUE;
}

// Reads back the form that GetPackageString writes. CD-ROM 4x is split at the space into the name
// and the speed 4, and the x ends the number. Without a number the speed is 0.
boolean_t KSCMPEGStreamSettings::SetPackageByString(const char* text) {
    if (!text)
        return FALSE;
    // One byte longer than the most that is copied, and zeroed, so the name is terminated even
    // when cut. A name cut at 16 characters is longer than any in the table and matches none.
    char name[gknPackageTextSize + 1] = {};
    const size_t length = std::min<size_t>(std::strcspn(text, " "), gknPackageTextSize);
    std::copy_n(text, length, name);
    const tkePackage package = StrToPackage(name);
    if (package == kePackageUnknown)
        return FALSE;
    // A speed that is negative or beyond 32 bits must not wrap into one that the package allows.
    const unsigned long long speed = std::strtoull(text + length, nullptr, 10);
    return SetPackage(package, std::min<unsigned long long>(speed, UINT32_MAX));
}

uint32_t KSCMPEGStreamSettings::GetPackageString(char* buffer, uint32_t size) const {
    return FormatPackage(buffer, size, m_ePackage, m_uSpeed);
}

// A speed of 0 passes for every package, and for Custom it is the only one that does.
bool KSCMPEGStreamSettings::IsSpeedAllowed(tkePackage package, uint32_t speed) {
    return speed <= GetPackageSpeedMax(package);
}

// Multiplies in 64 bits and stops at the largest 32-bit count of units, so a high speed cannot
// wrap round to a low rate.
KSCMPEGBitRate KSCMPEGStreamSettings::RateAtSpeed(uint32_t bitsPerSecond, uint32_t speed) {
    const uint64_t units = uint64_t{KSCMPEGBitRate::FromBps(bitsPerSecond).GetUnits()} * speed;
    return KSCMPEGBitRate::FromUnits(std::min<uint64_t>(units, UINT32_MAX));
}

// ---- Words and print form ----

boolean_t KSCMPEGStreamSettings::PutTo(KSCStream& stream) const {
    return stream.PutWords({m_uCopyrightNumber << 1 | m_bCopyright, m_bOriginal,
                            static_cast<uint32_t>(m_ePackage), m_uSpeed, m_bitRate.GetUnits()});
}

boolean_t KSCMPEGStreamSettings::GetFrom(KSCStream& stream) {
    // Reads all five words before changing a member, so a failed read leaves the settings as they
    // were.
    uint32_t words[5];
    if (!stream.GetWords(words))
        return FALSE;
    const auto [copyright, original, package, speed, units] = words;
    m_bCopyright = copyright & 1;
    m_uCopyrightNumber = copyright >> 1;
    m_bOriginal = original;
    // Not checked against the table; PackageOf copes with a code it does not know.
    m_ePackage = static_cast<tkePackage>(package);
    m_uSpeed = speed;
    m_bitRate.SetUnits(units);
    return TRUE;
}

void KSCMPEGStreamSettings::Printf(std::ostream& out) const {
    out << "Stream Type: " << TypeToStr(GetType()) << std::endl;
    PrintRate(out, "Bit Rate: ", m_bitRate);
}

// The code is unsigned, so a negative enumeration value becomes a large one and gives the unknown
// text too.
const char* KSCMPEGStreamSettings::TextOf(std::span<const char* const> texts, uint32_t code) {
    return code < texts.size() ? texts[code] : gkszUnknown;
}

// Rates below 1,000,000 bits per second are printed in kbps and those from there on in Mbps.
void KSCMPEGStreamSettings::PrintRate(std::ostream& out, const char* label,
                                      const KSCMPEGBitRate& rate) {
    const bool low = rate < KSCMPEGBitRate::FromBps(1'000'000);
    char text[32];
    rate.String(text, sizeof text,
                low ? KSCMPEGBitRate::keFormatKbpsLong : KSCMPEGBitRate::keFormatMbpsLong);
    out << label << text << std::endl;
}

// A null pointer prints nothing, so settings that may be absent can be streamed without a test.
std::ostream& operator<<(std::ostream& out, const KSCMPEGStreamSettings* settings) {
    return settings ? out << *settings : out;
}

std::ostream& operator<<(std::ostream& out, const KSCMPEGStreamSettings& settings) {
    settings.Printf(out);
    return out;
}
