#include "common/kscollab.h"

#include <algorithm>

#include "common/ksalloc.h"

// ---- KSCCollaboratorList ----

void KSCCollaboratorList::Copy(const KSCCollaboratorList& other) {
    if (this == &other)
        return;
    Clear();
    Append(other);
}

boolean_t KSCCollaboratorList::Append(KSCCollaborator* item) {
    return Includes(item) || kclTryAlloc([&] { m_items.push_back(item); });
}

boolean_t KSCCollaboratorList::Append(const KSCCollaboratorList& other) {
    return std::all_of(other.m_items.begin(), other.m_items.end(),
                       [this](KSCCollaborator* item) { return Append(item); });
}

boolean_t KSCCollaboratorList::Remove(KSCCollaborator* item) {
    return std::erase(m_items, item) > 0;
}

uint32_t KSCCollaboratorList::FindIndex(KSCCollaborator* item) const {
    return static_cast<uint32_t>(std::find(m_items.begin(), m_items.end(), item) - m_items.begin());
}

boolean_t KSCCollaboratorListIterator::Next() {
    ++m_uIndex;
    return IsItemAvailable();
}

// ---- KSCCollaborator ----

// A broadcast in progress, on its caller's stack. The provider keeps it right when the list
// changes under it, so that broadcasting needs no copy of the list.
struct KSCCollaborator::trWalk {
    trWalk* outer;
    uint32_t next = 0;
    bool providerGone = false;
};

KSCCollaborator::~KSCCollaborator() {
    CancelAllDependencies();
    for (trWalk* walk = m_pWalk; walk; walk = walk->outer)
        walk->providerGone = true;
}

boolean_t KSCCollaborator::IsA(teKSClassID id) const {
    return kclIsA<KSCObject>(*this, id);
}

teKSClassID KSCCollaborator::GetClassID() const {
    return keClassCollaborator;
}

boolean_t KSCCollaborator::ProviderChanged(KSCCollaborator*, teKSClassID, int, uint32_t, uintptr_t,
                                           void*) {
    return TRUE;
}

boolean_t KSCCollaborator::DependUpon(KSCCollaborator* provider) {
    if (!provider || !AddProvider(provider))
        return FALSE;
    if (provider->AddDependent(this))
        return TRUE;
    RemoveProvider(provider);
    return FALSE;
}

boolean_t KSCCollaborator::CancelDependency(KSCCollaborator* provider) {
    if (m_providers.Remove(provider))
        provider->RemoveDependent(this);
    return TRUE;
}

void KSCCollaborator::CancelAllDependencies() {
    RemoveAllDependents();
    RemoveAllProviders();
}

boolean_t KSCCollaborator::OfferChange(teKSClassID id, int change, uint32_t size, uintptr_t value,
                                       void* data) {
    trWalk walk{.outer = m_pWalk};
    m_pWalk = &walk;
    boolean_t accepted = TRUE;
    while (accepted && walk.next < m_dependents.Count()) {
        KSCCollaborator* dependent = m_dependents.NthItem(walk.next++);
        accepted = dependent->ProviderChanged(this, id, change, size, value, data);
        if (walk.providerGone)
            return accepted;
    }
    m_pWalk = walk.outer;
    return accepted;
}

boolean_t KSCCollaborator::RemoveProvider(KSCCollaborator* provider) {
    m_providers.Remove(provider);
    return TRUE;
}

boolean_t KSCCollaborator::RemoveDependent(KSCCollaborator* dependent) {
    const uint32_t index = m_dependents.FindIndex(dependent);
    for (trWalk* walk = m_pWalk; walk; walk = walk->outer) {
        if (index < walk->next)
            --walk->next;
    }
    m_dependents.Remove(dependent);
    return TRUE;
}

void KSCCollaborator::RemoveAllProviders() {
    while (KSCCollaborator* provider = m_providers.NthItem(0))
        CancelDependency(provider);
}

void KSCCollaborator::RemoveAllDependents() {
    while (KSCCollaborator* dependent = m_dependents.NthItem(0)) {
        dependent->RemoveProvider(this);
        RemoveDependent(dependent);
    }
}
