// Counted containers, and the iterator that walks one by index.
#pragma once

#include "common/kscollab.h"

// Nothing here is locked, and nothing records an error.
class KSCCollection : public KSCCollaborator {
public:
    // No index; as an iterator's position, before the first item.
    static constexpr uint32_t gknIndexBad = 0xFFFFFFFF;

    // A place relative to an index. Any other value means `keWhereAt`.
    enum tkeWhere : int32_t {
        keWhereAt = 0,
        keWhereBefore = 1,
        keWhereAfter = 2,
        keWhereEnd = 3,        // one past the last item
        keWhereBeginning = 4,  // before the first item
    };

    KSCCollection() = default;
    ~KSCCollection() override = 0;

    // Both take nothing: the items, and so the count, are the derived class's to copy.
    KSCCollection(const KSCCollection&) : KSCObject(), KSCCollaborator() {}
    void Copy(const KSCCollection&) {}

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override = 0;

    uint32_t Count() const { return m_uCount; }
    boolean_t IsEmpty() const { return m_uCount == 0; }

    uint32_t GetIndex(tkeWhere where, uint32_t index) const;

protected:
    uint32_t m_uCount = 0;
};

// A fresh or reset iterator shows no item until `Next`, `Prev` or `MoveTo`. One without a
// collection is detached, and has no items.
class KSCCollectionIterator : public KSCCollaborator, public KSCIterator {
public:
    explicit KSCCollectionIterator(const KSCCollection* collection) : m_pCollection(collection) {}
    explicit KSCCollectionIterator(const KSCCollection& collection) : m_pCollection(&collection) {}
    KSCCollectionIterator(const KSCCollectionIterator& other);
    ~KSCCollectionIterator() override = 0;

    void Copy(const KSCCollectionIterator& other);

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override = 0;

    // The first step of a walk is taken from its start, wherever the iterator stands.
    boolean_t Next() override;

    // On the first item it answers FALSE and stays there.
    boolean_t Prev() override;

    // Keeps the start.
    void Reset() override;

    boolean_t IsItemAvailable() const override {
        return m_bPlaced && m_pCollection && m_uPosition < m_pCollection->Count();
    }

    // The first copies the item out, or leaves `out` alone when there is none.
    virtual void Item(void* out) const = 0;
    virtual void* Item() const = 0;

    // Begins a new walk from there: `keWhereEnd` for a backward walk, `keWhereBefore` for one whose
    // first `Next` lands on `index`.
    void SetStart(KSCCollection::tkeWhere where, uint32_t index = 0);

    void MoveTo(KSCCollection::tkeWhere where, uint32_t index);

    // Goes no further than the end.
    void MoveTo(uint32_t index);

    uint32_t GetPosition() const { return m_uPosition; }
    boolean_t IsAtEnd() const;
    boolean_t IsAtBeginning() const;

protected:
    // Whether the position is an index, which changes of the collection have to keep right.
    bool HasIndex() const { return m_bPlaced && m_uPosition != KSCCollection::gknIndexBad; }

    const KSCCollection* m_pCollection;
    uint32_t m_uPosition = 0;

private:
    void BeginWalk();

    uint32_t m_uStartIndex = 0;
    KSCCollection::tkeWhere m_eStartPlace = KSCCollection::keWhereBeginning;
    bool m_bStarted = false;  // a step has been taken from the start
    bool m_bPlaced = false;   // by a step or by `MoveTo`
};
