#include "common/ksarray.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "common/ksalloc.h"

// ---- KSCArray: the object ----

KSCArray::KSCArray(const KSCArray& other) : KSCObject(), KSCCollection() {
    Copy(other);
}

KSCArray::~KSCArray() {
    Clear();
    Broadcast(keChangeDestroyed);
}

void KSCArray::I_KSCArray(uint32_t itemSize, uint32_t slotsPerBlock) {
    Clear();
    m_uItemSize = itemSize;
    m_uSlotsPerBlock = slotsPerBlock;
}

void KSCArray::Copy(const KSCArray& other) {
    if (this == &other)
        return;
    I_KSCArray(other.m_uItemSize, other.m_uSlotsPerBlock);
    m_bAutoShrink = other.m_bAutoShrink;
    m_bLockChanges = FALSE;
    Append(other);
    m_bLockChanges = other.m_bLockChanges;
}

boolean_t KSCArray::IsA(teKSClassID id) const {
    return kclIsA<KSCCollection>(*this, id);
}

teKSClassID KSCArray::GetClassID() const {
    return keClassArray;
}

KSCCollaborator* KSCArray::New() const {
    return new (std::nothrow) KSCArray;
}

KSCCollaborator* KSCArray::Dup() const {
    return new (std::nothrow) KSCArray(*this);
}

// ---- KSCArray: items ----

void KSCArray::Store(uint32_t index, const void* item) {
    std::memmove(NthItem(index), item, m_uItemSize);
}

void KSCArray::Retrieve(uint32_t index, void* out) const {
    std::memmove(out, NthItem(index), m_uItemSize);
}

boolean_t KSCArray::GetItemAt(uint32_t index, void* out) const {
    if (!IsIndexInBounds(index))
        return FALSE;
    if (out)
        Retrieve(index, out);
    return TRUE;
}

boolean_t KSCArray::SetItemAt(uint32_t index, const void* item) {
    if (!IsIndexInBounds(index))
        return FALSE;
    if (item) {
        Store(index, item);
        Broadcast(keChangeReplaced, index, gknIndexBad, item);
    }
    return TRUE;
}

uint32_t KSCArray::InsertItem(uint32_t index) {
    if (m_bLockChanges)
        return gknIndexBad;
    if (m_uCount == GetCapacity())
        MoreSlots();
    if (m_uCount == GetCapacity())
        return gknIndexBad;

    // The first free slot moves to the index, bringing its block along.
    index = std::min(index, m_uCount);
    void** slots = m_slots.data();
    void* taken = slots[m_uCount];
    std::copy_backward(slots + index, slots + m_uCount, slots + m_uCount + 1);
    slots[index] = taken;
    ++m_uCount;
    return index;
}

boolean_t KSCArray::InsertAt(uint32_t index, const void* item) {
    if (!item)
        return FALSE;

    // An item in one of this array's own slots moves, or is freed, when room is made.
    const std::less<const void*> below;
    void* saved = nullptr;
    if (!below(item, m_slots.data()) && below(item, m_slots.data() + m_uCount))
        item = std::memcpy(&saved, item, std::min<size_t>(m_uItemSize, sizeof saved));

    index = InsertItem(index);
    if (index == gknIndexBad)
        return FALSE;
    Store(index, item);
    Broadcast(keChangeInserted, index, gknIndexBad, item);
    return TRUE;
}

void KSCArray::Append(const KSCArray& other) {
    if (this == &other || m_uItemSize != other.m_uItemSize)
        return;
    // A list's own `InsertAt` would store the item's address instead of the item.
    for (uint32_t index = 0; index < other.Count(); ++index)
        KSCArray::InsertAt(m_uCount, other.NthItem(index));
}

boolean_t KSCArray::DeleteAt(uint32_t index) {
    if (!IsIndexInBounds(index) || m_bLockChanges)
        return FALSE;

    // The slot becomes the first free one, so its block stays readable for the dependents.
    void** slots = m_slots.data();
    void* taken = slots[index];
    std::copy(slots + index + 1, slots + m_uCount, slots + index);
    slots[--m_uCount] = taken;
    Broadcast(keChangeDeleted, index, gknIndexBad, taken);

    if (m_bAutoShrink && GetCapacity() - m_uCount > m_uSlotsPerBlock)
        Resize(GetCapacity() - m_uSlotsPerBlock);
    return TRUE;
}

boolean_t KSCArray::Swap(uint32_t first, uint32_t second) {
    if (!IsIndexInBounds(first) || !IsIndexInBounds(second))
        return FALSE;
    std::swap(m_slots[first], m_slots[second]);
    Broadcast(keChangeSwapped, first, second);
    return TRUE;
}

boolean_t KSCArray::Move(uint32_t destination, uint32_t source) {
    if (!IsIndexInBounds(destination) || !IsIndexInBounds(source))
        return FALSE;
    if (destination == source)
        return TRUE;
    for (uint32_t at = source; at != destination;) {
        const uint32_t next = at < destination ? at + 1 : at - 1;
        if (!Swap(at, next))
            return FALSE;
        at = next;
    }
    Broadcast(keChangeMoved, destination, source);
    return TRUE;
}

void KSCArray::Sort(Comparison compare, boolean_t ascending) {
    if (m_bLockChanges || !compare)
        return;
    for (uint32_t first = 0; first + 1 < m_uCount; ++first) {
        for (uint32_t second = first + 1; second < m_uCount; ++second) {
            const int order = Compare(compare, NthItem(first), NthItem(second));
            if (ascending ? order > 0 : order < 0)
                Swap(first, second);
        }
    }
}

uint32_t KSCArray::Search(const void* key, Comparison compare) const {
    for (uint32_t index = 0; compare && index < m_uCount; ++index) {
        if (compare(key, NthItem(index)) == 0)
            return index;
    }
    return gknIndexBad;
}

int KSCArray::Compare(Comparison compare, const void* first, const void* second) const {
    return compare(first, second);
}

// ---- KSCArray: storage ----

void KSCArray::FreeBlocksFrom(uint32_t index) {
    for (; HasBlocks() && index < GetCapacity(); ++index)
        ::operator delete(m_slots[index]);
}

void KSCArray::Clear() {
    if (m_slots.empty())
        return;
    FreeBlocksFrom(0);
    std::vector<void*>().swap(m_slots);
    m_uCount = 0;
    Broadcast(keChangeShrunk, 0);
}

void KSCArray::Resize(uint32_t slots) {
    if (slots == 0)
        return Clear();

    // A new vector, because one that shrinks keeps its memory.
    std::vector<void*> resized;
    if (m_uItemSize == 0 || !kclTryAlloc([&] { resized.reserve(slots); }))
        return;
    FreeBlocksFrom(slots);
    resized.assign(m_slots.begin(), m_slots.begin() + std::min(slots, GetCapacity()));
    while (resized.size() < slots) {
        void* block = HasBlocks() ? ::operator new(m_uItemSize, std::nothrow) : nullptr;
        if (HasBlocks() && !block)
            break;
        resized.push_back(block);
    }
    m_slots.swap(resized);

    if (slots < m_uCount) {
        m_uCount = slots;
        Broadcast(keChangeShrunk, slots);
    }
}

void KSCArray::MoreSlots() {
    if (m_uSlotsPerBlock < gknIndexBad - GetCapacity())
        Resize(GetCapacity() + m_uSlotsPerBlock);
}

boolean_t KSCArray::SetLockChanges(boolean_t lock) {
    return std::exchange(m_bLockChanges, lock);
}

// ---- KSCArray: announcing ----

void KSCArray::Broadcast(tkeChange change, uint32_t index1, uint32_t index2, const void* item1,
                         const void* item2) {
    static constexpr uintptr_t gknNoItem = 0;
    trChange record{index1, index2, item1 ? item1 : &gknNoItem, item2 ? item2 : &gknNoItem};
    BroadcastChange(keClassArray, change, sizeof record, 0, &record);

    // An iterator may unlink itself when it is told.
    for (KSCArrayIterator* next = m_pIterators; next;) {
        KSCArrayIterator* iterator = std::exchange(next, next->m_pNext);
        iterator->ArrayChanged(change, index1, index2, record.item1, record.item2);
    }
}

void KSCArray::AddToList(KSCArrayIterator* iterator) const {
    iterator->m_pNext = std::exchange(m_pIterators, iterator);
}

void KSCArray::RemoveFromList(KSCArrayIterator* iterator) const {
    KSCArrayIterator** link = &m_pIterators;
    while (*link && *link != iterator)
        link = &(*link)->m_pNext;
    if (*link)
        *link = std::exchange(iterator->m_pNext, nullptr);
}

// ---- KSCArrayIterator ----

KSCArrayIterator::KSCArrayIterator(const KSCArray* array) : KSCCollectionIterator(array) {
    AttachTo(array);
}

KSCArrayIterator::KSCArrayIterator(const KSCArrayIterator& other)
    : KSCObject(), KSCCollectionIterator(other) {
    AttachTo(other.m_pArray);
}

KSCArrayIterator::~KSCArrayIterator() {
    AttachTo(nullptr);
}

void KSCArrayIterator::Copy(const KSCArrayIterator& other) {
    KSCCollectionIterator::Copy(other);
    AttachTo(other.m_pArray);
}

void KSCArrayIterator::AttachTo(const KSCArray* array) {
    if (m_pArray)
        m_pArray->RemoveFromList(this);
    m_pCollection = m_pArray = array;
    if (m_pArray)
        m_pArray->AddToList(this);
}

boolean_t KSCArrayIterator::IsA(teKSClassID id) const {
    return kclIsA<KSCCollectionIterator>(*this, id);
}

teKSClassID KSCArrayIterator::GetClassID() const {
    return keClassArrayIterator;
}

KSCCollaborator* KSCArrayIterator::New() const {
    return new (std::nothrow) KSCArrayIterator(nullptr);
}

KSCCollaborator* KSCArrayIterator::Dup() const {
    return new (std::nothrow) KSCArrayIterator(*this);
}

void KSCArrayIterator::Item(void* out) const {
    if (IsItemAvailable())
        m_pArray->GetItemAt(m_uPosition, out);
}

void KSCArrayIterator::ArrayChanged(KSCArray::tkeChange change, uint32_t index1, uint32_t,
                                    const void*, const void*) {
    if (change == KSCArray::keChangeDestroyed) {
        AttachTo(nullptr);
        Reset();
    }
    if (!HasIndex() || m_uPosition < index1)
        return;
    if (change == KSCArray::keChangeShrunk)
        m_uPosition = index1;
    else if (change == KSCArray::keChangeInserted)
        ++m_uPosition;
    else if (change == KSCArray::keChangeDeleted)
        --m_uPosition;
}
