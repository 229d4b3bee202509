#include "common/ksnumber.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <numeric>

#include "common/ksbyteorder.h"
#include "common/kserror.h"

namespace {

// The largest value that can be multiplied by `gknPercentFull` in 32 bits.
constexpr uint32_t gknPercentExactMax = UINT32_MAX / gknPercentFull;

constexpr uint32_t Distance(uint32_t a, uint32_t b) {
    return a > b ? a - b : b - a;
}

template <class T>
uint32_t FirstMismatch(const T* first, const T* second, uint32_t count) {
    return static_cast<uint32_t>(std::mismatch(first, first + count, second).first - first);
}

// Like "( 01 02>03 04)", with the mismatch marked.
void AppendDump(const uint8_t* bytes, uint32_t count, uint32_t mismatch) {
    constexpr uint32_t before = 4;
    constexpr uint32_t shown = 12;
    char dump[sizeof "()" + 3 * shown] = "(";
    uint32_t length = 1;
    const uint32_t start = mismatch - std::min(mismatch, before);
    for (uint32_t i = start; i < count && i - start < shown; ++i) {
        length += kclFormat(dump + length, sizeof dump - length, "%s%.2X",
                            i == mismatch ? ">" : " ", bytes[i]);
    }
    dump[length] = ')';
    KSCError::GetGlobalError()->ExtraAppend(dump, ' ');
}

template <class Register>
Register ContinueCRC(const uint8_t* data, uint32_t length, Register crc, Register polynomial) {
    constexpr int width = std::numeric_limits<Register>::digits;
    for (uint32_t i = 0; i < length; ++i) {
        crc ^= static_cast<Register>(Register{data[i]} << (width - 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<Register>(crc << 1 ^ (crc >> (width - 1) ? polynomial : 0));
    }
    return crc;
}

}  // namespace

// ---- Byte order, division and scaling ----

void kclValues16Swap(uint16_t* values, uint32_t count) {
    std::transform(values, values + count, values, kclByteSwap16);
}

uint32_t kclValue32Swap(uint32_t value) {
    return kclByteSwap32(value);
}

void kclValues32Swap(uint32_t* values, int count) {
    std::transform(values, values + std::max(count, 0), values, kclByteSwap32);
}

uint32_t kclValues32RemDiv(uint32_t dividend, uint32_t divisor, uint32_t* remainder) {
    *remainder = dividend % divisor;
    return dividend / divisor;
}

uint16_t kclValues16RemDiv(uint16_t dividend, uint16_t divisor, uint16_t* remainder) {
    *remainder = dividend % divisor;
    return dividend / divisor;
}

uint16_t kclValue16ByteScale(uint16_t value, uint8_t scale) {
    return static_cast<uint16_t>(kclValue32ByteScale(value, scale));
}

uint32_t kclValue32ByteScale(uint32_t value, uint8_t scale) {
    uint32_t scaled = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8)
        scaled |= (value >> shift & UINT8_MAX) * scale / UINT8_MAX << shift;
    return scaled;
}

// ---- Bits and masks ----

void kclBitSwap(uint32_t* a, uint32_t* b) {
    std::swap(*a, *b);
}

uint32_t kclBitTestAndSet(uint32_t* word) {
    return std::atomic_ref<uint32_t>(*word).exchange(1);
}

uint32_t kclBitTestAndClear(uint32_t* word) {
    return std::atomic_ref<uint32_t>(*word).exchange(0);
}

void kclBitMask48Get(UINT48* mask, uint32_t bits) {
    *mask = UINT48::From((uint64_t{1} << std::min(bits, 48u)) - 1);
}

void kclBitMask64Get(uint32_t* mask, uint32_t bits) {
    mask[0] = bits > 32 ? kclBitMask32Get(bits - 32) : 0;
    mask[1] = kclBitMask32Get(bits);
}

// ---- Values ----

int kclValue16Find(const uint16_t* values, uint32_t count, uint16_t value) {
    const uint16_t* found = std::find(values, values + count, value);
    return found == values + count ? -1 : static_cast<int>(found - values);
}

uint32_t kclValues16RampFill(uint16_t* values, uint32_t count) {
    std::iota(values, values + count, uint16_t{0});
    return count;
}

uint8_t kclValue8BCDToDecimal(uint8_t bcd) {
    return static_cast<uint8_t>(kclValue32BCDToDecimal(bcd));
}

uint8_t kclValue8DecimalToBCD(uint8_t value) {
    return static_cast<uint8_t>(value / 10 << 4 | value % 10);
}

uint32_t kclValue32BCDToDecimal(uint32_t bcd) {
    uint32_t value = 0;
    for (uint32_t weight = 1; bcd != 0; bcd >>= 4, weight *= 10)
        value += (bcd & 0xF) * weight;
    return value;
}

uint32_t kclValue32DecimalToBCD(uint32_t value) {
    uint32_t bcd = 0;
    for (uint32_t shift = 0; shift < 32; shift += 4, value /= 10)
        bcd |= value % 10 << shift;
    return bcd;
}

uint32_t kclValue32Power(uint32_t base, uint32_t exponent) {
    uint32_t power = 1;
    for (; exponent != 0; exponent >>= 1, base *= base) {
        if (exponent & 1)
            power *= base;
    }
    return power;
}

uint32_t kclValues32Power(uint32_t base, int exponent) {
    return base == 0 || exponent < 0 ? 0 : kclValue32Power(base, static_cast<uint32_t>(exponent));
}

uint16_t kclValue16AddWrap(uint16_t value, uint16_t add, uint16_t modulo) {
    const int sum = value + add;
    return static_cast<uint16_t>(sum < modulo ? sum : sum - modulo);
}

uint32_t kclValue32RoundUp(uint32_t value, uint32_t multiple) {
    return value == 0 || multiple == 0 ? 0 : ((value - 1) / multiple + 1) * multiple;
}

// ---- Percentages and progress ----

uint16_t kclValue16PercentGet(uint16_t value, int percent) {
    return static_cast<uint16_t>(kclValue32PercentGet(value, percent));
}

uint32_t kclValue32PercentGet(uint32_t value, int percent) {
    if (percent >= gknPercentFull)
        return value;
    const auto share = static_cast<uint32_t>(std::max(percent, 0));
    return value < gknPercentExactMax ? value * share / gknPercentFull
                                      : value / gknPercentFull * share;
}

uint32_t kclValues16PercentGet(uint16_t part, uint16_t whole) {
    return whole == 0 ? 0 : kclValues32PercentGet(part, whole);
}

uint32_t kclValues32PercentGet(uint32_t part, uint32_t whole) {
    if (part <= gknPercentExactMax)
        part *= gknPercentFull;
    else
        whole /= gknPercentFull;
    return whole == 0 ? gknPercentFull : part / whole;
}

uint32_t kclValues32RangePercentGet(uint32_t low, uint32_t value, uint32_t high) {
    if (value <= low)
        return 0;
    return value >= high ? gknPercentFull : kclValues32PercentGet(value - low, high - low);
}

uint32_t kclProgressLimit(int progress) {
    return static_cast<uint32_t>(std::clamp(progress, 1, gknPercentFull - 1));
}

uint32_t kclProgressGet(uint32_t part, uint32_t whole) {
    // A share far beyond the whole must not turn negative on its way into an int.
    const uint32_t share = std::min<uint32_t>(kclValues32PercentGet(part, whole), gknPercentFull);
    return kclProgressLimit(static_cast<int>(share));
}

uint32_t kclProgressRangeGet(uint32_t start, uint32_t current, uint32_t end) {
    if (current == start)
        return kclProgressLimit(0);
    if (end == start || current == end)
        return kclProgressLimit(gknPercentFull);
    return kclProgressGet(Distance(current, start), Distance(end, start));
}

uint32_t kclProgressToStr(char* text, uint32_t size, uint32_t progress, boolean_t fraction) {
    return kclFormat(text, size, fraction ? "%u.%02u%%" : "%u%%", progress / 100, progress % 100);
}

// ---- Verification ----

boolean_t kclValue8Verify(uint32_t address, uint8_t first, uint8_t second) {
    return first == second ||
           kclFailPrintf(keErrorVerify, "0x%.8X: 0x%.2X != 0x%.2X", address, first, second);
}

boolean_t kclValue16Verify(uint32_t address, uint16_t first, uint16_t second) {
    return first == second ||
           kclFailPrintf(keErrorVerify, "0x%.8X: 0x%.4X != 0x%.4X", address, first, second);
}

boolean_t kclValue32Verify(uint32_t address, uint32_t first, uint32_t second) {
    return first == second ||
           kclFailPrintf(keErrorVerify, "0x%.8X: 0x%.8X != 0x%.8X", address, first, second);
}

boolean_t kclValue48Verify(uint32_t address, const UINT48* first, const UINT48* second) {
    return *first == *second || kclFailPrintf(keErrorVerify, "0x%.8X: 0x%.12X != 0x%.12X", address,
                                              first->Value(), second->Value());
}

boolean_t kclValues8Verify(uint32_t address, const uint8_t* first, const uint8_t* second,
                           uint32_t count) {
    const uint32_t at = FirstMismatch(first, second, count);
    if (at == count || kclValue8Verify(address + at, first[at], second[at]))
        return TRUE;
    AppendDump(first, count, at);
    return FALSE;
}

boolean_t kclValues16Verify(uint32_t address, const uint16_t* first, const uint16_t* second,
                            uint32_t count) {
    const uint32_t at = FirstMismatch(first, second, count);
    return at == count || kclValue16Verify(address + at, first[at], second[at]);
}

boolean_t kclValues32Verify(uint32_t address, const uint32_t* first, const uint32_t* second,
                            uint32_t count) {
    const uint32_t at = FirstMismatch(first, second, count);
    return at == count || kclValue32Verify(address + at, first[at], second[at]);
}

boolean_t kclValues48Verify(uint32_t address, const UINT48* first, const UINT48* second,
                            uint32_t count) {
    const uint32_t at = FirstMismatch(first, second, count);
    return at == count || kclValue48Verify(address + at, first + at, second + at);
}

// ---- Checksums ----

uint32_t kclValues32Checksum(const uint32_t* words, uint32_t count, uint32_t start) {
    return words ? std::accumulate(words, words + count, start, std::bit_xor<>()) : start;
}

uint32_t kclCRC32Generate(const uint8_t* data, uint32_t length, uint32_t crc, uint32_t polynomial) {
    return ContinueCRC(data, length, crc, polynomial);
}

uint16_t kclCRC16Generate(const uint8_t* data, uint32_t length, uint16_t crc, uint16_t polynomial) {
    return ContinueCRC(data, length, crc, polynomial);
}

// ---- KSCCounterModulo ----

void KSCCounterModulo::Values8Fill(uint8_t* bytes, uint32_t count, uint32_t bits) {
    for (uint32_t i = 0; bytes && i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(m_uCount & kclBitMask32Get(bits));
        if (++m_uCount >= m_uModulo)
            m_uCount = 0;
    }
}
