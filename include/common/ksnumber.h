// Arithmetic on raw values. Everything is unsigned and wraps at its width, and only the `Verify`
// functions record an error.
#pragma once

#include "common/kstypes.h"

// ---- Byte order, division and scaling ----

void kclValues16Swap(uint16_t* values, uint32_t count);
uint32_t kclValue32Swap(uint32_t value);
void kclValues32Swap(uint32_t* values, int count);

// The quotient. The divisor must not be 0.
uint32_t kclValues32RemDiv(uint32_t dividend, uint32_t divisor, uint32_t* remainder);
uint16_t kclValues16RemDiv(uint16_t dividend, uint16_t divisor, uint16_t* remainder);

// Each byte times `scale` / 255, rounded down.
uint16_t kclValue16ByteScale(uint16_t value, uint8_t scale);
uint32_t kclValue32ByteScale(uint32_t value, uint8_t scale);

// ---- Bits and masks ----

// Exchanges the two whole words.
void kclBitSwap(uint32_t* a, uint32_t* b);

// Atomically store 1 or 0, and answer what the word held before.
uint32_t kclBitTestAndSet(uint32_t* word);
uint32_t kclBitTestAndClear(uint32_t* word);

// Masks of the low `bits` bits; all ones from the mask's own width on. The 64-bit mask is two
// words, the upper one first.
constexpr uint32_t kclBitMask32Get(uint32_t bits) {
    return bits < 32 ? (uint32_t{1} << bits) - 1 : UINT32_MAX;
}
void kclBitMask48Get(UINT48* mask, uint32_t bits);
void kclBitMask64Get(uint32_t* mask, uint32_t bits);

// ---- Values ----

// The index of the first such element, or -1.
int kclValue16Find(const uint16_t* values, uint32_t count, uint16_t value);

// Each element becomes its index. Answers `count`.
uint32_t kclValues16RampFill(uint16_t* values, uint32_t count);

// Nibbles above 9 count at face value. The decimal values must fit in two or eight digits.
uint8_t kclValue8BCDToDecimal(uint8_t bcd);
uint8_t kclValue8DecimalToBCD(uint8_t value);
uint32_t kclValue32BCDToDecimal(uint32_t bcd);
uint32_t kclValue32DecimalToBCD(uint32_t value);

// In the first, 0 to the power of 0 is 1. The second answers 0 for a base of 0 and for a negative
// exponent.
uint32_t kclValue32Power(uint32_t base, uint32_t exponent);
uint32_t kclValues32Power(uint32_t base, int exponent);

// `value` must be below `modulo`, and `add` not above it.
uint16_t kclValue16AddWrap(uint16_t value, uint16_t add, uint16_t modulo);

// 0 when either is 0.
uint32_t kclValue32RoundUp(uint32_t value, uint32_t multiple);

// ---- Percentages and progress, in hundredths of a percent ----

constexpr int gknPercentFull = 10000;

// That share of `value`, from nothing to all of it. Large 32-bit values lose their last four
// decimal digits first.
uint16_t kclValue16PercentGet(uint16_t value, int percent);
uint32_t kclValue32PercentGet(uint32_t value, int percent);

// The share of `part` in `whole`, not limited to 10000. A whole of 0 gives 0 in the 16-bit form and
// 10000 in the other, which for a large part drops the last four decimal digits of the whole and so
// may answer up to 2.4 % too much.
uint32_t kclValues16PercentGet(uint16_t part, uint16_t whole);
uint32_t kclValues32PercentGet(uint32_t part, uint32_t whole);

// 0 up to `low`, and 10000 from `high` on.
uint32_t kclValues32RangePercentGet(uint32_t low, uint32_t value, uint32_t high);

// Progress runs from 1 to 9999: only the end of an operation reports completion. A range may run
// downwards.
uint32_t kclProgressLimit(int progress);
uint32_t kclProgressGet(uint32_t part, uint32_t whole);
uint32_t kclProgressRangeGet(uint32_t start, uint32_t current, uint32_t end);

// "12.34%", or without the fraction "12%". Answers the number of characters stored.
uint32_t kclProgressToStr(char* text, uint32_t size, uint32_t progress, boolean_t fraction);

// ---- Verification: a mismatch is `keErrorVerify`, with the address and both values ----

boolean_t kclValue8Verify(uint32_t address, uint8_t first, uint8_t second);
boolean_t kclValue16Verify(uint32_t address, uint16_t first, uint16_t second);
boolean_t kclValue32Verify(uint32_t address, uint32_t first, uint32_t second);
boolean_t kclValue48Verify(uint32_t address, const UINT48* first, const UINT48* second);

// The address grows by one for each element, whatever its width. The 8-bit form also shows the
// bytes of `first` around the mismatch.
boolean_t kclValues8Verify(uint32_t address, const uint8_t* first, const uint8_t* second,
                           uint32_t count);
boolean_t kclValues16Verify(uint32_t address, const uint16_t* first, const uint16_t* second,
                            uint32_t count);
boolean_t kclValues32Verify(uint32_t address, const uint32_t* first, const uint32_t* second,
                            uint32_t count);
boolean_t kclValues48Verify(uint32_t address, const UINT48* first, const UINT48* second,
                            uint32_t count);

// ---- Checksums ----

// `start` XOR every word.
uint32_t kclValues32Checksum(const uint32_t* words, uint32_t count, uint32_t start);

// Continue `crc`, most significant bit first, without reflection or a final XOR.
uint32_t kclCRC32Generate(const uint8_t* data, uint32_t length, uint32_t crc, uint32_t polynomial);
uint16_t kclCRC16Generate(const uint8_t* data, uint32_t length, uint16_t crc, uint16_t polynomial);

// Counts from 0 to one below its modulus, again and again.
class KSCCounterModulo {
public:
    explicit constexpr KSCCounterModulo(uint32_t modulo) : m_uModulo(modulo) {}

    uint32_t Modulo() const { return m_uModulo; }

    // The next `count` values, each cut to its low `bits` bits. A null area does nothing.
    void Values8Fill(uint8_t* bytes, uint32_t count, uint32_t bits);

private:
    uint32_t m_uModulo;
    uint32_t m_uCount = 0;
};
