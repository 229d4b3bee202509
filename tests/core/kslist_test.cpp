/*
 * Checks a list of pointers by searching, sorting, walking and iterating over it. The fixture
 * fills the list with the addresses of four integers, so results are compared as pointers into
 * that array and a callback can change the integers in place.
 */
#include "common/kslist.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

int ValueAt(const void* item) {
    return *static_cast<const int*>(item);
}

class List : public testing::Test {
protected:
    List() {
        for (int& value : values)
            list.Add(&value);
    }

    int values[4] = {30, 11, 41, 20};
    KSCList list;
};

TEST_F(List, FindsPointersFromEitherEnd) {
    const auto isOdd = [](const void* item) -> boolean_t { return ValueAt(item) % 2; };
    const auto exceeds = [](const void* item, const void* limit) -> boolean_t {
        return ValueAt(item) > ValueAt(limit);
    };
    EXPECT_EQ(list.Find(isOdd), &values[1]);
    EXPECT_EQ(list.FindReverse(isOdd), &values[2]);
    // The extra argument reaches the predicate as its limit: 30 is the first value above 20, while
    // no value exceeds 41.
    EXPECT_EQ(list.Find(exceeds, &values[3]), &values[0]);
    EXPECT_EQ(list.FindReverse(exceeds, &values[2]), nullptr);

    // The slots now hold null, 11, 41 and 11 again. The lowest index wins for the duplicate, null
    // can be searched for like an item, and the address of 20 is gone.
    list.SetItemAt(3, &values[1]);
    list.SetItemAt(0, nullptr);
    EXPECT_EQ(list.FindIndex(&values[1]), 1u);
    EXPECT_EQ(list.FindIndex(nullptr), 0u);
    EXPECT_EQ(list.FindIndex(&values[3]), KSCCollection::gknIndexBad);
    EXPECT_EQ(list.NthItem(4), nullptr);
}

TEST_F(List, SortsByPointersButSearchesByTheirAddresses) {
    list.Sort([](const void* a, const void* b) { return ValueAt(a) - ValueAt(b); }, TRUE);
    // Sort hands over the items themselves, but Search passes the address of a slot, which takes
    // one more dereference.
    const auto compareSlot = [](const void* key, const void* slot) {
        return ValueAt(key) - ValueAt(*static_cast<void* const*>(slot));
    };
    EXPECT_EQ(list.Search(&values[0], compareSlot), 2u);

    for (const int expected : {11, 20, 30, 41})
        EXPECT_EQ(ValueAt(list.GetFirstAndRemove()), expected);
    EXPECT_EQ(list.GetFirstAndRemove(), nullptr);
}

TEST_F(List, IsLockedOnlyWhileItVisitsEachItem) {
    list.DoForEach([](void* item) { ++*static_cast<int*>(item); });
    EXPECT_EQ(values[3], 21);
    list.DoForEach(
        [](void*, void* data) {
            auto& self = *static_cast<KSCList*>(data);
            // During the walk the first item is returned but stays in the list, so the four visits
            // all see 31 and a copy still counts 4.
            EXPECT_EQ(ValueAt(self.GetFirstAndRemove()), 31);
            EXPECT_EQ(KSCList(self).Count(), 4u);
        },
        &list);
    // Deleting works again because the lock ends with the walk.
    EXPECT_TRUE(list.DeleteAt(3));
}

TEST_F(List, IteratorShowsItemsOnlyInsideTheWalkAndCanBeDuplicated) {
    KSCListIterator iterator(list);
    EXPECT_EQ(iterator.Item(), nullptr);
    iterator.Next();
    // The duplicate keeps its own place at the first item while the original runs to the end.
    const std::unique_ptr<KSCCollaborator> duplicate(iterator.Dup());
    ASSERT_EQ(duplicate->GetClassID(), keClassListIterator);
    for (const auto id : {keClassArrayIterator, keClassCollectionIterator, keClassCollaborator})
        EXPECT_TRUE(duplicate->IsA(id));

    while (iterator.Next()) {
    }
    list.InsertAt(0, nullptr);
    EXPECT_EQ(iterator.Item(), nullptr);
    EXPECT_EQ(static_cast<KSCListIterator&>(*duplicate).Item(), &values[0]);
}

}  // namespace
