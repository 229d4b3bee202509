#include "common/ksrandom.h"

#include <bit>
#include <utility>

#include "platform/ksclock.h"

namespace {

template <class T>
void Mix(T* values, uint32_t count) {
    KSCRandom random;
    for (; values && count >= 2; --count) {
        if (const uint32_t distance = random.Get(count)) {
            std::swap(values[0], values[distance]);
            ++values;
        }
    }
}

}  // namespace

void KSCRandom::Randomize() {
    m_uSeed = static_cast<uint32_t>(KSCHostClock::Get().Calendar());
    Restart();
}

uint32_t KSCRandom::Get1() {
    const uint32_t bit = (m_uState >> 31 ^ m_uState >> 28) & 1;
    m_uState = m_uState << 1 | bit;
    return bit;
}

uint32_t KSCRandom::Get(uint32_t n) {
    if (n < 2)
        return 0;
    const auto bits = static_cast<uint32_t>(std::bit_width(n - 1));
    uint32_t value = Draw(bits);
    while (value >= n)
        value = Draw(bits);
    return value;
}

uint32_t KSCRandom::Draw(uint32_t bits) {
    uint32_t value = 0;
    while (bits-- > 0)
        value = value << 1 | Get1();
    return value;
}

void kclValuesMix(uint32_t* values, uint32_t count) {
    Mix(values, count);
}

void kclValues16Mix(uint16_t* values, uint32_t count) {
    Mix(values, count);
}
