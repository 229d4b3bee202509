/*
 * Pins a quantiser matrix to exact numbers through its standard sets, zig-zag conversion,
 * clamping, quality levels, text and stored form. CoeffsOf fetches the coefficients in row order
 * and Sum reduces them to one total, so a single number can stand for a whole matrix. The type
 * decides which coefficients a standard, a clamp or a quality level gives, which is why intra and
 * non-intra cases stand side by side.
 */
#include "common/ksquant.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <string>
#include <utility>

#include "support/persistence.h"

namespace {

using Matrix = KSCMPEGVideoQuantMatrix;

constexpr auto keIntra = Matrix::keTypeIntra;
constexpr auto keNonIntra = Matrix::keTypeNonIntra;

// GetCoeffs takes no count, so all 64 are fetched before the result is cut to the leading ones.
Bytes CoeffsOf(const Matrix& matrix, size_t count = 64) {
    Bytes coeffs(64);
    matrix.GetCoeffs(coeffs.data());
    coeffs.resize(count);
    return coeffs;
}

int Sum(const Matrix& matrix) {
    const Bytes coeffs = CoeffsOf(matrix);
    return std::accumulate(coeffs.begin(), coeffs.end(), 0);
}

TEST(QuantMatrix, RecognisesTheStandardSets) {
    // One set can answer to two numbers: intra 3 reads back as 2, and non-intra 3 as 1, whose sum
    // of 1024 is 64 * 16. Type 3 gives only zeros, which read as standard 4 and are not valid.
    const std::array<uint32_t, 4> cases[] = {
        // type, standard, the standard it reads as, sum
        {1, 1, 1, 1016}, {1, 2, 2, 2114}, {1, 3, 2, 2114}, {1, 4, 4, 0},
        {2, 1, 1, 1024}, {2, 2, 2, 1499}, {2, 3, 1, 1024}, {3, 1, 4, 0},
    };
    for (const auto& [type, standard, readsAs, sum] : cases) {
        SCOPED_TRACE(type * 10 + standard);
        const Matrix matrix(static_cast<Matrix::tkeType>(type),
                            static_cast<Matrix::tkeStandard>(standard));
        EXPECT_EQ(matrix.GetStandard(), readsAs);
        EXPECT_EQ(Sum(matrix), static_cast<int>(sum));
        EXPECT_EQ(matrix.IsValid(), sum != 0);
        EXPECT_EQ(matrix.IsZero(), sum == 0);
        EXPECT_TRUE(matrix.IsStandard(Matrix::keStandardAny));
    }
}

TEST(QuantMatrix, ScansAlongTheDiagonalsInAlternatingDirections) {
    Bytes scan;
    for (int diagonal = 0; diagonal < 15; ++diagonal) {
        for (int step = 0; step <= diagonal; ++step) {
            // Odd diagonals run downwards and even ones upwards: diagonal 1 gives 1, 8 and
            // diagonal 2 gives 16, 9, 2. Past diagonal 7 some steps leave the square and are
            // skipped.
            const int row = diagonal % 2 ? step : diagonal - step, column = diagonal - row;
            if (row < 8 && column < 8)
                scan.push_back(static_cast<uint8_t>(8 * row + column));
        }
    }
    Bytes natural(64), out(64);
    std::iota(natural.begin(), natural.end(), 0);

    Matrix matrix;
    // Each scan entry is its own row-order position, so loading the scan must sort it into 0 to
    // 63.
    matrix.FromZigZag(scan.data());
    EXPECT_EQ(CoeffsOf(matrix), natural);
    matrix.ToZigZag(out.data());
    EXPECT_EQ(out, scan);
    matrix.FromZigZag(nullptr);
    EXPECT_TRUE(matrix.IsZero());
}

TEST(QuantMatrix, ClampsToWhatIsValid) {
    for (const auto type : {keIntra, keNonIntra}) {
        Matrix matrix(type, Matrix::keStandardFlat);
        matrix[0] = 9;
        matrix[1] = 15;
        // A write past the end lands on the last coefficient, which the clamp then lowers to 127.
        // Reading index 64 through the const operator gives 0 instead.
        matrix[1000] = 128;
        EXPECT_FALSE(matrix.IsValid());
        matrix.ClampCoeffs();
        EXPECT_EQ(CoeffsOf(matrix, 2), (Bytes{static_cast<uint8_t>(type == keIntra ? 8 : 16), 16}));
        EXPECT_EQ(std::as_const(matrix)[63], 127);
        EXPECT_EQ(std::as_const(matrix)[64], 0);
    }
}

TEST(QuantMatrix, QualityLevelsReadBackExceptForFour) {
    const struct {
        Matrix::tkeType type;
        Bytes startAt30;
        int sumOfAllLevels;
        std::map<uint32_t, uint32_t> misread;
    } cases[] = {
        {keIntra, {8, 23, 30, 37, 44, 51, 57, 64, 20}, 281974, {{25, 24}, {75, 74}}},
        {keNonIntra, {16, 22, 27, 33, 38, 44, 50, 55, 22}, 282716, {{49, 50}, {51, 50}}},
    };
    for (const auto& test : cases) {
        Matrix matrix(test.type, Matrix::keStandardAny);
        int sum = 0;
        for (uint32_t level = 0; level <= 100; ++level) {
            matrix.SetQualityLevel(level);
            // One total over all 101 levels shows a lone changed coefficient at any of them.
            sum += Sum(matrix);
            EXPECT_EQ(matrix.GetQualityLevel(),
                      test.misread.contains(level) ? test.misread.at(level) : level);
        }
        EXPECT_EQ(sum, test.sumOfAllLevels);
        matrix.SetQualityLevel(30);
        EXPECT_EQ(CoeffsOf(matrix, 9), test.startAt30);
        matrix.SetQualityLevel(0xFFFFFFFF);
        EXPECT_TRUE(matrix.IsStandard(Matrix::keStandardFlat));
    }
    // Equal coefficients leave the weight nothing to shift, so all three weights agree on level
    // 50.
    for (const uint32_t extremeWeight : {0, 32768, 99999})
        EXPECT_EQ(Matrix::CoeffToQualityLevel(Bytes(64, 40).data(), extremeWeight), 50U);
    EXPECT_EQ(Matrix::CoeffToQualityLevel(Bytes(64, 255).data(), 16384), 0U);
}

TEST(QuantMatrix, WritesItsTextForm) {
    Matrix matrix(keIntra, Matrix::keStandardMPEG);
    const std::string text = matrix.ToString(TRUE).Text();
    EXPECT_TRUE(
        text.starts_with("Intra_quantization_matrix={\n8   16  16  19  16  19  22  22 \n22 "))
        << text;
    EXPECT_TRUE(text.ends_with("\n46  46  56  56  58  69  69  83 \n}\n")) << text;
    // The heading takes 28 characters and the closing brace with its line break 2. Each
    // coefficient takes 4, with the line break at a row's end replacing the last blank.
    EXPECT_EQ(text.size(), 28U + 64 * 4 + 2);

    // A new type changes the heading but no coefficient, so the first stays 8. FALSE writes row
    // order, where TRUE wrote zig-zag order, and the name's percent sign must come out as it is.
    matrix.SetType(keNonIntra);
    matrix.Name() = "50%s";
    EXPECT_TRUE(std::string(matrix.ToString(FALSE).Text())
                    .starts_with("Non-Intra_quantization_matrix (\"50%s\")={\n8   16  19 "));
}

TEST(QuantMatrix, OnlyThePersistentFormCarriesTheName) {
    Matrix matrix(keNonIntra, Matrix::keStandardFlat);
    matrix.Name() = "abc";
    // The words are the type, the name's length, the name padded to a whole word and the
    // coefficient count; one byte for each coefficient follows.
    Bytes form = BytesOfWords({2, 3, 0x61626300, 64});
    form.resize(form.size() + 64, 16);
    EXPECT_EQ(PersistentForm(matrix), form);
    ExpectPersistsAllOrNothing(matrix);

    const Matrix constructed(matrix);
    Matrix copied;
    copied.Copy(matrix);
    // Equality looks at coefficients alone: the copied matrix keeps its own intra type and still
    // equals its non-intra source.
    EXPECT_TRUE(constructed == matrix && copied == matrix);
    EXPECT_EQ(constructed.GetType(), keNonIntra);
    EXPECT_EQ(copied.GetType(), keIntra);
    EXPECT_EQ(constructed.Name().Length() + copied.Name().Length(), 0U);

    MemoryStream otherCount(BytesOfWords({2, 3, 0x61626300, 32}));
    EXPECT_TRUE(matrix.GetFrom(otherCount) && matrix.IsZero());
}

}  // namespace
