// How an application describes a memory, a board's for instance, to the memory test and to the
// text memory images.
#pragma once

#include "common/kstypes.h"

// Addresses and counts are in elements. In a buffer an element is the first of `uint8_t`,
// `uint16_t`, `uint32_t` and `UINT48` that holds the width. Only the functions for that width are
// called, and a null one is an operation that the memory lacks.
struct trKCLMemory {
    using Transfer = boolean_t (*)(uint32_t index, void* buffer, uint32_t count);
    using BlockTransfer = boolean_t (*)(uintptr_t context, uint32_t index, void* buffer,
                                        uint32_t count);

    struct trTransfers {
        Transfer read = nullptr;
        Transfer write = nullptr;
    };

    enum teAccess : uint32_t {
        keReadable = 1 << 0,
        keWritable = 1 << 1,
    };

    static constexpr int32_t gknNoRegion = -1;

    char name[16] = {};
    int32_t id = 0;  // `gknNoRegion`: the record describes nothing
    uint32_t first = 0;
    uint32_t last = 0;   // included
    uint32_t width = 0;  // 1 to 48 bits
    uint32_t access = 0;
    uintptr_t context = 0;  // for the block transfers

    // One element; only the text memory images use them.
    uint32_t (*get8)(uint32_t index) = nullptr;
    uint32_t (*get16)(uint32_t index) = nullptr;
    uint32_t (*get32)(uint32_t index) = nullptr;
    void (*get48)(uint32_t index, UINT48* element) = nullptr;

    trTransfers transfers8{};
    trTransfers transfers16{};
    trTransfers transfers32{};
    trTransfers transfers48{};

    // Where present, the memory test prefers these to the transfers above.
    BlockTransfer blockRead = nullptr;
    BlockTransfer blockWrite = nullptr;
};
