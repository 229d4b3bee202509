/*
 * Initializes and starts decoders against simulated boards, then checks the commands the board
 * received, the memory it was left with, its boot count and the error recorded on failure. Files
 * come from the data folder, which a test may alter through `home` before it creates a decoder.
 * What was loaded stays on the board after a decoder is gone, so the order of the calls within a
 * test decides whether a start is cold or warm. Time is that of the simulated clock, so durations
 * are compared exactly.
 */
#include "mpeg2dec/ksm2dec.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/ksbyteorder.h"
#include "common/ksfile.h"
#include "common/ksversion.h"
#include "mpeg2dec/ksdecprotocol.h"
#include "support/decoderrig.h"
#include "support/errors.h"
#include "support/locations.h"

namespace {

using namespace std::chrono_literals;

class BringUp : public testing::Test, public DecoderRig {
protected:
    // With a PAL input unless told otherwise.
    boolean_t InitializeAnother(const char* fixture = "mpeg1.mpv") {
        // Both objects die on return while the board keeps its contents, so a second call finds
        // running microcode. The input is declared last and therefore destroyed first, while its
        // decoder still exists.
        KSCMPEG2Decoder decoder;
        const DecoderInput input(decoder, Fixture(fixture));
        return decoder.Initialize();
    }

    // The DRAM file is padded before the comparison because its length need not be a multiple of
    // four: 61439 bytes arrive as 61440.
    void ExpectTables(const std::string& instructions, const std::string& dram) {
        EXPECT_TRUE(SameBytes(board.GetMemories().instructionTable, DataFile(instructions)));
        EXPECT_TRUE(SameBytes(board.GetMemories().dramTable, WordPadded(DataFile(dram))));
    }
};

TEST_F(BringUp, AColdStartLoadsTheFilesAndAWarmOneOnlyTheTables) {
    home.Write("sys/drampal.bin", RandomBytes(61439));
    // Table lengths are sent in words: 4200 bytes of instructions give 1050. The DRAM table goes
    // in chunks of 16384 bytes, or 4096 words; after three of them 61439 - 49152 = 12287 bytes
    // remain, which hold 3071 whole words.
    const BoardMessages expected{{78, 0x2E710100}, {76, 1},    {47, 1},    {45, 1},    {68, 0},
                                 {13, 0},          {15, 0},    {20, 1050}, {16, 4096}, {17, 4096},
                                 {18, 4096},       {19, 3071}, {45, 0}};
    ASSERT_OK(InitializeAnother());
    EXPECT_EQ(board.TakeCommands(), expected);
    // The loading itself takes 1210 ms. Then the board writes the tables into its video chip at
    // 64 KiB a second: it answers the 4200 bytes of instructions after 64.1 ms, which the host sees
    // at its seventh tick of 10 ms, and holds each of the last three chunks of the DRAM table in
    // the FIFO for the quarter of a second that the chunk before it takes.
    EXPECT_EQ(clock.Monotonic(), 1210ms + 70ms + 3 * 250ms + KSCSimDecoder::gknStartUpTime);
    ExpectTables("imempal.bin", "drampal.bin");

    const Bytes image = DataFile("ksm2demb.dat");
    const auto loaded = board.GetMemories();
    Bytes sram(loaded.sram.size() * 4);
    for (size_t word = 0; word < loaded.sram.size(); ++word)
        kclStoreLE32(&sram[word * 4], loaded.sram[word]);
    EXPECT_TRUE(SameBytes(sram, image));

    // What follows the first 33 KiB of the image is expected in the startup RAM, cut or filled
    // with zeros to 1024 bytes.
    Bytes tail(image.begin() + 33 * 1024, image.end());
    tail.resize(1024);
    tail[516] = 0;  // the acknowledgement, cleared before the start
    EXPECT_TRUE(SameBytes(loaded.startupRAM, tail));

    // With the microcode file gone, the second start can succeed only by leaving the running
    // microcode alone. The boot count of 1 confirms it, although the commands are the same.
    std::filesystem::remove(home.Path("sys/ksm2demb.dat"));
    ASSERT_OK(InitializeAnother());
    EXPECT_EQ(board.TakeCommands(), expected);
    EXPECT_EQ(board.GetBootCount(), 1U);
}

TEST_F(BringUp, AForcedResetLoadsTheMicrocodeAgain) {
    ASSERT_OK(InitializeAnother());
    // These 2048 bytes end long before the 33 KiB where the startup part begins, so a startup RAM
    // full of zeros shows that the new file was loaded.
    home.Write("sys/ksm2demb.dat", RandomBytes(2048));

    KSCMPEG2Decoder decoder;
    ASSERT_OK(decoder.Control(keDecoderForceReset, TRUE) && decoder.Initialize());
    EXPECT_EQ(board.GetBootCount(), 2U);
    EXPECT_TRUE(SameBytes(board.GetMemories().startupRAM, Bytes(1024)));
}

TEST_F(BringUp, RestartedMicrocodeIsToldTheAttenuationAgain) {
    KSCMPEG2Decoder decoder;
    const DecoderInput input(decoder, Fixture("48k.mpa"));
    ASSERT_OK(decoder.SetAudioAttenuation(KSCGain(-6000)) && decoder.Start() && decoder.Close());
    board.ClearMessages();

    // Closing does not stop the microcode, which still holds the attenuation, so this start need
    // not send it. After the forced reset it must be sent once more.
    ASSERT_OK(decoder.Start() && decoder.Close());
    EXPECT_EQ(board.Count(keDecMsgAttenuationLeft), 0U);
    ASSERT_OK(decoder.Control(keDecoderForceReset, TRUE) && decoder.Start());
    EXPECT_EQ(board.Count(keDecMsgAttenuationLeft), 1U);
}

TEST_F(BringUp, AStartWithTheOtherStandardReloadsTheTablesOrFails) {
    KSCMPEG2Decoder decoder;
    const auto play = [&](const char* fixture) {
        const DecoderInput input(decoder, Fixture(fixture));
        board.ClearMessages();
        return decoder.Start() && decoder.Stop();
    };
    ASSERT_OK(play("mpeg2-vbr.mpv"));
    ExpectTables("imemntsc.bin", "dramntsc.bin");
    ASSERT_OK(play("mpeg2.mpv"));
    ExpectTables("imempal.bin", "drampal.bin");

    // The standard is still PAL, so no table is sent: 23 comes from the start and 25 from the
    // stop.
    ASSERT_OK(play("mpeg1.mpv"));
    EXPECT_EQ(board.TakeCommands(), (BoardMessages{{23}, {25}}));

    // Half loaded, the tables are those of neither standard.
    std::filesystem::remove(home.Path("sys/dramntsc.bin"));
    EXPECT_FAILS(play("mpeg2-vbr.mpv"), keErrorLocate);
    EXPECT_EQ(board.Count(keDecMsgDecode), 0U);
    // PAL was the last standard loaded completely, but the failed switch to NTSC must not leave
    // the driver believing that its tables are still in place.
    ASSERT_OK(play("mpeg2.mpv"));
    ExpectTables("imempal.bin", "drampal.bin");
}

TEST_F(BringUp, EachFaultOfTheBoardGivesItsFailure) {
    const struct {
        KSCSimDecoder::teFault fault;
        teError error;
        uint32_t boots;
    } cases[] = {
        {KSCSimDecoder::keFaultBadSRAMWord, keErrorVerify, 0},
        {KSCSimDecoder::keFaultNoAcknowledgement, keErrorHardwareTimeout, 0},
        {KSCSimDecoder::keFaultNoHeartbeat, keErrorSystemCall, 11},
        {KSCSimDecoder::keFaultStuckFIFO, keErrorHardwareTimeout, 1},
    };
    for (const auto& [fault, error, boots] : cases) {
        SCOPED_TRACE(fault);
        // The decoder names no slot, and the boot counts show that it takes this board in slot 2,
        // not the rig's.
        CheckedDecoderBoard faulty(2);
        faulty.SetFault(fault);
        KSCMPEG2Decoder decoder;
        const DecoderInput input(decoder, Fixture("mpeg1.mpv"));
        EXPECT_FAILS(decoder.Initialize(), error);
        EXPECT_EQ(faulty.GetBootCount(), boots);

        // The same decoder object is used again, so a failed initialization must leave nothing
        // behind that blocks the next one.
        faulty.SetFault(KSCSimDecoder::keFaultNone);
        EXPECT_OK(decoder.Initialize());
    }
}

TEST_F(BringUp, RefusesBadSlotsPathsAndFiles) {
    const KSCSimBoard encoder(3, KSCProduct::keTypeM2EFull);
    for (const uint32_t slot : {2, 3, 99}) {
        KSCMPEG2Decoder decoder;
        decoder.EISASlot(slot);
        EXPECT_FAILS(decoder.Initialize(), keErrorNoBoard);
        EXPECT_EQ(LastExtra(), "Cannot detect MPEG-2 Decoder hardware!");
    }
    EXPECT_TRUE(encoder.GetViolations().empty());

    home.Write("sys/imempal.bin", RandomBytes(8192));
    EXPECT_FALSE(InitializeAnother());
    EXPECT_EQ(board.Count(keDecMsgInstructionTable), 0U);

    // A path of 95 characters is accepted and fails only because nothing is found there; one more
    // character and the path itself is refused.
    setenv("ZIVUDUDIVUVI", std::string(95, 'x').c_str(), 1);
    EXPECT_FAILS(InitializeAnother(), keErrorLocate);
    setenv("ZIVUDUDIVUVI", std::string(96, 'x').c_str(), 1);
    EXPECT_FAILS(InitializeAnother(), keErrorInvalid);
    EXPECT_EQ(LastExtra(), "path string too long");

    // Without the variable, the folder beside the library: the build tree's, which holds texts
    // only.
    unsetenv("ZIVUDUDIVUVI");
    EXPECT_FAILS(InitializeAnother(), keErrorLocate);
    EXPECT_NE(*kclPathDataInstalledGet(), '\0');
    EXPECT_STREQ(gkszKCLPathData, kclPathDataInstalledGet());
}

TEST_F(BringUp, TheBoardInUseChoosesTheTablesAndTheSerialOutput) {
    const struct {
        KSCProduct::tkeType product;
        uint32_t revision;
        bool laterTables, serial;
    } cases[] = {
        {KSCProduct::keTypeM2D, 3, false, true},   {KSCProduct::keTypeM2D, 4, false, false},
        {KSCProduct::keTypeM2D, 5, true, false},   {KSCProduct::keTypeM2DSDI, 1, false, true},
        {KSCProduct::keTypeM2DSDI, 2, true, true},
    };
    // The sizes differ from the 4200 and 60000 bytes of the other tables, so the size alone tells
    // which pair was loaded.
    home.Write("sys/ime3pal.bin", RandomBytes(400));
    home.Write("sys/dra3pal.bin", RandomBytes(800));
    home.Write("sys/ime3ntsc.bin", RandomBytes(400));
    home.Write("sys/dra3ntsc.bin", RandomBytes(800));
    const KSCSimBoard encoder(4, KSCProduct::keTypeM2EFull, 9);

    for (const auto& [product, revision, laterTables, serial] : cases) {
        SCOPED_TRACE(product + revision);
        CheckedDecoderBoard used(2, product, revision);
        ASSERT_OK(InitializeAnother());
        EXPECT_EQ(used.GetMemories().instructionTable.size(), laterTables ? 400U : 4200U);
        EXPECT_EQ(used.GetMemories().dramTable.size(), laterTables ? 800U : 60000U);
        EXPECT_EQ(used.IsSerialOutputPAL(), serial);
        ASSERT_OK(InitializeAnother("mpeg2-vbr.mpv"));
        EXPECT_FALSE(used.IsSerialOutputPAL()) << "NTSC";
    }
}

TEST_F(BringUp, TakesOptionsAndQuestionsBeforeItIsInitialized) {
    KSCDeviceConfig config;
    config.EISASlot(1);
    KSCMPEG2Decoder decoder(config);

    uint32_t hardware = 0;
    ASSERT_OK(decoder.GetHardwareState(&hardware));
    EXPECT_EQ(hardware, 255U);
    EXPECT_EQ(decoder.GetState(), keDecoderHalted);
    EXPECT_EQ(decoder.VersionInfo()->GetName(), "Lumaphon(TM) MPEG-2 Decoder Device Driver");
    EXPECT_EQ(decoder.VersionInfo()->GetVersion()->GetWord(), 0x00090034U);

    const DecoderInput input(decoder, Fixture("mpeg1.mpv"));
    ASSERT_OK(decoder.MuteAudio(TRUE) && decoder.EnableVideoGenlockOutput() &&
              decoder.SetVideoGenlockDelay(12) && decoder.Initialize());
    unsigned long delay = 0;
    ASSERT_OK(decoder.GetVideoGenlockDelay(&delay) && decoder.GetHardwareState(&hardware));
    EXPECT_EQ(delay, 12U);
    EXPECT_EQ(hardware, 2U);
    // The genlock delay set beforehand survives the initialization, but the muting does not.
    EXPECT_FALSE(decoder.AudioMuted());
}

}  // namespace
