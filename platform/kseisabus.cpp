/*
 * Passes each bus access to the board attached to the addressed slot. The slots are atomic
 * pointers, so boards can come and go without a lock while other threads access the bus.
 */
#include "platform/kseisabus.h"

#include <array>
#include <atomic>

namespace {

constinit std::array<std::atomic<KSCEISABoard*>, KSCEISABus::gknSlots> gaBoards{};

// The board that answers this access, or null.
KSCEISABoard* Select(uint32_t slot, uint64_t offset, KSCEISABoard::teWidth width) {
    // The width is taken from the page size, not added to the offset, where a huge offset could
    // wrap round and pass.
    if (slot >= KSCEISABus::gknSlots || offset > KSCEISABus::gknPageSize - width)
        return nullptr;
    return gaBoards[slot].load(std::memory_order_acquire);
}

}  // namespace

boolean_t KSCEISABus::Attach(uint32_t slot, KSCEISABoard& board) {
    KSCEISABoard* empty = nullptr;
    // Only an empty slot is taken, so a second board is refused and the first stays.
    return slot < gknSlots && gaBoards[slot].compare_exchange_strong(empty, &board);
}

void KSCEISABus::Detach(uint32_t slot) {
    if (slot < gknSlots)
        gaBoards[slot] = nullptr;
}

uint32_t KSCEISABus::Read(uint32_t slot, uint64_t offset, KSCEISABoard::teWidth width) {
    const uint32_t lines = KSCEISABoard::AllOnes(width);
    KSCEISABoard* board = Select(slot, offset, width);
    // With no board to answer, the lines read as all ones.
    return board ? board->Read(static_cast<uint32_t>(offset), width) & lines : lines;
}

void KSCEISABus::Write(uint32_t slot, uint64_t offset, KSCEISABoard::teWidth width,
                       uint32_t value) {
    if (KSCEISABoard* board = Select(slot, offset, width))
        board->Write(static_cast<uint32_t>(offset), width, value & KSCEISABoard::AllOnes(width));
}

void KSCEISABus::WriteBlock(uint32_t slot, uint64_t offset, KSCEISABoard::teWidth width,
                            const void* items, uint32_t count) {
    KSCEISABoard* board = Select(slot, offset, width);
    if (board && items && count > 0)
        board->WriteBlock(static_cast<uint32_t>(offset), width, items, count);
}
