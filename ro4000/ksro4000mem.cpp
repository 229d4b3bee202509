/*
 * Gives a chip's memories a common interface for words, blocks and byte streams. The narrow class
 * builds its single-word, clearing, verifying and streaming calls on Block32Read and Block32Write.
 * The wide class handles 36-bit words: its outer calls run inside WithContextSaved and hand over
 * to the Ev methods, which do the 32-bit and single-word work through 36-bit blocks. Temporary
 * vectors hold the data on the way, so running out of memory is an ordinary failure here.
 */
#include "common/ksro4000mem.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "common/ksalloc.h"
#include "common/ksnumber.h"
#include "common/ksro4000.h"

using ro4000::gknWordBytes;

namespace {

constexpr std::array<uint32_t, 2048> gkaZeros{};

// Turns a failed resize into an error code and FALSE, so callers can chain it with the transfer
// that needs the space.
template <class Word>
boolean_t Allocate(std::vector<Word>& words, uint32_t count) {
    return kclTryAlloc([&] { words.resize(count); }) || kclFail(keErrorNoMemory);
}

// The whole words among a caller's bytes, which may lie at any alignment.
boolean_t CopyWords(std::vector<uint32_t>& words, const void* data, uint32_t bytes) {
    // Bytes beyond the last whole word are dropped: 10 bytes make two four-byte words.
    if (!Allocate(words, bytes / gknWordBytes))
        return FALSE;
    if (!words.empty())
        std::memcpy(words.data(), data, words.size() * gknWordBytes);
    return TRUE;
}

}  // namespace

// ---- KSCDeviceRO4000Memory ----

KSCDeviceRO4000Memory::KSCDeviceRO4000Memory(KSCDeviceRO4000* chip, const char* name, teType type,
                                             uint32_t firstIndex, uint32_t size)
    : KSCMemory(name), m_pChip(chip), m_eType(type), m_uFirstIndex(firstIndex), m_uSize(size) {}

boolean_t KSCDeviceRO4000Memory::Clear() {
    // Indexes start at m_uFirstIndex, so `done` is an offset and not an index. A size of 5000 is
    // written as 2048, 2048 and 904 words, and the first failed block ends the work.
    for (uint32_t done = 0; done < m_uSize; done += gkaZeros.size()) {
        const uint32_t count = std::min<uint32_t>(m_uSize - done, gkaZeros.size());
        if (!Block32Write(m_uFirstIndex + done, gkaZeros.data(), count))
            return FALSE;
    }
    return TRUE;
}

boolean_t KSCDeviceRO4000Memory::Block32Verify(uint32_t index, const uint32_t* data,
                                               uint32_t count) {
    // The whole range is read before the comparison, so a failed read is not mistaken for a
    // difference.
    std::vector<uint32_t> actual;
    return Allocate(actual, count) && Block32Read(index, actual.data(), count) &&
           kclValues32Verify(index, actual.data(), data, count);
}

uint32_t KSCDeviceRO4000Memory::Value32Read(uint32_t index) {
    uint32_t value = 0;
    // A stored word equal to gknWordBad looks the same as a failure, so callers that must tell
    // them apart use Block32Read.
    return Block32Read(index, &value, 1) ? value : gknWordBad;
}

boolean_t KSCDeviceRO4000Memory::Value32Write(uint32_t index, uint32_t value) {
    return Block32Write(index, &value, 1);
}

// Reads at the current position through a word vector, since the caller's bytes may be unaligned.
// On failure they stay untouched, as do trailing bytes that do not fill a word.
boolean_t KSCDeviceRO4000Memory::EvRead(void* data, uint32_t count) {
    std::vector<uint32_t> words;
    if (!Allocate(words, count / gknWordBytes) ||
        !Block32Read(Tell(), words.data(), count / gknWordBytes))
        return FALSE;
    if (!words.empty())
        std::memcpy(data, words.data(), words.size() * gknWordBytes);
    return TRUE;
}

boolean_t KSCDeviceRO4000Memory::EvWrite(const void* data, uint32_t count) {
    std::vector<uint32_t> words;
    return CopyWords(words, data, count) &&
           Block32Write(Tell(), words.data(), count / gknWordBytes);
}

boolean_t KSCDeviceRO4000Memory::EvVerify(const void* data, uint32_t count) {
    std::vector<uint32_t> words;
    // The caller's bytes are the expected side, and the chip is read again for the actual one.
    return CopyWords(words, data, count) &&
           Block32Verify(Tell(), words.data(), count / gknWordBytes);
}

// ---- KSCDeviceRO4000MemoryWide ----

boolean_t KSCDeviceRO4000MemoryWide::Block32Read(uint32_t index, uint32_t* data, uint32_t count) {
    // The context is handled once around the whole block. The Ev methods call each other and not
    // these outer ones, which would nest the saving.
    return Chip().WithContextSaved([&] { return EvBlock32Read(index, data, count); });
}

boolean_t KSCDeviceRO4000MemoryWide::Block32Write(uint32_t index, const uint32_t* data,
                                                  uint32_t count) {
    return Chip().WithContextSaved([&] { return EvBlock32Write(index, data, count); });
}

boolean_t KSCDeviceRO4000MemoryWide::Block36Read(uint32_t index, UINT48* data, uint32_t count) {
    return Chip().WithContextSaved([&] { return EvBlock36Read(index, data, count); });
}

boolean_t KSCDeviceRO4000MemoryWide::Block36Write(uint32_t index, const UINT48* data,
                                                  uint32_t count) {
    return Chip().WithContextSaved([&] { return EvBlock36Write(index, data, count); });
}

boolean_t KSCDeviceRO4000MemoryWide::Value36Read(uint32_t index, UINT48* value) {
    return Chip().WithContextSaved([&] { return EvValue36Read(index, value); });
}

boolean_t KSCDeviceRO4000MemoryWide::Value36Write(uint32_t index, const UINT48& value) {
    return Chip().WithContextSaved([&] { return EvValue36Write(index, value); });
}

boolean_t KSCDeviceRO4000MemoryWide::EvBlock32Read(uint32_t index, uint32_t* data, uint32_t count) {
    std::vector<UINT48> wide;
    // The caller's array is filled only after the complete block has arrived.
    if (!Allocate(wide, count) || !EvBlock36Read(index, wide.data(), count))
        return FALSE;
    // The upper bits are dropped without a check, so a word that uses them cannot be told from one
    // that does not.
    std::transform(wide.begin(), wide.end(), data, [](const UINT48& word) { return word.lower; });
    return TRUE;
}

boolean_t KSCDeviceRO4000MemoryWide::EvBlock32Write(uint32_t index, const uint32_t* data,
                                                    uint32_t count) {
    std::vector<UINT48> wide;
    if (!Allocate(wide, count))
        return FALSE;
    // Whole 36-bit words are written, so the upper bits already in memory are replaced as well.
    std::transform(data, data + count, wide.begin(), UINT48::From);
    return EvBlock36Write(index, wide.data(), count);
}

boolean_t KSCDeviceRO4000MemoryWide::EvValue36Read(uint32_t index, UINT48* value) {
    // A single value is a block of one, so it follows the same path and fails in the same way.
    return EvBlock36Read(index, value, 1);
}

boolean_t KSCDeviceRO4000MemoryWide::EvValue36Write(uint32_t index, const UINT48& value) {
    return EvBlock36Write(index, &value, 1);
}
