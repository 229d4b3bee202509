// The byte stream through which objects are stored and sent to boards.
#pragma once

#include <initializer_list>
#include <span>
#include <string>

#include "common/kstypes.h"

// The format is the same on every host: a word is four bytes, most significant first; a character
// takes a whole word; a text is its characters, a zero byte, and zero bytes up to a whole word.
// Nothing here records an error, though a derived stream's `Put` and `Get` may.
class KSCStream {
public:
    static constexpr uint32_t gknWordSize = sizeof(uint32_t);

    // What `Get32` answers when it fails. A stored word may have this value too.
    static constexpr uint32_t gknWordBad = 0xFFFFFFFF;

    virtual ~KSCStream() = default;

    // TRUE only when all `size` bytes were transferred.
    virtual boolean_t Put(const void* data, uint32_t size) = 0;
    virtual boolean_t Get(void* data, uint32_t size) = 0;

    virtual boolean_t Rewind() = 0;

    virtual boolean_t Put32(uint32_t value);
    virtual uint32_t Get32();

    // Null is written as the empty text.
    virtual boolean_t Puts(const char* text);

    // Stores at most `size - 1` characters and answers their number. The rest of the text is read
    // and dropped. Without a buffer or a size nothing is read.
    virtual int Gets(char* buffer, uint32_t size);

    virtual boolean_t Putc(char character);
    virtual boolean_t Getc(char* character);

    // Each stops and answers FALSE at the first word that fails, so unlike `Get32` they tell the
    // end of the stream from a word of all ones.
    boolean_t PutWords(std::initializer_list<uint32_t> words);
    boolean_t GetWord(uint32_t& word);
    boolean_t GetWords(std::span<uint32_t> words);

    // Reads a whole text and keeps at most `limit` characters of it; FALSE when the stream or the
    // memory ends before the text does.
    boolean_t GetText(std::string& text, uint32_t limit);
};
