// The patterns that memory and disk tests write and expect to read back.
#pragma once

#include "common/ksnumber.h"
#include "common/ksrandom.h"

// Each type is one bit, so that a word holds a set of them.
enum teFillType : uint32_t {
    keFillNone = 0,
    keFill00 = 1 << 0,
    keFill55 = 1 << 1,
    keFillAA = 1 << 2,
    keFillFF = 1 << 3,
    keFillValue = 1 << 4,    // a value of the caller's
    keFillAddress = 1 << 5,  // each element's index
    keFillInverse = 1 << 6,  // the complement of the index
    keFillModulo = 1 << 7,   // bytes that count from 0 to 250
    keFillRandom = 1 << 8,
    keFillInvalid = 1 << 9,

    keFillComplex = keFillAddress | keFillInverse | keFillModulo | keFillRandom,
    keFillAll = keFill00 | keFill55 | keFillAA | keFillFF | keFillComplex,
};

// Indexed by the number of the type's bit.
inline constexpr const char* gkszFillNames[] = {"00",      "55",      "AA",     "FF",    "Value",
                                                "Address", "Inverse", "Modulo", "Random"};

// Names a set by its value, else as "Mod<modulo>", else by its lowest type. What is not a set reads
// as "Address". Answers the number of characters stored.
uint32_t kclFillTypeToStr(char* text, uint32_t size, uint32_t type, uint32_t value,
                          uint32_t modulo);

// A type by its name or the start of it, or a set by "all" (or null) or "complex", in any case.
// `keFillInvalid` for anything else.
uint32_t kclFillStrToType(const char* name);

// A pattern generator. A copy has the same settings and continues the same sequences.
class KSCFill {
public:
    KSCFill() { Reset(); }
    KSCFill(const KSCFill&) = default;
    KSCFill& operator=(const KSCFill&) = default;
    virtual ~KSCFill() = default;

    // No type and no verifying, then `SetDefaults`.
    void Reset();

    // The value 0x12341234 and a new random seed.
    void SetDefaults();

    // Takes the other's type, value and verify switch, but not its sequences.
    void Fill(const KSCFill& other);

    // Starts the modulo and random sequences again, to repeat what was written.
    void Restart();

    // Anything but a single type generates as `keFillAddress` does.
    uint32_t GetType() const { return m_uType; }
    void SetType(uint32_t type) { m_uType = type; }

    // An unknown name answers FALSE and leaves the type `keFillInvalid`.
    boolean_t TypeByName(const char* name);
    uint32_t Type(char* text, uint32_t size) const;

    uint32_t GetValue() const { return m_uValue; }
    void SetValue(uint32_t value) { m_uValue = value; }

    // Whether a memory test reads back what it wrote.
    boolean_t GetVerify() const { return m_bVerify; }
    void SetVerify(boolean_t verify) { m_bVerify = verify; }

    // The modulo and random patterns ignore the index and take the next of their sequence.
    uint8_t Value8Get(uint8_t index);
    uint16_t Value16Get(uint16_t index);
    uint32_t Value32Get(uint32_t index);

    // The elements from index `start` on, cut to their low `bits` bits. A null area does nothing.
    void Values8Fill(uint8_t start, uint8_t* bytes, uint32_t count, uint32_t bits);
    void Values16Fill(uint16_t start, uint16_t* values, uint32_t count, uint32_t bits);
    void Values32Fill(uint32_t start, uint32_t* values, uint32_t count, uint32_t bits);

    // The upper 16 bits repeat the lowest 16, except in the random pattern.
    void Values48Fill(uint32_t start, UINT48* values, uint32_t count, uint32_t bits);

private:
    static constexpr uint32_t gknModulo = 251;
    static constexpr uint32_t gknValueDefault = 0x12341234;

    uint32_t Element(uint32_t index, uint32_t bytes);

    template <class T>
    void FillElements(T start, T* values, uint32_t count, uint32_t bits);

    uint32_t m_uType = keFillNone;
    uint32_t m_uValue = 0;
    boolean_t m_bVerify = FALSE;
    KSCRandom m_random;
    KSCCounterModulo m_counter{gknModulo};
};
