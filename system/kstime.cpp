/*
 * Reads the host clock as 32-bit ticks and as calendar time, waits, converts between ticks,
 * seconds and text, and writes times and dates into the caller's buffers. The waits turn their
 * unit into ticks and meet in `kclTimeTicksWait`, and the parsers of clock times meet in
 * `kclTimeStrToFSeconds`. Clock texts with optional fields or blinking separators are laid out by
 * `kclTimeHMSFToStr`. A date takes another path: `kclDateFormatGet` cuts a picture into runs and
 * hands each to a `DateWriter`, with names and default pictures from the string table. No function
 * here keeps state of its own between calls.
 */
#include "common/kstime.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "common/ksformat.h"
#include "common/kssrt.h"
#include "common/ksstrans.h"
#include "platform/ksclock.h"

namespace {

constexpr int gknTextWeekDays = 0xCA00;
constexpr int gknTextMonths = 0xCB00;
constexpr int gknTextDateFormat = 0xCC00;
constexpr int gknTextDateFormatAlternative = 0xCC01;

// Both limits keep a date within `gknDateTextSize`, whatever the string table holds.
constexpr uint32_t gknNameSize = 10;
constexpr uint32_t gknPictureSize = 32;

constexpr uint32_t gknMicrosecondsPerSecond = 1'000'000;
constexpr uint32_t gknTicksPerMillisecond = gknTicksPerSecond / 1000;

// The `separators2` argument of `kclTimeHMSFToStr`.
constexpr uint32_t Separators(char beforeSeconds, char beforeFrames) {
    // Through `uint8_t` first, or a character above 127 could sign-extend into the neighbouring
    // byte. A colon and a full stop give 0x3A2E.
    return uint32_t{static_cast<uint8_t>(beforeSeconds)} << 8 | static_cast<uint8_t>(beforeFrames);
}

// Cuts off the fraction and saturates. A negative value or a NaN fails the comparison and gives
// the largest `uint32_t`, just as a value that is too large does, since converting such values
// directly can be undefined behaviour.
uint32_t Truncate(double value) {
    constexpr uint32_t most = std::numeric_limits<uint32_t>::max();
    return value >= 0 && value < most ? static_cast<uint32_t>(value) : most;
}

std::tm LocalTime(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    return local;
}

std::tm LocalNow() {
    return LocalTime(KSCHostClock::Get().Calendar());
}

// The IDs run on from `firstID`, so December, index 11, is 0xCB0B. An index past the end gives an
// empty text rather than whatever string has the next ID.
uint32_t NameGet(char* out, uint32_t size, int firstID, uint32_t index, uint32_t count) {
    if (index >= count)
        return kclStrLimitCopy(out, "", size);
    return grKCLSRTable.Load(out, size, firstID + static_cast<int>(index));
}

// Writes the pieces of a date one after another.
class DateWriter {
public:
    // `tm_wday` counts from Sunday as 0 and `tm_mon` from January as 0, so the string table has to
    // hold its names in that order.
    DateWriter(char* out, const std::tm& date) : m_pOut(out), m_date(date) {
        kclDateWeekDayGet(m_weekDay, static_cast<uint32_t>(date.tm_wday), sizeof m_weekDay);
        kclDateMonthGet(m_month, static_cast<uint32_t>(date.tm_mon), sizeof m_month);
    }

    // Appends without a terminator, which only `Finish` writes; until then the buffer holds no C
    // string.
    void Literal(std::string_view text) { m_uLength += text.copy(m_pOut + m_uLength, text.size()); }

    // A run of one character of the picture.
    void Run(std::string_view run) {
        // One character is enough to choose by, because `kclDateFormatGet` passes runs of a single
        // repeated character, and never an empty one.
        switch (run[0]) {
        case 'd':
        case 'D':
            return NameOrNumber(run.size(), m_weekDay, m_date.tm_mday);
        case 'm':
        case 'M':
            return NameOrNumber(run.size(), m_month, m_date.tm_mon + 1);
        case 'y':
        case 'Y':
            return Year(run);
        default:
            return Literal(run);
        }
    }

    uint32_t Finish() {
        m_pOut[m_uLength] = '\0';
        return static_cast<uint32_t>(m_uLength);
    }

private:
    void Number(const char* format, int value) {
        // Room for two digits and the terminator: a day, a month, or one half of a four-digit
        // year.
        char digits[3];
        kclFormat(digits, sizeof digits, format, value);
        Literal(digits);
    }

    // Four letters give the full name, three its first three bytes, two a number with a leading
    // zero and one the plain number. A longer run uses up its fours first, so five letters on the
    // 7th give the name of the day followed by 7.
    void NameOrNumber(size_t letters, std::string_view name, int number) {
        for (; letters >= 4; letters -= 4)
            Literal(name);
        if (letters == 3)
            Literal(name.substr(0, 3));
        else if (letters > 0)
            Number(letters == 2 ? "%02u" : "%u", number);
    }

    // Takes four letters at a time for the whole year, then two for its last two digits, and
    // copies a single letter left over as it is. In 2024, `yyyy` gives 2024, `yy` gives 24 and
    // `yyy` gives 24y.
    void Year(std::string_view run) {
        const int year = 1900 + m_date.tm_year;
        while (run.size() >= 2) {
            const bool withCentury = run.size() >= 4;
            if (withCentury)
                Number("%02u", year / 100);
            Number("%02u", year % 100);
            run.remove_prefix(withCentury ? 4 : 2);
        }
        Literal(run);
    }

    char* m_pOut;
    size_t m_uLength = 0;
    std::tm m_date;
    char m_weekDay[gknNameSize];
    char m_month[gknNameSize];
};

}  // namespace

// ---- Ticks and waits ----

uint32_t kclTimeTicksGet() {
    // Keeps the low 32 bits, so the count wraps round to 0. Two counts can be subtracted but not
    // compared for order.
    return static_cast<uint32_t>(KSCHostClock::Get().Monotonic().count());
}

uint32_t kclTimeElapsedGet(uint32_t start) {
    // The unsigned difference is right across a wrap: a start of 0xFFFFFFF0 and a count of 0x10
    // give 32 ticks. Read as signed, a start that lies ahead of the clock is negative and gives 0,
    // as does one that lies 2^31 ticks or more back, until the count has gone all the way round.
    return static_cast<uint32_t>(std::max(static_cast<int32_t>(kclTimeTicksGet() - start), 0));
}

uint32_t kclTimeElapsedSecondsGet(uint32_t start) {
    return kclTimeTicksToSeconds(kclTimeElapsedGet(start));
}

double kclTimeElapsedFSecondsGet(uint32_t start) {
    return static_cast<double>(kclTimeElapsedGet(start)) / gknTicksPerSecond;
}

void kclTimeTicksWait(uint32_t ticks) {
    if (ticks > 0)
        KSCHostClock::Get().Sleep(std::chrono::microseconds(kclTimeTicksToMicroseconds(ticks)));
}

void kclTimeMSecWait(uint32_t milliseconds) {
    kclTimeTicksWait(kclTimeMSecToTicks(milliseconds));
}

void kclTimeSecondsWait(uint32_t seconds) {
    kclTimeTicksWait(kclTimeSecondsToTicks(seconds));
}

void kclTimeHalfSecondWait() {
    kclTimeTicksWait(gknTicksPerSecond / 2);
}

void kclTimeQuarterSecondWait() {
    kclTimeTicksWait(gknTicksPerSecond / 4);
}

void kclTimeTenthSecondWait() {
    kclTimeTicksWait(gknTicksPerSecond / 10);
}

void kclTimeMillisecondWait() {
    kclTimeTicksWait(gknTicksPerMillisecond);
}

void kclDelay(uint32_t count) {
    // `volatile` obliges the compiler to carry out each step; it could otherwise drop a loop that
    // has no effect. How long this takes depends on the processor, unlike the waits above.
    for (volatile uint32_t left = count; left > 0;)
        left = left - 1;
}

// ---- Conversions ----

uint32_t kclTimeMSecToTicks(uint32_t milliseconds) {
    // Only the low 16 bits count, so 70000 ms is taken as 4464 ms, in `kclTimeMSecWait` too.
    return (milliseconds & 0xFFFF) * gknTicksPerMillisecond;
}

uint32_t kclTimeSecondsToTicks(uint32_t seconds) {
    // Takes the low 16 bits as well, and multiplies as `double` so that a product past 32 bits
    // ends at the largest tick count instead of wrapping.
    return Truncate(static_cast<double>(seconds & 0xFFFF) * gknTicksPerSecond);
}

uint32_t kclTimeTicksToSeconds(uint32_t ticks) {
    return ticks / gknTicksPerSecond;
}

uint32_t kclTimeTicksToMicroseconds(uint32_t ticks) {
    // The product needs 64 bits: it no longer fits in 32 from 4295 ticks on.
    return static_cast<uint32_t>(uint64_t{ticks} * gknMicrosecondsPerSecond / gknTicksPerSecond);
}

// Reads up to four fields set apart by colons. The first two colons each multiply what came before
// by 60 and add the next field; the third adds hundredths. `1:02:03:50` goes through 1, 62 and
// 3723 to 3723.5, while `2:30` ends at 150. Null gives 0.
double kclTimeStrToFSeconds(const char* text) {
    if (!text)
        return 0;
    double seconds = kclStrToFloatNext(text, &text);
    for (int colon = 1; colon <= 3 && *text == ':'; ++colon) {
        const double field = kclStrToFloatNext(text + 1, &text);
        seconds = colon < 3 ? seconds * 60 + field : seconds + field / 100;
    }
    return seconds;
}

uint32_t kclTimeStrToSeconds(const char* text) {
    return Truncate(kclTimeStrToFSeconds(text) + 0.5);
}

uint32_t kclTimeStrToTicks(const char* text) {
    return Truncate(kclTimeStrToFSeconds(text) * gknTicksPerSecond + 0.5);
}

// ---- Times as text ----

uint32_t kclTimeUSecToStr(char* out, uint32_t size, uint32_t microseconds) {
    return kclFormat(out, size, "%u.%06u", microseconds / gknMicrosecondsPerSecond,
                     microseconds % gknMicrosecondsPerSecond);
}

uint32_t kclTimeHMSFToStr(char* out, uint32_t hours, uint32_t minutes, uint32_t seconds,
                          uint32_t frames, uint32_t separators1, uint32_t separators2) {
    const auto byte = [](uint32_t value) { return value & 0xFF; };
    // Blinking turns the separators into spaces in odd seconds, even where the seconds are not
    // shown, and so keeps the width of the text.
    const bool blank = (separators1 & keTimeBlink) && seconds % 2 != 0;
    const auto shown = [&](uint32_t separator) { return blank ? uint32_t{' '} : separator; };
    // A missing separator after the hours becomes a colon, whereas a zero in `separators2` drops
    // its field. Without one before the seconds, the frames are left out too.
    const uint32_t afterHours = byte(separators1) ? byte(separators1) : uint32_t{':'};
    const uint32_t beforeSeconds = byte(separators2 >> 8);
    const uint32_t beforeFrames = byte(separators2);

    const char* pad = "";
    if (byte(hours) < 10 && (separators1 & (keTimeZeroPad | keTimeBlankPad)))
        pad = separators1 & keTimeZeroPad ? "0" : " ";
    // Each format reads a prefix of the one argument list below, so the order of the arguments has
    // to suit all three.
    const char* format = !beforeSeconds  ? "%s%u%c%02u"
                         : !beforeFrames ? "%s%u%c%02u%c%02u"
                                         : "%s%u%c%02u%c%02u%c%02u";
    return kclFormat(out, gknTimeTextSize, format, pad, byte(hours), shown(afterHours),
                     byte(minutes), shown(beforeSeconds), byte(seconds), shown(beforeFrames),
                     std::min(byte(frames), 99U));
}

uint32_t kclTimeToStr(char* out, std::time_t time) {
    const std::tm local = LocalTime(time);
    return kclTimeHMSFToStr(out, local.tm_hour, local.tm_min, local.tm_sec, 0, ':',
                            Separators(':', 0));
}

uint32_t kclTimeGet(char* out) {
    return kclTimeToStr(out, KSCHostClock::Get().Calendar());
}

// Pads the hours, which `kclTimeToStr` does not: 9:05:07 there is 09:05:07 here.
uint32_t kclTimeParamGet(char* out) {
    const std::tm now = LocalNow();
    return kclFormat(out, gknTimeTextSize, "%02u:%02u:%02u", now.tm_hour, now.tm_min, now.tm_sec);
}

uint32_t kclTimeFormatGet(char* out, const trKCLTimeFormat* format) {
    const trKCLTimeFormat rules = format ? *format : trKCLTimeFormat{};
    const std::tm now = LocalNow();
    const char separator = rules.separator ? rules.separator : ':';
    // Maps 0 to 12, 12 to 12 and 13 to 1.
    const int hours = rules.clock24Hours ? now.tm_hour : (now.tm_hour + 11) % 12 + 1;
    uint32_t afterHours = static_cast<uint8_t>(separator);
    if (!rules.steadySeparators)
        afterHours |= keTimeBlink;

    char time[gknTimeTextSize];
    kclTimeHMSFToStr(time, hours, now.tm_min, now.tm_sec, 0, afterHours,
                     Separators(rules.noSeconds ? '\0' : separator, 0));
    if (rules.clock24Hours)
        return kclStrLimitCopy(out, time, gknTimeTextSize);

    const bool morning = now.tm_hour < 12;
    char suffix[sizeof rules.amText];
    if (kclStrLimitCopy(suffix, morning ? rules.amText : rules.pmText, sizeof suffix) == 0)
        kclStrLimitCopy(suffix, morning ? "AM" : "PM", sizeof suffix);
    return kclFormat(out, gknTimeTextSize, "%s %s", time, suffix);
}

// Negative input and NaN count as 0. The hours stop at 99 while the minutes and seconds go on, so
// 360060 seconds, or 100 hours and a minute, give 99:01:00.00.
uint32_t kclTimeFSecondsToStr(char* out, double seconds) {
    double wholePart = 0;
    const double fraction = std::modf(seconds > 0 ? seconds : 0, &wholePart);
    const uint32_t whole = Truncate(wholePart);
    // The hundredths come from thousandths, because 0.29 * 100 falls just below 29 in a `double`,
    // whereas 0.29 * 1000 gives 290 and so 29.
    return kclTimeHMSFToStr(out, std::min(whole / 3600, 99U), whole / 60 % 60, whole % 60,
                            Truncate(fraction * 1000) / 10, uint32_t{':'} | keTimeZeroPad,
                            Separators(':', '.'));
}

uint32_t kclTimeTicksToStr(char* out, uint32_t ticks) {
    // Half a tick keeps an exact hundredth, such as 1.15, from falling just below itself.
    return kclTimeFSecondsToStr(out, (ticks + 0.5) / gknTicksPerSecond);
}

// ---- Dates ----

uint32_t kclDateWeekDayGet(char* out, uint32_t index, uint32_t size) {
    return NameGet(out, size, gknTextWeekDays, index, 7);
}

uint32_t kclDateMonthGet(char* out, uint32_t index, uint32_t size) {
    return NameGet(out, size, gknTextMonths, index, 12);
}

uint32_t kclDateFormatDefaultGet(char* out, uint32_t size, boolean_t alternative) {
    return grKCLSRTable.Load(out, size,
                             alternative ? gknTextDateFormatAlternative : gknTextDateFormat);
}

uint32_t kclDateFormatGet(char* out, const char* picture, boolean_t alternative) {
    if (!out)
        return 0;
    char defaultPicture[gknPictureSize];
    if (!picture || *picture == '\0') {
        kclDateFormatDefaultGet(defaultPicture, sizeof defaultPicture, alternative);
        picture = defaultPicture;
    }

    DateWriter writer(out, LocalNow());
    // Each pass uses up at least one character. On 5 March, `d "of" mm` is written as 5, a space,
    // the quoted word, a space and 03.
    for (std::string_view rest = picture; !rest.empty();) {
        if (rest[0] == '"') {
            // Without a closing quote `find` gives `npos`, and the literal takes all that is left.
            // Adding two for the quotes would then go one past the end, hence the `min` below.
            const std::string_view literal = rest.substr(1, rest.find('"', 1) - 1);
            writer.Literal(literal);
            rest.remove_prefix(std::min(literal.size() + 2, rest.size()));
        } else {
            const std::string_view run = rest.substr(0, rest.find_first_not_of(rest[0]));
            writer.Run(run);
            rest.remove_prefix(run.size());
        }
    }
    return writer.Finish();
}

// ---- Sector times ----

uint8_t* kclSectorStrToTime(uint8_t time[3], const char* text, uint32_t framesPerSecond) {
    uint64_t minutes = 0;
    uint64_t seconds = 0;
    uint64_t frames = 0;
    // Each new field pushes the earlier ones towards the minutes, so a short text fills up from
    // the right: `12:34` is 12 seconds and 34 frames. Null text leaves all three at 0.
    for (int field = 0; text && field < 3; ++field) {
        minutes = seconds;
        seconds = frames;
        frames = kclStrToBaseValue32Next(text, 10, &text);
        text = *text == ':' ? text + 1 : nullptr;
    }
    // Surplus frames carry into the seconds, and those into the minutes below: `90` at 75 frames a
    // second becomes 00:01:15. A rate of 0 skips the carry, and with it a division by zero.
    if (framesPerSecond > 0) {
        seconds += frames / framesPerSecond;
        frames %= framesPerSecond;
    }
    // The minutes have no higher field to carry into, so they stop at the most that a byte holds.
    time[0] = static_cast<uint8_t>(std::min<uint64_t>(minutes + seconds / 60, 255));
    time[1] = static_cast<uint8_t>(seconds % 60);
    time[2] = static_cast<uint8_t>(frames);
    return time;
}

uint32_t kclSectorTimeToStr(char* out, uint32_t size, const uint8_t time[3]) {
    return kclFormat(out, size, "%02u:%02u:%02u", time[0], time[1], time[2]);
}
