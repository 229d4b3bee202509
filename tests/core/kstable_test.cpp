#include "common/kstable.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "common/ksintbuffer.h"
#include "support/errors.h"
#include "support/files.h"

namespace {

std::string Token(KSCTableText& table, const char* section, uint32_t line, uint32_t token) {
    char text[300];
    const int length = table.GetLineToken(text, sizeof text, section, line, token);
    return length < 0 ? "no section" : text;
}

TEST(Table, LoadsWordsThroughNestedIncludes) {
    const TempDir dir;
    dir.Write("maps/first.tbl", "[Other]\n0=9\n[#second.tbl]\n");
    dir.Write("maps/second.tbl",
              "[Map-PAL] ignored\n0=10\n 1 = 0x12345678\n# 2=5\n\n3=0b101\n04=017\n"
              "(Patch)\n1=0x1FF\n(Next)\n0=1\n");
    KSCTableTextFile table(
        dir.Write("main.tbl", "[#maps/first.tbl]\n[After]\n0=0x10203\n").c_str());

    std::array<uint32_t, 5> words;
    words.fill(0xEEEEEEEE);
    KSCIntBuffer buffer(words.data(), 5, 32);
    buffer.Address(9);
    ASSERT_OK(table.Load(buffer, "map*"));
    EXPECT_EQ(words, (std::array<uint32_t, 5>{10, 0x12345678, 0, 5, 15}));
    EXPECT_EQ(buffer.GetFullness(), 20U);
    EXPECT_EQ(buffer.Address(), 0U);
    EXPECT_STREQ(table.GetSection().Text(), "Map-PAL");

    Bytes bytes{7, 7};
    KSCBuffer patched(bytes.data(), 2, FALSE);
    ASSERT_OK(table.SubsectionLoad(patched, "(patch)", nullptr));
    EXPECT_EQ(bytes, (Bytes{7, 0xFF}));

    uint16_t half = 0;
    KSCIntBuffer halves(&half, 1, 12);
    ASSERT_OK(table.Load(halves, "after"));
    EXPECT_EQ(half, 0x0203);
    EXPECT_EQ(LastError(), keErrorNone);
}

TEST(Table, BrokenIncludesFailCleanly) {
    const TempDir dir;
    dir.Write("b.tbl", "[#a.tbl]\n");
    std::filesystem::create_symlink("/dev/zero", dir.Path("endless"));
    for (const char* include : {"[#b.tbl]", "[#]", "[#absent.tbl]", "[#.]", "[#endless]"}) {
        SCOPED_TRACE(include);
        KSCTableTextFile table(dir.Write("a.tbl", include + std::string("\n[s]\n")).c_str());
        EXPECT_FAILS(table.SectionFind("s", FALSE), keErrorOpen);
    }
    EXPECT_FAILS(KSCTableTextMemory("[#a.tbl]\n[s]").SectionFind("s", FALSE), keErrorNoMemory);
}

TEST(Table, AnIncludeThatIsStillOpenIsSearchedFirst) {
    const TempDir dir;
    dir.Write("inner.tbl", "[first]\n[both]\ninner\n");
    KSCTableTextFile table(dir.Write("outer.tbl", "[both]\nouter\n[#inner.tbl]\n").c_str());

    EXPECT_EQ(Token(table, "both", 0, 0), "outer");
    ASSERT_OK(table.SectionFind("first", FALSE));
    EXPECT_EQ(Token(table, "both", 0, 0), "inner");
}

TEST(Table, AFailedReadIsNeitherAMissingSectionNorTheEndOfOne) {
    const TempDir dir;
    EXPECT_FAILS(KSCTableTextFile(dir.Path().c_str()).SectionFind("s", FALSE), keErrorRead);

    // Its lines come from a directory once the header has been read.
    struct Breaking : KSCTableTextFile {
        using KSCTableTextFile::KSCTableTextFile;
        int Gets(char* buffer, uint32_t size) override {
            if (GetSection().Length() > 0) {
                SetFileName("/");
                EvOpen();
            }
            return KSCTableTextFile::Gets(buffer, size);
        }
    } table(dir.Write("t", "[s]\n0=1\n").c_str());
    uint8_t value = 0;
    EXPECT_FAILS(table.Load(&value, 1, "s"), keErrorRead);
}

TEST(Table, MatchesHeadersByPattern) {
    const struct {
        const char* name;
        boolean_t loose;
        const char* found;
    } cases[] = {
        {"video", FALSE, "Video"}, {"vid*x", FALSE, "Video2"}, {"vid", FALSE, ""},
        {"*", FALSE, "*default"},  {"*", TRUE, "Video2"},      {"video3", TRUE, "Video"},
        {"open", FALSE, ""},
    };
    KSCTableTextMemory table(" [video]\n[open\n[Video2]\n[Video]\n[*default]\n");
    for (const auto& [name, loose, found] : cases) {
        EXPECT_EQ(table.SectionFind(name, loose), *found != '\0') << name;
        EXPECT_STREQ(table.GetSection().Text(), found);
    }
}

TEST(Table, CountsEveryLineAndSplitsTokens) {
    KSCTableTextMemory table("[s]\na \"b c\" d // e\n\n# note\n#5 xy z\n(sub)\nhidden\n");
    EXPECT_EQ(table.SectionLength("s"), 4);
    EXPECT_EQ(Token(table, "s", 0, 1), "\"b c\"");
    EXPECT_EQ(Token(table, "s", 0, 3), "");
    EXPECT_EQ(Token(table, "s", 2, 0), "");
    EXPECT_EQ(Token(table, "s", 2, KSCTableText::gknWholeLine), "# note");
    EXPECT_EQ(Token(table, "s", 5, 0), "");
    EXPECT_EQ(Token(table, "t", 0, 0), "no section");

    char text[8];
    EXPECT_EQ(table.Lookup(text, sizeof text, "s", "X", 2), 3);
    EXPECT_STREQ(text, "z");
    EXPECT_EQ(table.Lookup(text, sizeof text, "s", "hidden", 0), -1);
    EXPECT_EQ(LastExtra(), "There is no entry <hidden> in section <s>");
}

TEST(Table, MemoryAndFilesReadLinesDifferently) {
    const std::string text = "[s]\n a\\n\\\\\\qb\\\nc\td\r\n" + std::string(300, 'x') + "\n";
    KSCTableTextMemory memory(text.c_str());
    EXPECT_EQ(Token(memory, "s", 0, KSCTableText::gknWholeLine), " a\n\\bc d");
    EXPECT_EQ(Token(memory, "s", 2, 0).size(), 255U);
    EXPECT_EQ(memory.SectionLength("s"), 3);

    const TempDir dir;
    KSCTableTextFile file(dir.Write("t", text).c_str());
    EXPECT_EQ(Token(file, "s", 1, KSCTableText::gknWholeLine), "c\td\r\n");
    EXPECT_EQ(Token(file, "s", 3, 0).size(), 45U);
    EXPECT_EQ(file.SectionLength("s"), 4);
}

TEST(Table, ReadsLabelsInOrderToTheEndOfTheSection) {
    KSCTableTextMemory table("[s]\n  Rate  =  25  \nrate=30\nother=1\n[t]\nrate=50\n");
    ASSERT_OK(table.SectionFind("s", FALSE));
    char value[8];
    for (const char* expected : {"25  ", "30"}) {
        ASSERT_TRUE(table.GetLabelValue(value, sizeof value, "rate"));
        EXPECT_STREQ(value, expected);
    }
    EXPECT_FAILS(table.GetLabelValue(value, sizeof value, "rate"), keErrorNone);
}

TEST(Table, SaysWhatIsMissingOrOutOfRange) {
    KSCTableTextMemory table("[s]\n0=1\n2=1\n1=1\n[t]\n(u)\n");
    Bytes values{9, 9};
    EXPECT_FAILS(table.Load(values.data(), 2, "s"), keErrorRange);
    EXPECT_EQ(values, (Bytes{1, 0}));
    EXPECT_FALSE(table.SectionExists("absent"));
    EXPECT_EQ(LastError(), keErrorRange);

    EXPECT_FAILS(table.SubsectionFind("(u)", "S"), keErrorInvalid);
    EXPECT_EQ(LastExtra(), "Section <s>, subsection <(u)> not available in <SRT>");
    EXPECT_FAILS(table.SubsectionFind(nullptr, "s"), keErrorBadArgument);
    KSCIntBuffer threeBytes(4, 24);
    EXPECT_FALSE(table.Load(threeBytes, "s"));
}

}  // namespace
