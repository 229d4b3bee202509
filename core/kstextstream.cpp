#include "common/kstextstream.h"

#include <cstdio>

#include "common/kserror.h"
#include "common/ksstrans.h"
#include "common/ksstring.h"
#include "common/ksversion.h"

namespace {

constexpr uint32_t gknLineSize = 1024;
constexpr uint32_t gknLabelSize = 64;

}  // namespace

boolean_t KSCIOStreamText::IsA(teKSClassID id) const {
    return id == keClassIOStreamText;
}

// ---- Writing ----

int KSCIOStreamText::Puts(const char* text) {
    int written = 0;
    while (text && text[written] && Putc(text[written]))
        ++written;
    return written;
}

int KSCIOStreamText::NPut(char character, uint32_t count) {
    uint32_t written = 0;
    while (written < count && Putc(character))
        ++written;
    return static_cast<int>(written);
}

int KSCIOStreamText::PutBits(uint32_t value, uint32_t count) {
    for (uint32_t bit = count; bit-- > 0;)
        *this << KSCBit(bit < 32 ? value >> bit & 1 : 0);
    return static_cast<int>(count);
}

int KSCIOStreamText::VPrintf(const char* format, KSCFormatArgs args) {
    const std::string text = kclVFormatString(format, args);
    *this << text.c_str();
    return static_cast<int>(text.size());
}

KSCIOStreamText& KSCIOStreamText::operator<<(char character) {
    Putc(character);
    Flush();
    return *this;
}

KSCIOStreamText& KSCIOStreamText::operator<<(const char* text) {
    Puts(text);
    Flush();
    return *this;
}

KSCIOStreamText& KSCIOStreamText::operator<<(const KSCString& string) {
    return *this << string.Text();
}

KSCIOStreamText& KSCIOStreamText::operator<<(unsigned char value) {
    Printf("%.2X", value);
    return *this;
}

KSCIOStreamText& KSCIOStreamText::operator<<(unsigned short value) {
    return *this << static_cast<unsigned long>(value);
}

KSCIOStreamText& KSCIOStreamText::operator<<(unsigned int value) {
    return *this << static_cast<unsigned long>(value);
}

KSCIOStreamText& KSCIOStreamText::operator<<(unsigned long value) {
    Printf("%u", value);
    return *this;
}

KSCIOStreamText& KSCIOStreamText::operator<<(double value) {
    Printf("%f", value);
    return *this;
}

KSCIOStreamText& KSCIOStreamText::operator<<(const KSCVersionInfo& info) {
    char version[gknLabelSize] = "";
    char copyright[gknLabelSize] = "";
    if (info.GetVersion())
        info.GetVersion()->VersionLabel(version, sizeof version, FALSE);
    if (info.GetCopyright())
        info.GetCopyright()->CopyrightLabel(copyright, sizeof copyright);
    Printf("%.79s Version %s\n%s\n", info.GetName().Text(), version, copyright);
    return *this;
}

KSCIOStreamText& operator<<(KSCIOStreamText& stream, const KSCBit& bit) {
    return stream << (bit.IsSet() ? '1' : '0');
}

KSCIOStreamText& operator<<(KSCIOStreamText& stream, const KSCError& error) {
    KSCString message;
    message << error;
    return stream << message << '\n';
}

// ---- Reading ----

int KSCIOStreamText::Gets(char* buffer, uint32_t size) {
    kclStrLimitCopy(buffer, "", size);
    if (!buffer || size < 2 || IsEOS())
        return gknNoLine;

    uint32_t length = 0;
    char character = '\0';
    while (Getc(&character) && !EndsLine(character)) {
        if (length < size - 1)
            buffer[length++] = Printable(character);
    }
    buffer[length] = '\0';
    return length == 0 && character == '\0' ? gknNoLine : static_cast<int>(length);
}

int KSCIOStreamText::Gets(KSCString& line) {
    char text[gknLineSize] = "";
    const int length = Gets(text, sizeof text);
    line = text;
    return length;
}

int KSCIOStreamText::UnGet(char) {
    return EOF;
}

void KSCIOStreamText::GoToEOL() {
    // A ring that runs empty is not at its end, so a failed read has to stop this as well.
    char character = '\0';
    while (Getc(&character) && character != '\r' && character != '\n' && !IsEOS()) {
    }
}

int KSCIOStreamText::AllLoad(char* buffer, uint32_t size) {
    if (!buffer || size == 0)
        return 0;
    uint32_t length = 0;
    while (length < size - 1 && Getc(&buffer[length]))
        ++length;
    buffer[length] = '\0';
    return static_cast<int>(length);
}

KSCIOStreamText& KSCIOStreamText::operator>>(char& character) {
    Getc(&character);
    return *this;
}

KSCIOStreamText& KSCIOStreamText::operator>>(KSCString& line) {
    Gets(line);
    return *this;
}
