// Video time codes.
#pragma once

#include <compare>
#include <concepts>

#include "common/ksstring.h"
#include "common/kstypes.h"

// Hours, minutes, seconds and frames at a frame rate, 29.97 unless set otherwise. Every rate that
// is not a whole number counts with drop frame: labels 0 and 1 are missing from each minute whose
// number is not a multiple of 10.
class KSCTimecode {
public:
    // Rates are in thousandths of a frame per second.
    static constexpr uint32_t gknRateDefault = 29970;
    static constexpr uint32_t gknRateMin = 15000;

    constexpr KSCTimecode() = default;

    // The fields are taken as they are, without normalising.
    constexpr KSCTimecode(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames)
        : m_uHours(hours), m_uMinutes(minutes), m_uSeconds(seconds), m_uFrames(frames) {}

    // Any integer type, so that a literal 0 is a count and not a null text.
    template <std::integral Count>
    explicit KSCTimecode(Count totalFrames) {
        SetTotalFrames(static_cast<uint32_t>(totalFrames));
    }
    explicit KSCTimecode(const char* text) { FromString(text); }

    void Copy(const KSCTimecode& other) { *this = other; }

    uint32_t GetHours() const { return m_uHours; }
    uint32_t GetMinutes() const { return m_uMinutes; }
    uint32_t GetSeconds() const { return m_uSeconds; }
    uint32_t GetFrames() const { return m_uFrames; }

    // Neither normalises nor touches the rate.
    void Set(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames);
    void Zero() { Set(0, 0, 0, 0); }

    // The last frame of the day.
    void Maximize();

    // Carries each field into the next and steps over dropped labels. Hours do not wrap.
    void Normalize();

    // One byte for each field, hours in the most significant. Not normalised.
    uint32_t GetPacked() const;
    void SetPacked(uint32_t packed);

    uint32_t GetFrameRate() const { return m_uRate; }

    // The rate rounded up to whole frames.
    uint32_t GetFramesPerSecond() const { return m_uFramesPerSecond; }
    boolean_t IsDropFrame() const { return m_bDropFrame; }

    // `SetFrameRate` keeps the four fields; `ToFrameRate` keeps the frame count instead. Both raise
    // a rate below `gknRateMin` to it.
    void SetFrameRate(uint32_t rate);
    void ToFrameRate(uint32_t rate);

    // Frames since 00:00:00:00. Counts beyond a day give hours of 24 and more.
    uint32_t GetTotalFrames() const;
    void SetTotalFrames(uint32_t count);

    // One frame on or back, wrapping at midnight.
    void Increment();
    void Decrement();
    KSCTimecode& operator++();
    KSCTimecode& operator--();
    KSCTimecode operator++(int);
    KSCTimecode operator--(int);

    // "01:02:03:04", with `separator` before the frames. Drop frame shows there as ';' for ':' and
    // as ',' for '.', whichever of the pair is asked for.
    uint32_t ToString(char* buffer, uint32_t size, char separator) const;
    operator KSCString() const;

    // "[[hours:]minutes:]seconds", then frames after any further separator. Keeps the rate and
    // normalises.
    void FromString(const char* text);

    // Time codes of different rates compare by frame count, not by time.
    bool operator==(const KSCTimecode& other) const;
    std::weak_ordering operator<=>(const KSCTimecode& other) const;

private:
    void SkipDroppedLabels();

    uint32_t m_uHours = 0;
    uint32_t m_uMinutes = 0;
    uint32_t m_uSeconds = 0;
    uint32_t m_uFrames = 0;
    uint32_t m_uRate = gknRateDefault;
    uint32_t m_uFramesPerSecond = 30;
    boolean_t m_bDropFrame = TRUE;
};

// On frame counts, at the rate of `left`. A difference stops at 0.
KSCTimecode operator+(const KSCTimecode& left, const KSCTimecode& right);
KSCTimecode operator-(const KSCTimecode& left, const KSCTimecode& right);
