// Repeatable random numbers for test patterns. They are not fit for anything secret.
#pragma once

#include "common/kstypes.h"

// A 32-bit shift register. A copy continues the sequence from where it stands.
class KSCRandom {
public:
    KSCRandom() { Randomize(); }

    void Copy(const KSCRandom& other) { *this = other; }

    // Seeds from the calendar time, so generators seeded in the same second agree.
    void Randomize();

    // The same sequence again.
    void Restart() { m_uState = m_uSeed; }

    uint32_t Get1();

    // One bit fewer than their names say: 7, 15 and 31. Stored patterns depend on that.
    uint8_t Get8() { return static_cast<uint8_t>(Draw(7)); }
    uint16_t Get16() { return static_cast<uint16_t>(Draw(15)); }
    uint32_t Get32() { return Draw(31); }

    // From 0 to `n - 1`; 0 for an `n` below 2.
    uint32_t Get(uint32_t n);

private:
    uint32_t Draw(uint32_t bits);

    uint32_t m_uSeed = 0;
    uint32_t m_uState = 0;
};

// Shuffle with a new generator. The orders are not all equally likely.
void kclValuesMix(uint32_t* values, uint32_t count);
void kclValues16Mix(uint16_t* values, uint32_t count);
