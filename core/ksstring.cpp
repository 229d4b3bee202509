#include "common/ksstring.h"

#include "common/ksalloc.h"
#include "common/ksstrans.h"
#include "common/ksstream.h"

KSCString& KSCString::operator=(const char* text) {
    Value(text);
    return *this;
}

KSCString& KSCString::operator=(char character) {
    Value(character);
    return *this;
}

KSCString& KSCString::operator=(const KSCString& other) {
    if (this != &other)
        Value(other.Text());
    return *this;
}

void KSCString::Value(const char* text) {
    if (!text || !kclTryAlloc([&] { m_text = text; }))
        Delete();
}

boolean_t KSCString::Value(char character) {
    const char text[] = {character, '\0'};
    Value(text);
    return character != '\0';
}

uint32_t KSCString::Value(char* buffer, uint32_t size) const {
    return kclStrLimitCopy(buffer, Text(), size);
}

void KSCString::ToLower() {
    kclStrToLower(m_text.data());
}

void KSCString::ToUpper() {
    kclStrToUpper(m_text.data());
}

int KSCString::CompareTo(const KSCString& other, boolean_t caseSensitive) const {
    return caseSensitive ? m_text.compare(other.m_text) : kclStrCompareNoCase(Text(), other.Text());
}

boolean_t KSCString::PutTo(KSCStream& stream) const {
    return stream.Put32(Length()) && stream.Puts(Text());
}

boolean_t KSCString::GetFrom(KSCStream& stream) {
    const uint32_t length = stream.Get32();
    if (length == KSCStream::gknWordBad)
        return FALSE;
    return stream.GetText(m_text, length) && Length() == length;
}
