// Ticks, waits, and times and dates as text. Any thread may call these.
#pragma once

#include <ctime>

#include "common/kstypes.h"

// ---- Ticks: microseconds of `KSCHostClock`, cut to 32 bits, so they wrap after 71 minutes ----

inline constexpr uint32_t gknTicksPerSecond = 1'000'000;
inline constexpr uint32_t gkuPicosecondsPerTick = 1'000'000;

uint32_t kclTimeTicksGet();

// 0 when `start` lies in the future, as it seems to do once it is 2^31 ticks old.
uint32_t kclTimeElapsedGet(uint32_t start);
uint32_t kclTimeElapsedSecondsGet(uint32_t start);
double kclTimeElapsedFSecondsGet(uint32_t start);

// Each waits at least the time asked, as the conversions below give it.
void kclTimeTicksWait(uint32_t ticks);
void kclTimeMSecWait(uint32_t milliseconds);
void kclTimeSecondsWait(uint32_t seconds);
void kclTimeHalfSecondWait();
void kclTimeQuarterSecondWait();
void kclTimeTenthSecondWait();
void kclTimeMillisecondWait();

// Spins through `count` empty passes.
void kclDelay(uint32_t count);

// ---- Conversions: a result that 32 bits cannot hold is 0xFFFFFFFF ----

// Only the low 16 bits of the argument count.
uint32_t kclTimeMSecToTicks(uint32_t milliseconds);
uint32_t kclTimeSecondsToTicks(uint32_t seconds);

uint32_t kclTimeTicksToSeconds(uint32_t ticks);
uint32_t kclTimeTicksToMicroseconds(uint32_t ticks);

// "[[hours:]minutes:]seconds" or "hours:minutes:seconds:hundredths"; any field may have a fraction.
// The two integer forms round to nearest.
double kclTimeStrToFSeconds(const char* text);
uint32_t kclTimeStrToSeconds(const char* text);
uint32_t kclTimeStrToTicks(const char* text);

// ---- Text: each answers the number of characters written ----

// What `out` must hold, for the time functions that take no size.
inline constexpr uint32_t gknTimeTextSize = 16;

// "1.234567"
uint32_t kclTimeUSecToStr(char* out, uint32_t size, uint32_t microseconds);

enum teTimeTextFlags : uint32_t {
    keTimeBlink = 1 << 8,  // separators are blanks on odd seconds
    keTimeZeroPad = 1 << 9,
    keTimeBlankPad = 1 << 10,
};

// `separators1` is the character after the hours (0: ':') with `teTimeTextFlags`. `separators2` is
// the character before the seconds << 8 | the one before the frames; the text ends at a 0.
uint32_t kclTimeHMSFToStr(char* out, uint32_t hours, uint32_t minutes, uint32_t seconds,
                          uint32_t frames, uint32_t separators1, uint32_t separators2);

// The local time as "9:05:07", and for `kclTimeParamGet` as "09:05:07".
uint32_t kclTimeToStr(char* out, std::time_t time);
uint32_t kclTimeGet(char* out);
uint32_t kclTimeParamGet(char* out);

// All zero gives "2:05:08 PM", with separators that blink.
struct trKCLTimeFormat {
    int steadySeparators;
    int clock24Hours;
    int noSeconds;
    char separator;
    char amText[5];
    char pmText[5];
};

// The local time; a null format is one of all zero.
uint32_t kclTimeFormatGet(char* out, const trKCLTimeFormat* format);

// "01:02:03.45", the hours stopping at 99.
uint32_t kclTimeFSecondsToStr(char* out, double seconds);
uint32_t kclTimeTicksToStr(char* out, uint32_t ticks);

// From the string table; 0 is Sunday and January, and an index out of range gives an empty text.
uint32_t kclDateWeekDayGet(char* out, uint32_t index, uint32_t size);
uint32_t kclDateMonthGet(char* out, uint32_t index, uint32_t size);
uint32_t kclDateFormatDefaultGet(char* out, uint32_t size, boolean_t alternative);

// What `out` must hold for a picture of up to 31 characters, as the default ones are. In general,
// three bytes for each character of the picture are enough.
inline constexpr uint32_t gknDateTextSize = 96;

// Today's local date by a picture; null or empty takes the default one. In either case of letter,
// "d" and "dd" are the day, "ddd" and "dddd" the weekday's short and full name, "m" to "mmmm" the
// same for the month, and "yy" and "yyyy" the year. Text in double quotes is copied as it stands.
uint32_t kclDateFormatGet(char* out, const char* picture, boolean_t alternative);

// ---- Sector times: minutes, seconds and frames in a byte each ----

// "[[minutes:]seconds:]frames", with overflowing fields carried. Answers `time`.
uint8_t* kclSectorStrToTime(uint8_t time[3], const char* text, uint32_t framesPerSecond);
uint32_t kclSectorTimeToStr(char* out, uint32_t size, const uint8_t time[3]);
