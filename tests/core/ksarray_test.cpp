/*
 * Exercises an array and a pointer list through inserts, deletes, moves, sorts and copies, with
 * iterators attached while the contents change. A typed test runs the same random steps on a
 * container and on a std::vector, and compares contents and iterator positions after each step
 * that was not refused. The other tests pin down single rules with items told apart by a letter:
 * change announcements, growth in blocks, the lock, and where an iterator stands after an edit. An
 * iterator starts before the first item, so it must be stepped before it yields one.
 */
#include "common/ksarray.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "common/kslist.h"

namespace {

// As an insert position it means append; Search returns it for no match, and change records carry
// it where an index does not apply.
constexpr uint32_t gknNone = KSCCollection::gknIndexBad;

// Appends one item per character. A failed ASSERT_TRUE leaves only this function, so the calling
// test goes on with a shorter array.
void Fill(KSCArray& array, const std::string& letters) {
    for (const char letter : letters)
        ASSERT_TRUE(array.InsertAt(gknNone, &letter));
}

char LetterAt(const KSCArrayIterator& iterator) {
    char letter = 0;
    iterator.Item(&letter);
    return letter;
}

std::string Letters(const KSCArray& array) {
    std::string letters;
    for (KSCArrayIterator each(array); each.Next();)
        letters += LetterAt(each);
    return letters;
}

int CompareLetters(const void* a, const void* b) {
    return *static_cast<const char*>(a) - *static_cast<const char*>(b);
}

// ---- Against a model ----

// An array of items that live in blocks, and a list of pointers whose upper halves matter.
struct LargeItems {
    using Item = std::array<uint32_t, 3>;
    using Iterator = KSCArrayIterator;
    static auto Create() { return std::make_unique<KSCArray>(sizeof(Item), 4); }
    // For n = 2 this gives {2, 0xFFFFFFFD, 14}: three different words, so an item copied with the
    // wrong size or offset shows up.
    static Item Make(uint32_t n) { return {n, ~n, n * 7}; }
    static const void* Argument(const Item& item) { return &item; }
};

struct Pointers {
    using Item = const char*;
    using Iterator = KSCListIterator;
    static auto Create() { return std::make_unique<KSCList>(4); }
    static Item Make(uint32_t n) {
        static char targets[4096];
        return &targets[n % sizeof targets];
    }
    static const void* Argument(Item item) { return item; }
};

template <class Kind>
class Container : public testing::Test {};
using Kinds = testing::Types<LargeItems, Pointers>;
TYPED_TEST_SUITE(Container, Kinds);

TYPED_TEST(Container, MatchesAVectorThroughRandomChangesUnderLiveIterators) {
    using Item = typename TypeParam::Item;
    using Iterator = typename TypeParam::Iterator;
    // Pairs an iterator with the index it should have: -1 before the first item, the item count
    // past the last.
    struct Walker {
        std::unique_ptr<Iterator> iterator;
        int at = -1;
    };

    std::mt19937 random(1);
    const auto below = [&](size_t limit) { return static_cast<int>(random() % limit); };
    auto container = TypeParam::Create();
    std::vector<Item> model;
    std::array<Walker, 3> walkers;
    for (Walker& walker : walkers)
        walker.iterator = std::make_unique<Iterator>(*container);

    for (uint32_t step = 0; step < 3000; ++step) {
        const int size = static_cast<int>(model.size());
        const int i = below(size + 1), j = below(size + 1);
        Walker& walker = walkers[below(walkers.size())];
        // Growing and shrinking by turns crosses many block boundaries, and reaches empty.
        const bool growing = step / 250 % 2 == 0;
        const int action = below(10);

        // Actions 0 to 3 insert and 4 deletes while growing; while shrinking, 0 inserts and 1 to 4
        // delete.
        if (action < (growing ? 4 : 1)) {
            const Item item = TypeParam::Make(step);
            ASSERT_TRUE(container->InsertAt(i, TypeParam::Argument(item)));
            model.insert(model.begin() + i, item);
            // Items from i on shift up, and so does a walker standing on one of them or past the
            // end.
            for (Walker& each : walkers)
                each.at += each.at >= i;
        } else if (action < 5) {
            ASSERT_EQ(container->DeleteAt(i), i < size);
            if (i == size)
                continue;
            model.erase(model.begin() + i);
            // A walker on the deleted item falls back to the one before, so its next step reaches
            // the successor: at 2, deleting 2 leaves 1, and Next goes to 2 again.
            for (Walker& each : walkers)
                each.at -= each.at >= i;
        } else if (action == 5) {
            ASSERT_EQ(container->Move(i, j), i < size && j < size);
            if (i == size || j == size)
                continue;
            // The item at j is taken out first and then lands at i. Walkers keep their index, so
            // they may now stand on another item.
            const Item item = model[j];
            model.erase(model.begin() + j);
            model.insert(model.begin() + i, item);
        } else if (action == 6 && i == j) {
            // The iterators go over to a copy, and the array dies under them in mid-walk.
            auto copy = TypeParam::Create();
            copy->Copy(*container);
            container = std::move(copy);
            for (Walker& each : walkers) {
                ASSERT_FALSE(each.iterator->IsItemAvailable() || each.iterator->Next());
                // The copied iterator brings its container along, which reattaches a walker whose
                // own container is gone.
                each.iterator->Copy(Iterator(*container));
                each.at = -1;
            }
        } else if (action == 7) {
            walker.iterator = std::make_unique<Iterator>(*walker.iterator);
        } else if (walker.at < size) {
            // From the last item this moves to size and must return false; on an empty container,
            // -1 becomes 0 with the same result. A walker already there is reset instead.
            ASSERT_EQ(walker.iterator->Next(), ++walker.at < size);
        } else {
            walker.iterator->Reset();
            walker.at = -1;
        }

        std::vector<Item> items(container->Count());
        for (uint32_t index = 0; index < items.size(); ++index)
            container->GetItemAt(index, &items[index]);
        ASSERT_EQ(items, model) << "step " << step;
        for (const Walker& each : walkers) {
            Item item{};
            each.iterator->Item(&item);
            const bool onItem = each.at >= 0 && each.at < std::ssize(model);
            ASSERT_EQ(item, onItem ? model[each.at] : Item{}) << "step " << step;
        }
    }
}

// ---- Arrays ----

class Listener : public KSCCollaborator {
public:
    using Change = std::tuple<int, uint32_t, uint32_t, char>;

    explicit Listener(KSCArray& array) { DependUpon(&array); }

    boolean_t ProviderChanged(KSCCollaborator*, teKSClassID id, int change, uint32_t size,
                              uintptr_t, void* data) override {
        EXPECT_EQ(id, keClassArray);
        EXPECT_EQ(size, sizeof(KSCArray::trChange));
        const auto& record = *static_cast<KSCArray::trChange*>(data);
        EXPECT_EQ(*static_cast<const uint32_t*>(record.item2), 0u);
        changes.emplace_back(change, record.index1, record.index2,
                             *static_cast<const char*>(record.item1));
        return TRUE;
    }

    std::vector<Change> changes;
};

TEST(Array, AnnouncesEveryChangeWithItsRecord) {
    std::optional<KSCArray> array(std::in_place, 12, 16);
    Listener listener(*array);
    array->InsertAt(0, "a..........");
    array->InsertAt(100, "b..........");
    array->InsertAt(2, "c..........");
    array->SetItemAt(1, "B..........");
    array->SetItemAt(1, nullptr);
    array->Move(0, 2);
    array->DeleteAt(0);
    array->Resize(1);
    array.reset();

    // Index 100 was clamped to 1, and setting item 1 to null adds no record. Move(0, 2) reports
    // the shifts 1 to 2 and 0 to 1, then 2 to 0. Destruction reports the remaining item before the
    // closing record.
    const std::vector<Listener::Change> expected = {{0x4155, 0, gknNone, 'a'},
                                                    {0x4155, 1, gknNone, 'b'},
                                                    {0x4155, 2, gknNone, 'c'},
                                                    {0x4159, 1, gknNone, 'B'},
                                                    {0x4158, 2, 1, 0},
                                                    {0x4158, 1, 0, 0},
                                                    {0x4157, 0, 2, 0},
                                                    {0x4156, 0, gknNone, 'c'},
                                                    {0x4154, 1, gknNone, 0},
                                                    {0x4154, 0, gknNone, 0},
                                                    {0x4153, gknNone, gknNone, 0}};
    EXPECT_EQ(listener.changes, expected);
}

TEST(Array, GrowsByBlocksAndShrinksOnlyIfAllowed) {
    for (const bool shrink : {true, false}) {
        KSCArray array(1, 16);
        array.SetAutoShrink(shrink);
        Fill(array, std::string(16, 'x'));
        EXPECT_EQ(array.GetCapacity(), 16u);
        // Item 17 needs a second block. With 16 left the capacity stays 32; only at 15 does the
        // spare block go.
        Fill(array, "x");
        array.DeleteAt(0);
        EXPECT_EQ(array.GetCapacity(), 32u);
        array.DeleteAt(0);
        EXPECT_EQ(array.GetCapacity(), shrink ? 16u : 32u);
    }
}

TEST(Array, RefusesItemsWithoutASizeOrAGrowthStep) {
    KSCArray array;
    EXPECT_FALSE(array.InsertAt(0, "x"));
    array.I_KSCArray(1, 0);
    EXPECT_FALSE(array.InsertAt(0, "x"));
    array.SetSlotsPerBlock(1);
    EXPECT_TRUE(array.InsertAt(0, "x"));
    // The single slot is taken, and 1 + 0xFFFFFFFF wraps to 0 in 32 bits, so this growth must fail
    // without harming the stored item.
    array.SetSlotsPerBlock(0xFFFFFFFF);
    EXPECT_FALSE(array.InsertAt(0, "y"));
    EXPECT_EQ(Letters(array), "x");
}

TEST(Array, InsertsOneOfItsOwnItemsWhileItGrows) {
    KSCArray array(1, 2);
    Fill(array, "ab");
    // NthItem points into the full array's own storage, which growing may move, yet the new item
    // must still be a copy of 'b'.
    EXPECT_TRUE(array.InsertAt(0, array.NthItem(1)));
    EXPECT_EQ(Letters(array), "bab");
}

TEST(Array, SortsAndSearches) {
    KSCArray array(1, 16);
    Fill(array, "cadba");
    array.Sort(CompareLetters, TRUE);
    EXPECT_EQ(Letters(array), "aabcd");
    array.Sort(CompareLetters, FALSE);
    EXPECT_EQ(Letters(array), "dcbaa");
    EXPECT_EQ(array.Search("a", CompareLetters), 3u);
    EXPECT_EQ(array.Search("z", CompareLetters), gknNone);
}

TEST(Array, LockedKeepsItsCountButStillReordersAndCopies) {
    KSCArray array(1, 16);
    Fill(array, "ABCDE");
    EXPECT_FALSE(array.SetLockChanges(TRUE));
    EXPECT_FALSE(array.InsertAt(0, "x"));
    EXPECT_FALSE(array.DeleteAt(0));
    EXPECT_TRUE(array.Move(0, 4));
    array.Sort(CompareLetters, TRUE);
    EXPECT_EQ(Letters(array), "EABCD");

    KSCArray copy(array);
    copy.Copy(array);
    copy.Copy(copy);
    EXPECT_EQ(Letters(copy), "EABCD");
    // SetLockChanges returns the previous state, so TRUE here proves that the copy took over the
    // lock.
    EXPECT_TRUE(copy.SetLockChanges(FALSE));
}

// ---- Iterators ----

TEST(ArrayIterator, WalksFromAChosenStart) {
    KSCArray array(1, 16);
    Fill(array, "abc");
    KSCArrayIterator iterator(array);
    EXPECT_TRUE(iterator.IsAtBeginning());
    EXPECT_FALSE(iterator.IsItemAvailable() || iterator.IsAtEnd());

    iterator.SetStart(KSCCollection::keWhereEnd);
    EXPECT_TRUE(iterator.IsAtEnd());
    std::string backwards;
    while (iterator.Prev())
        backwards += LetterAt(iterator);
    EXPECT_EQ(backwards, "cba");
    EXPECT_TRUE(iterator.IsItemAvailable());

    for (const uint32_t index : {2, 0}) {
        iterator.SetStart(KSCCollection::keWhereBefore, index);
        EXPECT_TRUE(iterator.Next());
        EXPECT_EQ(iterator.GetPosition(), index);
    }
    // Clamped to the count, 3, which is the end position; when Resize shortens the array, the end
    // position follows to 2.
    iterator.MoveTo(100);
    EXPECT_EQ(iterator.GetPosition(), 3u);
    EXPECT_TRUE(iterator.IsAtEnd());
    array.Resize(2);
    EXPECT_EQ(iterator.GetPosition(), 2u);
}

TEST(ArrayIterator, StaysBeforeTheFirstItemWhateverChanges) {
    KSCArray array(1, 16);
    Fill(array, "abcde");
    KSCArrayIterator iterator(array);
    iterator.Next();
    // The first delete removes the item under the iterator and puts it before the start; the later
    // changes must neither push it further nor make it look like the end.
    array.DeleteAt(0);
    array.DeleteAt(0);
    array.Resize(2);
    Fill(array, "f");
    EXPECT_FALSE(iterator.Prev() || iterator.IsAtEnd());

    std::string rest;
    while (iterator.Next())
        rest += LetterAt(iterator);
    EXPECT_EQ(rest, "cdf");
}

}  // namespace
