// What every simulated board has: a slot, an identifier, a lock, and a record of the host's faults.
#pragma once

#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kseisabus.h"

// Sits in its slot for as long as it lives, so it must outlive whatever drives it. By itself it
// answers the identifier probe and has no other register.
class KSCSimBoard : public KSCEISABoard {
public:
    // The three letters that begin the EISA identifier of each simulated board.
    static constexpr char gkszMaker[] = "KSQ";

    // A slot that is taken, or that the bus lacks, is a violation and leaves the board outside.
    // The product is the 12-bit number of the identifier, the revision its last 4 bits.
    KSCSimBoard(uint32_t slot, uint32_t product, uint32_t revision = 0,
                const char (&manufacturer)[4] = gkszMaker);
    ~KSCSimBoard() override;
    KSCSimBoard(const KSCSimBoard&) = delete;
    KSCSimBoard& operator=(const KSCSimBoard&) = delete;

    uint32_t GetSlot() const { return m_uSlot; }

    // The host's first breaches of the board's protocol, in order. Tests expect none.
    std::vector<std::string> GetViolations() const;

    // Every breach that any board has recorded since the last call, in order, each behind the
    // slot of its board, and forgets them. Boards that are gone still count. Thread-safe.
    static std::vector<std::string> TakeAllViolations();

    uint32_t Read(uint32_t offset, teWidth width) final;
    void Write(uint32_t offset, teWidth width, uint32_t value) final;
    void WriteBlock(uint32_t offset, teWidth width, const void* items, uint32_t count) final;

protected:
    // The accesses outside the identifier, under the lock. Here a read or a write is a violation,
    // and a burst is so many writes.
    virtual uint32_t ReadRegister(uint32_t offset, teWidth width);
    virtual void WriteRegister(uint32_t offset, teWidth width, uint32_t value);
    virtual void WriteRegisterBlock(uint32_t offset, teWidth width, const void* items,
                                    uint32_t count);

    // The caller holds the lock.
    void Violation(std::string what);

    // For a derived board's switches and accessors. It is not recursive.
    [[nodiscard]] std::unique_lock<std::mutex> Lock() const { return std::unique_lock(m_lock); }

private:
    const uint32_t m_uSlot;
    std::array<uint8_t, KSCEISABus::gknIDSize> m_id{};
    bool m_bAttached = false;
    mutable std::mutex m_lock;
    std::vector<std::string> m_violations;
};
