/*
 * Answers the bus accesses to a simulated board in one slot. Read, Write and WriteBlock take the
 * board's lock, deal with the identifier bytes themselves and pass the rest to the register
 * functions, whose versions here record a breach. A breach goes into the board's own list and into
 * a journal that all boards share; the journal has its own lock, which is taken while the board's
 * may already be held.
 */
#include "sim/kssimboard.h"

#include <utility>

#include "common/ksbyteorder.h"
#include "common/ksformat.h"

namespace {

// A host that has gone wrong in a polling loop says nothing new after the first few.
constexpr size_t gknMaxViolations = 32;

// What all boards have recorded, for whoever checks a run as a whole.
struct trJournal {
    std::mutex lock;
    std::vector<std::string> violations;
};

trJournal& Journal() {
    static trJournal journal;
    return journal;
}

// An access that only partly overlaps the identifier does not count and goes to the registers.
bool IsInIdentifier(uint32_t offset, KSCEISABoard::teWidth width) {
    return offset >= KSCEISABus::gknIDOffset &&
           offset + width <= KSCEISABus::gknIDOffset + KSCEISABus::gknIDSize;
}

uint32_t BurstItem(const void* items, KSCEISABoard::teWidth width, uint32_t index) {
    if (width == KSCEISABoard::keWidth8)
        return static_cast<const uint8_t*>(items)[index];
    if (width == KSCEISABoard::keWidth16)
        return static_cast<const uint16_t*>(items)[index];
    return static_cast<const uint32_t*>(items)[index];
}

}  // namespace

KSCSimBoard::KSCSimBoard(uint32_t slot, uint32_t product, uint32_t revision,
                         const char (&manufacturer)[4])
    : m_uSlot(slot) {
    uint32_t id = 0;
    // Five bits per letter, the first one highest: "ABC" gives 1, 2, 3 and so 0x443. With product
    // 0x123 and revision 4 the whole identifier is 0x04431234.
    for (const char letter : {manufacturer[0], manufacturer[1], manufacturer[2]})
        id = id << 5 | (letter & 0x1F);
    kclStoreBE32(m_id.data(), id << 16 | (product & 0xFFF) << 4 | (revision & 0xF));

    // A failed attach is remembered, so that the destructor does not detach whatever else holds
    // the slot.
    m_bAttached = KSCEISABus::Attach(slot, *this);
    if (!m_bAttached)
        Violation(kclFormatString("slot %u is not free", slot));
}

KSCSimBoard::~KSCSimBoard() {
    if (m_bAttached)
        KSCEISABus::Detach(m_uSlot);
}

std::vector<std::string> KSCSimBoard::GetViolations() const {
    const auto lock = Lock();
    return m_violations;
}

uint32_t KSCSimBoard::Read(uint32_t offset, teWidth width) {
    const auto lock = Lock();
    if (!IsInIdentifier(offset, width))
        return ReadRegister(offset, width);
    uint32_t value = 0;
    // The byte at the lowest offset lands in bits 7 to 0.
    for (uint32_t byte = 0; byte < width; ++byte)
        value |= uint32_t{m_id[offset - KSCEISABus::gknIDOffset + byte]} << 8 * byte;
    return value;
}

void KSCSimBoard::Write(uint32_t offset, teWidth width, uint32_t value) {
    const auto lock = Lock();
    // Writes to the identifier are dropped without a breach.
    if (!IsInIdentifier(offset, width))
        WriteRegister(offset, width, value);
}

void KSCSimBoard::WriteBlock(uint32_t offset, teWidth width, const void* items, uint32_t count) {
    const auto lock = Lock();
    if (!IsInIdentifier(offset, width))
        WriteRegisterBlock(offset, width, items, count);
}

uint32_t KSCSimBoard::ReadRegister(uint32_t offset, teWidth width) {
    Violation(kclFormatString("no %u-bit register to read at 0x%X", 8 * width, offset));
    return AllOnes(width);
}

void KSCSimBoard::WriteRegister(uint32_t offset, teWidth width, uint32_t value) {
    Violation(kclFormatString("no %u-bit register at 0x%X to take 0x%X", 8 * width, offset, value));
}

void KSCSimBoard::WriteRegisterBlock(uint32_t offset, teWidth width, const void* items,
                                     uint32_t count) {
    // The offset stays the same: a block feeds one register item by item.
    for (uint32_t index = 0; index < count; ++index)
        WriteRegister(offset, width, BurstItem(items, width, index));
}

std::vector<std::string> KSCSimBoard::TakeAllViolations() {
    trJournal& journal = Journal();
    const std::lock_guard lock(journal.lock);
    return std::exchange(journal.violations, {});
}

void KSCSimBoard::Violation(std::string what) {
    // A full list also keeps the breach out of the journal, so one board adds at most 32 entries
    // there.
    if (m_violations.size() >= gknMaxViolations)
        return;
    {
        trJournal& journal = Journal();
        const std::lock_guard lock(journal.lock);
        journal.violations.push_back(kclFormatString("slot %u: ", m_uSlot) + what);
    }
    m_violations.push_back(std::move(what));
}
