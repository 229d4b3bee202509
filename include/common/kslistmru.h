// A most-recently-used list, for file names or command lines.
#pragma once

#include "common/ksbuffer.h"

// The entries lie back to back in the buffer, oldest first, and the oldest make room for new ones.
// Each is a length word, its bytes and the length word again; the words are in the host's order and
// not aligned.
class KSCListMRU : public KSCBuffer {
public:
    // For `TextSearch`: the whole prefix.
    static constexpr uint32_t gknWholeText = 0xFFFFFFFF;

    KSCListMRU(uint32_t bytes, uint32_t maxEntries) : KSCBuffer(bytes), m_uMaxEntries(maxEntries) {}

    // Empties the list.
    void Reset();

    // Stores the newest entry and makes it the current one. The data must lie outside the list. An
    // entry that even the empty buffer cannot hold is `keErrorFull`, and bytes without an address
    // `keErrorBadArgument`; both change nothing. A list of at most 0 entries takes everything and
    // keeps nothing.
    boolean_t Put(const void* data, uint32_t length);

    // The terminator is part of the entry.
    boolean_t TextPut(const char* text);

    // Copies what fits of the current entry and answers the number of bytes; 0 without an area.
    uint32_t Get(void* out, uint32_t size);

    // The entry's first length word. An index beyond the end means the newest; null for no entries.
    const uint8_t* AtPos(uint32_t index) const;

    // Goes back from the current entry, and on from the newest, to the next that begins with the
    // first `length` characters of the prefix, in any case. Without a match the position stays.
    boolean_t TextSearch(const char* prefix, uint32_t length);

    // A line for each entry, of its printable characters. TRUE only when all reached the file.
    boolean_t TextSave(const char* fileName) const;

    // Replaces the entries by the lines, with their line feeds, read through `buffer`; a line that
    // does not fit becomes several entries. Always TRUE, and the global error stays as it was.
    boolean_t TextLoad(const char* fileName, char* buffer, uint32_t size);

    uint32_t GetCount() const { return m_uCount; }

    // The index of the current entry; 0 is the oldest.
    uint32_t GetPosition() const { return m_uPosition; }
    void SetPosition(uint32_t index) { m_uPosition = index; }

private:
    void DropOldest();

    uint32_t m_uMaxEntries;
    uint32_t m_uCount = 0;
    uint32_t m_uPosition = 0;
};
