#include "common/ksgop.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "common/ksmpgvideoset.h"
#include "support/persistence.h"

namespace {

using GOP = KSCMPEGVideoEncoderGOP;

GOP MakeGOP(uint32_t g, uint32_t n, uint32_t m, uint32_t u = 0, uint32_t r = 1) {
    GOP gop;
    gop.size = g;
    gop.intraDistance = n;
    gop.referenceDistance = m;
    gop.uncertainty = u;
    gop.repeatInterval = r;
    return gop;
}

TEST(GOP, DefaultsLastAboutHalfASecond) {
    EXPECT_EQ(PersistentForm(GOP()), BytesOfWords({'b', 15, 15, 3, 0, 1}));
    const std::array<uint32_t, 5> cases[] = {
        // kind, frame rate, G, N, M
        {'b', 23976, 12, 12, 3}, {'b', 30000, 15, 15, 3}, {'b', 59940, 30, 30, 3},
        {'p', 25000, 12, 4, 1},  {'p', 29970, 15, 5, 1},  {'i', 50000, 27, 1, 1},
        {'?', 25000, 12, 12, 3},
    };
    KSCMPEGStreamVideoSettings settings;
    for (const auto& [kind, rate, g, n, m] : cases) {
        GOP gop = MakeGOP(1, 2, 3, 4, 5);
        settings.SetFrameRate(rate);
        gop.SetDefaults(static_cast<GOP::tkeDefaults>(kind), settings);
        EXPECT_EQ(PersistentForm(gop), BytesOfWords({kind, g, n, m, 0, 1})) << rate;
    }

    GOP byHand = MakeGOP(1, 2, 3, 4, 5);
    byHand.SetDefaults(GOP::keDefaultsNone, settings);
    EXPECT_EQ(PersistentForm(byHand), BytesOfWords({0, 1, 2, 3, 4, 5}));
    EXPECT_FALSE(byHand == MakeGOP(1, 2, 3, 4, 5));
    ExpectPersistsAllOrNothing(byHand);
}

TEST(GOP, NamesTheFirstBrokenRule) {
    const std::pair<GOP, std::string> cases[] = {
        {MakeGOP(37, 0, 0), "GOP Size (G) cannot be more than 36"},
        {MakeGOP(12, 0, 0), "Intraframe Distance (N) must be 1 or more"},
        {MakeGOP(12, 12, 0), "Reference Distance (M) must be 1, 2, or 3"},
        {MakeGOP(12, 12, 4), "Reference Distance (M) must be 1, 2, or 3"},
        {MakeGOP(0, 3, 3), "GOP Size (G) must be at least the Intraframe Distance (N)"},
        {MakeGOP(12, 8, 3), "Nominal GOP Size (G) must be a multiple of Intraframe Distance (N)"},
        {MakeGOP(12, 4, 3), "Intraframe Distance (N) must be multiple of Reference Distance (M)"},
        {MakeGOP(12, 6, 3, 6), "GOP Uncertainty (U) must be less than Intraframe Distance (N)"},
        {MakeGOP(12, 6, 3, 5, 33), "Sequence Header Repeat Interval (R) must be 0 through 32"},
        {MakeGOP(36, 6, 2, 5, 32), ""},
    };
    KSCString message;
    for (const auto& [gop, rule] : cases) {
        EXPECT_EQ(gop.Validate(message) != FALSE, rule.empty());
        EXPECT_EQ(message.Text(), rule);
    }
}

TEST(GOP, WritesItsPatternWithinTheBuffer) {
    const std::tuple<GOP, uint32_t, std::string> cases[] = {
        {MakeGOP(15, 15, 3), 17, "IBBPBBPBBPBBPBB"},
        {MakeGOP(15, 15, 3), 16, "IBBPBBPBBPB..."},
        {MakeGOP(15, 15, 3), 10, "IBBPB..."},
        {MakeGOP(15, 15, 3), 5, "..."},
        {MakeGOP(15, 15, 3), 4, "IBB"},
        {MakeGOP(15, 15, 3), 1, ""},
        {MakeGOP(12, 6, 3), 20, "IBBPBBIBBPBB"},
        {MakeGOP(6, 1, 1), 20, "IIIIII"},
        {MakeGOP(12, 0, 3), 20, ""},
        {MakeGOP(12, 6, 0), 20, ""},
    };
    for (const auto& [gop, size, pattern] : cases) {
        std::vector<char> buffer(size, '#');
        EXPECT_EQ(gop.ToString(buffer.data(), size), pattern.size());
        EXPECT_EQ(buffer.data(), pattern);
    }
    EXPECT_EQ(GOP().ToString(nullptr, 20), 0U);
    const KSCString endless = MakeGOP(0xFFFFFFFF, 4, 2);
    EXPECT_EQ(endless.Length(), 126U);
}

}  // namespace
