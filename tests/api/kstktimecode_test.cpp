/*
 * Checks time codes of two kinds: a plain one that keeps hours, minutes, seconds and frames as
 * given, and an extended one that also has a frame rate and so can count frames. In the texts
 * compared, a semicolon before the frames marks the 29.97 drop-frame count. The last test converts
 * codes between a user's counting and a stream's, where one frame carries different labels.
 */
#include <gtest/gtest.h>
#include <mpgkit.h>

#include "support/toolkit.h"

namespace {

using Plain = KSTKCTimeCode;
using Extended = KSTKCTimeCodeEx;

TEST(ToolkitTimeCode, IsReadAndWrittenAsText) {
    // Without a point or semicolon, up to three parts end in seconds, so "90" is 90 seconds;
    // frames are a fourth part or follow the point or semicolon. The plain code keeps 90 seconds,
    // while the extended one carries them into 1:30.
    const std::pair<const char*, const char*> cases[] = {
        {"01:02:03:04", "01:02:03:04"}, {"01:02:03.04", "01:02:03:04"}, {"02:03:04", "02:03:04:00"},
        {"3:4;5", "00:03:04:05"},       {"90", "00:00:90:00"},          {"", "00:00:00:00"},
        {nullptr, "00:00:00:00"}};
    for (const auto& [text, written] : cases)
        EXPECT_EQ(TextOf(Plain(text)), written);
    EXPECT_EQ(TextOf(Extended("90")), "00:01:30;00");

    char small[6];
    EXPECT_EQ(Plain(4, 3, 2, 1).ToString(small, sizeof small, ':'), 5u);
    EXPECT_STREQ(small, "01:02");
    EXPECT_EQ(TextOf(Plain(~0u, ~0u, ~0u, ~0u)), "4294967295:4294967295:4294967295:4294967295");
}

TEST(ToolkitTimeCode, AnExtendedCodeServesThroughItsBase) {
    const std::unique_ptr<Plain> code = std::make_unique<Extended>(Plain(4, 3, 2, 1), 25000);
    EXPECT_EQ(code->GetTotalSeconds(), 3723u);
    EXPECT_EQ(TextOf(Plain(*code)), "01:02:03:04");
    *code = Plain("10:00");
    EXPECT_EQ(static_cast<Extended&>(*code).GetTotalFrames(), 15000u);

    // A plain source leaves the default rate of 29970 alone. The source *code is typed as Plain
    // too, yet its 25000 comes across, so assignment has to look at the real object behind the
    // reference.
    Extended other;
    other = Plain("1:00:00");
    EXPECT_EQ(other.GetFrameRate(), 29970u);
    other = *code;
    EXPECT_EQ(other.GetFrameRate(), 25000u);
}

TEST(ToolkitTimeCode, ComparesAcrossBothClasses) {
    const Plain plain("10");
    const Extended extended("10");
    EXPECT_TRUE(plain == extended && extended == plain && extended == Extended(extended));
    EXPECT_TRUE(plain >= extended && plain <= extended && extended >= plain && extended <= plain);
    EXPECT_FALSE(plain != extended || plain < extended || extended > plain);
    // 9.29 is frame 9 * 30 + 29 = 299, just below the 300 of ten seconds.
    EXPECT_TRUE(Plain("9.29") < extended && extended > Plain("9.29"));
    EXPECT_TRUE(Plain("60") == Plain("1:00") && Plain("60.1") > Plain("1:00"));

    // Frame 300 at both rates.
    EXPECT_TRUE(Extended("12", 25000) == extended);
}

TEST(ToolkitTimeCode, CountsFramesWithDropFrame) {
    // Drop-frame counting skips labels 00 and 01 at the start of a minute, except each tenth one,
    // so frame 1800 is 1:00;02. An hour thus has 108000 - 54 * 2 = 107892 frames. A difference
    // below zero stops at zero.
    Extended code("00:00:59:29");
    code += Extended(1, 0, 0, 0);
    EXPECT_EQ(TextOf(code), "00:01:00;02");
    EXPECT_EQ(code.GetTotalFrames(), 1800u);
    EXPECT_EQ(TextOf(code - Extended("2:00")), "00:00:00;00");
    code.SetTotalFrames(107'892);
    EXPECT_EQ(TextOf(code), "01:00:00;00");
}

TEST(ToolkitTimeCode, ConvertsBetweenTheUsersCountingAndTheStreams) {
    KSTKCTimeCodeControlled user;
    const std::pair<unsigned int, unsigned int> rates[] = {
        {24000, 23976}, {25000, 25000}, {29970, 29970}, {30000, 29970},
        {50000, 50000}, {60000, 59940}, {48000, 0}};
    for (const auto& [rate, counted] : rates)
        EXPECT_EQ(user.GetUserFrameRate(rate), counted);

    // Read as drop-frame, this label is frame 1800, which plain counting at 30 calls 1:00:00. At
    // 25 there is nothing to drop, and a code with its own rate of 24000 keeps its text.
    const Plain label("00:01:00:02");
    EXPECT_EQ(TextOf(user.ConvertFromUserTimeUnits(label, 30000)), "00:01:00:00");
    EXPECT_EQ(TextOf(user.ConvertFromUserTimeUnits(label, 25000)), "00:01:00:02");
    EXPECT_EQ(TextOf(user.ConvertFromUserTimeUnits(Extended(label, 24000), 30000)), "00:01:00:02");
    EXPECT_EQ(TextOf(user.ConvertToUserTimeUnits(Extended("1:00", 30000))), "00:01:00;02");
    EXPECT_EQ(user.ConvertToUserTimeUnits(label, 30000).GetFrameRate(), 29970u);

    // Now the user counts without drops, so the relabelling turns round: the user's 1:00 is frame
    // 1800, which the 29.97 stream calls 1:00;02.
    user.SetDropFrameCounting(FALSE);
    EXPECT_EQ(TextOf(user.ConvertFromUserTimeUnits(Plain("1:00"), 29970)), "00:01:00;02");
    EXPECT_EQ(TextOf(user.ConvertToUserTimeUnits(Extended(label, 29970))), "00:01:00:00");
}

}  // namespace
