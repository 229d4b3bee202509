// The tracked heap: every block is recorded, so that a release can be checked and a program can ask
// at its end whether everything came back. One thread at a time.
#pragma once

#include "common/kstypes.h"

// One block. Destroying the record does not release the block, and a copy shares it.
class KSCAllocEntry {
public:
    constexpr KSCAllocEntry() = default;
    KSCAllocEntry(const KSCAllocEntry& other)
        : m_pAddress(other.m_pAddress), m_uSize(other.m_uSize) {}
    KSCAllocEntry& operator=(const KSCAllocEntry&) = delete;

    // Releases the block it holds and takes one of `size` bytes, rounded up to a multiple of 4.
    boolean_t Alloc(uint32_t size);
    boolean_t Free();

    // Sets the global error's extra text to `format`, with the address and size for its "%s".
    void ErrorMsgSet(const char* format) const;

    void* Address() const { return m_pAddress; }
    uint32_t Size() const { return m_uSize; }

private:
    friend class KSCAllocTable;

    KSCAllocEntry* m_pNext = nullptr;  // the next older record of the table
    void* m_pAddress = nullptr;
    uint32_t m_uSize = 0;
};

// Owns its records and their blocks, but only `Close` releases them: global objects may still use
// their blocks while the library is unloaded.
class KSCAllocTable {
public:
    constexpr KSCAllocTable() = default;
    KSCAllocTable(const KSCAllocTable&) = delete;
    KSCAllocTable& operator=(const KSCAllocTable&) = delete;

    // Forgets every record without releasing anything.
    void Initialize() { m_pHead = nullptr; }

    // Takes over the entry's block in a record of its own. Null without memory, and then the block
    // stays the caller's.
    KSCAllocEntry* Add(const KSCAllocEntry& entry);

    // Null, with `keErrorUnknownBlock`, when no record has that address.
    KSCAllocEntry* Find(const void* address);

    // Releases the record and its block.
    boolean_t Remove(KSCAllocEntry* entry);
    boolean_t Close();

    uint32_t Entries() const;
    const KSCAllocEntry* Newest() const { return m_pHead; }

private:
    KSCAllocEntry* m_pHead = nullptr;
};

extern KSCAllocTable grAllocTable;

// Each answers a block recorded in `grAllocTable`, or null with the global error set.
void* kclMemGAlloc(uint32_t size);
void* kclMemGAllocClear(uint32_t size);
void* kclMemGDup(const void* source, uint32_t size);
char* kclMemGStrDup(const char* text);

// `size` zero bytes, followed by a copy of `extra` (zero bytes as well when that is null).
void* kclMemGAllocExtra(uint32_t size, const void* extra, uint32_t extraSize);

// Moves the contents to a new block, whose further bytes are 0. After a failure the old block is
// still there.
void* kclMemGRealloc(void* block, uint32_t size);

// The values 0, 1, 2 and so on, starting again after 65535.
uint16_t* kclMemRamp16Alloc(uint32_t count);

// `keErrorUnknownBlock` for null and for what is not a tracked block.
boolean_t kclMemGFree(void* block);
boolean_t kclMemAllFree();

// TRUE when no block is left and the global error holds no failure, however old.
boolean_t kclMemAllFreeCheck();

// How many of `count` elements of `size` bytes would fit the free memory. Allocates nothing.
uint32_t kclMemMaxAlloc(uint32_t count, uint32_t size);
