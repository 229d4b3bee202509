/*
 * Checks how the library controls the DSP through its control word and how it reaches the DSP's
 * RAM. The fixture works on the processor of the rig's device, and the watched DSP lists the
 * control values and can ignore one or withhold its acknowledge. RAM access depends on control: a
 * running DSP must be halted and must have acknowledged before a word is read.
 */
#include "common/ksauddsp.h"

#include "encoder/audiorig.h"
#include "support/strictboards.h"

namespace {

using namespace std::chrono_literals;

class AudioDSP : public testing::Test, public AudioRig<> {
protected:
    KSCMPEGAudioEncoderDevice::CProcessor& cpu = *device.GetProcessor();
};

TEST_F(AudioDSP, HaltsBeforeAResetAndSaysWhichCommandWasNotFollowed) {
    dsp.controls.clear();
    ASSERT_OK(cpu.Run() && cpu.Reset());
    // Run() writes the first value. Reset() halts the DSP with the second before it writes the
    // third.
    EXPECT_EQ(dsp.controls, (std::vector<uint32_t>{0x0F, 0x0B, 0x08}));

    const std::pair<uint32_t, std::string> cases[] = {{0x0F, "run"}, {0x0B, "halt"}, {8, "reset"}};
    for (const auto& [control, verb] : cases) {
        dsp.ignoredControl = control;
        EXPECT_FAILS(cpu.Run() && cpu.Reset(), keErrorDevice);
        EXPECT_EQ(LastExtra(), "Audio processor will not " + verb);
    }
}

TEST_F(AudioDSP, WaitsOneSecondForTheHold) {
    EXPECT_OK(cpu.Halt());
    // A DSP that is not running acknowledges at once, so no simulated time passes.
    EXPECT_EQ(clock.Monotonic(), 0s);
    dsp.acknowledgesHold = false;
    EXPECT_FAILS(cpu.Halt(), keErrorDevice);
    EXPECT_EQ(clock.Monotonic(), 1s);
}

TEST_F(AudioDSP, ARunningDSPLetsGoOfItsRAMOnlyAWhileAfterItsHalt) {
    KSCMemory& ram = *cpu.GetRAM();
    uint32_t word = 0;
    ASSERT_OK(cpu.Run() && cpu.Halt());
    EXPECT_GE(clock.Monotonic(), 2ms);
    EXPECT_OK(ram.Read(0, &word, sizeof word));

    // A host that does not wait for the acknowledge.
    ASSERT_OK(cpu.Run());
    // Writing the control value directly skips the wait that Halt() makes.
    dsp.ControlSet(0x0B);
    EXPECT_FALSE(dsp.IsAudioHoldAck());
    ExpectBoardViolation("before it acknowledged its hold");
    EXPECT_OK(ram.Read(0, &word, sizeof word));
    clock.Advance(2ms);
    EXPECT_TRUE(dsp.IsAudioHoldAck());
}

TEST_F(AudioDSP, AddressesItsRAMInWords) {
    KSCMemory& ram = *cpu.GetRAM();
    uint32_t words[] = {1, 2, 3};
    ASSERT_OK(ram.Write(0x10, words, sizeof words));
    uint32_t last = 0;
    // Addresses count words but sizes count bytes, so 0x12 is the third word of the twelve bytes
    // written at 0x10.
    ASSERT_OK(ram.Read(0x12, &last, sizeof last));
    EXPECT_EQ(last, 3u);

    words[2] = 7;
    // Eleven bytes make only two whole words, so the changed third word is not compared.
    EXPECT_OK(ram.Verify(0x10, words, sizeof words - 1));
    EXPECT_FAILS(ram.Verify(0x10, words, sizeof words), keErrorVerify);
    EXPECT_TRUE(LastExtra().starts_with("0x00000012")) << LastExtra();
}

}  // namespace
