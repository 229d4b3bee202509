/*
 * Takes and releases shared and exclusive claims on one object, checking the counts and answers
 * returned. A second test reads its name and class through the base type.
 */
#include "common/kslockable.h"

#include <gtest/gtest.h>

namespace {

TEST(Lockable, SharedAndExclusiveClaimsExcludeEachOther) {
    KSCLockable object;
    object.Lock();
    EXPECT_FALSE(object.ExclusiveLock(7));
    EXPECT_EQ(object.Unlock(), 0u);
    // Releasing a free object leaves the count at zero.
    EXPECT_EQ(object.Unlock(), 0u);
    EXPECT_TRUE(object.ExclusiveUnlock(9));

    EXPECT_TRUE(object.ExclusiveLock(7));
    EXPECT_FALSE(object.ExclusiveLock(8));
    // Under the exclusive claim both calls answer 2 and leave no trace: the next shared claim
    // counts from 1.
    EXPECT_EQ(object.Lock(), 2u);
    EXPECT_EQ(object.Unlock(), 2u);
    EXPECT_FALSE(object.ExclusiveUnlock(8));
    EXPECT_TRUE(object.ExclusiveUnlock(7));
    EXPECT_EQ(object.Lock(), 1u);
    EXPECT_EQ(object.Unlock(), 0u);
}

TEST(Lockable, HasANameButDoesNotAnswerAsNameable) {
    const KSCLockable object("channel");
    const KSCNameable& nameable = object;
    EXPECT_EQ(nameable.Name(), "channel");
    EXPECT_TRUE(nameable.IsA(keClassLockable));
    EXPECT_FALSE(nameable.IsA(keClassNameable));
    EXPECT_EQ(object.GetClassID(), keClassNone);
}

}  // namespace
