// The library's owned, persistent text.
#pragma once

#include <string>

#include "common/ksobject.h"

// A null text counts as empty, and an assignment that finds no memory leaves the string empty.
class KSCString : public KSCPersistent {
public:
    KSCString() = default;
    KSCString(const char* text) { Value(text); }
    explicit KSCString(char character) { Value(character); }
    KSCString(const KSCString& other) { Value(other.Text()); }

    KSCString& operator=(const char* text);
    KSCString& operator=(char character);
    KSCString& operator=(const KSCString& other);

    // Never null; valid until the string changes.
    const char* Text() const { return m_text.c_str(); }
    uint32_t Length() const { return static_cast<uint32_t>(m_text.size()); }

    // Both empty the string; `Delete` also gives its memory back.
    void Init() { m_text.clear(); }
    void Delete() { std::string().swap(m_text); }

    // The text may lie inside this string.
    void Value(const char* text);

    // The zero character gives the empty string and answers FALSE.
    boolean_t Value(char character);

    // Copies out at most `size - 1` characters and answers their number.
    uint32_t Value(char* buffer, uint32_t size) const;

    void ToLower();
    void ToUpper();

    // Negative, zero or positive, like `strcmp`.
    int CompareTo(const KSCString& other, boolean_t caseSensitive) const;

    bool operator==(const KSCString& other) const { return m_text == other.m_text; }
    bool operator==(const char* text) const { return m_text == (text ? text : ""); }

    // A length word, then the text. A text shorter than its length word is assigned, but answers
    // FALSE; a stream that has ended before the length word leaves the string as it is.
    boolean_t PutTo(KSCStream& stream) const override;
    boolean_t GetFrom(KSCStream& stream) override;

private:
    std::string m_text;
};
