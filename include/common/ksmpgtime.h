// Times on the 90 kHz clock, and the time-stamp fields that carry them.
#pragma once

#include <compare>
#include <concepts>

#include "common/ksbits.h"
#include "common/ksmpgclock.h"
#include "common/kstypes.h"

class KSCMPEGTCPack;
class KSCMPEGTimeCode;
struct KSCTC;

// A count of ticks. Streams hold 33 bits of it; arithmetic and comparison use 64 and never wrap at
// 33, so a time may run past the end of the clock and is cut only when it is written.
class KSCMPEGTime {
public:
    static constexpr uint64_t gknTicksMask = (uint64_t{1} << 33) - 1;
    static constexpr uint32_t gknFieldSize = 5;

    // Stands in a packet header in place of the time stamps.
    static constexpr uint8_t gknNoTimeStamp = 0x0F;

    constexpr KSCMPEGTime() = default;
    explicit KSCMPEGTime(const uint8_t* field) { GetFromStream(field); }

    template <std::integral Word>
    constexpr KSCMPEGTime(Word low32, boolean_t bit32)
        : m_uTicks(KSCUINT64(static_cast<uint32_t>(bit32), static_cast<uint32_t>(low32))) {}

    // The nearest tick, cut to 33 bits or to the low word. Negative seconds and NaN give 0.
    KSCMPEGTime(double seconds, boolean_t lowWordOnly);

    static constexpr KSCMPEGTime FromTicks(uint64_t ticks) {
        KSCMPEGTime time;
        time.SetTicks(ticks);
        return time;
    }

    constexpr uint64_t GetTicks() const { return m_uTicks; }
    constexpr void SetTicks(uint64_t ticks) { m_uTicks = ticks; }
    constexpr uint32_t High() const { return KSCUINT64(m_uTicks).High(); }
    constexpr uint32_t Low() const { return KSCUINT64(m_uTicks).Low(); }

    // A byte for the holder's own use. Only copying the whole time touches it.
    constexpr uint8_t GetFlag() const { return m_uFlag; }
    constexpr void SetFlag(uint8_t flag) { m_uFlag = flag; }

    // The 36 bits that follow the prefix of a PTS, a DTS or an SCR of either revision: 3, 15 and 15
    // bits of time, each with a marker after it. The markers are not examined.
    static constexpr KSCMPEGTime Read(KSCBitReader& bits) {
        uint64_t ticks = bits.Read(3 + 1) >> 1;
        ticks = ticks << 15 | bits.Read(15 + 1) >> 1;
        ticks = ticks << 15 | bits.Read(15 + 1) >> 1;
        return FromTicks(ticks);
    }
    constexpr void Write(KSCBitWriter& bits) const {
        bits.Write(3 + 1, (m_uTicks >> 30) << 1 | 1);
        bits.Write(15 + 1, (m_uTicks >> 15) << 1 | 1);
        bits.Write(15 + 1, m_uTicks << 1 | 1);
    }

    // Reads a whole five-byte field, whatever its prefix, and answers bit 32 of the time.
    boolean_t GetFromStream(const uint8_t* field);

    // Writes a whole field, or `gknNoTimeStamp` for a kind that has none. Answers the bytes
    // written.
    uint32_t PutToStream(uint8_t* field, KSCMPEGClock::teMPEGTimeStamp kind) const;

    // Reads the five-byte form that a time has inside user data.
    void UserDataGet(const uint8_t* field);

    // The time on a 45 kHz clock: bits 32 to 1.
    constexpr uint32_t ToMSB32() const { return static_cast<uint32_t>(m_uTicks >> 1); }
    constexpr void FromMSB32(uint32_t value45k) { m_uTicks = uint64_t{value45k} << 1; }

    constexpr void SetZero() { m_uTicks = 0; }
    constexpr boolean_t CheckZero() const { return m_uTicks == 0; }

    // The largest 33-bit time.
    constexpr void SetForever() { m_uTicks = gknTicksMask; }
    constexpr boolean_t CheckForever() const { return m_uTicks == gknTicksMask; }

    // -1 when this time is the earlier, 1 when it is the later.
    constexpr int Compare(const KSCMPEGTime& other) const {
        return (m_uTicks > other.m_uTicks) - (m_uTicks < other.m_uTicks);
    }
    constexpr bool operator==(const KSCMPEGTime& other) const { return m_uTicks == other.m_uTicks; }
    constexpr std::strong_ordering operator<=>(const KSCMPEGTime& other) const {
        return m_uTicks <=> other.m_uTicks;
    }

    constexpr void TimeVectorAdd(int16_t step, uint16_t count) {
        m_uTicks += static_cast<uint64_t>(int64_t{step} * count);
    }
    constexpr void MPEGTimeDeltaSub(uint32_t ticks) { m_uTicks -= ticks; }
    constexpr KSCMPEGTime& operator+=(const KSCMPEGTime& other) {
        m_uTicks += other.m_uTicks;
        return *this;
    }
    friend constexpr KSCMPEGTime operator+(KSCMPEGTime left, const KSCMPEGTime& right) {
        return left += right;
    }

    // ---- To and from the time codes of ksmpgtimecode.h, at `delta` ticks per picture ----

    KSCMPEGTime(const KSCMPEGTimeCode& code, uint16_t delta);
    KSCMPEGTime(const KSCMPEGTCPack& pack, uint16_t delta);

    // From "hh:mm:ss:ff", rounded down to an even tick; 0 for a text with fewer fields.
    KSCMPEGTime(const char* text, double picturesPerSecond);

    // Hours modulo 24. Any delta of 2 or more is used as it is.
    KSCTC Get_tTC(uint16_t delta) const;

    // As `KSCMPEGTimeCode::Str`.
    uint16_t Str(char* buffer, uint16_t format, uint16_t delta) const;

private:
    uint64_t m_uTicks = 0;
    uint8_t m_uFlag = 0;
};

// An offset: the inherited time is its magnitude. Copies leave the flag byte behind.
class KSCMPEGTimeSigned : public KSCMPEGTime {
public:
    constexpr KSCMPEGTimeSigned() = default;
    constexpr KSCMPEGTimeSigned(const KSCMPEGTime& magnitude, boolean_t positive)
        : KSCMPEGTime(FromTicks(magnitude.GetTicks())), m_bPositive(positive) {}
    constexpr KSCMPEGTimeSigned(const KSCMPEGTimeSigned& other)
        : KSCMPEGTimeSigned(other, other.m_bPositive) {}
    explicit KSCMPEGTimeSigned(double seconds);

    constexpr KSCMPEGTimeSigned& operator=(const KSCMPEGTimeSigned& other) {
        Copy(other);
        return *this;
    }
    constexpr void Copy(const KSCMPEGTimeSigned& other) {
        SetTicks(other.GetTicks());
        m_bPositive = other.m_bPositive;
    }

    constexpr boolean_t IsPositive() const { return m_bPositive; }
    constexpr void SetPositive(boolean_t positive) { m_bPositive = positive; }

    constexpr int64_t GetSignedTicks() const {
        return static_cast<int64_t>(m_bPositive ? GetTicks() : 0 - GetTicks());
    }

    // Unlike `Compare`, these heed the sign.
    constexpr bool operator==(const KSCMPEGTimeSigned& other) const {
        return GetSignedTicks() == other.GetSignedTicks();
    }
    constexpr std::strong_ordering operator<=>(const KSCMPEGTimeSigned& other) const {
        return GetSignedTicks() <=> other.GetSignedTicks();
    }

private:
    bool m_bPositive = true;
};
