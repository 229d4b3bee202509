// Walking the elementary streams that the settings of a multiplex list.
#pragma once

#include <memory>
#include <vector>

#include "api/kstksysset.h"

class KSCListSentinal;

// It starts before the first entry. Entries may be added and removed meanwhile, and a walk misses
// none; but replacing an entry reorders the list, so `Reset` after that.
//
// Assigning to the settings or destroying them makes it invalid for good, as null settings do from
// the start. Every call then answers FALSE.
class KSTKCBaseMPEGStreamSettingsIterator {
public:
    explicit KSTKCBaseMPEGStreamSettingsIterator(const KSTKCMPEGStreamSystemSettings* settings);
    explicit KSTKCBaseMPEGStreamSettingsIterator(const KSTKCMPEGStreamSystemSettings& settings);
    virtual ~KSTKCBaseMPEGStreamSettingsIterator();
    KSTKCBaseMPEGStreamSettingsIterator(const KSTKCBaseMPEGStreamSettingsIterator&) = delete;
    KSTKCBaseMPEGStreamSettingsIterator& operator=(const KSTKCBaseMPEGStreamSettingsIterator&) =
        delete;

    // Whether it moved to an entry. `Prev` stays on the first.
    virtual boolean_t Next();
    virtual boolean_t Prev();

    virtual boolean_t Reset();
    virtual boolean_t IsItemAvailable() const;

protected:
    // The map holds the wrapper that was handed out for each entry. A derived class makes the
    // wrappers and deletes them, also in its destructor.
    virtual void ClearMap() = 0;

    // The current entry's wrapper when `found`; otherwise the `KSCMPEGStreamSettings` itself, or
    // null.
    void* GetItem(boolean_t& found);

    // Answers the wrapper, or null without memory.
    void* ProvideItem(void* key, void* wrapper);

    // Doubles the map's room.
    boolean_t ExpandMapSpace();

    // Null when the map is empty.
    void* GetLastMapItem() const;
    void* RemoveLastMapItem();

private:
    struct trPair {
        void* key;
        void* wrapper;
    };

    void Init(const KSTKCMPEGStreamSystemSettings& settings);
    bool IsValid() const;

    std::unique_ptr<KSCListSentinal> m_pSentinel;
    std::vector<trPair> m_map;
};

class KSTKCMPEGStreamElementarySettingsIterator : public KSTKCBaseMPEGStreamSettingsIterator {
public:
    using KSTKCBaseMPEGStreamSettingsIterator::KSTKCBaseMPEGStreamSettingsIterator;
    ~KSTKCMPEGStreamElementarySettingsIterator() override;

    // A copy of the entry, borrowed until the first `Item` after the list has changed, or until the
    // iterator goes. Null off the list; with `keErrorStreamType` for an entry that is neither video
    // nor audio, which a walk can pass; and with `keErrorWrongState` once the iterator is invalid.
    KSTKCMPEGStreamElementarySettings* Item();

protected:
    void ClearMap() override;
};
