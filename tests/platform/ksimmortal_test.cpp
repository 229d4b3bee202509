/*
 * Checks that a KSCImmortal is built without start-up code and never destroys its value, and that
 * the host clock and host I/O are available without heap use. Mortal reports its destruction
 * through a flag, and BytesOnTheHeap is compared before and after the first use.
 */
#include "platform/ksimmortal.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ksclock.h"
#include "platform/kshostio.h"
#include "support/sanitizer.h"

#ifdef SANITIZER_OWNS_THE_HEAP
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

// Under a sanitizer malloc is replaced, so the C library's own figures would not show the blocks.
size_t BytesOnTheHeap() {
#ifdef SANITIZER_OWNS_THE_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

struct Mortal {
    constexpr explicit Mortal(bool* gone) : m_pGone(gone) {}
    ~Mortal() { *m_pGone = true; }
    Mortal(const Mortal&) = delete;
    Mortal& operator=(const Mortal&) = delete;

    bool* m_pGone;
};

bool gbGone = false;
// With constinit, an initialiser that needs code at start-up does not compile.
constinit KSCImmortal<Mortal> grImmortal(&gbGone);

TEST(Immortal, IsBuiltBeforeAnyCodeRunsAndNeverDestroyed) {
    EXPECT_EQ(grImmortal.value.m_pGone, &gbGone);
    bool gone = false;
    { const KSCImmortal<Mortal> scoped(&gone); }
    EXPECT_FALSE(gone);
}

TEST(Immortal, TheRealClockAndHostIOAreThereBeforeTheirFirstUse) {
    // In a process of its own, which has never asked for them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const size_t before = BytesOnTheHeap();
            KSCHostClock::Get().Monotonic();
            KSCHostIO::Get();
            std::_Exit(BytesOnTheHeap() == before ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
