// A list of pointers to objects that it does not own.
#pragma once

#include "common/ksarray.h"

// Null and repeated pointers are items like any other.
class KSCList : public KSCArray {
public:
    using Test = boolean_t (*)(const void* item);
    using TestWithData = boolean_t (*)(const void* item, const void* data);

    explicit KSCList(uint32_t slotsPerBlock = gknSlotsPerBlockDefault)
        : KSCArray(sizeof(void*), slotsPerBlock) {}
    KSCList(const KSCList& other) : KSCObject(), KSCArray(other) {}

    void Copy(const KSCList& other) { KSCArray::Copy(other); }

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;

    // They store the pointer itself, not what it points to.
    boolean_t InsertAt(uint32_t index, const void* pointer) override;
    boolean_t SetItemAt(uint32_t index, const void* pointer) override;
    boolean_t Add(const void* pointer) { return InsertAt(Count(), pointer); }

    // Deletes the first entry that holds the pointer; FALSE when there is none.
    boolean_t Remove(const void* pointer) { return DeleteAt(FindIndex(pointer)); }

    // Null beyond the end.
    void* NthItem(uint32_t index) const { return index < Count() ? Slot(index) : nullptr; }

    // Null when empty. While changes are locked the pointer stays in the list.
    void* GetFirstAndRemove();

    // The lowest index that holds the pointer, or `gknIndexBad`.
    uint32_t FindIndex(const void* pointer) const;
    boolean_t Includes(const void* pointer) const { return FindIndex(pointer) != gknIndexBad; }

    // The first, or the last, pointer that passes the test; otherwise null.
    void* Find(Test test) const;
    void* Find(TestWithData test, void* data) const;
    void* FindReverse(Test test) const;
    void* FindReverse(TestWithData test, void* data) const;

    // Changes are locked meanwhile.
    void DoForEach(void (*action)(void* item));
    void DoForEach(void (*action)(void* item, void* data), void* data);

    // So `Sort` hands its function the pointers, whereas `Search` hands it their addresses.
    int Compare(Comparison compare, const void* first, const void* second) const override;
};

class KSCListIterator : public KSCArrayIterator {
public:
    explicit KSCListIterator(const KSCList* list) : KSCArrayIterator(list) {}
    explicit KSCListIterator(const KSCList& list) : KSCArrayIterator(list) {}
    KSCListIterator(const KSCListIterator& other) : KSCObject(), KSCArrayIterator(other) {}

    void Copy(const KSCListIterator& other) { KSCArrayIterator::Copy(other); }

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;
    KSCCollaborator* New() const override;
    KSCCollaborator* Dup() const override;

    using KSCArrayIterator::Item;

    // Null when there is no item.
    void* Item() const override;
};
