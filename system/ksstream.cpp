#include "common/ksstream.h"

#include <algorithm>
#include <cstring>

#include "common/ksalloc.h"
#include "common/ksbyteorder.h"
#include "common/ksstrans.h"

boolean_t KSCStream::Put32(uint32_t value) {
    uint8_t bytes[gknWordSize];
    kclStoreBE32(bytes, value);
    return Put(bytes, gknWordSize);
}

uint32_t KSCStream::Get32() {
    uint32_t word = 0;
    return GetWord(word) ? word : gknWordBad;
}

boolean_t KSCStream::Puts(const char* text) {
    const std::string_view characters = text ? text : "";
    // A text that fills its last word needs one more for the terminator.
    for (size_t at = 0; at <= characters.size(); at += gknWordSize) {
        char word[gknWordSize] = {};
        characters.copy(word, gknWordSize, at);
        if (!Put(word, gknWordSize))
            return FALSE;
    }
    return TRUE;
}

int KSCStream::Gets(char* buffer, uint32_t size) {
    if (!buffer || size == 0)
        return 0;
    std::string text;
    GetText(text, size - 1);
    return static_cast<int>(kclStrLimitCopy(buffer, text.c_str(), size));
}

boolean_t KSCStream::Putc(char character) {
    return Put32(static_cast<unsigned char>(character));
}

boolean_t KSCStream::Getc(char* character) {
    const uint32_t word = Get32();
    if (word == gknWordBad)
        return FALSE;
    if (character)
        *character = static_cast<char>(word);
    return TRUE;
}

boolean_t KSCStream::PutWords(std::initializer_list<uint32_t> words) {
    return std::all_of(words.begin(), words.end(), [this](uint32_t word) { return Put32(word); });
}

boolean_t KSCStream::GetWord(uint32_t& word) {
    uint8_t bytes[gknWordSize];
    if (!Get(bytes, gknWordSize))
        return FALSE;
    word = kclLoadBE32(bytes);
    return TRUE;
}

boolean_t KSCStream::GetWords(std::span<uint32_t> words) {
    return std::all_of(words.begin(), words.end(),
                       [this](uint32_t& word) { return GetWord(word); });
}

boolean_t KSCStream::GetText(std::string& text, uint32_t limit) {
    text.clear();
    char word[gknWordSize];
    while (Get(word, gknWordSize)) {
        const size_t length = strnlen(word, gknWordSize);
        if (!kclTryAlloc([&] { text.append(word, std::min(length, limit - text.size())); }))
            return FALSE;
        if (length < gknWordSize)
            return TRUE;
    }
    return FALSE;
}
