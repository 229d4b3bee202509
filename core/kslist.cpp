#include "common/kslist.h"

#include <new>

namespace {

void* PointerIn(const void* slot) {
    return *static_cast<void* const*>(slot);
}

template <class Test, class... Data>
void* FindFirst(const KSCList& list, Test test, Data... data) {
    for (uint32_t index = 0; index < list.Count(); ++index) {
        if (test(list.NthItem(index), data...))
            return list.NthItem(index);
    }
    return nullptr;
}

template <class Test, class... Data>
void* FindLast(const KSCList& list, Test test, Data... data) {
    for (uint32_t index = list.Count(); index-- > 0;) {
        if (test(list.NthItem(index), data...))
            return list.NthItem(index);
    }
    return nullptr;
}

template <class Action, class... Data>
void VisitLocked(KSCList& list, Action action, Data... data) {
    const boolean_t wasLocked = list.SetLockChanges(TRUE);
    for (uint32_t index = 0; index < list.Count(); ++index)
        action(list.NthItem(index), data...);
    list.SetLockChanges(wasLocked);
}

}  // namespace

// ---- KSCList ----

boolean_t KSCList::IsA(teKSClassID id) const {
    return kclIsA<KSCArray>(*this, id);
}

teKSClassID KSCList::GetClassID() const {
    return keClassList;
}

boolean_t KSCList::InsertAt(uint32_t index, const void* pointer) {
    return KSCArray::InsertAt(index, &pointer);
}

boolean_t KSCList::SetItemAt(uint32_t index, const void* pointer) {
    return KSCArray::SetItemAt(index, &pointer);
}

void* KSCList::GetFirstAndRemove() {
    void* first = NthItem(0);
    DeleteAt(0);
    return first;
}

uint32_t KSCList::FindIndex(const void* pointer) const {
    for (uint32_t index = 0; index < Count(); ++index) {
        if (Slot(index) == pointer)
            return index;
    }
    return gknIndexBad;
}

void* KSCList::Find(Test test) const {
    return FindFirst(*this, test);
}

void* KSCList::Find(TestWithData test, void* data) const {
    return FindFirst(*this, test, data);
}

void* KSCList::FindReverse(Test test) const {
    return FindLast(*this, test);
}

void* KSCList::FindReverse(TestWithData test, void* data) const {
    return FindLast(*this, test, data);
}

void KSCList::DoForEach(void (*action)(void*)) {
    VisitLocked(*this, action);
}

void KSCList::DoForEach(void (*action)(void*, void*), void* data) {
    VisitLocked(*this, action, data);
}

int KSCList::Compare(Comparison compare, const void* first, const void* second) const {
    return compare(PointerIn(first), PointerIn(second));
}

// ---- KSCListIterator ----

boolean_t KSCListIterator::IsA(teKSClassID id) const {
    return kclIsA<KSCArrayIterator>(*this, id);
}

teKSClassID KSCListIterator::GetClassID() const {
    return keClassListIterator;
}

KSCCollaborator* KSCListIterator::New() const {
    return new (std::nothrow) KSCListIterator(nullptr);
}

KSCCollaborator* KSCListIterator::Dup() const {
    return new (std::nothrow) KSCListIterator(*this);
}

void* KSCListIterator::Item() const {
    return IsItemAvailable() ? PointerIn(GetArray()->NthItem(m_uPosition)) : nullptr;
}
