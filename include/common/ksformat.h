// The library's one formatter. Its templates may come from files, so it knows the type of every
// argument and the size of the output, and trusts nothing in the template.
#pragma once

#include <concepts>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "common/kstypes.h"

// An integer, a floating-point number or a text, which it borrows.
class KSCFormatArg {
public:
    // As in C, the conversion and not the argument decides on the sign, and narrow types widen to
    // 32 bits.
    struct trInteger {
        int64_t asSigned;
        uint64_t asUnsigned;
    };
    using Value = std::variant<trInteger, double, const char*>;

    template <class T>
    requires std::integral<T> || std::is_enum_v<T> KSCFormatArg(T value) {
        if constexpr (sizeof(T) <= sizeof(uint32_t))
            m_value = trInteger{static_cast<int32_t>(value), static_cast<uint32_t>(value)};
        else
            m_value = trInteger{static_cast<int64_t>(value), static_cast<uint64_t>(value)};
    }
    KSCFormatArg(double value) : m_value(value) {}
    KSCFormatArg(const char* text) : m_value(text ? text : "") {}
    KSCFormatArg(const std::string& text) : m_value(text.c_str()) {}

    const Value& Get() const { return m_value; }

private:
    Value m_value;
};

using KSCFormatArgs = std::initializer_list<KSCFormatArg>;

// Formats as `printf` does in the C locale, ignoring length modifiers and arguments left over.
// Stores at most `size - 1` characters and a terminator, and answers the number of characters.
// Answers nothing, with `out` empty, when a conversion is unknown ("%n", "%p", "*"), has no
// argument or does not suit its argument.
std::optional<uint32_t> kclFormatChecked(char* out, uint32_t size, const char* format,
                                         KSCFormatArgs args);

// The same, but a template that does not fit its arguments is copied as plain text.
uint32_t kclVFormat(char* out, uint32_t size, const char* format, KSCFormatArgs args);

template <class... Args>
uint32_t kclFormat(char* out, uint32_t size, const char* format, const Args&... args) {
    return kclVFormat(out, size, format, {args...});
}

// The same, however long the result; empty without memory.
std::string kclVFormatString(const char* format, KSCFormatArgs args);

template <class... Args>
std::string kclFormatString(const char* format, const Args&... args) {
    return kclVFormatString(format, {args...});
}
