/*
 * Loads numbered texts from files in a data directory or the current one and formats them with
 * checked arguments. The fixture gives each test a fresh directory and table, so a test can write
 * the file before or after the first load. The last tests go through the global functions to read
 * the shipped texts.
 */
#include "common/kssrt.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "support/datadir.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/stringtext.h"

namespace {

class StringTable : public testing::Test {
protected:
    StringTable() { SetDataDirectory(dir.Path()); }

    std::string Format(int id, KSCFormatArgs args) {
        char text[16];
        table.VSPrintf(text, sizeof text, id, args);
        return text;
    }

    TempDir dir;
    KSCStringResourceTable table;
};

TEST_F(StringTable, ShowsIDsUntilTheFileIsThereAndThenKeepsIt) {
    // The error set here must survive all the loads below, which report failure through the text
    // alone.
    kclFail(keErrorSeek);
    EXPECT_STREQ(table.Load(keErrorInvalid), "#0016");
    // Opening a pipe that has no writer can block, so this load must come back without waiting.
    ASSERT_EQ(mkfifo(dir.Path("srt0.dat").c_str(), 0600), 0);
    EXPECT_STREQ(table.Load(0), "#0000");
    std::filesystem::remove(dir.Path("srt0.dat"));
    // An empty file does not count as loaded, so the next one is still read.
    dir.Write("srt0.dat", "");
    EXPECT_STREQ(table.Load(0), "#0000");

    dir.Write("srt0.dat", "[0]\nzero\n[51]\nfirst\nsecond\n");
    EXPECT_STREQ(table.Load(0x3301), "second");
    dir.Write("srt0.dat", "[0]\nchanged\n");
    EXPECT_STREQ(KSCStringResource(&table, 0).Text(), "zero");
    // A line past the end of a section that exists is empty, while a missing section gives the ID.
    EXPECT_STREQ(table.Load(0x3302), "");
    EXPECT_STREQ(table.Load(0x0D21), "#0D21");
    EXPECT_EQ(LastError(), keErrorSeek);
}

TEST_F(StringTable, PrefersTheCurrentDirectory) {
    dir.Write("srt0.dat", "[0]\ndata\n");
    dir.Write("here/srt0.dat", "[0]\nhere\n");
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path("here"));
    EXPECT_STREQ(table.Load(0), "here");
    // The current directory belongs to the whole process, so it is put back for later tests.
    std::filesystem::current_path(before);
}

TEST_F(StringTable, APlantedTemplateIsHarmless) {
    // The templates come from a file, so their conversions must match the arguments given. %n, too
    // few arguments or a number for %s give the ID instead, and a wide field is cut to the area of
    // 16.
    dir.Write("srt0.dat", "[1]\n%n%s%s\n%s and %s\n%99s\n<%s>\n");
    EXPECT_EQ(Format(0x0100, {"a", "b", "c"}), "#0100");
    EXPECT_EQ(Format(0x0101, {"a"}), "#0101");
    EXPECT_EQ(Format(0x0102, {"a"}), std::string(15, ' '));
    EXPECT_EQ(Format(0x0103, {7}), "#0103");
    EXPECT_EQ(Format(0x0103, {"a"}), "<a>");
}

TEST_F(StringTable, LooksUpKeysQuietlyAndOpensOtherTablesOnRequest) {
    dir.Write("srt0.dat", "[7]\ncolour red\n");
    dir.Write("srt2.dat", "[other]\n");
    char text[8];
    // The key may be abbreviated, and the value after the blank is returned with its length.
    EXPECT_EQ(table.Lookup(text, sizeof text, 0, 7, "col"), 3U);
    EXPECT_STREQ(text, "red");
    EXPECT_FAILS(table.Lookup(text, sizeof text, 0, 7, "shape"), keErrorNone);
    // The file exists, but this call does not open it. The next two do, and the caller owns the
    // table it gets.
    EXPECT_EQ(table.TableLookup(2), nullptr);
    EXPECT_EQ(table.TableFileCreate(3), nullptr);
    EXPECT_TRUE(std::unique_ptr<KSCTableText>(table.TableFileCreate(2))->SectionExists("other"));
}

TEST_F(StringTable, ServesThreadsAtOnceWithoutSwallowingTheirErrors) {
    dir.Write("srt0.dat", "[0]\nzero\none\n");
    // The reader keeps loading a text that exists and one that does not, while this thread records
    // errors that must not get lost. Its destructor asks it to stop and joins it before the
    // fixture goes.
    const std::jthread reader([this](const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            ASSERT_STREQ(table.Load(0), "zero");
            ASSERT_STREQ(table.Load(0x0100), "#0100");
        }
    });
    for (int i = 0; i < 300; ++i) {
        ASSERT_STREQ(table.Load(1), "one");
        EXPECT_FAILS(kclFail(keErrorWrite), keErrorWrite);
    }
}

TEST(ShippedTexts, ARealFailureReadsAsAFullMessage) {
    ASSERT_FALSE(KSCTableTextMemory("[Video]").SectionFind("Audio", FALSE));
    EXPECT_TRUE(
        LastMessage().starts_with("Something that was asked for is missing or malformed\n"
                                  "Section <Audio> not available in <SRT>\n(at kstable, line "))
        << LastMessage();
}

TEST(ShippedTexts, EveryTextIsThereAndFitsItsArguments) {
    const auto check = [](int first, int last, auto... args) {
        for (int id = first; id <= last; ++id) {
            StringText out;
            EXPECT_GT(kclSRFPrintf(out, id, args...), 0) << std::hex << id;
            // A missing text, or a template that does not match its arguments, would come out as #
            // and the ID.
            EXPECT_FALSE(out.text.starts_with('#')) << out.text;
        }
    };
    check(keErrorNone, keErrorLast);
    check(0x3200, 0x3200, 1, 2, 3, 4, 5);
    check(0x3300, 0x3305, "1 +");
    check(0xCA00, 0xCA06);
    check(0xCB00, 0xCB0B);
    check(0xCC00, 0xCC01);
    check(0xCE00, 0xCE00, "key", "section");
    check(0xD100, 0xD100);
    check(0xD200, 0xD207, 1);
    check(0xD300, 0xD30D);
    check(0xD400, 0xD40E, "memory");
    check(0xDC02, 0xDC02, "file");
    check(0xF000, 0xF000, "memory");
    // These arguments differ from those of the ID before it, so it needs its own call.
    check(0xF001, 0xF001, 2, "memory");
    check(0xF700, 0xF702, 1.5);
    check(0xF800, 0xF80F);
    check(0xF900, 0xF909);
}

}  // namespace
