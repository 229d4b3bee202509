/*
 * Checks how a board's configuration is read from a section of a text file, named by a device name
 * and an optional subname, and what ends up in the port, the driver path and the options. The
 * fixture writes the text to a temporary file and loads it into one config. Further tests cover
 * copying between configs and building the section-like device name in a small buffer.
 */
#include "common/ksdevcfg.h"

#include <gtest/gtest.h>

#include <string>

#include "sim/kssimboard.h"
#include "support/errors.h"
#include "support/files.h"

namespace {

using Config = KSCDeviceConfig;

class DeviceConfig : public testing::Test {
protected:
    boolean_t Load(const std::string& text, const char* subname, boolean_t required) {
        return config.Load(dir.Write("boards.cfg", text).c_str(), "Decoder", subname, required);
    }

    TempDir dir;
    Config config;
};

TEST_F(DeviceConfig, AppliesTheKeysOfItsOwnSection) {
    // The simulated board has to sit in slot 3 while Probe runs below, since that is where the
    // loaded slot leads.
    const KSCSimBoard board(3, KSCProduct::keTypeM2D);
    ASSERT_OK(
        Load("[Decoder:0]\n"
             "ClearMemory = on\n"
             "[Decoder:1]\n"
             "// The board in the rack\n"
             "DriverPath = /dev/boards/decoder-one \t\r\n"
             "  eisaslot=19\n"
             "\n"
             "Time = 0x10  # abbreviated\n"
             "Retry = 7 times\n"
             "Colour = on\n"
             "HardReset = off\n"
             "CheckMeter = ?\n"
             "FastStart = on\n"
             "[Decoder:2]\n"
             "Retry = 9\n",
             "1", TRUE));

    EXPECT_STREQ(config.DriverPath().Text(), "/dev/boards/decoder-one");
    // The file says 19, which comes out as 3, its remainder modulo 16.
    EXPECT_EQ(config.EISASlot(), 3u);
    EXPECT_TRUE(Config::CConfig(config).Probe());
    const Config::trOptions& options = config.GetOptions();
    // Hexadecimal numbers are accepted, and text after a number is ignored. "Time" is enough to
    // set timeOut.
    EXPECT_EQ(options.timeOut, 16u);
    EXPECT_EQ(options.retry, 7u);
    // Switches have three states: 1 for on, -1 for off and 0 for not given. ClearMemory stays 0
    // because it is on just in section 0, and "?" counts as off.
    EXPECT_EQ(options.hardReset, -1);
    EXPECT_EQ(options.checkMeter, -1);
    EXPECT_EQ(options.clearMemory, 0);
    EXPECT_EQ(options.fastStart, 1);
}

TEST_F(DeviceConfig, ALineTooLongEndsTheSectionRatherThanBeingCut) {
    // "DriverPath=" has 11 characters and the path 116, so the first line has 127 and is taken.
    // The second has 130 and ends the section, which is why Retry below it stays 0 although Load
    // succeeds.
    const std::string path = "/" + std::string(115, 'a');
    ASSERT_OK(Load(
        "[Decoder]\nPort=0x2300\nDriverPath=" + path + "\nDriverPath=" + path + "b=2\nRetry=1\n",
        nullptr, TRUE));
    EXPECT_EQ(config.GetISAPort(), 0x2300u);
    EXPECT_EQ(config.DriverPath().Text(), path);
    EXPECT_EQ(config.GetOptions().retry, 0u);
}

TEST_F(DeviceConfig, AMissingSectionFailsOnlyWhenRequired) {
    // An error recorded beforehand shows that an optional load leaves the error state alone,
    // whether the section or the whole file is absent.
    kclFail(keErrorSeek, "earlier");
    EXPECT_TRUE(Load("[Encoder]\nRetry=1\n", "1", FALSE));
    EXPECT_TRUE(config.Load(dir.Path("absent").c_str(), "Decoder", "1", FALSE));
    EXPECT_EQ(LastError(), keErrorSeek);
    EXPECT_EQ(LastExtra(), "earlier");

    EXPECT_FAILS(Load("[Encoder]\nRetry=1\n", "1", TRUE), keErrorInvalid);
    EXPECT_EQ(LastExtra().rfind("Section <Decoder:1> not available in <", 0), 0u) << LastExtra();
    EXPECT_EQ(config.GetOptions().retry, 0u);
}

TEST_F(DeviceConfig, TakesOnlyThePortAndThePathOfAnother) {
    Config other;
    other.EISASlot(2);
    other.DriverPath("/dev/x");
    other.SetOptions({.timeOut = 5});
    config.Configure(other);

    EXPECT_TRUE(config.IsMapped());
    EXPECT_EQ(config.EISASlot(), 2u);
    EXPECT_STREQ(config.DriverPath().Text(), "/dev/x");
    EXPECT_EQ(config.GetOptions().timeOut, 0u);
}

TEST(DeviceName, JoinsTheSubnameWhereThereIsRoom) {
    const struct {
        uint32_t size;
        const char* subname;
        std::string name;
    } cases[] = {{9, "12", "Dec:12"}, {9, "", "Dec"},   {9, nullptr, "Dec"}, {6, "12", "Dec:1"},
                 {5, "12", "Dec:"},   {4, "12", "Dec"}, {2, "12", "D"}};
    for (const auto& c : cases) {
        // The buffer is exactly as large as the size passed, so a write past it would leave the
        // allocation. The closing zero counts: size 6 holds "Dec:1", and the result is the length
        // written, not the length wanted.
        std::vector<char> buffer(c.size);
        EXPECT_EQ(kclDeviceNameSet(buffer.data(), c.size, "Dec", c.subname), c.name.size());
        EXPECT_EQ(buffer.data(), c.name);
    }
}

}  // namespace
