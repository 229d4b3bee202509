#include "common/kssequencer.h"

#include <gtest/gtest.h>

#include <string>

#include "support/errors.h"

namespace {

// An item logs its letter at each of its steps. '!' fails, and 'x' closes the sequencer.
class Letters : public KSCSequencer {
public:
    ~Letters() override { DiscardAll(); }

    bool Queue(char letter, int steps = 1) {
        void* node = GetNode();
        if (!node)
            return false;
        *static_cast<Item*>(GetItemAtNode(node)) = {letter, steps};
        AddNode(node);
        return true;
    }

    std::string log;
    int items = 0;
    int maxItems = 100;

protected:
    struct Item {
        char letter;
        int steps;
    };

    void* CreateItem() override {
        if (items == maxItems)
            return nullptr;
        ++items;
        return new Item;
    }
    void DestroyItem(void* item) override {
        --items;
        delete static_cast<Item*>(item);
    }
    boolean_t SequenceItem(void* item) override {
        auto& work = *static_cast<Item*>(item);
        log += work.letter;
        --work.steps;
        return work.letter == 'x' ? Close() : work.letter != '!';
    }
    boolean_t IsItemSequenced(void* item) const override {
        return static_cast<Item*>(item)->steps == 0;
    }
    void SequencerFlushed() override { log += '.'; }
};

TEST(Sequencer, KeepsTheOrderAndEndsOnceAfterTheQueueHasDrained) {
    Letters sequencer;
    ASSERT_OK(sequencer.Start());
    sequencer.Queue('a', 2);
    sequencer.Queue('b');
    sequencer.Queue('c');
    sequencer.Flush(TRUE);
    EXPECT_OK(sequencer.Process());
    EXPECT_EQ(sequencer.log, "a");

    sequencer.Flush(FALSE);
    EXPECT_OK(sequencer.Process());
    EXPECT_EQ(sequencer.log, "aabc");
    EXPECT_TRUE(sequencer.IsEmpty() && sequencer.IsMore());

    sequencer.Queue('d', 2);
    sequencer.Flush(TRUE);
    EXPECT_OK(sequencer.Go());
    EXPECT_EQ(sequencer.log, "aabcdd.");

    EXPECT_OK(sequencer.Start() && sequencer.Process());
    EXPECT_TRUE(sequencer.IsMore());
}

TEST(Sequencer, MakesItemsInBatchesAndReusesThem) {
    Letters sequencer;
    ASSERT_OK(sequencer.Start());
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(sequencer.Queue('a') && sequencer.Process());
    EXPECT_EQ(sequencer.items, 16);

    sequencer.maxItems = 40;
    for (int i = 0; i < 17; ++i)
        sequencer.Queue('b');
    EXPECT_EQ(sequencer.items, 32);
    for (int i = 17; i < 40; ++i)
        ASSERT_TRUE(sequencer.Queue('c'));
    EXPECT_FALSE(sequencer.Queue('d'));
}

TEST(Sequencer, AFailingItemStaysFirstUntilCloseDestroysEverything) {
    Letters sequencer;
    ASSERT_OK(sequencer.Start());
    for (const char letter : {'a', '!', 'b'})
        sequencer.Queue(letter);
    EXPECT_FALSE(sequencer.Process() || sequencer.Process());
    EXPECT_EQ(sequencer.log, "a!!");
    EXPECT_OK(sequencer.Close());
    EXPECT_EQ(sequencer.items, 0);
}

TEST(Sequencer, SurvivesBeingClosedByAnItem) {
    Letters sequencer;
    ASSERT_OK(sequencer.Start());
    sequencer.Queue('x');
    sequencer.Queue('a');
    EXPECT_OK(sequencer.Process());
    EXPECT_EQ(sequencer.log, "x");
}

}  // namespace
