/*
 * Turns seconds and the 5-byte time fields of a stream into a tick count, and writes it back.
 * Seconds are rounded and then cut to the low word or to the stream's range. The two readers
 * unpack different bit layouts into the same m_uTicks.
 */
#include "common/ksmpgtime.h"

#include <cmath>

namespace {

constexpr uint32_t gknPrefixBits = 4;

// Rounded to the nearest, and saturated where a cast would be undefined.
uint64_t SecondsToTicks(double seconds) {
    const double ticks = seconds * KSCMPEGClock::gknTicksPerSecond + 0.5;
    if (ticks >= KSCUINT64::_2_EXP_32 * KSCUINT64::_2_EXP_32)
        return UINT64_MAX;
    // A negative or NaN product fails the comparison and gives 0.
    return ticks > 0.0 ? static_cast<uint64_t>(ticks) : 0;
}

}  // namespace

KSCMPEGTime::KSCMPEGTime(double seconds, boolean_t lowWordOnly)
    : m_uTicks(SecondsToTicks(seconds) & (lowWordOnly ? UINT32_MAX : gknTicksMask)) {}

boolean_t KSCMPEGTime::GetFromStream(const uint8_t* field) {
    KSCBitReader bits(field, gknFieldSize);
    bits.Skip(gknPrefixBits);
    m_uTicks = Read(bits).GetTicks();
    return High() != 0;
}

uint32_t KSCMPEGTime::PutToStream(uint8_t* field, KSCMPEGClock::teMPEGTimeStamp kind) const {
    // Any other kind writes one byte, so the caller must advance by the returned size.
    if (kind != KSCMPEGClock::keTimeStampPTS && kind != KSCMPEGClock::keTimeStampPTSBeforeDTS &&
        kind != KSCMPEGClock::keTimeStampDTS) {
        *field = gknNoTimeStamp;
        return 1;
    }
    KSCBitWriter bits(field, gknFieldSize);
    bits.Write(gknPrefixBits, kind >> (8 - gknPrefixBits));
    Write(bits);
    return gknFieldSize;
}

void KSCMPEGTime::UserDataGet(const uint8_t* field) {
    KSCBitReader bits(field, gknFieldSize);
    // The 33 bits lie as 3, 15 and 15, with one skipped bit before each 15.
    bits.Skip(5);
    m_uTicks = bits.Read(3);
    for (int half = 0; half < 2; ++half) {
        bits.Skip(1);
        m_uTicks = m_uTicks << 15 | bits.Read(15);
    }
}

KSCMPEGTimeSigned::KSCMPEGTimeSigned(double seconds)
    : KSCMPEGTime(std::fabs(seconds), FALSE), m_bPositive(seconds >= 0.0) {}
