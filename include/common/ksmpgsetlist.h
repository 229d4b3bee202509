// The settings of the streams in a multiplex.
#pragma once

#include <memory>
#include <vector>

#include "common/ksmpgset.h"
#include "common/ksobject.h"

// Owns a copy of everything added, in the order of adding. An entry that it hands out is borrowed
// and lives until it is removed or replaced. A change fails only for null or without memory.
class KSCMPEGStreamSettingsList {
public:
    using Entries = std::vector<std::unique_ptr<KSCMPEGStreamSettings>>;

    KSCMPEGStreamSettingsList() = default;
    KSCMPEGStreamSettingsList(const KSCMPEGStreamSettingsList& other) { Copy(other); }
    KSCMPEGStreamSettingsList& operator=(const KSCMPEGStreamSettingsList& other);
    virtual ~KSCMPEGStreamSettingsList() = default;

    // Entry for entry, even those that `AreEqual`. A failure changes nothing.
    boolean_t Copy(const KSCMPEGStreamSettingsList& other);
    void Clear() { m_entries.clear(); }

    // Adds at the end, and removes what `Find` found before. The argument may be an entry.
    boolean_t Add(const KSCMPEGStreamSettings* settings);
    boolean_t Add(const KSCMPEGStreamSettings& settings);
    boolean_t Add(const KSCMPEGStreamSettingsList& other);

    // Replaces nothing: in a transport stream several PIDs may use one stream id.
    boolean_t Append(const KSCMPEGStreamSettings& settings);

    // Removes what `Find` finds; finding nothing is no failure.
    boolean_t Remove(const KSCMPEGStreamSettings* settings);
    boolean_t Remove(const KSCMPEGStreamSettings& settings);

    // The first entry that `AreEqual` matches, or null.
    KSCMPEGStreamSettings* Find(const KSCMPEGStreamSettings& settings) const;

    // One and the same object, or two video or two audio streams with one stream id.
    boolean_t AreEqual(const KSCMPEGStreamSettings* a, const KSCMPEGStreamSettings* b) const;

    uint32_t GetNumItems() const { return static_cast<uint32_t>(m_entries.size()); }
    uint32_t GetNumItemsOfType(KSCMPEGStreamSettings::tkeType type) const;

    // Counted from 0; null beyond the last.
    KSCMPEGStreamSettings* GetNth(uint32_t n) const;
    KSCMPEGStreamVideoSettings* GetNthVideoSettings(uint32_t n) const;
    KSCMPEGStreamAudioSettings* GetNthAudioSettings(uint32_t n) const;

    Entries::const_iterator begin() const { return m_entries.begin(); }
    Entries::const_iterator end() const { return m_entries.end(); }

    // Variable when any entry is.
    KSCMPEGBitRate GetTotalBitRate() const;

    // Whether every entry is.
    boolean_t IsPackage(KSCMPEGStreamSettings::tkePackage package, uint32_t speed) const;
    boolean_t IsConstrainedParameters() const;

    // The highest of the entries, or 0.
    uint32_t GetMPEGRevision() const;

private:
    KSCMPEGStreamSettings* GetNthOfType(KSCMPEGStreamSettings::tkeType type, uint32_t n) const;
    void Erase(const KSCMPEGStreamSettings* entry);

    Entries m_entries;
};

// Borrows the list, which must not change during a walk. A null list has no items.
class KSCMPEGStreamSettingsListIterator : public KSCIterator {
public:
    explicit KSCMPEGStreamSettingsListIterator(const KSCMPEGStreamSettingsList* list)
        : m_pList(list) {}
    explicit KSCMPEGStreamSettingsListIterator(const KSCMPEGStreamSettingsList& list)
        : m_pList(&list) {}

    boolean_t Next() override;
    boolean_t Prev() override;
    void Reset() override { m_uPosition = 0; }
    boolean_t IsItemAvailable() const override { return Item() != nullptr; }

    // Null before the first entry and after the last.
    KSCMPEGStreamSettings* Item() const;

    // Called before that entry is removed, it lets the walk go on without missing the next.
    void AllowForRemoval(const KSCMPEGStreamSettings* entry);

private:
    const KSCMPEGStreamSettingsList* m_pList;
    uint32_t m_uPosition = 0;  // the first entry is 1
};
