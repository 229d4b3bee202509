#include "common/kstextstream.h"

#include <gtest/gtest.h>

#include "common/kserror.h"
#include "common/ksversion.h"
#include "support/stringtext.h"

namespace {

TEST(TextStream, WritesEachKindOfValueAndFlushes) {
    StringText out;
    out << uint8_t{10} << ' ' << uint16_t{10} << " " << 4000000000U << KSCString(" ") << (1UL << 40)
        << ' ' << 1.5 << ' ' << KSCBit(4);
    EXPECT_EQ(out.PutBits(5, 4), 4);
    EXPECT_EQ(out.PutBits(5, 0), 0);
    EXPECT_EQ(out.text, "0A 10 4000000000 1099511627776 1.500000 10101");
    EXPECT_EQ(out.flushed, out.text.size());
}

TEST(TextStream, WritesLongTextsWhole) {
    StringText out;
    EXPECT_EQ(out.Printf("<%s>", std::string(3000, 'x')), 3002);
    out << 1e308;
    EXPECT_EQ(out.text.size(), 3002U + 316U);
}

TEST(TextStream, WritesVersionsAndErrors) {
    KSCError error;
    error.SetError(keErrorFull, KSCSourceLocation("ksring", 7), "Extra");
    StringText out;
    out << grKCLVersionInfo << KSCVersionInfo("Bare", nullptr, nullptr) << error;
    EXPECT_EQ(out.text,
              "Lumaphon(TM) Common Library Version V2.0.0\nKestavia, Inc. Copyright (C) 1997\n"
              "Bare Version \n\n"
              "There is no room for more data\nExtra\n(at ksring, line 7)\n");
}

TEST(TextStream, ReadsLinesWithoutTheirEnds) {
    StringText in("abc\r\n0123456789\na\t\xE9\nend");
    char line[4];
    for (const std::string expected : {"abc", "", "012", "a  ", "end"}) {
        EXPECT_EQ(in.Gets(line, sizeof line), static_cast<int>(expected.size()));
        EXPECT_EQ(line, expected);
    }
    KSCString last = "stale";
    EXPECT_EQ(in.Gets(last), -1);
    EXPECT_STREQ(last.Text(), "");
}

TEST(TextStream, SkipsALineAndLoadsTheRestUnconverted) {
    StringText in("skip\na\r\n\tbcd");
    in.GoToEOL();
    char text[5];
    EXPECT_EQ(in.AllLoad(text, sizeof text), 4);
    EXPECT_STREQ(text, "a\r\n\t");
    KSCString rest;
    in >> rest;
    EXPECT_STREQ(rest.Text(), "bcd");
}

}  // namespace
