// A growable array of fixed-size items, and an iterator that stays valid while it changes.
#pragma once

#include <vector>

#include "common/kscollection.h"

class KSCArrayIterator;

// Items are plain bytes. One that fits a pointer lives in its slot; a larger one lives in a block
// that the slot owns, and keeps its address while the array is reordered. Every change is announced
// to the dependents (`keClassArray`, with a `trChange`) and then to the iterators.
class KSCArray : public KSCCollection {
public:
    using Comparison = int (*)(const void*, const void*);

    static constexpr uint32_t gknSlotsPerBlockDefault = 16;

    enum tkeChange : int32_t {
        keChangeDestroyed = 0x4153,
        keChangeShrunk = 0x4154,    // index1: the new count
        keChangeInserted = 0x4155,  // index1; item1: the caller's item
        keChangeDeleted = 0x4156,   // index1; item1: the small item itself, or a large one's block
        keChangeMoved = 0x4157,     // index1: destination; index2: source
        keChangeSwapped = 0x4158,   // index1 and index2
        keChangeReplaced = 0x4159,  // index1; item1: the caller's item
    };

    // An index that the change lacks is `gknIndexBad`; an item that it lacks points to a zero word.
    struct trChange {
        uint32_t index1;
        uint32_t index2;
        const void* item1;
        const void* item2;
    };

    // Without an item size it takes no items, until `I_KSCArray` gives it one.
    KSCArray() = default;
    KSCArray(uint32_t itemSize, uint32_t slotsPerBlock)
        : m_uSlotsPerBlock(slotsPerBlock), m_uItemSize(itemSize) {}
    KSCArray(const KSCArray& other);
    ~KSCArray() override;

    // Both drop the present items. Dependents and iterators are not copied.
    void I_KSCArray(uint32_t itemSize, uint32_t slotsPerBlock);
    void Copy(const KSCArray& other);

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;
    KSCCollaborator* New() const override;
    KSCCollaborator* Dup() const override;

    // ---- Items ----

    virtual boolean_t IsIndexInBounds(uint32_t index) const { return index < m_uCount; }

    // These three neither check the index nor announce anything.
    void* NthItem(uint32_t index) const {
        return HasBlocks() ? m_slots[index] : const_cast<void**>(&m_slots[index]);
    }
    virtual void Store(uint32_t index, const void* item);
    virtual void Retrieve(uint32_t index, void* out) const;

    // FALSE out of bounds. With a null pointer they only check the index.
    virtual boolean_t GetItemAt(uint32_t index, void* out) const;
    virtual boolean_t SetItemAt(uint32_t index, const void* item);

    // An index at or beyond the end appends. FALSE while changes are locked or without memory.
    virtual boolean_t InsertAt(uint32_t index, const void* item);

    // Makes room for an item without announcing it; answers its index or `gknIndexBad`.
    virtual uint32_t InsertItem(uint32_t index);

    // Takes nothing from itself or from an array of another item size.
    void Append(const KSCArray& other);

    // FALSE out of bounds or while changes are locked.
    virtual boolean_t DeleteAt(uint32_t index);

    // FALSE out of bounds. `Move` gets there by swaps of neighbours, each announced.
    boolean_t Swap(uint32_t first, uint32_t second);
    boolean_t Move(uint32_t destination, uint32_t source);

    // Not stable, and quadratic: every exchange is an announced `Swap`.
    void Sort(Comparison compare, boolean_t ascending);

    // The lowest index for which `compare(key, address of the item)` is 0, or `gknIndexBad`.
    virtual uint32_t Search(const void* key, Comparison compare) const;

    // How `Sort` compares the items at two addresses.
    virtual int Compare(Comparison compare, const void* first, const void* second) const;

    // ---- Storage ----

    void Clear();

    // Items beyond the new capacity are lost. Short of memory it grows by less, or not at all.
    virtual void Resize(uint32_t slots);
    virtual void MoreSlots();

    uint32_t GetCapacity() const { return static_cast<uint32_t>(m_slots.size()); }
    uint32_t GetItemSize() const { return m_uItemSize; }
    virtual void SetSlotsPerBlock(uint32_t slots) { m_uSlotsPerBlock = slots; }

    // On at first: deleting gives free blocks of slots back.
    void SetAutoShrink(boolean_t shrink) { m_bAutoShrink = shrink; }

    // Locked, it refuses to insert, delete and sort, but still replaces, swaps, moves, resizes and
    // clears. Answers the previous setting.
    virtual boolean_t SetLockChanges(boolean_t lock);

    // ---- Announcing ----

    void Broadcast(tkeChange change, uint32_t index1 = gknIndexBad, uint32_t index2 = gknIndexBad,
                   const void* item1 = nullptr, const void* item2 = nullptr);

    // Iterators call these as they attach and detach.
    void AddToList(KSCArrayIterator* iterator) const;
    void RemoveFromList(KSCArrayIterator* iterator) const;

protected:
    void* Slot(uint32_t index) const { return m_slots[index]; }

private:
    bool HasBlocks() const { return m_uItemSize > sizeof(void*); }
    void FreeBlocksFrom(uint32_t index);

    std::vector<void*> m_slots;                        // used and free
    mutable KSCArrayIterator* m_pIterators = nullptr;  // newest first
    uint32_t m_uSlotsPerBlock = gknSlotsPerBlockDefault;
    uint32_t m_uItemSize = 0;
    boolean_t m_bLockChanges = FALSE;
    boolean_t m_bAutoShrink = TRUE;
};

// It stays on its item through inserts and deletes. When that item is deleted it steps back, so
// that `Next` reaches the one that followed; when the array is destroyed it detaches.
class KSCArrayIterator : public KSCCollectionIterator {
public:
    explicit KSCArrayIterator(const KSCArray* array);
    explicit KSCArrayIterator(const KSCArray& array) : KSCArrayIterator(&array) {}
    KSCArrayIterator(const KSCArrayIterator& other);
    ~KSCArrayIterator() override;

    void Copy(const KSCArrayIterator& other);

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;
    KSCCollaborator* New() const override;
    KSCCollaborator* Dup() const override;

    void Item(void* out) const override;

    // Only the items of a list are pointers.
    void* Item() const override { return nullptr; }

    virtual void ArrayChanged(KSCArray::tkeChange change, uint32_t index1, uint32_t index2,
                              const void* item1, const void* item2);

protected:
    const KSCArray* GetArray() const { return m_pArray; }

private:
    friend class KSCArray;

    void AttachTo(const KSCArray* array);

    const KSCArray* m_pArray = nullptr;
    KSCArrayIterator* m_pNext = nullptr;  // on the same array
};
