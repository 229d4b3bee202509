// The steady cycle of a pipeline takes nothing from the heap, on any thread.

#include <atomic>
#include <cstdlib>
#include <new>

#include "common/ksfilpro.h"
#include "common/kspromgr.h"
#include "support/errors.h"
#include "support/pools.h"
#include "support/sanitizer.h"

namespace {

constinit std::atomic<size_t> g_uAllocations = 0;

}  // namespace

// A sanitizer has its own `operator new`, and needs it to judge the other tests. It calls a hook
// for every allocation instead.
#ifdef SANITIZER_OWNS_THE_HEAP

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));

// Installed before any thread exists. The count is relaxed so that it hides no race.
[[maybe_unused]] static const int gknHooks = __sanitizer_install_malloc_and_free_hooks(
    [](const volatile void*, size_t) { g_uAllocations.fetch_add(1, std::memory_order_relaxed); },
    [](const volatile void*) {});

#else

// The array and the non-throwing forms end up here too.
void* operator new(size_t size) {
    ++g_uAllocations;
    if (void* block = std::malloc(size > 0 ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, size_t) noexcept {
    std::free(block);
}

#endif

namespace {

TEST(SteadyCycle, CopyingAFileAllocatesNothing) {
    const TempDir dir;
    const Bytes content = RandomBytes(300'000);
    for (const bool async : {false, true}) {
        SCOPED_TRACE(async);
        const size_t beforePool = g_uAllocations;
        KSCBufferPool pool(8, 1000);
        ASSERT_GT(g_uAllocations, beforePool) << "the count has to see into the library";

        // The second writer is served by clones.
        KSCFileProcessor reader;
        KSCFileProcessor writers[2];
        KSCProcessorMgr all;
        for (KSCFileProcessor* processor : {&reader, &writers[0], &writers[1]}) {
            processor->EnableAsyncIO(async);
            all.Add(processor);
        }
        ASSERT_OK(reader.OpenFile(dir.Write("in", content).c_str()) && pool.AttachWriter(&reader));
        ASSERT_OK(writers[0].CreateFile(dir.Path("a").c_str()) && pool.AttachReader(&writers[0]));
        ASSERT_OK(writers[1].CreateFile(dir.Path("b").c_str()) && pool.AttachReader(&writers[1]));

        // Once a buffer has gone round, every file has its thread.
        ASSERT_OK(StepUntil({&all}, [&] { return pool.GetBytesOut() > 0; }));
        const size_t beforeRun = g_uAllocations;
        const boolean_t copied = all.Go();
        EXPECT_EQ(g_uAllocations - beforeRun, 0U);
        ASSERT_OK(copied && all.Close());
        EXPECT_EQ(ReadFile(dir.Path("b")), content);
    }
}

}  // namespace
