#include "common/kscollection.h"

#include <algorithm>

// ---- KSCCollection ----

KSCCollection::~KSCCollection() = default;

boolean_t KSCCollection::IsA(teKSClassID id) const {
    return kclIsA<KSCCollaborator>(*this, keClassCollection, id);
}

uint32_t KSCCollection::GetIndex(tkeWhere where, uint32_t index) const {
    switch (where) {
    case keWhereBefore:
        return index - 1;
    case keWhereAfter:
        return index + 1;
    case keWhereEnd:
        return m_uCount;
    case keWhereBeginning:
        return gknIndexBad;
    default:
        return index;
    }
}

// ---- KSCCollectionIterator ----

KSCCollectionIterator::KSCCollectionIterator(const KSCCollectionIterator& other)
    : KSCObject(), KSCCollaborator(), KSCIterator() {
    Copy(other);
}

KSCCollectionIterator::~KSCCollectionIterator() = default;

void KSCCollectionIterator::Copy(const KSCCollectionIterator& other) {
    m_pCollection = other.m_pCollection;
    m_uPosition = other.m_uPosition;
    m_uStartIndex = other.m_uStartIndex;
    m_eStartPlace = other.m_eStartPlace;
    m_bStarted = other.m_bStarted;
    m_bPlaced = other.m_bPlaced;
}

boolean_t KSCCollectionIterator::IsA(teKSClassID id) const {
    return kclIsA<KSCCollaborator>(*this, keClassCollectionIterator, id);
}

void KSCCollectionIterator::BeginWalk() {
    if (m_bStarted)
        return;
    MoveTo(m_eStartPlace, m_uStartIndex);
    m_bStarted = true;
}

boolean_t KSCCollectionIterator::Next() {
    if (!m_pCollection)
        return FALSE;
    BeginWalk();
    return ++m_uPosition < m_pCollection->Count();
}

boolean_t KSCCollectionIterator::Prev() {
    if (!m_pCollection)
        return FALSE;
    BeginWalk();
    if (!HasIndex() || m_uPosition == 0)
        return FALSE;
    return --m_uPosition < m_pCollection->Count();
}

void KSCCollectionIterator::Reset() {
    m_uPosition = 0;
    m_bStarted = false;
    m_bPlaced = false;
}

void KSCCollectionIterator::SetStart(KSCCollection::tkeWhere where, uint32_t index) {
    m_eStartPlace = where;
    m_uStartIndex = index;
    m_bStarted = false;
}

void KSCCollectionIterator::MoveTo(KSCCollection::tkeWhere where, uint32_t index) {
    m_uPosition = m_pCollection ? m_pCollection->GetIndex(where, index) : 0;
    m_bPlaced = true;
}

void KSCCollectionIterator::MoveTo(uint32_t index) {
    if (m_pCollection)
        MoveTo(KSCCollection::keWhereAt, std::min(index, m_pCollection->Count()));
}

boolean_t KSCCollectionIterator::IsAtEnd() const {
    if (!m_pCollection || m_pCollection->IsEmpty())
        return TRUE;
    if (!m_bStarted && m_eStartPlace == KSCCollection::keWhereEnd)
        return TRUE;
    return HasIndex() && m_uPosition >= m_pCollection->Count();
}

boolean_t KSCCollectionIterator::IsAtBeginning() const {
    if (!m_pCollection || (!m_bStarted && m_eStartPlace == KSCCollection::keWhereBeginning))
        return TRUE;
    return !HasIndex() || m_uPosition == 0;
}
