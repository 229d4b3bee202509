#include "common/ksmem.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/ksstrans.h"
#include "platform/kspin.h"

void* kclMemAlignAlloc(uint32_t size) {
    const auto pageSize = static_cast<uint32_t>(getpagesize());
    void* block = size % pageSize == 0 ? memalign(pageSize, size) : std::malloc(size);
    kclPinOrWarn("kclMemAlignAlloc()", block, size);
    return block;
}

void kclMemAlignFree(void* block, uint32_t size) {
    if (!block)
        return;
    kclUnpin(block, size);
    std::free(block);
}

uint32_t kclMemAvailable() {
    return UINT32_MAX;
}

int kclMemToStr(char* buffer, uint32_t size, const void* address) {
    char text[sizeof "0x" + 2 * sizeof address];
    std::snprintf(text, sizeof text, "%p", address);
    return static_cast<int>(kclStrLimitCopy(buffer, text, size));
}

void kclMem32Set(uint32_t* words, uint32_t value, uint32_t count) {
    std::fill_n(words, count, value);
}

void kclMemSwap(void* first, void* second, uint32_t count) {
    auto* left = static_cast<uint8_t*>(first);
    auto* right = static_cast<uint8_t*>(second);
    for (uint32_t i = 0; i < count; ++i)
        std::swap(left[i], right[i]);
}

void kclMemRingCopy(uint8_t* ring, uint32_t ringSize, uint32_t to, uint32_t from, uint32_t count) {
    for (; ringSize > 0 && count > 0; --count) {
        to = to < ringSize ? to : 0;
        from = from < ringSize ? from : 0;
        ring[to++] = ring[from++];
    }
}

void kclMemRingGet(void* target, const uint8_t* ring, uint32_t ringSize, uint32_t offset,
                   uint32_t count) {
    auto* out = static_cast<uint8_t*>(target);
    while (ringSize > 0 && count > 0) {
        offset = offset < ringSize ? offset : 0;
        const uint32_t run = std::min(count, ringSize - offset);
        out = std::copy_n(ring + offset, run, out);
        offset += run;
        count -= run;
    }
}

void kclStackThresholdSet() {}
