/*
 * Keeps an ordered, owning list of attached stream records together with a cursor for walking it.
 * The cursor is null before a walk, points at a record during it, and points at a shared marker
 * once the walk has passed the last record. Lookups and the cursor both work on raw pointers into
 * the list, so a pointer is good only until its record is erased.
 */
#include "api/kstkattached.h"

#include "common/ksalloc.h"
#include "common/kserror.h"

// The marker is never put in the list, so its address tells "past the end" apart from null, which
// means "not begun".
KSTKCAttachedStreamRecord* KSTKCAttachedStreams::NullStreamRecord() {
    static constinit KSTKCAttachedStreamRecord marker;
    return &marker;
}

KSTKCAttachedStreamRecord* KSTKCAttachedStreams::Nth(unsigned int index) const {
    return index < Count() ? m_records[index].get() : nullptr;
}

KSTKCAttachedStreamRecord* KSTKCAttachedStreams::Find(const KSCMPEGStream* stream) const {
    for (const auto& record : m_records) {
        if (record->stream == stream)
            return record.get();
    }
    return nullptr;
}

KSTKCAttachedStreamRecord* KSTKCAttachedStreams::Find(const KSTKCMPEGStream* handle) const {
    for (const auto& record : m_records) {
        // A record appended without an application handle stores null here, so a null argument
        // must not be allowed to match it.
        if (handle && record->publicStream == handle)
            return record.get();
    }
    return nullptr;
}

// `Count()` for a record that is not in the list.
unsigned int KSTKCAttachedStreams::IndexOf(const KSTKCAttachedStreamRecord* record) const {
    unsigned int index = 0;
    while (index < Count() && Nth(index) != record)
        ++index;
    return index;
}

KSTKCAttachedStreamRecord* KSTKCAttachedStreams::Append(KSCMPEGStream* stream,
                                                        KSTKCMPEGStream* applicationHandle) {
    if (!kclTryAlloc([&] { m_records.push_back(std::make_unique<KSTKCAttachedStreamRecord>()); }))
        return kclFailNull(keErrorNoMemory);
    KSTKCAttachedStreamRecord* record = m_records.back().get();
    record->stream = stream;
    record->publicStream = applicationHandle;
    record->applicationOwned = applicationHandle != nullptr;
    return record;
}

void KSTKCAttachedStreams::Erase(const KSTKCAttachedStreamRecord* record) {
    const unsigned int index = IndexOf(record);
    if (index == Count())
        return;
    // Stepping back before the record is destroyed keeps the walk intact: with A, B, C and B
    // selected, erasing B selects A, and `SelectNext` then gives C. Erasing the first record
    // leaves null, so the next step begins at the new first.
    if (record == m_pSelected)
        m_pSelected = index > 0 ? Nth(index - 1) : nullptr;
    m_records.erase(m_records.begin() + index);
}

KSTKCAttachedStreamRecord* KSTKCAttachedStreams::SelectFirst() {
    return m_pSelected = Nth(0);
}

KSTKCAttachedStreamRecord* KSTKCAttachedStreams::SelectNext() {
    if (!m_pSelected)
        return SelectFirst();
    // From the marker, `IndexOf` gives `Count()`, so the lookup fails again and the cursor stays
    // past the end.
    KSTKCAttachedStreamRecord* next = Nth(IndexOf(m_pSelected) + 1);
    m_pSelected = next ? next : NullStreamRecord();
    return Selected();
}

KSTKCAttachedStreamRecord* KSTKCAttachedStreams::Selected() {
    if (m_records.empty())
        return nullptr;
    return m_pSelected ? m_pSelected : SelectFirst();
}
