/*
 * Lets two threads increment a plain counter under one lock and checks that no increment is lost.
 */
#include "common/ksshareable.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Shareable, LetsOneThreadInAtATime) {
    const KSCShareable object;
    int counter = 0;
    const auto count = [&] {
        for (int i = 0; i < 5000; ++i) {
            { const KSCCriticalSection neverEntered(&object); }
            KSCCriticalSection section(&object);
            section.Enter();
            ++counter;
        }
    };
    std::thread other(count);
    count();
    other.join();
    EXPECT_EQ(counter, 10000);
}

}  // namespace
