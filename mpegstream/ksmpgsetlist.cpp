/*
 * Keeps an ordered list of owned stream settings and answers questions about it by position, by
 * type, by equality or over the list as a whole. Entries come in through Append, which stores a
 * duplicate made by Dup, so the caller keeps its own object. Add builds on Append and replaces an
 * equal entry, and Copy fills a fresh list the same way before swapping it in. The iterator holds
 * a position that counts from 1, with 0 standing before the first entry, and asks the list again
 * at each access.
 */
#include "common/ksmpgsetlist.h"

#include <algorithm>

#include "common/ksalloc.h"
#include "common/ksmpgaudioset.h"
#include "common/ksmpgelemset.h"
#include "common/ksmpgvideoset.h"

namespace {

// The cast is unchecked, so the type must be known to be video or audio beforehand; AreEqual tests
// that first.
uint32_t StreamIDOf(const KSCMPEGStreamSettings* videoOrAudio) {
    return static_cast<const KSCMPEGStreamElementarySettings*>(videoOrAudio)->GetStreamID();
}

}  // namespace

KSCMPEGStreamSettingsList& KSCMPEGStreamSettingsList::operator=(
    const KSCMPEGStreamSettingsList& other) {
    // A failed copy is not reported here and leaves the old entries in place. Call Copy where the
    // outcome matters.
    Copy(other);
    return *this;
}

boolean_t KSCMPEGStreamSettingsList::Copy(const KSCMPEGStreamSettingsList& other) {
    if (&other == this)
        return TRUE;
    // The copies gather in a local list and are swapped in once all have succeeded, so a failure
    // leaves this list as it was.
    KSCMPEGStreamSettingsList copy;
    for (const auto& entry : other) {
        if (!copy.Append(*entry))
            return FALSE;
    }
    m_entries.swap(copy.m_entries);
    return TRUE;
}

boolean_t KSCMPEGStreamSettingsList::Add(const KSCMPEGStreamSettings* settings) {
    return settings && Add(*settings);
}

boolean_t KSCMPEGStreamSettingsList::Add(const KSCMPEGStreamSettings& settings) {
    // The argument may be the entry that it replaces, so that one goes last.
    const KSCMPEGStreamSettings* replaced = Find(settings);
    // If this fails, the old entry is still there. On success the new copy stands at the end, so
    // replacing the first of two entries makes it the second.
    if (!Append(settings))
        return FALSE;
    Erase(replaced);
    return TRUE;
}

boolean_t KSCMPEGStreamSettingsList::Add(const KSCMPEGStreamSettingsList& other) {
    // Adding a list to itself would change the entries while they are being walked, so a snapshot
    // is walked instead.
    if (&other == this) {
        KSCMPEGStreamSettingsList snapshot;
        return snapshot.Copy(other) && Add(snapshot);
    }
    // Stops at the first entry that fails; those added before it stay.
    return std::all_of(other.begin(), other.end(), [&](const auto& entry) { return Add(*entry); });
}

boolean_t KSCMPEGStreamSettingsList::Append(const KSCMPEGStreamSettings& settings) {
    std::unique_ptr<KSCMPEGStreamSettings> copy(settings.Dup());
    return copy && kclTryAlloc([&] { m_entries.push_back(std::move(copy)); });
}

boolean_t KSCMPEGStreamSettingsList::Remove(const KSCMPEGStreamSettings* settings) {
    return settings && Remove(*settings);
}

boolean_t KSCMPEGStreamSettingsList::Remove(const KSCMPEGStreamSettings& settings) {
    // Having no equal entry is not an error: Find gives null, Erase then matches nothing, and the
    // result is still TRUE.
    Erase(Find(settings));
    return TRUE;
}

void KSCMPEGStreamSettingsList::Erase(const KSCMPEGStreamSettings* entry) {
    // Compares addresses and not contents, so an equal entry that was just appended survives.
    // Append stores no null, so a null entry erases nothing.
    std::erase_if(m_entries, [&](const auto& held) { return held.get() == entry; });
}

KSCMPEGStreamSettings* KSCMPEGStreamSettingsList::Find(
    const KSCMPEGStreamSettings& settings) const {
    for (const auto& entry : m_entries) {
        if (AreEqual(entry.get(), &settings))
            return entry.get();
    }
    return nullptr;
}

boolean_t KSCMPEGStreamSettingsList::AreEqual(const KSCMPEGStreamSettings* a,
                                              const KSCMPEGStreamSettings* b) const {
    if (a == b)
        return TRUE;
    if (!a || !b || a->GetType() != b->GetType())
        return FALSE;
    // Distinct objects match by stream ID if they are both video or both audio. For other types
    // just the same object is equal, so Add keeps two of them side by side.
    const bool numbered = a->GetType() == KSCMPEGStreamSettings::keTypeVideo ||
                          a->GetType() == KSCMPEGStreamSettings::keTypeAudio;
    return numbered && StreamIDOf(a) == StreamIDOf(b);
}

uint32_t KSCMPEGStreamSettingsList::GetNumItemsOfType(KSCMPEGStreamSettings::tkeType type) const {
    return static_cast<uint32_t>(
        std::count_if(begin(), end(), [&](const auto& entry) { return entry->GetType() == type; }));
}

KSCMPEGStreamSettings* KSCMPEGStreamSettingsList::GetNth(uint32_t n) const {
    return n < m_entries.size() ? m_entries[n].get() : nullptr;
}

KSCMPEGStreamSettings* KSCMPEGStreamSettingsList::GetNthOfType(KSCMPEGStreamSettings::tkeType type,
                                                               uint32_t n) const {
    for (const auto& entry : m_entries) {
        // The type is tested first, so n counts down on matching entries alone. With n = 1 and the
        // types audio, video, audio, the third entry is returned.
        if (entry->GetType() == type && n-- == 0)
            return entry.get();
    }
    return nullptr;
}

KSCMPEGStreamVideoSettings* KSCMPEGStreamSettingsList::GetNthVideoSettings(uint32_t n) const {
    return static_cast<KSCMPEGStreamVideoSettings*>(
        GetNthOfType(KSCMPEGStreamSettings::keTypeVideo, n));
}

KSCMPEGStreamAudioSettings* KSCMPEGStreamSettingsList::GetNthAudioSettings(uint32_t n) const {
    return static_cast<KSCMPEGStreamAudioSettings*>(
        GetNthOfType(KSCMPEGStreamSettings::keTypeAudio, n));
}

KSCMPEGBitRate KSCMPEGStreamSettingsList::GetTotalBitRate() const {
    KSCMPEGBitRate total;
    for (const auto& entry : m_entries) {
        // One variable rate makes the whole total variable.
        if (entry->GetBitRate().IsVariable())
            return KSCMPEGBitRate::Variable();
        total = total + entry->GetBitRate();
    }
    return total;
}

boolean_t KSCMPEGStreamSettingsList::IsPackage(KSCMPEGStreamSettings::tkePackage package,
                                               uint32_t speed) const {
    // An empty list passes, here and in IsConstrainedParameters.
    return std::all_of(begin(), end(),
                       [&](const auto& entry) { return entry->IsPackage(package, speed); });
}

boolean_t KSCMPEGStreamSettingsList::IsConstrainedParameters() const {
    return std::all_of(begin(), end(),
                       [](const auto& entry) { return entry->IsConstrainedParameters(); });
}

uint32_t KSCMPEGStreamSettingsList::GetMPEGRevision() const {
    uint32_t revision = 0;
    for (const auto& entry : m_entries)
        revision = std::max(revision, entry->GetMPEGRevision());
    return revision;
}

// ---- The iterator ----

boolean_t KSCMPEGStreamSettingsListIterator::Next() {
    // The position stops one past the last entry, from where Prev can step back onto it. With two
    // entries it stays at 3 however often Next is called.
    if (m_pList && m_uPosition <= m_pList->GetNumItems())
        ++m_uPosition;
    return IsItemAvailable();
}

boolean_t KSCMPEGStreamSettingsListIterator::Prev() {
    // Like the iterators of the collections, it never steps off the front.
    if (m_uPosition <= 1)
        return FALSE;
    --m_uPosition;
    return IsItemAvailable();
}

KSCMPEGStreamSettings* KSCMPEGStreamSettingsListIterator::Item() const {
    return m_pList && m_uPosition > 0 ? m_pList->GetNth(m_uPosition - 1) : nullptr;
}

// Call this while the entry is still in the list, because it is looked up there by address. If the
// entry lies at or before the position, the position moves back by one: standing on the second of
// three entries and removing it gives 1, and Next then reaches the former third.
void KSCMPEGStreamSettingsListIterator::AllowForRemoval(const KSCMPEGStreamSettings* entry) {
    for (uint32_t index = 0; entry && m_pList && index < m_uPosition; ++index) {
        if (m_pList->GetNth(index) == entry) {
            --m_uPosition;
            return;
        }
    }
}
