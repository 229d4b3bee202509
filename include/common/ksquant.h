// An 8x8 quantiser weighting matrix for MPEG video.
#pragma once

#include <array>

#include "common/ksnameable.h"
#include "common/ksobject.h"

// Coefficients are in natural order, row by row, except where a name says zig-zag. Every pointer
// to coefficients covers 64 of them.
class KSCMPEGVideoQuantMatrix : public KSCNameable, public KSCPersistent {
public:
    enum tkeType : uint32_t { keTypeIntra = 1, keTypeNonIntra = 2 };

    enum tkeStandard : uint32_t {
        keStandardAny = 0,  // every matrix is this one
        keStandardFlat = 1,
        keStandardNonFlat = 2,
        keStandardMPEG = 3,
        keStandardCustom = 4,  // no matrix is this one
    };

    static constexpr uint32_t gknCoeffs = 64;

    // A horizontal weight and its vertical one add up to this.
    static constexpr uint32_t gknWeightTotal = 32768;

    // Intra, and all zero.
    KSCMPEGVideoQuantMatrix() = default;
    KSCMPEGVideoQuantMatrix(tkeType type, tkeStandard standard);

    // The constructor takes the type and the coefficients, `Copy` the coefficients alone, and
    // neither takes the name.
    KSCMPEGVideoQuantMatrix(const KSCMPEGVideoQuantMatrix& other)
        : KSCNameable(), KSCPersistent(), m_eType(other.m_eType), m_coeffs(other.m_coeffs) {}
    KSCMPEGVideoQuantMatrix& operator=(const KSCMPEGVideoQuantMatrix&) = delete;
    void Copy(const KSCMPEGVideoQuantMatrix& other) { m_coeffs = other.m_coeffs; }

    // The coefficients alone.
    bool operator==(const KSCMPEGVideoQuantMatrix& other) const {
        return m_coeffs == other.m_coeffs;
    }

    tkeType GetType() const { return m_eType; }
    void SetType(tkeType type) { m_eType = type; }

    // Empty for an unknown type.
    static const char* TypeToStr(tkeType type);

    // A standard without a set of coefficients changes nothing.
    void SetStandard(tkeStandard standard);
    boolean_t IsStandard(tkeStandard standard) const;

    // The first that matches: some standards share their coefficients.
    tkeStandard GetStandard() const;

    // Beyond the end a read answers 0, but a reference is to the last coefficient.
    uint8_t operator[](uint32_t index) const { return index < gknCoeffs ? m_coeffs[index] : 0; }
    uint8_t& operator[](uint32_t index) {
        return index < gknCoeffs ? m_coeffs[index] : m_coeffs.back();
    }

    // A null source zeroes the matrix, and a null target is ignored.
    void SetCoeffs(const uint8_t* coeffs);
    void GetCoeffs(uint8_t* coeffs) const;
    void FromZigZag(const uint8_t* coeffs);
    void ToZigZag(uint8_t* coeffs) const;

    void ZeroCoeffs() { m_coeffs = {}; }
    boolean_t IsZero() const { return m_coeffs == Coeffs{}; }

    // Valid coefficients are 16 to 127, except the first of an intra matrix, which is 8.
    boolean_t IsValid() const;
    void ClampCoeffs();

    // One number for a whole matrix: 0 is the nominal matrix and 100 a flat one. Rounding may read
    // a level back as its neighbour.
    void SetQualityLevel(uint32_t level);
    uint32_t GetQualityLevel() const;
    uint32_t GetHorizontalWeight() const;

    // A slope from 16 at the top left to 127 at the bottom right, shared between the directions by
    // the horizontal weight.
    static void GetCoeffNominal(uint8_t* coeffs, uint32_t weight);
    static void QualityLevelToCoeff(uint8_t* coeffs, uint32_t weight, uint32_t level, tkeType type);
    static uint32_t CoeffToQualityLevel(const uint8_t* coeffs, uint32_t weight);

    // A heading and eight lines of eight numbers.
    KSCString ToString(boolean_t zigZag) const;

    // The type, the name, a count and the coefficients. A count other than 64 reads as a zero
    // matrix; a failed read changes nothing.
    boolean_t PutTo(KSCStream& stream) const override;
    boolean_t GetFrom(KSCStream& stream) override;

private:
    using Coeffs = std::array<uint8_t, gknCoeffs>;

    tkeType m_eType = keTypeIntra;
    Coeffs m_coeffs{};
};
