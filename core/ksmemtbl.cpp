#include "common/ksmemtbl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/kserror.h"
#include "common/ksmem.h"
#include "common/ksnumber.h"

constinit KSCAllocTable grAllocTable;

// ---- KSCAllocEntry ----

boolean_t KSCAllocEntry::Alloc(uint32_t size) {
    Free();
    const uint64_t rounded = (uint64_t{size} + 3) / 4 * 4;
    if (rounded <= UINT32_MAX)
        m_pAddress = std::malloc(rounded);
    if (!m_pAddress) {
        return kclFailPrintf(keErrorNoMemory,
                             "Could not allocate %u more bytes of memory (%u bytes available)",
                             rounded, kclMemAvailable());
    }
    m_uSize = static_cast<uint32_t>(rounded);
    return TRUE;
}

boolean_t KSCAllocEntry::Free() {
    if (!m_pAddress)
        return TRUE;
    std::free(m_pAddress);
    m_pNext = nullptr;
    m_pAddress = nullptr;
    m_uSize = 0;
    return TRUE;
}

void KSCAllocEntry::ErrorMsgSet(const char* format) const {
    char address[32];
    kclMemToStr(address, sizeof address, m_pAddress);
    char description[64];
    kclFormat(description, sizeof description, "%s, %u bytes", address, m_uSize);
    KSCError::GetGlobalError()->ExtraPrintf(format, description);
}

// ---- KSCAllocTable ----

KSCAllocEntry* KSCAllocTable::Add(const KSCAllocEntry& entry) {
    auto* record = new (std::nothrow) KSCAllocEntry(entry);
    if (!record)
        return kclFailNull(keErrorNoMemory);
    record->m_pNext = m_pHead;
    m_pHead = record;
    return record;
}

KSCAllocEntry* KSCAllocTable::Find(const void* address) {
    for (KSCAllocEntry* record = m_pHead; record; record = record->m_pNext) {
        if (record->m_pAddress == address)
            return record;
    }
    KSCAllocEntry unknown;
    unknown.m_pAddress = const_cast<void*>(address);
    kclFail(keErrorUnknownBlock);
    unknown.ErrorMsgSet("Cannot find memory block (%s> in table");
    return nullptr;
}

boolean_t KSCAllocTable::Remove(KSCAllocEntry* entry) {
    KSCAllocEntry** link = &m_pHead;
    while (*link && *link != entry)
        link = &(*link)->m_pNext;
    if (!*link)
        return kclFail(keErrorInternal, "Memory table corrupted");
    *link = entry->m_pNext;
    entry->Free();
    delete entry;
    return TRUE;
}

boolean_t KSCAllocTable::Close() {
    while (m_pHead) {
        if (!Remove(m_pHead))
            return FALSE;
    }
    return TRUE;
}

uint32_t KSCAllocTable::Entries() const {
    uint32_t count = 0;
    for (const KSCAllocEntry* record = m_pHead; record; record = record->m_pNext)
        ++count;
    return count;
}

// ---- The heap ----

void* kclMemGAlloc(uint32_t size) {
    KSCAllocEntry entry;
    if (entry.Alloc(size) && !grAllocTable.Add(entry))
        entry.Free();
    return entry.Address();
}

void* kclMemGAllocClear(uint32_t size) {
    void* block = kclMemGAlloc(size);
    return block ? std::memset(block, 0, size) : nullptr;
}

void* kclMemGAllocExtra(uint32_t size, const void* extra, uint32_t extraSize) {
    if (extraSize > UINT32_MAX - size)
        return kclFailNull(keErrorNoMemory);
    auto* block = static_cast<uint8_t*>(kclMemGAllocClear(size + extraSize));
    if (block && extra)
        std::memcpy(block + size, extra, extraSize);
    return block;
}

void* kclMemGDup(const void* source, uint32_t size) {
    return kclMemGAllocExtra(0, source, size);
}

char* kclMemGStrDup(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    return static_cast<char*>(kclMemGDup(text, static_cast<uint32_t>(length + 1)));
}

void* kclMemGRealloc(void* block, uint32_t size) {
    if (!block)
        return kclFailNull(keErrorUnknownBlock);
    KSCAllocEntry* old = grAllocTable.Find(block);
    void* moved = old ? kclMemGAllocClear(size) : nullptr;
    if (!moved)
        return nullptr;
    std::memcpy(moved, block, std::min(size, old->Size()));
    grAllocTable.Remove(old);
    return moved;
}

uint16_t* kclMemRamp16Alloc(uint32_t count) {
    if (count > UINT32_MAX / sizeof(uint16_t))
        return kclFailNull(keErrorRange);
    auto* values = static_cast<uint16_t*>(kclMemGAlloc(count * sizeof(uint16_t)));
    if (!values)
        return kclFailNull(keErrorNoMemory);
    kclValues16RampFill(values, count);
    return values;
}

boolean_t kclMemGFree(void* block) {
    if (!block)
        return kclFail(keErrorUnknownBlock);
    KSCAllocEntry* entry = grAllocTable.Find(block);
    return entry && grAllocTable.Remove(entry);
}

boolean_t kclMemAllFree() {
    return grAllocTable.Close();
}

boolean_t kclMemAllFreeCheck() {
    if (const KSCAllocEntry* newest = grAllocTable.Newest()) {
        kclFail(keErrorUnknownBlock);
        newest->ErrorMsgSet("Entry available (%s)");
        return FALSE;
    }
    return KSCError::GetGlobalError()->GetCode() == keErrorNone;
}

uint32_t kclMemMaxAlloc(uint32_t count, uint32_t size) {
    return size == 0 ? 0 : std::min(count, kclMemAvailable() / size);
}
