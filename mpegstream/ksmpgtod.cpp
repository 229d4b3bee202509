/*
 * Keeps a clock time as hours, minutes and seconds, with a flag for a passage over midnight, and
 * reads it from text or from stream ticks. Additions go through a total in seconds, which Spread
 * splits again and from which it sets the flag. Subtracting one time from another works field by
 * field with a borrow instead. The variant with ticks also keeps the part below a second.
 */
#include "common/ksmpgtod.h"

#include <cstdlib>
#include <cstring>

#include "common/ksmpgtimecode.h"

namespace {

constexpr uint32_t gknHoursPerDay = 24;
constexpr uint32_t gknSecondsPerHour = 3600;
constexpr uint32_t gknTimeFields = 3;  // "hh:mm:ss"

bool IsTerminator(char character) {
    return character == ',' || character == ';' || character == '.';
}

uint64_t StreamTicks(const KSCMPEGTime& time) {
    return time.GetTicks() & KSCMPEGTime::gknTicksMask;
}

// Subtracts from a field that counts modulo `base`, and answers the borrow.
bool Subtract(uint8_t& field, uint32_t amount, uint32_t base) {
    const bool borrow = field < amount;
    // 10 minus 20 in base 60 gives 50 and a borrow.
    field = static_cast<uint8_t>(field + (borrow ? base : 0) - amount);
    return borrow;
}

}  // namespace

// Moves text past the digits it finds. An empty field reads as 0 and leaves text in place.
uint32_t kclTimeFieldRead(const char*& text) {
    const auto value = static_cast<uint32_t>(std::strtoll(text, nullptr, 10));
    text += std::strspn(text, "0123456789");
    return value;
}

KSCTimeOfDay::KSCTimeOfDay(const KSCMPEGTime& time)
    : KSCTimeOfDay(static_cast<uint32_t>(StreamTicks(time) / KSCMPEGClock::gknTicksPerSecond)) {}

KSCTimeOfDay::KSCTimeOfDay(const char*& text) {
    const char* end = ReadFields(text, gknTimeFields + 1);
    // The caller's pointer moves only if a terminator ends the fields, and then stands on it, not
    // after it.
    if (IsTerminator(*end))
        text = end;
}

// Answers the character after the last field read.
const char* KSCTimeOfDay::ReadFields(const char* text, uint32_t countMax) {
    // The empty string lets callers look at the next character without a null test; the fields
    // keep their values.
    if (!text)
        return "";
    for (uint32_t count = 1;; ++count, ++text) {
        // Each new field pushes the earlier ones up, so from a zero time "5:30" ends as 5 minutes
        // and 30 seconds.
        SetFields(m_uMinutes, m_uSeconds, static_cast<uint8_t>(kclTimeFieldRead(text)));
        if (*text != ':' || count == countMax)
            return text;
    }
}

uint8_t KSCTimeOfDay::ReadWithFrames(const char* text, uint32_t framesPerSecond, char& separator) {
    text = ReadFields(text, gknTimeFields);
    separator = IsTerminator(*text) || *text == ':' ? *text++ : '\0';
    const uint8_t frames = separator ? static_cast<uint8_t>(kclTimeFieldRead(text)) : 0;
    // Excess frames become seconds: 65 at 30 per second add 2 seconds and leave 5.
    if (frames >= framesPerSecond)
        KSCTimeOfDay::AddSeconds(frames / framesPerSecond);
    return frames % framesPerSecond;
}

KSCTimeOfDay& KSCTimeOfDay::operator=(const KSCTimeOfDay& other) {
    // The day flag is not copied, and the comparison below does not look at it either.
    SetFields(other.m_uHours, other.m_uMinutes, other.m_uSeconds);
    return *this;
}

bool KSCTimeOfDay::operator==(const KSCTimeOfDay& other) const {
    return m_uSeconds == other.m_uSeconds && m_uMinutes == other.m_uMinutes &&
           m_uHours == other.m_uHours;
}

void KSCTimeOfDay::total_seconds_to_TOD(uint32_t seconds) {
    SetFields(static_cast<uint8_t>(seconds / gknSecondsPerHour), seconds / 60 % 60, seconds % 60);
}

void KSCTimeOfDay::SetFields(uint8_t hours, uint8_t minutes, uint8_t seconds) {
    m_uHours = hours;
    m_uMinutes = minutes;
    m_uSeconds = seconds;
}

// 90000 seconds become 01:00:00 with the day flag set; further whole days are not counted.
void KSCTimeOfDay::Spread(uint64_t seconds) {
    total_seconds_to_TOD(seconds % gknSecondsPerDay);
    m_bDay = seconds >= gknSecondsPerDay;
}

uint32_t KSCTimeOfDay::Seconds() const {
    return TotalSeconds() + (m_bDay ? gknSecondsPerDay : 0);
}

void KSCTimeOfDay::AddSeconds(uint32_t seconds) {
    Spread(uint64_t{KSCTimeOfDay::Seconds()} + seconds);
}

void KSCTimeOfDay::SubSeconds(uint32_t seconds) {
    // Within the current minute no other field can change. Otherwise the total is split anew, so
    // 01:00:00 less 1 gives 00:59:59.
    if (seconds < m_uSeconds)
        m_uSeconds -= seconds;
    else if (seconds > Seconds())
        total_seconds_to_TOD(0);
    else
        Spread(Seconds() - seconds);
}

KSCTimeOfDay& KSCTimeOfDay::operator+=(const KSCTimeOfDay& other) {
    // Both totals leave out the day flags, so the new flag tells only about this sum.
    Spread(TotalSeconds() + other.TotalSeconds());
    return *this;
}

KSCTimeOfDay& KSCTimeOfDay::operator-=(const KSCTimeOfDay& other) {
    // Seconds go first, because each borrow enters the next field. 01:00:00 less 02:00:00 wraps to
    // 23:00:00 and sets the day flag.
    bool borrow = Subtract(m_uSeconds, other.m_uSeconds, 60);
    borrow = Subtract(m_uMinutes, other.m_uMinutes + borrow, 60);
    m_bDay |= Subtract(m_uHours, other.m_uHours + borrow, gknHoursPerDay);
    return *this;
}

// ---- With ticks ----

KSCMPEGTimeOfDay::KSCMPEGTimeOfDay(const KSCMPEGTime& time)
    : KSCTimeOfDay(time), m_uTicks(StreamTicks(time) % KSCMPEGClock::gknTicksPerSecond) {}

KSCMPEGTimeOfDay::KSCMPEGTimeOfDay(const KSCMPEGTimeCode& code, uint16_t delta)
    : KSCTimeOfDay(code), m_uTicks(code.GetFrames() * KSCMPEGClock::DeltaOrDefault(delta)) {}

KSCMPEGTimeOfDay::KSCMPEGTimeOfDay(const char* text, double picturesPerSecond)
    : KSCMPEGTimeOfDay(KSCMPEGTime(text, picturesPerSecond)) {
    // The stream's 33 bits of 90 kHz ticks span about 26.5 hours, so the time can run past a day.
    total_seconds_to_TOD(TotalSeconds() % gknSecondsPerDay);
}

uint16_t KSCMPEGTimeOfDay::GetMilliseconds() const {
    return static_cast<uint16_t>(m_uTicks / (KSCMPEGClock::gknTicksPerSecond / 1000));
}
