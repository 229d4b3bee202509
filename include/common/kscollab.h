// Change notification: a dependent registers with a provider and hears of its changes.
#pragma once

#include <vector>

#include "common/ksobject.h"

class KSCCollaborator;

// Collaborators in the order of their arrival, each at most once. It does not own them.
class KSCCollaboratorList {
public:
    KSCCollaboratorList() = default;
    KSCCollaboratorList(const KSCCollaboratorList& other) { Append(other); }
    KSCCollaboratorList& operator=(const KSCCollaboratorList&) = delete;

    void Copy(const KSCCollaboratorList& other);
    void Clear() { m_items.clear(); }

    // FALSE without memory. Appending what is there already succeeds.
    boolean_t Append(KSCCollaborator* item);
    boolean_t Append(const KSCCollaboratorList& other);

    // FALSE when it is not there.
    boolean_t Remove(KSCCollaborator* item);

    boolean_t Includes(KSCCollaborator* item) const { return FindIndex(item) < Count(); }
    uint32_t Count() const { return static_cast<uint32_t>(m_items.size()); }

    // `Count()` when it is not there.
    uint32_t FindIndex(KSCCollaborator* item) const;

    // Null beyond the end.
    KSCCollaborator* NthItem(uint32_t index) const {
        return index < Count() ? m_items[index] : nullptr;
    }

private:
    std::vector<KSCCollaborator*> m_items;
};

// Goes forward only. The list may be null, and must outlive the iterator.
class KSCCollaboratorListIterator : public KSCIterator {
public:
    explicit KSCCollaboratorListIterator(const KSCCollaboratorList* list) : m_pList(list) {}

    boolean_t Next() override;
    boolean_t Prev() override { return FALSE; }
    void Reset() override { m_uIndex = gknBeforeFirst; }
    boolean_t IsItemAvailable() const override { return Item() != nullptr; }

    KSCCollaborator* Item() const { return m_pList ? m_pList->NthItem(m_uIndex) : nullptr; }

private:
    static constexpr uint32_t gknBeforeFirst = 0xFFFFFFFF;

    const KSCCollaboratorList* m_pList;
    uint32_t m_uIndex = gknBeforeFirst;
};

// Both sides know of a registration, so destroying either ends it. Nothing here is locked, and
// nothing records an error.
class KSCCollaborator : public virtual KSCObject {
public:
    KSCCollaborator() { I_KSCCollaborator(); }
    virtual ~KSCCollaborator() = 0;

    // Registrations are never copied: a new copy has none, and an old object keeps its own.
    KSCCollaborator(const KSCCollaborator&) : KSCObject() {}
    KSCCollaborator& operator=(const KSCCollaborator&) = delete;
    void Copy(const KSCCollaborator&) {}

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;

    // A default object of the same class, or a copy, which the caller owns. Null for classes that
    // do not offer them.
    virtual KSCCollaborator* New() const { return nullptr; }
    virtual KSCCollaborator* Dup() const { return nullptr; }

    // A provider's change. `id` says whose meaning `change` and the details have, and `data` is
    // valid only during the call. FALSE keeps the change from the later dependents.
    virtual boolean_t ProviderChanged(KSCCollaborator* provider, teKSClassID id, int change,
                                      uint32_t size, uintptr_t value, void* data);

    // Registers once, however often it is called. FALSE for null or without memory, and then
    // neither side has changed.
    boolean_t DependUpon(KSCCollaborator* provider);
    boolean_t CancelDependency(KSCCollaborator* provider);

    // Leaves every provider and dismisses every dependent.
    void CancelAllDependencies();

    // Tells the dependents, in the order of their registration, until one refuses; FALSE when one
    // did. Meanwhile they may register, cancel or be destroyed, and so may this object: only those
    // still registered at their turn are told.
    boolean_t OfferChange(teKSClassID id, int change, uint32_t size, uintptr_t value, void* data);

    // The same, but always TRUE: a dependent that fails does not fail its provider.
    boolean_t BroadcastChange(teKSClassID id, int change, uint32_t size, uintptr_t value,
                              void* data) {
        if (m_dependents.Count() > 0)
            OfferChange(id, change, size, value, data);
        return TRUE;
    }

    const KSCCollaboratorList& GetProviders() const { return m_providers; }
    const KSCCollaboratorList& GetDependents() const { return m_dependents; }

protected:
    void I_KSCCollaborator() {}

    // One side of a registration each.
    boolean_t AddProvider(KSCCollaborator* provider) { return m_providers.Append(provider); }
    boolean_t AddDependent(KSCCollaborator* dependent) { return m_dependents.Append(dependent); }
    boolean_t RemoveProvider(KSCCollaborator* provider);
    boolean_t RemoveDependent(KSCCollaborator* dependent);

    // Both sides of every registration in one direction.
    void RemoveAllProviders();
    void RemoveAllDependents();

private:
    struct trWalk;

    KSCCollaboratorList m_providers;
    KSCCollaboratorList m_dependents;
    trWalk* m_pWalk = nullptr;  // the innermost broadcast in progress
};
