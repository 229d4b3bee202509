// The character stream behind text files and text rings.
#pragma once

#include "common/ksclassid.h"
#include "common/ksformat.h"
#include "common/ksstrans.h"
#include "common/kstypes.h"

class KSCError;
class KSCString;
class KSCVersionInfo;

// A derived class supplies `Putc`, `Getc`, `Flush` and `IsEOS`, and records their errors; nothing
// here records any. One thread at a time.
class KSCIOStreamText {
public:
    // What `Gets` answers when there is no line left.
    static constexpr int gknNoLine = -1;

    // The rules of line input, which text tables share.
    static constexpr bool EndsLine(char c) { return c == '\0' || c == '\r' || c == '\n'; }
    static constexpr char Printable(char c) { return kclCharIsPrintable(c) ? c : ' '; }

    KSCIOStreamText() = default;
    KSCIOStreamText(const KSCIOStreamText&) = delete;
    KSCIOStreamText& operator=(const KSCIOStreamText&) = delete;
    virtual ~KSCIOStreamText() = default;

    virtual boolean_t IsA(teKSClassID id) const;

    virtual boolean_t Putc(char character) = 0;

    // Both stop at the first character that is refused and answer the number written. No flush.
    virtual int Puts(const char* text);
    virtual int NPut(char character, uint32_t count);

    // FALSE at the end, where the character is 0.
    virtual boolean_t Getc(char* character) = 0;

    // Reads a line and answers the characters stored. CR and LF each end a line and are not stored,
    // unprintable characters become blanks, and what does not fit is dropped.
    virtual int Gets(char* buffer, uint32_t size);

    // Answers the character, or `EOF` when the stream cannot take it back, as this base cannot.
    virtual int UnGet(char character);

    virtual boolean_t Flush() = 0;
    virtual boolean_t IsEOS() const = 0;

    // Keeps at most 1023 characters; `line` is empty at the end.
    int Gets(KSCString& line);

    // The low `count` bits as "1" and "0", most significant first.
    int PutBits(uint32_t value, uint32_t count);

    // Drops characters through the next CR or LF.
    void GoToEOL();

    // Reads up to `size - 1` characters unconverted, and answers their number.
    int AllLoad(char* buffer, uint32_t size);

    // Formats (see ksformat.h), writes and flushes; answers the formatted length, however long.
    int VPrintf(const char* format, KSCFormatArgs args);
    template <class... Args>
    int Printf(const char* format, const Args&... args) {
        return VPrintf(format, {args...});
    }

    // Every output operator flushes. An `unsigned char` is written as two hexadecimal digits.
    KSCIOStreamText& operator<<(char character);
    KSCIOStreamText& operator<<(const char* text);
    KSCIOStreamText& operator<<(const KSCString& string);
    KSCIOStreamText& operator<<(unsigned char value);
    KSCIOStreamText& operator<<(unsigned short value);
    KSCIOStreamText& operator<<(unsigned int value);
    KSCIOStreamText& operator<<(unsigned long value);
    KSCIOStreamText& operator<<(double value);

    // Two lines: name and version, then the copyright. An absent record is an empty text.
    KSCIOStreamText& operator<<(const KSCVersionInfo& info);

    KSCIOStreamText& operator>>(char& character);
    KSCIOStreamText& operator>>(KSCString& line);
};

// A value that a text stream writes as "1" or "0".
class KSCBit {
public:
    explicit KSCBit(uint32_t value = 0) : m_uValue(value) {}
    virtual ~KSCBit() = default;

    boolean_t IsSet() const { return m_uValue != 0; }

private:
    uint32_t m_uValue;
};

KSCIOStreamText& operator<<(KSCIOStreamText& stream, const KSCBit& bit);

// The message with its location, and a line feed.
KSCIOStreamText& operator<<(KSCIOStreamText& stream, const KSCError& error);
