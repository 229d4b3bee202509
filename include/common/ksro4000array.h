// The RO4000 chips of one board.
#pragma once

#include <memory>
#include <vector>

#include "common/ksro4000.h"

// Owns its chips, which are named 'A', 'B' and so on and start undetected. A chip that there was no
// memory for leaves a null entry, which every operation skips.
class KSCDeviceRO4000::CArray {
public:
    // `deviceIDs` has `count` entries. The interface must outlive the array.
    CArray(uint32_t count, CInterface* host, const uint32_t* deviceIDs);
    virtual ~CArray() = default;

    // Entries, whether or not their chips are fitted.
    uint32_t GetCount() const { return static_cast<uint32_t>(m_chips.size()); }

    // Null beyond the end.
    KSCDeviceRO4000* operator[](uint32_t index) const {
        return index < GetCount() ? m_chips[index].get() : nullptr;
    }

    // Stores `count` ids, 0 where there is no chip.
    void GetDeviceIDs(uint32_t* ids, uint32_t count) const;

    // Looks for the chips that are still undetected, and resets all that are there. A chip that is
    // not fitted is no failure and leaves the global error alone.
    [[nodiscard]] boolean_t Reset();

    // Resets the chips and has each zero its DRAM, within one second for all. Here every chip must
    // be fitted. They are left running.
    [[nodiscard]] boolean_t ClearMemory();

private:
    CInterface* m_pHost;
    std::vector<std::unique_ptr<KSCDeviceRO4000>> m_chips;
};
