#include "common/kstc.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "common/ksdropframe.h"
#include "common/ksformat.h"
#include "common/ksstrnum.h"

namespace {

constexpr uint32_t gknRateUnit = 1000;

char FrameSeparator(char asked, bool dropFrame) {
    if (asked == ':' || asked == ';')
        return dropFrame ? ';' : ':';
    if (asked == '.' || asked == ',')
        return dropFrame ? ',' : '.';
    return asked;
}

// Takes the blanks and the digits at `text`.
uint32_t TakeNumber(const char*& text) {
    return kclStrToBaseValue32Next(text + std::strspn(text, " \t"), 10, &text);
}

}  // namespace

void KSCTimecode::Set(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames) {
    m_uHours = hours;
    m_uMinutes = minutes;
    m_uSeconds = seconds;
    m_uFrames = frames;
}

void KSCTimecode::Maximize() {
    Set(23, 59, 59, m_uFramesPerSecond - 1);
}

void KSCTimecode::Normalize() {
    m_uSeconds += m_uFrames / m_uFramesPerSecond;
    m_uFrames %= m_uFramesPerSecond;
    m_uMinutes += m_uSeconds / 60;
    m_uSeconds %= 60;
    m_uHours += m_uMinutes / 60;
    m_uMinutes %= 60;
    SkipDroppedLabels();
}

void KSCTimecode::SkipDroppedLabels() {
    if (m_bDropFrame && kclIsDroppingSecond(m_uMinutes, m_uSeconds))
        m_uFrames = std::max(m_uFrames, gknDroppedPerMinute);
}

uint32_t KSCTimecode::GetPacked() const {
    return m_uHours << 24 | m_uMinutes << 16 | m_uSeconds << 8 | m_uFrames;
}

void KSCTimecode::SetPacked(uint32_t packed) {
    Set(packed >> 24, packed >> 16 & 0xFF, packed >> 8 & 0xFF, packed & 0xFF);
}

void KSCTimecode::SetFrameRate(uint32_t rate) {
    m_uRate = std::max(rate, gknRateMin);
    m_bDropFrame = m_uRate % gknRateUnit != 0;
    m_uFramesPerSecond = m_uRate / gknRateUnit + (m_bDropFrame ? 1 : 0);
}

void KSCTimecode::ToFrameRate(uint32_t rate) {
    if (rate == m_uRate)
        return;
    const uint32_t count = GetTotalFrames();
    SetFrameRate(rate);
    SetTotalFrames(count);
}

uint32_t KSCTimecode::GetTotalFrames() const {
    const uint32_t minutes = m_uHours * 60 + m_uMinutes;
    const uint32_t labels = (minutes * 60 + m_uSeconds) * m_uFramesPerSecond + m_uFrames;
    return m_bDropFrame ? static_cast<uint32_t>(labels - kclDroppedBeforeMinute(minutes)) : labels;
}

void KSCTimecode::SetTotalFrames(uint32_t count) {
    const uint64_t labels =
        count + (m_bDropFrame ? kclDroppedBeforeFrame(count, m_uFramesPerSecond) : 0);
    const auto seconds = static_cast<uint32_t>(labels / m_uFramesPerSecond);
    Set(seconds / 3600, seconds / 60 % 60, seconds % 60,
        static_cast<uint32_t>(labels % m_uFramesPerSecond));
}

void KSCTimecode::Increment() {
    if (++m_uFrames < m_uFramesPerSecond)
        return;
    m_uFrames = 0;
    if (++m_uSeconds < 60)
        return;
    m_uSeconds = 0;
    if (++m_uMinutes >= 60) {
        m_uMinutes = 0;
        if (++m_uHours >= 24)
            m_uHours = 0;
    }
    SkipDroppedLabels();
}

void KSCTimecode::Decrement() {
    const uint32_t count = GetTotalFrames();
    if (count == 0)
        Maximize();
    else
        SetTotalFrames(count - 1);
}

KSCTimecode& KSCTimecode::operator++() {
    Increment();
    return *this;
}

KSCTimecode& KSCTimecode::operator--() {
    Decrement();
    return *this;
}

KSCTimecode KSCTimecode::operator++(int) {
    const KSCTimecode before = *this;
    Increment();
    return before;
}

KSCTimecode KSCTimecode::operator--(int) {
    const KSCTimecode before = *this;
    Decrement();
    return before;
}

uint32_t KSCTimecode::ToString(char* buffer, uint32_t size, char separator) const {
    return kclFormat(buffer, size, "%02u:%02u:%02u%c%02u", m_uHours, m_uMinutes, m_uSeconds,
                     FrameSeparator(separator, m_bDropFrame), m_uFrames);
}

KSCTimecode::operator KSCString() const {
    char text[32];
    ToString(text, sizeof text, ':');
    return text;
}

void KSCTimecode::FromString(const char* text) {
    Zero();
    if (!text)
        return;
    for (int field = 0; field < 3; ++field) {
        Set(m_uMinutes, m_uSeconds, TakeNumber(text), 0);
        if (*text == '\0' || *text++ != ':')
            break;
    }
    m_uFrames = TakeNumber(text);
    Normalize();
}

bool KSCTimecode::operator==(const KSCTimecode& other) const {
    if (m_uRate != other.m_uRate)
        return GetTotalFrames() == other.GetTotalFrames();
    return std::tie(m_uHours, m_uMinutes, m_uSeconds, m_uFrames) ==
           std::tie(other.m_uHours, other.m_uMinutes, other.m_uSeconds, other.m_uFrames);
}

std::weak_ordering KSCTimecode::operator<=>(const KSCTimecode& other) const {
    if (m_uRate != other.m_uRate)
        return GetTotalFrames() <=> other.GetTotalFrames();
    return GetPacked() <=> other.GetPacked();
}

KSCTimecode operator+(const KSCTimecode& left, const KSCTimecode& right) {
    KSCTimecode sum = left;
    sum.SetTotalFrames(left.GetTotalFrames() + right.GetTotalFrames());
    return sum;
}

KSCTimecode operator-(const KSCTimecode& left, const KSCTimecode& right) {
    const uint32_t count = left.GetTotalFrames();
    KSCTimecode difference = left;
    difference.SetTotalFrames(count - std::min(count, right.GetTotalFrames()));
    return difference;
}
