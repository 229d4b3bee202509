#include "common/ksstrans.h"

#include <cstring>

namespace {

constexpr char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

uint32_t kclStrLimitCopy(char* to, const char* from, uint32_t size) {
    if (!to || size == 0)
        return 0;
    uint32_t length = 0;
    while (from && length < size - 1 && from[length])
        ++length;
    if (length > 0)
        std::memmove(to, from, length);
    to[length] = '\0';
    return length;
}

void kclStrToLower(char* text) {
    for (; text && *text; ++text)
        *text = Lower(*text);
}

void kclStrToUpper(char* text) {
    for (; text && *text; ++text)
        *text = Upper(*text);
}

int kclStrCompareNoCase(const char* left, const char* right) {
    while (*left && Lower(*left) == Lower(*right)) {
        ++left;
        ++right;
    }
    return static_cast<unsigned char>(Lower(*left)) - static_cast<unsigned char>(Lower(*right));
}
