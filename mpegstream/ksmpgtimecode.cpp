/*
 * Converts time codes between fields, a packed word, binary-coded decimal, text and 90 kHz ticks.
 * KSCMPEGTimeCode is the hub: the packed word is built from it and printed through it, and ticks
 * become frame numbers in it. Frame numbers and frame counts differ when drop-frame counting is
 * on, so the two directions add and subtract the skipped numbers. Text that is to become ticks is
 * first counted in frames by KSCMPEGTCString.
 */
#include "common/ksmpgtimecode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "common/ksdropframe.h"

namespace {

constexpr uint32_t gknTicksPerSecond = KSCMPEGClock::gknTicksPerSecond;
constexpr uint32_t gknMSB32PerSecond = gknTicksPerSecond / 2;
constexpr uint32_t gknFramesPerSecond = 30;

// Put masks before it shifts, so a value too large for its field loses its high bits and cannot
// spill into the neighbour.
struct trPackField {
    uint32_t shift;
    uint32_t mask;

    constexpr uint32_t Put(uint32_t value) const { return (value & mask) << shift; }
    constexpr uint8_t Get(uint32_t word) const { return word >> shift & mask; }
};

// The fields lie side by side from bit 8 up: hours, minutes, marker, seconds, pictures. 01:02:03
// with frame 4 packs to 0x10384100. There is no bit for drop-frame counting, so that flag is lost
// in a pack.
constexpr trPackField gknPackPictures{26, 0x3F};
constexpr trPackField gknPackSeconds{20, 0x3F};
constexpr trPackField gknPackMarker{19, 1};
constexpr trPackField gknPackMinutes{13, 0x3F};
constexpr trPackField gknPackHours{8, 0x1F};

uint8_t FramesPerSecondOrDefault(KSCMPEGClock::teMPEGPictureRate rate) {
    const uint32_t frames = KSCMPEGClock::FramesPerSecond(rate);
    return frames != 0 ? frames : gknFramesPerSecond;
}

double RateOrDefault(double picturesPerSecond) {
    // NaN fails the comparison too, so it gets the default like 0 and negative rates.
    return picturesPerSecond > 0 ? picturesPerSecond : gknFramesPerSecond;
}

// The whole part of a number that is not negative, modulo 2^32.
uint32_t LowWordOf(double number) {
    return std::isfinite(number) ? static_cast<uint32_t>(std::fmod(number, KSCUINT64::_2_EXP_32))
                                 : 0;
}

// Counts one up, and answers whether the field wrapped to 0.
bool Step(uint8_t& field, uint32_t base) {
    // A field already past its base also goes to 0, as 31 does with base 30.
    field = field + 1u < base ? field + 1 : 0;
    return field == 0;
}

struct trTextTime {
    uint64_t seconds = 0;
    uint32_t frames = 0;
    bool hasFrames = false;
};

// Gathers up to three fields in base 60, so "1:02:03" grows as 1, 62, 3723 and "10:20" is 620
// seconds. Frames are read only if a separator follows the third field.
trTextTime ReadTextTime(const char* text) {
    trTextTime time;
    for (int field = 0; field < 3; ++field, ++text) {
        time.seconds = time.seconds * 60 + kclTimeFieldRead(text);
        // strchr also finds the terminating null, so the end of the text has to be tested first.
        if (!*text || !std::strchr(":;/.,", *text))
            return time;
    }
    time.frames = kclTimeFieldRead(text);
    time.hasFrames = true;
    return time;
}

}  // namespace

// ---- The record ----

KSCTC::KSCTC(uint32_t totalSeconds) {
    SecondsAdd(totalSeconds % KSCTimeOfDay::gknSecondsPerDay);
}

uint32_t KSCTC::Seconds() const {
    return (hours * 60u + minutes) * 60 + seconds;
}

// The frames stay as they are; only the three clock fields are replaced.
void KSCTC::SecondsAdd(uint32_t count) {
    const KSCTimeOfDay sum(Seconds() + count);
    seconds = sum.GetSeconds();
    minutes = sum.GetMinutes();
    hours = sum.GetHours();
}

// ---- The time code ----

KSCMPEGTimeCode::KSCMPEGTimeCode(const KSCMPEGTCPack& pack) : KSCMPEGTimeCode(pack.GetFields()) {}

KSCMPEGTimeCode::KSCMPEGTimeCode(const KSCTC& tc)
    : KSCTimeOfDay(tc.hours, tc.minutes, tc.seconds), m_uFrames(tc.frames) {}

KSCMPEGTimeCode::KSCMPEGTimeCode(const KSCBCDTimeCode& bcd)
    : KSCTimeOfDay(bcd), m_uFrames(bcd.GetFrames()) {}

// The ticks of a time of day are what is left below a whole second, so dividing by the ticks per
// frame gives the frame within that second.
KSCMPEGTimeCode::KSCMPEGTimeCode(const KSCMPEGTimeOfDay& tod, uint16_t delta)
    : KSCTimeOfDay(tod), m_uFrames(tod.GetTicks() / KSCMPEGClock::DeltaOrDefault(delta)) {}

KSCMPEGTimeCode::KSCMPEGTimeCode(const KSCMPEGTime& time, uint16_t delta)
    : KSCMPEGTimeCode(KSCMPEGTimeOfDay(time), delta) {
    m_bDropFrame =
        delta == KSCMPEGClock::DELTA_29_97 && kclIsDroppingSecond(GetMinutes(), GetSeconds());
    // Numbers below gknDroppedPerMinute do not exist in a dropping second, so a lower result is
    // raised to the first one that does.
    if (m_bDropFrame)
        m_uFrames = std::max<uint8_t>(m_uFrames, gknDroppedPerMinute);
}

KSCMPEGTimeCode::KSCMPEGTimeCode(uint32_t frameCount, boolean_t dropFrame)
    : m_bDropFrame(dropFrame) {
    // Adding the skipped numbers gives a number that splits evenly by 30. If 2 are skipped before
    // frame 1800, the number is 1802, which reads as 00:01:00 with frame 2. Times past a day wrap
    // below.
    const uint64_t number =
        frameCount + (dropFrame ? kclDroppedBeforeFrame(frameCount, gknFramesPerSecond) : 0);
    total_seconds_to_TOD(number / gknFramesPerSecond % gknSecondsPerDay);
    m_uFrames = number % gknFramesPerSecond;
}

KSCMPEGTimeCode::KSCMPEGTimeCode(const char* text) {
    char separator = '\0';
    m_uFrames = ReadWithFrames(text, gknFramesPerSecond, separator);
    // The separator before the frames carries the flag: a comma or semicolon means drop-frame, a
    // point or colon does not.
    m_bDropFrame = separator == ',' || separator == ';';
}

// The text goes through ticks and back, so the drop-frame flag follows from delta and the
// resulting second, not from the separator in the text.
KSCMPEGTimeCode::KSCMPEGTimeCode(const char* text, uint16_t delta)
    : KSCMPEGTimeCode(
          KSCMPEGTime(text, double{gknTicksPerSecond} / KSCMPEGClock::DeltaOrDefault(delta)),
          delta) {}

uint32_t KSCMPEGTimeCode::Frames() const {
    return FramesAt(gknFramesPerSecond);
}

uint32_t KSCMPEGTimeCode::FramesAt(uint32_t framesPerSecond) const {
    // This undoes the adding in the frame count constructor: 00:01:00 with frame 2 is number 1802
    // at 30 frames per second, less the numbers dropped before minute 1.
    const uint64_t dropped = m_bDropFrame ? kclDroppedBeforeMinute(TotalMinutes()) : 0;
    return static_cast<uint32_t>(TotalSeconds() * framesPerSecond + m_uFrames - dropped);
}

// The high byte separates hours, minutes and seconds; the low byte stands before the frames. A
// slash in the high byte turns into a colon, and then a slash in the low byte does too, so "/;"
// becomes ":;". Any other high byte returns the format unchanged.
uint16_t KSCMPEGTimeCode::TimeFmtGet(uint16_t format) const {
    if (format >> 8 != '/')
        return format;
    const uint8_t second = format & 0xFF;
    return ':' << 8 | (second == '/' ? ':' : second);
}

// Writes 12 bytes, the last of them the null, so the buffer must have room for "01:02:03:04" and
// its end. The returned separators do not show the comma that a drop-frame code forces.
uint16_t KSCMPEGTimeCode::Str(char* buffer, uint16_t format) const {
    const uint16_t separators = TimeFmtGet(format);
    const auto write = [&](uint32_t value, uint32_t after) {
        *buffer++ = static_cast<char>('0' + value / 10 % 10);
        *buffer++ = static_cast<char>('0' + value % 10);
        *buffer++ = static_cast<char>(after);
    };
    write(GetHours(), separators >> 8);
    write(GetMinutes(), separators >> 8);
    // The comma lets the text constructor recognize a drop-frame code when it reads this string.
    write(GetSeconds(), m_bDropFrame ? ',' : separators & 0xFF);
    write(m_uFrames, '\0');
    return separators;
}

// ---- The packed word ----

KSCMPEGTCPack::KSCMPEGTCPack(const KSCMPEGTimeCode& code)
    : m_uWord(gknPackPictures.Put(code.GetFrames()) | gknPackSeconds.Put(code.GetSeconds()) |
              gknPackMarker.Put(1) | gknPackMinutes.Put(code.GetMinutes()) |
              gknPackHours.Put(code.GetHours())) {}

KSCMPEGTCPack::KSCMPEGTCPack(const KSCBCDTimeCode& bcd) : KSCMPEGTCPack(KSCMPEGTimeCode(bcd)) {}

KSCMPEGTCPack::KSCMPEGTCPack(const KSCMPEGTime& time, uint16_t delta)
    : KSCMPEGTCPack(KSCMPEGTimeCode(time, delta)) {}

KSCMPEGTCPack::KSCMPEGTCPack(const char* text, uint16_t delta)
    : KSCMPEGTCPack(KSCMPEGTimeCode(text, delta)) {}

// Neither the marker nor the ranges are checked, so a 6-bit field can come out as high as 63.
KSCTC KSCMPEGTCPack::GetFields() const {
    KSCTC tc;
    tc.frames = gknPackPictures.Get(m_uWord);
    tc.seconds = gknPackSeconds.Get(m_uWord);
    tc.minutes = gknPackMinutes.Get(m_uWord);
    tc.hours = gknPackHours.Get(m_uWord);
    return tc;
}

KSCMPEGTCPack KSCMPEGTCPack::Next(KSCMPEGClock::teMPEGPictureRate rate) const {
    KSCTC tc = GetFields();
    // The && chain is the carry: a higher field steps only when the one below wrapped to 0. The
    // last frame of 23:59:59 therefore leads to 00:00:00 with frame 0.
    if (Step(tc.frames, FramesPerSecondOrDefault(rate)) && Step(tc.seconds, 60) &&
        Step(tc.minutes, 60))
        Step(tc.hours, 24);
    return KSCMPEGTCPack(KSCMPEGTimeCode(tc));
}

uint16_t KSCMPEGTCPack::Str(char* buffer, uint16_t format) const {
    return KSCMPEGTimeCode(*this).Str(buffer, format);
}

// ---- Binary-coded decimal ----

KSCBCDTimeCode::KSCBCDTimeCode(uint8_t seconds, uint8_t minutes, uint8_t hours, uint8_t frames,
                               KSCMPEGClock::teMPEGPictureRate rate, uint32_t)
    : KSCTimeOfDay(hours, minutes, seconds),
      m_uFrames(frames),
      m_uFramesPerSecond(FramesPerSecondOrDefault(rate)) {}

KSCBCDTimeCode::KSCBCDTimeCode(const char* text, KSCMPEGClock::teMPEGPictureRate rate)
    : m_uFramesPerSecond(FramesPerSecondOrDefault(rate)) {
    char separator = '\0';
    m_uFrames = ReadWithFrames(text, m_uFramesPerSecond, separator);
}

KSCBCDTimeCode::KSCBCDTimeCode(const KSCMPEGTimeCode& code)
    : KSCTimeOfDay(code), m_uFrames(code.GetFrames()), m_uFramesPerSecond(gknFramesPerSecond) {}

uint32_t KSCBCDTimeCode::Frames(boolean_t) const {
    return TotalSeconds() * gknFramesPerSecond + m_uFrames;
}

// Writes four bytes, frames first and hours last, with the tens in the high half: 45 becomes 0x45.
void KSCBCDTimeCode::MakeBCDString(uint8_t* out) const {
    for (const uint8_t value : {m_uFrames, GetSeconds(), GetMinutes(), GetHours()})
        *out++ = static_cast<uint8_t>(value / 10 << 4 | value % 10);
}

// Reads the order that MakeBCDString writes. Digits above 9 are not refused, so 0x4F loads as 55,
// and the frame rate held here does not change.
void KSCBCDTimeCode::LoadBCDString(const uint8_t* in) {
    std::array<uint8_t, gknBCDSize> values{};
    std::transform(in, in + gknBCDSize, values.begin(),
                   [](uint8_t byte) { return (byte >> 4) * 10 + (byte & 0x0F); });
    const auto [frames, seconds, minutes, hours] = values;
    m_uFrames = frames;
    SetFields(hours, minutes, seconds);
}

KSCBCDTimeCode& KSCBCDTimeCode::operator++() {
    if (Step(m_uFrames, m_uFramesPerSecond))
        KSCTimeOfDay::operator++();
    return *this;
}

KSCBCDTimeCode& KSCBCDTimeCode::operator--() {
    if (m_uFrames == 0) {
        // One past the last number, because the decrement below applies in both cases: at 25
        // frames per second, 0 becomes 25 and then 24.
        m_uFrames = m_uFramesPerSecond;
        KSCTimeOfDay::operator--();
    }
    --m_uFrames;
    return *this;
}

// ---- Text ----

double KSCMPEGTCString::FSeconds(double picturesPerSecond) const {
    const trTextTime time = ReadTextTime(m_pText);
    // "00:00:01:15" at 30 pictures per second gives 1.5; text without a frame field gives whole
    // seconds.
    return static_cast<double>(time.seconds) + time.frames / RateOrDefault(picturesPerSecond);
}

uint32_t KSCMPEGTCString::TotalFrames(double picturesPerSecond) const {
    const trTextTime time = ReadTextTime(m_pText);
    // The rate is rounded to whole frames, so 29.97 counts as 30 and "00:00:02:05" gives 65. Text
    // without a frame field gives 0, whatever its seconds.
    const uint32_t perSecond = LowWordOf(RateOrDefault(picturesPerSecond) + 0.5);
    return time.hasFrames ? static_cast<uint32_t>(time.seconds * perSecond + time.frames) : 0;
}

// Answers 1 if this text is the earlier one and 0 otherwise, so equal and later times look the
// same.
int KSCMPEGTCString::Compare(const char* other) const {
    return KSCMPEGTimeCode(m_pText).Frames() < KSCMPEGTimeCode(other).Frames();
}

// ---- 90 kHz times ----

KSCMPEGTime::KSCMPEGTime(const KSCMPEGTimeCode& code, uint16_t delta) {
    const uint32_t ticks = KSCMPEGClock::DeltaOrDefault(delta);
    // Rounded to the nearest: 3003 ticks per frame give 30 frames per second, where plain division
    // would give 29. The product below is taken in 64 bits before it is cut to the stream's range.
    const uint32_t framesPerSecond = (gknTicksPerSecond + ticks / 2) / ticks;
    m_uTicks = uint64_t{code.FramesAt(framesPerSecond)} * ticks & gknTicksMask;
}

KSCMPEGTime::KSCMPEGTime(const KSCMPEGTCPack& pack, uint16_t delta)
    : KSCMPEGTime(KSCMPEGTimeCode(pack), delta) {}

KSCMPEGTime::KSCMPEGTime(const char* text, double picturesPerSecond) {
    const double frames = KSCMPEGTCString(text).TotalFrames(picturesPerSecond);
    // Works in units of two ticks: 30 frames at 30 pictures per second are 45000 units. A result
    // past 32 bits wraps.
    FromMSB32(LowWordOf(frames * gknMSB32PerSecond / RateOrDefault(picturesPerSecond)));
}

KSCTC KSCMPEGTime::Get_tTC(uint16_t delta) const {
    // A delta of 0 or 1 would halve to 0 and divide by zero below, so it is replaced by DELTA_30.
    const uint32_t halfDelta = (delta < 2 ? KSCMPEGClock::DELTA_30 : delta) / 2;
    KSCTC tc(ToMSB32() / gknMSB32PerSecond);
    tc.frames = static_cast<uint8_t>(ToMSB32() % gknMSB32PerSecond / halfDelta);
    return tc;
}

uint16_t KSCMPEGTime::Str(char* buffer, uint16_t format, uint16_t delta) const {
    return KSCMPEGTimeCode(*this, delta).Str(buffer, format);
}
