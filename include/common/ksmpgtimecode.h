// Time codes that count pictures, and their conversions to and from 90 kHz times. A `delta` is the
// ticks of one picture, subject to `KSCMPEGClock::DeltaOrDefault`; a picture rate that is unknown
// or not positive counts as 30. Tape time codes are another matter: see kstc.h.
#pragma once

#include "common/ksmpgclock.h"
#include "common/ksmpgtime.h"
#include "common/ksmpgtod.h"
#include "common/kstypes.h"

class KSCBCDTimeCode;

struct KSCTC {
    KSCTC() = default;

    // Hours modulo 24.
    explicit KSCTC(uint32_t totalSeconds);

    // Both ignore the frames, and do not wrap at midnight.
    uint32_t Seconds() const;
    void SecondsAdd(uint32_t count);

    uint8_t frames = 0;
    uint8_t seconds = 0;
    uint8_t minutes = 0;
    uint8_t hours = 0;
};

// Counts 30 frames a second. Drop-frame numbering skips frames 0 and 1 of every minute but each
// tenth.
class KSCMPEGTimeCode : public KSCTimeOfDay {
public:
    // What `Str` writes, with the terminator.
    static constexpr uint32_t gknTextSize = 12;

    // The `format` of "hh:mm:ss:ff".
    static constexpr uint16_t gknFormatDefault = '/' << 8 | '/';

    KSCMPEGTimeCode() = default;
    explicit KSCMPEGTimeCode(const KSCMPEGTCPack& pack);
    explicit KSCMPEGTimeCode(const KSCTC& tc);
    explicit KSCMPEGTimeCode(const KSCBCDTimeCode& bcd);
    KSCMPEGTimeCode(const KSCMPEGTimeOfDay& tod, uint16_t delta);

    // Elapsed seconds, and the picture within the last. At 29.97 Hz, a second in which drop-frame
    // numbering skips frames has the flag and begins at frame 2.
    KSCMPEGTimeCode(const KSCMPEGTime& time, uint16_t delta);

    // The inverse of `Frames`, with hours modulo 24.
    KSCMPEGTimeCode(uint32_t frameCount, boolean_t dropFrame);

    // A time of day, then the frames after '.' or a third ':', or after ',' or ';' for drop-frame.
    explicit KSCMPEGTimeCode(const char* text);

    // The code of the time that `KSCMPEGTime` reads from the text.
    KSCMPEGTimeCode(const char* text, uint16_t delta);

    // Since 00:00:00:00.
    uint32_t Frames() const;
    uint32_t FramesAt(uint32_t framesPerSecond) const;

    // `format` holds two characters: in its high byte the separator within the time, in its low
    // byte the one before the frames. A first '/' means ':', and then so does a second.
    uint16_t TimeFmtGet(uint16_t format) const;

    // Writes `gknTextSize` bytes, with ',' before the frames of a drop-frame code. Answers what
    // `TimeFmtGet` does.
    uint16_t Str(char* buffer, uint16_t format) const;

    uint8_t GetFrames() const { return m_uFrames; }
    boolean_t IsDropFrame() const { return m_bDropFrame; }

private:
    uint8_t m_uFrames = 0;
    bool m_bDropFrame = false;
};

// The fields of a group-of-pictures time code in one word. They are in the reverse of the
// standard's order, so the word must never be written into a stream. It has no drop-frame
// numbering.
class KSCMPEGTCPack {
public:
    explicit KSCMPEGTCPack(const KSCMPEGTimeCode& code);
    explicit KSCMPEGTCPack(const KSCBCDTimeCode& bcd);
    KSCMPEGTCPack(const KSCMPEGTime& time, uint16_t delta);
    KSCMPEGTCPack(const char* text, uint16_t delta);

    // One picture later, wrapping at midnight.
    KSCMPEGTCPack Next(KSCMPEGClock::teMPEGPictureRate rate) const;

    // As `KSCMPEGTimeCode::Str`.
    uint16_t Str(char* buffer, uint16_t format) const;

    uint32_t GetWord() const { return m_uWord; }
    KSCTC GetFields() const;

private:
    uint32_t m_uWord;
};

// A time code that knows its frame rate, and its four bytes of binary-coded decimal.
class KSCBCDTimeCode : public KSCTimeOfDay {
public:
    static constexpr uint32_t gknBCDSize = 4;

    // The last argument is not used.
    KSCBCDTimeCode(uint8_t seconds, uint8_t minutes, uint8_t hours, uint8_t frames,
                   KSCMPEGClock::teMPEGPictureRate rate, uint32_t = 0);

    // The texts that `KSCMPEGTimeCode` reads.
    KSCBCDTimeCode(const char* text, KSCMPEGClock::teMPEGPictureRate rate);

    // At 30 frames a second.
    explicit KSCBCDTimeCode(const KSCMPEGTimeCode& code);

    // Always counted at 30 a second and without dropping any.
    uint32_t Frames(boolean_t) const;

    // `gknBCDSize` bytes: frames, seconds, minutes, hours. Loading does not check the digits.
    void MakeBCDString(uint8_t* out) const;
    void LoadBCDString(const uint8_t* in);

    // By one frame.
    KSCBCDTimeCode& operator++();
    KSCBCDTimeCode& operator--();

    uint8_t GetFrames() const { return m_uFrames; }
    uint8_t GetFramesPerSecond() const { return m_uFramesPerSecond; }

private:
    uint8_t m_uFrames = 0;
    uint8_t m_uFramesPerSecond;
};

// Reads up to four numbers, with any of ":;/.," between them, from a text that it borrows.
class KSCMPEGTCString {
public:
    explicit KSCMPEGTCString(const char* text) : m_pText(text ? text : "") {}

    // Of "ss", "mm:ss", "hh:mm:ss" or "hh:mm:ss:ff".
    double FSeconds(double picturesPerSecond) const;

    // At the nearest whole rate; 0 without all four fields.
    uint32_t TotalFrames(double picturesPerSecond) const;

    // 1 when this text is the earlier `KSCMPEGTimeCode`, else 0.
    int Compare(const char* other) const;

private:
    const char* m_pText;
};
