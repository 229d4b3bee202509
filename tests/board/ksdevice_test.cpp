/*
 * Checks the device's side of the message link: IOCtl takes a code and a message and calls the
 * matching virtual method, whose answer goes back to the caller. A logging subclass notes which
 * method ran and gives each kind of request its own answer, so a wrong route shows in both. Other
 * tests cover the information a device gives about itself, sleeping on a simulated clock, and a
 * processor's name in derived classes and copies.
 */
#include "common/ksdevice.h"

#include <gtest/gtest.h>

#include <string>

#include "common/ksdevcpu.h"
#include "common/ksformat.h"
#include "common/ksversion.h"
#include "sim/kssimclock.h"

namespace {

using namespace std::chrono_literals;

class LoggingDevice : public KSCDevice {
public:
    using KSCDevice::KSCDevice;

    int32_t Send(int code) {
        // The negative argument and the value above 32 bits show up in the log if either is
        // changed on the way; 9 shifted by 32 prints as 900000000.
        _trKCLMessage message{-7, 8, uintptr_t{9} << 32};
        return IOCtl(static_cast<teIOCtl>(code), &message);
    }

    int32_t Control(int id, uint32_t size, uintptr_t value) override {
        return Log(kclFormatString("control(%d %u %lX)", id, size, value), 2);
    }
    int32_t Query(int, uint32_t, uintptr_t) override { return Log("query", 3); }
    int32_t IsSupported(int, uint32_t, uintptr_t) override { return Log("supported", 4); }

    std::string log;

protected:
    boolean_t EvInitialize() override { return Log("initialize"); }
    boolean_t EvStart() override { return Log("start"); }
    boolean_t EvProcess() override { return Log("process"); }
    boolean_t EvStop() override { return Log("stop"); }
    boolean_t EvClose() override { return Log("close"); }

private:
    int32_t Log(const std::string& what, int32_t answer = TRUE) {
        log += what + " ";
        return answer;
    }
};

TEST(Device, RoutesEachCodeAndPassesTheAnswerOn) {
    const struct {
        int code;
        int32_t answer;
        const char* log;
    } steps[] = {{0x4B5303, 1, ""},
                 {0x4B5311, 0, ""},
                 {0x4B530E, 1, "initialize "},
                 {0x4B530F, 1, "start "},
                 {0x4B5311, 1, "process "},
                 {0x4B5315, 2, "control(-7 8 900000000) "},
                 {0x4B5316, 3, "query "},
                 {0x4B5314, 4, "supported "},
                 {0x4B5318, 1, ""},
                 {0x4B5319, 1, ""},
                 {0x4B531A, 0, ""},
                 {0x4B5312, 0, ""},
                 {0x4B5310, 1, "stop "},
                 {0x4B5304, 1, "close "}};
    LoggingDevice device(nullptr);
    // One device goes through all the steps, so their order matters: the process code 0x4B5311 is
    // refused right after opening and accepted once initialize and start have run. An empty log
    // with answer 1 is a request that the base class settles without calling the subclass.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.code);
        device.log.clear();
        EXPECT_EQ(device.Send(step.code), step.answer);
        EXPECT_EQ(device.log, step.log);
    }
    // A request without a message is answered with 0 rather than read.
    EXPECT_EQ(device.IOCtl(KSCDevice::keIOCtlControl, nullptr), 0);
}

TEST(Device, AnswersOnlyTheInformationThatItHas) {
    KSCVersion version;
    version.SetWord(0x12345678);
    const KSCVersionInfo info("driver", &version, nullptr), nameOnly("", nullptr, nullptr);
    const LoggingDevice model(&info);
    // The information has to survive copying, as the checks below use the copy.
    LoggingDevice device(model);

    uint32_t words[2] = {0, 1};
    const uintptr_t at = kclMessageValue(words);
    EXPECT_FALSE(device.Info(KSCDevice::keInfoVersion, 8, at));
    EXPECT_FALSE(device.Info(KSCDevice::keInfoVersion, 4, 0));
    EXPECT_FALSE(device.Info(KSCDevice::keInfoCompany, 8, at));
    EXPECT_FALSE(LoggingDevice(&nameOnly).Info(KSCDevice::keInfoVersion, 4, at));
    EXPECT_FALSE(LoggingDevice(nullptr).Info(KSCDevice::keInfoName, 8, at));
    EXPECT_EQ(words[0], 0u);

    EXPECT_TRUE(device.Info(KSCDevice::keInfoVersion, 4, at));
    EXPECT_EQ(words[0], 0x12345678u);
    EXPECT_EQ(words[1], 1u);

    // Unlike the version, a name is cut to fit: three characters and the closing zero.
    char name[4];
    EXPECT_TRUE(device.Info(KSCDevice::keInfoName, sizeof name, kclMessageValue(name)));
    EXPECT_STREQ(name, "dri");
}

TEST(Device, SleepsInWholeTicks) {
    KSCSimClock clock;
    EXPECT_EQ(KSCDevice::SleepShort(0), 0u);
    // A tick is 10 ms and Sleep counts microseconds, so 9999 is less than one tick and doesn't
    // wait; 25000 gives two ticks, and the rest is dropped.
    KSCDevice::Sleep(9999);
    EXPECT_EQ(clock.Monotonic(), 0ms);

    KSCDevice::Sleep(25000);
    EXPECT_EQ(clock.Monotonic(), 20ms);

    EXPECT_EQ(KSCDevice::SleepShort(10), 0u);
    // SleepShort counts milliseconds, waits for one tick and returns what remains, 25 - 10 = 15.
    // With the tick before it and the one that SleepMSec waits by default, the clock goes from 20
    // to 50 ms.
    EXPECT_EQ(KSCDevice::SleepShort(25), 15u);
    KSCDevice::SleepMSec();
    EXPECT_EQ(clock.Monotonic(), 50ms);
}

TEST(DeviceCPU, KeepsItsNameInADerivedChipAndItsCopy) {
    struct Chip : KSCDeviceCPU {
        Chip() : KSCDeviceCPU("DSP") {}
        // KSCNameable can be named here because it is a virtual base, which the most derived class
        // constructs itself. It is built without a name, so KSCDeviceCPU has to bring the name
        // over from the other chip.
        Chip(const Chip& other) : KSCNameable(), KSCDeviceCPU(other) {}
        boolean_t Run() override { return TRUE; }
        boolean_t Halt() override { return TRUE; }
        boolean_t Reset() override { return TRUE; }
        boolean_t IsRunning() override { return TRUE; }
    };
    const Chip chip;
    EXPECT_STREQ(Chip(chip).Name().Text(), "DSP");
    // IsA answers for the processor class but not for the nameable base beneath it.
    EXPECT_TRUE(chip.IsA(keClassDeviceCPU) && !chip.IsA(keClassNameable));
}

}  // namespace
