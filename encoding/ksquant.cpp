#include "common/ksquant.h"

#include <algorithm>
#include <string>

#include "common/ksalloc.h"
#include "common/ksformat.h"
#include "common/ksstream.h"

namespace {

using Table = std::array<uint8_t, KSCMPEGVideoQuantMatrix::gknCoeffs>;

constexpr uint32_t gknSide = 8;
constexpr uint8_t gknIntraDC = 8;
constexpr uint8_t gknCoeffMin = 16;
constexpr uint8_t gknCoeffMax = 127;
constexpr uint32_t gknLevelFlat = 100;
constexpr uint32_t gknWeightIntra = 20480;
constexpr uint32_t gknWeightNonIntra = 16384;

// Fractions count in units of 1/32768.
constexpr uint32_t gknOne = KSCMPEGVideoQuantMatrix::gknWeightTotal;

constexpr uint32_t Scale(uint32_t value, uint32_t fraction) {
    return (value * fraction + gknOne / 2) / gknOne;
}

// clang-format off
// ISO 13818-2, figure 7-2: the natural index at each position of the scan.
constexpr Table gkaZigZag{
     0,  1,  8, 16,  9,  2,  3, 10, 17, 24, 32, 25, 18, 11,  4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,  6,  7, 14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// ISO 13818-2, 6.3.11
constexpr Table gkaDefaultIntra{
     8, 16, 19, 22, 26, 27, 29, 34,
    16, 16, 22, 24, 27, 29, 34, 37,
    19, 22, 26, 27, 29, 34, 34, 38,
    22, 22, 26, 27, 29, 34, 37, 40,
    22, 26, 27, 29, 32, 35, 40, 48,
    26, 27, 29, 32, 35, 40, 48, 58,
    26, 27, 29, 34, 38, 46, 56, 69,
    27, 29, 35, 38, 46, 56, 69, 83};

// MPEG-2 Test Model 5
constexpr Table gkaNonFlatNonIntra{
    16, 17, 18, 19, 20, 21, 22, 23,
    17, 18, 19, 20, 21, 22, 23, 24,
    18, 19, 20, 21, 22, 23, 24, 25,
    19, 20, 21, 22, 23, 24, 26, 27,
    20, 21, 22, 23, 25, 26, 27, 28,
    21, 22, 23, 24, 26, 27, 28, 30,
    22, 23, 24, 26, 27, 28, 30, 31,
    23, 24, 25, 27, 28, 30, 31, 33};
// clang-format on

constexpr Table FlatTable(uint8_t first) {
    Table table{};
    table.fill(gknCoeffMin);
    table[0] = first;
    return table;
}

constexpr struct {
    KSCMPEGVideoQuantMatrix::tkeType type;
    KSCMPEGVideoQuantMatrix::tkeStandard standard;
    Table coeffs;
} gkaStandards[] = {
    {KSCMPEGVideoQuantMatrix::keTypeIntra, KSCMPEGVideoQuantMatrix::keStandardFlat,
     FlatTable(gknIntraDC)},
    {KSCMPEGVideoQuantMatrix::keTypeIntra, KSCMPEGVideoQuantMatrix::keStandardNonFlat,
     gkaDefaultIntra},
    {KSCMPEGVideoQuantMatrix::keTypeIntra, KSCMPEGVideoQuantMatrix::keStandardMPEG,
     gkaDefaultIntra},
    {KSCMPEGVideoQuantMatrix::keTypeNonIntra, KSCMPEGVideoQuantMatrix::keStandardFlat,
     FlatTable(gknCoeffMin)},
    {KSCMPEGVideoQuantMatrix::keTypeNonIntra, KSCMPEGVideoQuantMatrix::keStandardNonFlat,
     gkaNonFlatNonIntra},
    {KSCMPEGVideoQuantMatrix::keTypeNonIntra, KSCMPEGVideoQuantMatrix::keStandardMPEG,
     FlatTable(gknCoeffMin)},
};

const Table* FindStandard(KSCMPEGVideoQuantMatrix::tkeType type,
                          KSCMPEGVideoQuantMatrix::tkeStandard standard) {
    for (const auto& entry : gkaStandards) {
        if (entry.type == type && entry.standard == standard)
            return &entry.coeffs;
    }
    return nullptr;
}

}  // namespace

KSCMPEGVideoQuantMatrix::KSCMPEGVideoQuantMatrix(tkeType type, tkeStandard standard)
    : m_eType(type) {
    SetStandard(standard);
}

const char* KSCMPEGVideoQuantMatrix::TypeToStr(tkeType type) {
    return type == keTypeIntra ? "Intra" : type == keTypeNonIntra ? "Non-Intra" : "";
}

// ---- Standard sets ----

void KSCMPEGVideoQuantMatrix::SetStandard(tkeStandard standard) {
    if (const Table* table = FindStandard(m_eType, standard))
        m_coeffs = *table;
}

boolean_t KSCMPEGVideoQuantMatrix::IsStandard(tkeStandard standard) const {
    const Table* table = FindStandard(m_eType, standard);
    return standard == keStandardAny || (table && *table == m_coeffs);
}

KSCMPEGVideoQuantMatrix::tkeStandard KSCMPEGVideoQuantMatrix::GetStandard() const {
    for (const tkeStandard standard : {keStandardFlat, keStandardNonFlat, keStandardMPEG}) {
        if (IsStandard(standard))
            return standard;
    }
    return keStandardCustom;
}

// ---- Coefficients ----

void KSCMPEGVideoQuantMatrix::SetCoeffs(const uint8_t* coeffs) {
    if (!coeffs)
        return ZeroCoeffs();
    std::copy_n(coeffs, gknCoeffs, m_coeffs.begin());
}

void KSCMPEGVideoQuantMatrix::GetCoeffs(uint8_t* coeffs) const {
    if (coeffs)
        std::copy(m_coeffs.begin(), m_coeffs.end(), coeffs);
}

void KSCMPEGVideoQuantMatrix::FromZigZag(const uint8_t* coeffs) {
    for (uint32_t position = 0; position < gknCoeffs; ++position)
        m_coeffs[gkaZigZag[position]] = coeffs ? coeffs[position] : 0;
}

void KSCMPEGVideoQuantMatrix::ToZigZag(uint8_t* coeffs) const {
    if (!coeffs)
        return;
    for (uint32_t position = 0; position < gknCoeffs; ++position)
        coeffs[position] = m_coeffs[gkaZigZag[position]];
}

boolean_t KSCMPEGVideoQuantMatrix::IsValid() const {
    KSCMPEGVideoQuantMatrix clamped(*this);
    clamped.ClampCoeffs();
    return clamped == *this;
}

void KSCMPEGVideoQuantMatrix::ClampCoeffs() {
    for (uint8_t& coeff : m_coeffs)
        coeff = std::clamp(coeff, gknCoeffMin, gknCoeffMax);
    if (m_eType == keTypeIntra)
        m_coeffs[0] = gknIntraDC;
}

// ---- Quality levels ----

void KSCMPEGVideoQuantMatrix::SetQualityLevel(uint32_t level) {
    QualityLevelToCoeff(m_coeffs.data(), GetHorizontalWeight(), level, m_eType);
}

uint32_t KSCMPEGVideoQuantMatrix::GetQualityLevel() const {
    return CoeffToQualityLevel(m_coeffs.data(), GetHorizontalWeight());
}

uint32_t KSCMPEGVideoQuantMatrix::GetHorizontalWeight() const {
    return m_eType == keTypeIntra ? gknWeightIntra : gknWeightNonIntra;
}

void KSCMPEGVideoQuantMatrix::GetCoeffNominal(uint8_t* coeffs, uint32_t weight) {
    const uint32_t horizontal = std::min(weight, gknWeightTotal);
    const uint32_t vertical = gknWeightTotal - horizontal;
    for (uint32_t index = 0; index < gknCoeffs; ++index) {
        const uint32_t fraction = index % gknSide * horizontal / (gknSide - 1) +
                                  index / gknSide * vertical / (gknSide - 1);
        coeffs[index] =
            static_cast<uint8_t>(gknCoeffMin + Scale(gknCoeffMax - gknCoeffMin, fraction));
    }
}

void KSCMPEGVideoQuantMatrix::QualityLevelToCoeff(uint8_t* coeffs, uint32_t weight, uint32_t level,
                                                  tkeType type) {
    const uint32_t percent = gknLevelFlat - std::min(level, gknLevelFlat);
    const uint32_t slope = (percent * gknOne + gknLevelFlat / 2) / gknLevelFlat;
    GetCoeffNominal(coeffs, weight);
    for (uint32_t index = 0; index < gknCoeffs; ++index)
        coeffs[index] =
            static_cast<uint8_t>(gknCoeffMin + Scale(coeffs[index] - gknCoeffMin, slope));
    if (type == keTypeIntra)
        coeffs[0] = gknIntraDC;
}

uint32_t KSCMPEGVideoQuantMatrix::CoeffToQualityLevel(const uint8_t* coeffs, uint32_t weight) {
    Table nominal;
    GetCoeffNominal(nominal.data(), weight);

    constexpr uint32_t acCoeffs = gknCoeffs - 1;
    uint32_t slopes = 0;
    for (uint32_t index = 1; index < gknCoeffs; ++index) {
        // An extreme weight leaves nominal coefficients at the minimum, where they show no slope.
        const uint32_t nominalRise = nominal[index] - gknCoeffMin;
        if (coeffs[index] > gknCoeffMin && nominalRise != 0)
            slopes += ((coeffs[index] - gknCoeffMin) * gknOne + nominalRise / 2) / nominalRise;
    }
    const uint32_t percent = Scale(gknLevelFlat, (slopes + acCoeffs / 2) / acCoeffs);
    return gknLevelFlat - std::min(percent, gknLevelFlat);
}

// ---- Text and persistent forms ----

KSCString KSCMPEGVideoQuantMatrix::ToString(boolean_t zigZag) const {
    std::string text;
    const bool complete = kclTryAlloc([&] {
        text = kclFormatString("%s_quantization_matrix", TypeToStr(m_eType));
        if (Name().Length() > 0)
            text += kclFormatString(" (\"%s\")", Name().Text());
        text += "={\n";
        for (uint32_t position = 0; position < gknCoeffs; ++position) {
            text += kclFormatString("%-3u", m_coeffs[zigZag ? gkaZigZag[position] : position]);
            text += position % gknSide == gknSide - 1 ? '\n' : ' ';
        }
        text += "}\n";
    });
    return complete ? text.c_str() : "";
}

boolean_t KSCMPEGVideoQuantMatrix::PutTo(KSCStream& stream) const {
    return stream.Put32(m_eType) && Name().PutTo(stream) && stream.Put32(gknCoeffs) &&
           stream.Put(m_coeffs.data(), gknCoeffs);
}

boolean_t KSCMPEGVideoQuantMatrix::GetFrom(KSCStream& stream) {
    uint32_t type = 0;
    KSCString name;
    uint32_t count = 0;
    Coeffs coeffs{};
    if (!stream.GetWord(type) || !name.GetFrom(stream) || !stream.GetWord(count))
        return FALSE;
    if (count == gknCoeffs && !stream.Get(coeffs.data(), gknCoeffs))
        return FALSE;
    m_eType = static_cast<tkeType>(type);
    Name() = name;
    m_coeffs = coeffs;
    return TRUE;
}
