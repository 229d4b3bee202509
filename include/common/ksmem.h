// Raw memory: the pinned blocks that carry stream data, and small operations on plain bytes.
// Nothing here records an error.
#pragma once

#include "common/kstypes.h"

// A pinned block, page-aligned when `size` is a whole number of pages; null without memory. Release
// it with `kclMemAlignFree` and the same size.
void* kclMemAlignAlloc(uint32_t size);
void kclMemAlignFree(void* block, uint32_t size);

// The host pages its memory, so this is always 0xFFFFFFFF bytes.
uint32_t kclMemAvailable();

// The address as "%p" prints it, cut to `size`; answers the number of characters stored.
int kclMemToStr(char* buffer, uint32_t size, const void* address);

// All three test only that the address is not null and the length not 0.
inline boolean_t kclMemIsDataReadable(const void* address, uint32_t length) {
    return address && length > 0;
}
inline boolean_t kclMemIsDataWritable(void* address, uint32_t length) {
    return kclMemIsDataReadable(address, length);
}
inline boolean_t kclMemIsCodeExecutable(const void* address, uint32_t length) {
    return kclMemIsDataReadable(address, length);
}

// Boards see the host's memory at the host's own addresses.
inline uintptr_t kclMemAddrPhysGet(const void* address) {
    return reinterpret_cast<uintptr_t>(address);
}

void kclMem32Set(uint32_t* words, uint32_t value, uint32_t count);

// Byte by byte from the start.
void kclMemSwap(void* first, void* second, uint32_t count);

// Byte by byte, so a copy that overtakes its source repeats it. In both, an index at or beyond the
// ring's end continues at 0.
void kclMemRingCopy(uint8_t* ring, uint32_t ringSize, uint32_t to, uint32_t from, uint32_t count);
void kclMemRingGet(void* target, const uint8_t* ring, uint32_t ringSize, uint32_t offset,
                   uint32_t count);

// The host grows stacks by itself; applications that call this lose nothing.
void kclStackThresholdSet();
