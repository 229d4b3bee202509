// Time codes, as an application gives them to decoders and encoders and gets them back.
//
// Wherever the four values come one by one, the frames come first and the hours last. Frame rates
// are in thousandths of a frame a second. Nothing here allocates or fails.
#pragma once

#include <compare>

#include "common/kstypes.h"

class KSCTimecode;

// A time code without a frame rate. Its values are kept as they are given.
class KSTKCTimeCode {
public:
    KSTKCTimeCode() = default;
    KSTKCTimeCode(const char* text) { KSTKCTimeCode::FromString(text); }
    KSTKCTimeCode(unsigned int frames, unsigned int seconds, unsigned int minutes,
                  unsigned int hours)
        : m_uHours(hours), m_uMinutes(minutes), m_uSeconds(seconds), m_uFrames(frames) {}
    KSTKCTimeCode(const KSTKCTimeCode& other) { Copy(other); }
    virtual ~KSTKCTimeCode() = default;

    // Both take the four values and nothing else.
    void Copy(const KSTKCTimeCode& other);
    KSTKCTimeCode& operator=(const KSTKCTimeCode& other);

    virtual boolean_t HasFrameRate() const { return FALSE; }
    virtual unsigned int GetFrameRate() const { return 0; }

    virtual void SetTimeCodeValues(unsigned int frames, unsigned int seconds, unsigned int minutes,
                                   unsigned int hours);

    // The same.
    virtual void GetTimeCodeValues(unsigned int& frames, unsigned int& seconds,
                                   unsigned int& minutes, unsigned int& hours) const;
    virtual void TimeCodeValues(unsigned int& frames, unsigned int& seconds, unsigned int& minutes,
                                unsigned int& hours) const;

    // "[[hours:]minutes:]seconds", then frames after any further separator. Null is zero.
    virtual void FromString(const char* text);

    // "01:02:03:04", with `separator` before the frames. The size counts the terminator, and the
    // answer is the number of characters stored.
    virtual unsigned int ToString(char* buffer, unsigned int size, char separator = ':') const;

    // The frames do not count.
    unsigned long long GetTotalSeconds() const;

    // A code without a rate is read at the other's. Codes of different rates compare by their
    // frame counts, not by time.
    bool operator==(const KSTKCTimeCode& other) const { return Compare(other) == 0; }
    bool operator!=(const KSTKCTimeCode& other) const { return Compare(other) != 0; }
    bool operator>=(const KSTKCTimeCode& other) const { return Compare(other) >= 0; }
    bool operator<=(const KSTKCTimeCode& other) const { return Compare(other) <= 0; }
    bool operator>(const KSTKCTimeCode& other) const { return Compare(other) > 0; }
    bool operator<(const KSTKCTimeCode& other) const { return Compare(other) < 0; }

private:
    std::weak_ordering Compare(const KSTKCTimeCode& other) const;

    unsigned int m_uHours = 0;
    unsigned int m_uMinutes = 0;
    unsigned int m_uSeconds = 0;
    unsigned int m_uFrames = 0;
};

// A time code at a frame rate, 29970 unless set otherwise. Every rate that is not a whole number of
// frames counts with drop frame.
class KSTKCTimeCodeEx : public KSTKCTimeCode {
public:
    KSTKCTimeCodeEx() = default;
    KSTKCTimeCodeEx(const char* text) { KSTKCTimeCodeEx::FromString(text); }
    KSTKCTimeCodeEx(unsigned int frames, unsigned int seconds, unsigned int minutes,
                    unsigned int hours)
        : KSTKCTimeCode(frames, seconds, minutes, hours) {}
    KSTKCTimeCodeEx(const KSTKCTimeCodeEx&) = default;
    explicit KSTKCTimeCodeEx(const KSCTimecode& code) { *this = code; }

    // The other's four values, read at this rate.
    KSTKCTimeCodeEx(const KSTKCTimeCode& other, unsigned int frameRate);

    // Each takes the rate too, if the other has one.
    KSTKCTimeCodeEx& operator=(const KSTKCTimeCodeEx&) = default;
    KSTKCTimeCodeEx& operator=(const KSTKCTimeCode& other);
    KSTKCTimeCodeEx& operator=(const KSCTimecode& code);

    boolean_t HasFrameRate() const override { return TRUE; }
    unsigned int GetFrameRate() const override { return m_uFrameRate; }

    // Keeps the four values. A rate below 15000 becomes that.
    void SetFrameRate(unsigned int rate);
    boolean_t IsDropFrameCounting() const;

    // Since 00:00:00:00, in 32 bits.
    unsigned long GetTotalFrames() const;
    void SetTotalFrames(unsigned long count);

    // Keeps the rate, and carries each value into the next.
    void FromString(const char* text) override;

    // Drop frame shows as ';' for the separator ':', and as ',' for '.'.
    unsigned int ToString(char* buffer, unsigned int size, char separator = ':') const override;

    // On frame counts, at this code's rate. A difference stops at zero.
    KSTKCTimeCodeEx& operator+=(const KSTKCTimeCodeEx& other) { return *this = *this + other; }
    KSTKCTimeCodeEx& operator-=(const KSTKCTimeCodeEx& other) { return *this = *this - other; }
    KSTKCTimeCodeEx operator+(const KSTKCTimeCodeEx& other) const;
    KSTKCTimeCodeEx operator-(const KSTKCTimeCodeEx& other) const;

    // The library's own form of this time code.
    KSCTimecode GetTimecode() const;

private:
    unsigned int m_uFrameRate = 29970;
};

// For decoders and encoders: converts between the way that the application counts frames and the
// rate of a stream.
class KSTKCTimeCodeControlled {
public:
    virtual ~KSTKCTimeCodeControlled() = default;

    // Whether the application counts with drop frame where the rate has such a form; on by default.
    void SetDropFrameCounting(boolean_t drop) { m_bDropFrameCounting = drop != FALSE; }
    boolean_t IsDropFrameCounting() const { return m_bDropFrameCounting; }

    // 24000, 30000 and 60000 give 23976, 29970 and 59940. 25000, 50000 and fractional rates stay as
    // they are, and any other gives 0.
    static unsigned int ConvertToDropFrameRate(unsigned int rate);

    // The rate at which the application counts the frames of such a stream.
    unsigned int GetUserFrameRate(unsigned int rate) const;

    // The same frame, as the application counts it.
    virtual KSTKCTimeCodeEx ConvertToUserTimeUnits(const KSTKCTimeCodeEx& code) const;

    // A code that has a rate stays as it is. One without is labelled with the application's rate by
    // the first, and turned from that into the same frame at `rate` by the second.
    virtual KSTKCTimeCodeEx ConvertToUserTimeUnits(const KSTKCTimeCode& code,
                                                   unsigned int rate) const;
    virtual KSTKCTimeCodeEx ConvertFromUserTimeUnits(const KSTKCTimeCode& code,
                                                     unsigned int rate) const;

private:
    bool IsCountedAsByUser(const KSTKCTimeCodeEx& code) const;

    bool m_bDropFrameCounting = true;
};
