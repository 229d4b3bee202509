// The host's EISA bus: sixteen slots, each with a page of registers. Reading or writing a register
// has effects on the board, so an access is a call and never a plain load or store.
#pragma once

#include <cstdint>

#include "common/kstypes.h"

// What sits in a slot. Any thread may call it, and every access lies within the slot's page.
class KSCEISABoard {
public:
    // In bytes.
    enum teWidth : uint32_t { keWidth8 = 1, keWidth16 = 2, keWidth32 = 4 };

    static constexpr uint32_t AllOnes(teWidth width) { return 0xFFFFFFFF >> (32 - 8 * width); }

    virtual ~KSCEISABoard() = default;

    virtual uint32_t Read(uint32_t offset, teWidth width) = 0;
    virtual void Write(uint32_t offset, teWidth width, uint32_t value) = 0;

    // One burst to one register. `items` is an array of `count` integers of that width.
    virtual void WriteBlock(uint32_t offset, teWidth width, const void* items, uint32_t count) = 0;
};

// Every slot starts empty. Any thread may call these.
class KSCEISABus {
public:
    static constexpr uint32_t gknSlots = 16;
    static constexpr uint32_t gknPageSize = 4096;

    // Where a board shows its identifier and configuration.
    static constexpr uint32_t gknIDOffset = 0xC80;
    static constexpr uint32_t gknIDSize = 128;

    // Borrows the board. FALSE when there is no such slot or it is taken.
    static boolean_t Attach(uint32_t slot, KSCEISABoard& board);

    // No access to the slot may be in progress.
    static void Detach(uint32_t slot);

    // An empty slot, and anything beyond the slots or the page, reads all ones and drops writes.
    static uint32_t Read(uint32_t slot, uint64_t offset, KSCEISABoard::teWidth width);
    static void Write(uint32_t slot, uint64_t offset, KSCEISABoard::teWidth width, uint32_t value);
    static void WriteBlock(uint32_t slot, uint64_t offset, KSCEISABoard::teWidth width,
                           const void* items, uint32_t count);
};
