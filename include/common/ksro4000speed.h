// What is known of one RO4000's clock, and how it is measured.
#pragma once

#include "common/kstypes.h"

class KSCDeviceRO4000;

// A measurement runs a counting program on the chip for a second at a time. A wait can only be
// too long, so the lowest count is the best, and it is kept from one measurement to the next.
class KSCDeviceRO4000Speed {
public:
    // Takes up to three seconds. Overwrites the CPU's registers, keeps the code at IMem word 0,
    // and ends with a reset.
    [[nodiscard]] boolean_t Test(KSCDeviceRO4000& chip);

    // In Hz, or 0 when it fails. The first three calls each run a test, with the CPU's context
    // saved. Every call writes a word on how well the results agree to standard output. With
    // `safe`, the nominal clock is the answer and nothing runs.
    uint32_t Get(KSCDeviceRO4000& chip, bool safe);

private:
    uint32_t m_uHertz = 0;
    uint32_t m_uTests = 0;
    uint32_t m_uSameResults = 0;
    uint32_t m_uCloseResults = 0;
};
