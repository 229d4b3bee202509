// Times of day: the whole seconds that the time codes build on, and those with 90 kHz ticks.
#pragma once

#include "common/ksmpgtime.h"
#include "common/kstypes.h"

class KSCMPEGTimeCode;

// Hours, minutes and seconds of 8 bits each. Conversions may leave more than 23 hours; arithmetic
// reduces them, and sets the day flag when it crosses midnight. Copies and comparisons leave the
// flag out.
class KSCTimeOfDay {
public:
    static constexpr uint32_t gknSecondsPerDay = 24 * 60 * 60;

    KSCTimeOfDay() = default;
    KSCTimeOfDay(const KSCTimeOfDay& other) { *this = other; }
    explicit KSCTimeOfDay(uint32_t seconds) { total_seconds_to_TOD(seconds); }
    explicit KSCTimeOfDay(const KSCMPEGTime& time);

    // Reads "ss", "mm:ss" or "hh:mm:ss", or the last three of four such fields. When ',', ';' or
    // '.' follows them, `text` is left on that character; otherwise it does not move.
    explicit KSCTimeOfDay(const char*& text);

    virtual ~KSCTimeOfDay() = default;

    KSCTimeOfDay& operator=(const KSCTimeOfDay& other);

    // Derived classes inherit this, so it never looks at their frames or ticks.
    bool operator==(const KSCTimeOfDay& other) const;

    // The day flag counts as 24 hours.
    virtual uint32_t Seconds() const;
    virtual void AddSeconds(uint32_t seconds);

    // Stops at 00:00:00, whereas `operator-=` wraps to the day before.
    virtual void SubSeconds(uint32_t seconds);

    void total_seconds_to_TOD(uint32_t seconds);

    // Adding clears the day flag unless it wraps; subtracting never clears it.
    KSCTimeOfDay& operator+=(const KSCTimeOfDay& other);
    KSCTimeOfDay& operator-=(const KSCTimeOfDay& other);
    KSCTimeOfDay& operator++() { return *this += KSCTimeOfDay(1); }
    KSCTimeOfDay& operator--() { return *this -= KSCTimeOfDay(1); }

    uint8_t GetHours() const { return m_uHours; }
    uint8_t GetMinutes() const { return m_uMinutes; }
    uint8_t GetSeconds() const { return m_uSeconds; }
    boolean_t GetDayFlag() const { return m_bDay; }

protected:
    KSCTimeOfDay(uint8_t hours, uint8_t minutes, uint8_t seconds) {
        SetFields(hours, minutes, seconds);
    }

    void SetFields(uint8_t hours, uint8_t minutes, uint8_t seconds);

    // Both leave the day flag out.
    uint32_t TotalMinutes() const { return m_uHours * 60u + m_uMinutes; }
    uint32_t TotalSeconds() const { return TotalMinutes() * 60 + m_uSeconds; }

    // Reads a time and the frames after it, of which whole seconds go to the time. Answers the
    // remaining frames, and through `separator` the character before them (0 without frames).
    uint8_t ReadWithFrames(const char* text, uint32_t framesPerSecond, char& separator);

private:
    const char* ReadFields(const char* text, uint32_t countMax);
    void Spread(uint64_t seconds);

    uint8_t m_uSeconds = 0;
    uint8_t m_uMinutes = 0;
    uint8_t m_uHours = 0;
    bool m_bDay = false;
};

class KSCMPEGTimeOfDay : public KSCTimeOfDay {
public:
    explicit KSCMPEGTimeOfDay(const KSCMPEGTime& time);
    KSCMPEGTimeOfDay(const KSCMPEGTimeCode& code, uint16_t delta);

    // As `KSCMPEGTime` reads the text, with hours modulo 24.
    KSCMPEGTimeOfDay(const char* text, double picturesPerSecond);

    // Within the second.
    uint32_t GetTicks() const { return m_uTicks; }
    uint16_t GetMilliseconds() const;

private:
    uint32_t m_uTicks;
};

// The number at the start of a field of a time's text, as `atoi` reads it. Moves `text` behind the
// field's digits.
uint32_t kclTimeFieldRead(const char*& text);
