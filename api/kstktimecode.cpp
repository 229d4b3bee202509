#include "api/kstktimecode.h"

#include <cstdlib>
#include <cstring>
#include <tuple>

#include "apiutil/kstkconvert.h"
#include "common/ksformat.h"
#include "common/kstc.h"

namespace {

constexpr unsigned int gknRateUnit = 1000;  // one frame a second
constexpr unsigned int gknRatePAL = 25000;

struct trDropFrameRate {
    unsigned int whole;
    unsigned int counted;
};

constexpr trDropFrameRate gkaDropFrameRates[] = {
    {24000, 23976}, {gknRatePAL, gknRatePAL}, {30000, 29970}, {50000, 50000}, {60000, 59940},
};

unsigned int ReadNumber(const char* text) {
    return static_cast<unsigned int>(std::strtol(text, nullptr, 10));
}

// At its own rate if it has one.
KSTKCTimeCodeEx WithRate(const KSTKCTimeCode& code, unsigned int otherwise) {
    return {code, code.HasFrameRate() ? code.GetFrameRate() : otherwise};
}

KSTKCTimeCodeEx SameFrameAt(const KSTKCTimeCodeEx& code, unsigned int rate) {
    KSTKCTimeCodeEx result({}, rate);
    result.SetTotalFrames(code.GetTotalFrames());
    return result;
}

}  // namespace

// ---- KSTKCTimeCode ----

void KSTKCTimeCode::Copy(const KSTKCTimeCode& other) {
    other.TimeCodeValues(m_uFrames, m_uSeconds, m_uMinutes, m_uHours);
}

KSTKCTimeCode& KSTKCTimeCode::operator=(const KSTKCTimeCode& other) {
    Copy(other);
    return *this;
}

void KSTKCTimeCode::SetTimeCodeValues(unsigned int frames, unsigned int seconds,
                                      unsigned int minutes, unsigned int hours) {
    m_uHours = hours;
    m_uMinutes = minutes;
    m_uSeconds = seconds;
    m_uFrames = frames;
}

void KSTKCTimeCode::GetTimeCodeValues(unsigned int& frames, unsigned int& seconds,
                                      unsigned int& minutes, unsigned int& hours) const {
    hours = m_uHours;
    minutes = m_uMinutes;
    seconds = m_uSeconds;
    frames = m_uFrames;
}

void KSTKCTimeCode::TimeCodeValues(unsigned int& frames, unsigned int& seconds,
                                   unsigned int& minutes, unsigned int& hours) const {
    GetTimeCodeValues(frames, seconds, minutes, hours);
}

void KSTKCTimeCode::FromString(const char* text) {
    SetTimeCodeValues(0, 0, 0, 0);
    if (!text)
        return;
    for (int field = 0; field < 3; ++field) {
        SetTimeCodeValues(0, ReadNumber(text), m_uSeconds, m_uMinutes);
        text += std::strspn(text, "0123456789");
        if (*text == '\0' || *text++ != ':')
            break;
    }
    m_uFrames = ReadNumber(text);
}

unsigned int KSTKCTimeCode::ToString(char* buffer, unsigned int size, char separator) const {
    return kclFormat(buffer, size, "%02u:%02u:%02u%c%02u", m_uHours, m_uMinutes, m_uSeconds,
                     separator, m_uFrames);
}

unsigned long long KSTKCTimeCode::GetTotalSeconds() const {
    return (m_uHours * 60ULL + m_uMinutes) * 60 + m_uSeconds;
}

std::weak_ordering KSTKCTimeCode::Compare(const KSTKCTimeCode& other) const {
    if (!HasFrameRate() && !other.HasFrameRate())
        return std::tuple(GetTotalSeconds(), m_uFrames) <=>
               std::tuple(other.GetTotalSeconds(), other.m_uFrames);
    return WithRate(*this, other.GetFrameRate()).GetTimecode() <=>
           WithRate(other, GetFrameRate()).GetTimecode();
}

// ---- KSTKCTimeCodeEx ----

KSTKCTimeCodeEx::KSTKCTimeCodeEx(const KSTKCTimeCode& other, unsigned int frameRate)
    : KSTKCTimeCode(other) {
    SetFrameRate(frameRate);
}

KSTKCTimeCodeEx& KSTKCTimeCodeEx::operator=(const KSTKCTimeCode& other) {
    return *this = WithRate(other, m_uFrameRate);
}

KSTKCTimeCodeEx& KSTKCTimeCodeEx::operator=(const KSCTimecode& code) {
    SetTimeCodeValues(code.GetFrames(), code.GetSeconds(), code.GetMinutes(), code.GetHours());
    m_uFrameRate = code.GetFrameRate();
    return *this;
}

KSCTimecode KSTKCTimeCodeEx::GetTimecode() const {
    unsigned int frames, seconds, minutes, hours;
    GetTimeCodeValues(frames, seconds, minutes, hours);
    KSCTimecode code(hours, minutes, seconds, frames);
    code.SetFrameRate(m_uFrameRate);
    return code;
}

void KSTKCTimeCodeEx::SetFrameRate(unsigned int rate) {
    KSCTimecode code = GetTimecode();
    code.SetFrameRate(rate);
    *this = code;
}

boolean_t KSTKCTimeCodeEx::IsDropFrameCounting() const {
    return GetTimecode().IsDropFrame();
}

unsigned long KSTKCTimeCodeEx::GetTotalFrames() const {
    return GetTimecode().GetTotalFrames();
}

void KSTKCTimeCodeEx::SetTotalFrames(unsigned long count) {
    KSCTimecode code = GetTimecode();
    code.SetTotalFrames(kclApiToKSCWord(count));
    *this = code;
}

void KSTKCTimeCodeEx::FromString(const char* text) {
    KSCTimecode code = GetTimecode();
    code.FromString(text);
    *this = code;
}

unsigned int KSTKCTimeCodeEx::ToString(char* buffer, unsigned int size, char separator) const {
    return GetTimecode().ToString(buffer, size, separator);
}

KSTKCTimeCodeEx KSTKCTimeCodeEx::operator+(const KSTKCTimeCodeEx& other) const {
    return KSTKCTimeCodeEx(GetTimecode() + other.GetTimecode());
}

KSTKCTimeCodeEx KSTKCTimeCodeEx::operator-(const KSTKCTimeCodeEx& other) const {
    return KSTKCTimeCodeEx(GetTimecode() - other.GetTimecode());
}

// ---- KSTKCTimeCodeControlled ----

unsigned int KSTKCTimeCodeControlled::ConvertToDropFrameRate(unsigned int rate) {
    if (rate % gknRateUnit != 0)
        return rate;
    for (const auto& [whole, counted] : gkaDropFrameRates) {
        if (whole == rate)
            return counted;
    }
    return 0;
}

unsigned int KSTKCTimeCodeControlled::GetUserFrameRate(unsigned int rate) const {
    if (m_bDropFrameCounting)
        return ConvertToDropFrameRate(rate);
    return (rate + gknRateUnit - 1) / gknRateUnit * gknRateUnit;
}

bool KSTKCTimeCodeControlled::IsCountedAsByUser(const KSTKCTimeCodeEx& code) const {
    return code.GetFrameRate() == gknRatePAL ||
           (code.IsDropFrameCounting() != FALSE) == m_bDropFrameCounting;
}

KSTKCTimeCodeEx KSTKCTimeCodeControlled::ConvertToUserTimeUnits(const KSTKCTimeCodeEx& code) const {
    return IsCountedAsByUser(code) ? code
                                   : SameFrameAt(code, GetUserFrameRate(code.GetFrameRate()));
}

KSTKCTimeCodeEx KSTKCTimeCodeControlled::ConvertToUserTimeUnits(const KSTKCTimeCode& code,
                                                                unsigned int rate) const {
    return WithRate(code, GetUserFrameRate(rate));
}

KSTKCTimeCodeEx KSTKCTimeCodeControlled::ConvertFromUserTimeUnits(const KSTKCTimeCode& code,
                                                                  unsigned int rate) const {
    const KSTKCTimeCodeEx labelled = WithRate(code, rate);
    if (code.HasFrameRate() || IsCountedAsByUser(labelled))
        return labelled;
    return SameFrameAt({code, GetUserFrameRate(rate)}, rate);
}
