#include "common/ksformat.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "common/ksalloc.h"
#include "common/ksstrans.h"

namespace {

constexpr size_t gknMaxFlags = 5;
constexpr size_t gknMaxDigits = 4;  // of a width or a precision

// Stores what fits and counts everything.
class Output {
public:
    Output(char* out, size_t size) : m_pOut(out), m_uSize(out ? size : 0) { Print("%s", ""); }

    template <class... Args>
    void Print(const char* conversion, Args... args) {
        const size_t room = m_uSize - std::min(m_uSize, m_uLength);
        const int length = snprintf(room ? m_pOut + m_uLength : nullptr, room, conversion, args...);
        m_uLength += std::max(length, 0);
    }

    size_t Length() const { return m_uLength; }
    size_t Stored() const { return m_uSize ? std::min(m_uLength, m_uSize - 1) : 0; }

private:
    char* m_pOut;
    size_t m_uSize;
    size_t m_uLength = 0;
};

// Keeps the decimal point a point, whatever locale the application chose.
class PlainLocale {
public:
    PlainLocale() {
        static const locale_t plain = newlocale(LC_ALL_MASK, "C", nullptr);
        m_hPrevious = uselocale(plain);
    }
    ~PlainLocale() { uselocale(m_hPrevious); }

private:
    locale_t m_hPrevious;
};

const char* Skip(const char* text, const char* characters, size_t most) {
    return text + std::min(strspn(text, characters), most);
}

// Prints the conversion that starts with the "%" at `start` and answers what follows it, or null
// when it does not suit the argument.
const char* Convert(Output& output, const char* start, const KSCFormatArg::Value& value) {
    const char* end = Skip(Skip(start + 1, "-+ #0", gknMaxFlags), "0123456789", gknMaxDigits);
    if (*end == '.')
        end = Skip(end + 1, "0123456789", gknMaxDigits);
    const char* letter = Skip(end, "hlLz", 2);

    const auto print = [&](const char* modifier, auto argument) {
        char conversion[32];
        snprintf(conversion, sizeof conversion, "%.*s%s%c", static_cast<int>(end - start), start,
                 modifier, *letter);
        output.Print(conversion, argument);
        return letter + 1;
    };
    const auto isOneOf = [&](std::string_view letters) {
        return letters.find(*letter) != std::string_view::npos;
    };

    if (const auto* integer = std::get_if<KSCFormatArg::trInteger>(&value)) {
        if (isOneOf("di"))
            return print("ll", static_cast<long long>(integer->asSigned));
        if (isOneOf("uoxX"))
            return print("ll", static_cast<unsigned long long>(integer->asUnsigned));
        return isOneOf("c") ? print("", static_cast<int>(integer->asSigned)) : nullptr;
    }
    if (const auto* number = std::get_if<double>(&value)) {
        const PlainLocale locale;
        return isOneOf("fFeEgG") ? print("", *number) : nullptr;
    }
    return isOneOf("s") ? print("", std::get<const char*>(value)) : nullptr;
}

bool Format(Output& output, const char* format, KSCFormatArgs args) {
    const KSCFormatArg* arg = args.begin();
    while (format && *format) {
        if (const size_t plain = strcspn(format, "%")) {
            output.Print("%.*s", static_cast<int>(plain), format);
            format += plain;
        } else if (format[1] == '%') {
            output.Print("%c", '%');
            format += 2;
        } else {
            format = arg != args.end() ? Convert(output, format, arg++->Get()) : nullptr;
            if (!format)
                return false;
        }
    }
    return true;
}

}  // namespace

std::optional<uint32_t> kclFormatChecked(char* out, uint32_t size, const char* format,
                                         KSCFormatArgs args) {
    Output output(out, size);
    if (Format(output, format, args))
        return static_cast<uint32_t>(output.Stored());
    kclStrLimitCopy(out, "", size);
    return std::nullopt;
}

uint32_t kclVFormat(char* out, uint32_t size, const char* format, KSCFormatArgs args) {
    const auto length = kclFormatChecked(out, size, format, args);
    return length ? *length : kclStrLimitCopy(out, format, size);
}

std::string kclVFormatString(const char* format, KSCFormatArgs args) {
    Output measure(nullptr, 0);
    const size_t length = Format(measure, format, args) ? measure.Length() : strlen(format);
    std::string text;
    if (kclTryAlloc([&] { text.resize(length); }))
        kclVFormat(text.data(), static_cast<uint32_t>(length + 1), format, args);
    return text;
}
