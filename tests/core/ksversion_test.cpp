#include "common/ksversion.h"

#include <gtest/gtest.h>

#include "common/ksguts.h"
#include "support/memorystream.h"

namespace {

// clang-format off
const Bytes gkStoredInfo = {
    0, 0, 0, 12,   0, 0, 0, 4,  'N', 'a', 'm', 'e',  0, 0, 0, 0,
    0, 0, 0, 28,   0x12, 3, 4, 0x33,
                   0, 0, 0, 1,  '+', 0, 0, 0,
                   0, 0, 0, 3,  'd', 'a', 'y', 0,
                   0, 0, 0, 0,  0, 0, 0, 0,
    0, 0, 0, 32,   0, 0, 0, 2,  'C', 'o', 0, 0,
                   0, 0, 0, 2,  ' ', 'c', 0, 0,
                   0, 0, 0, 3,  ' ', '9', '7', 0,
                   0, 0, 0, 1,  'm', 0, 0, 0,
};
// clang-format on

std::string Describe(const KSCVersionInfo& info) {
    char text[160];
    info.VersionCopyright(text, sizeof text);
    return info.GetName().Text() + std::string(": ") + text;
}

TEST(VersionInfo, TravelsThroughAGutsAsBigEndianWords) {
    const KSCVersion version(1, 2, 3, 4, KSCVersion::keShipRelease, KSCVersion::keRevisionBeta,
                             "day", "", "+");
    const KSCCopyright copyright("Co", " c", " 97", "m");
    KSCGuts sender;
    ASSERT_TRUE(KSCVersionInfo("Name", &version, &copyright).PutTo(sender));
    EXPECT_EQ(Bytes(sender.Content().begin(), sender.Content().end()), gkStoredInfo);

    KSCGuts receiver(sender.Struct());
    const KSCVersionInfo received(receiver);
    EXPECT_EQ(Describe(received), "Name: Version V1.2.3 Beta-4+ (Co c 97)");
    MemoryStream again;
    ASSERT_TRUE(received.PutTo(again));
    EXPECT_EQ(again.bytes, gkStoredInfo);
}

TEST(VersionInfo, FailsWhereverTheStreamEnds) {
    MemoryStream whole(gkStoredInfo);
    const KSCVersionInfo complete(whole);
    for (size_t size = 0; size < gkStoredInfo.size(); size += 4) {
        MemoryStream in(Bytes(gkStoredInfo.data(), gkStoredInfo.data() + size));
        EXPECT_FALSE(KSCVersionInfo("", nullptr, nullptr).GetFrom(in)) << size;
        MemoryStream out;
        out.capacity = size;
        EXPECT_FALSE(complete.PutTo(out)) << size;
    }
}

TEST(VersionInfo, AnAbsentRecordIsAZeroWordAndLeavesThePresentOne) {
    MemoryStream stream;
    ASSERT_TRUE(KSCVersionInfo("A", nullptr, nullptr).PutTo(stream));
    EXPECT_EQ(stream.bytes, (Bytes{0, 0, 0, 8, 0, 0, 0, 1, 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    KSCVersionInfo info("B", &grKCLVersion, nullptr);
    ASSERT_TRUE(info.GetFrom(stream));
    EXPECT_EQ(Describe(info), "A: Version V2.0.0");
}

TEST(Version, ShowsShipAndRevisionLevels) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0x00000000, "v0.0.0 OMEGA"},
        {0x12030413, "v1.2.3 BETA-4"},
        {0x12030424, "V1.2.3D"},
        {0xFFFF0022, "V15.15.255D Alpha"},
    };
    char text[32];
    for (const auto& [word, expected] : cases) {
        KSCVersion version;
        version.SetWord(word);
        version.Version(text, sizeof text);
        EXPECT_STREQ(text, expected);
    }
    EXPECT_EQ(grKCLVersion.GetWord(), 0x20000134U);
    EXPECT_EQ(grKCLVersion.VersionLabel(text, 11, TRUE), 10U);
    EXPECT_STREQ(text, "Version V2");
    kclDateTimeLabelGet(text, nullptr, nullptr);
    EXPECT_STREQ(text, "[Mar 24 1997 17:32:05]");
}

}  // namespace
