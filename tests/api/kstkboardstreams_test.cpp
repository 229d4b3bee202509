// What the stream processor does for a derived class whose board borrows buffers.
#include <gtest/gtest.h>
#include <mpgkit.h>

#include <filesystem>

#include "common/kspoolpro.h"
#include "common/ksversion.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/locations.h"

namespace {

// Keeps an input buffer from its first step until it is stopped, and then touches it.
class Board : public KSCBufferPoolProcessor {
public:
    // The counter belongs to the test and must outlive the board, since it is read after the
    // player has gone.
    explicit Board(int& stops) : m_stops(stops) {}

    boolean_t IsA(teKSClassID id) const override { return id == keClassMPEGDeviceProcessor; }
    bool IsHolding() const { return m_pHeld; }

protected:
    // Takes at most one buffer: once one is held, later steps leave the input alone, and a step
    // that gets none leaves m_pHeld null so that the next one tries again.
    boolean_t EvProcess() override {
        if (!m_pHeld && (m_pHeld = GetBufferToEmpty(GetFirstIn())))
            m_pHeld->Dispatch(TRUE);
        return TRUE;
    }
    // Calls into the held buffer, so the stop has to come before the stream with that buffer is
    // deleted. Clearing m_pHeld keeps a second stop off a buffer that may be gone, and the count
    // rises even when no buffer is held.
    boolean_t EvStop() override {
        ++m_stops;
        if (m_pHeld)
            m_pHeld->MarkEmpty();
        m_pHeld = nullptr;
        return TRUE;
    }

private:
    int& m_stops;
    KSCBuffer* m_pHeld = nullptr;
};

// Like a decoder it has one input at a time, and like an encoder one output, of a known type.
class Player : public KSTKCMPEGStreamProcessor {
public:
    explicit Player(int& stops) : KSTKCMPEGStreamProcessor(new Board(stops)) {}

    void Play() {
        ASSERT_OK(Open(Fixture("vcd.m1s").c_str(), 4, 4096) && Start());
        while (!static_cast<Board*>(GetBufferPoolProcessor())->IsHolding())
            ASSERT_OK(Process());
    }

protected:
    const KSCVersionInfo* get_version_info() override { return &grKCLVersionInfo; }
    boolean_t EnforceAttachInDetachmentCriteria(teStreamType) override { return DetachAllIn(); }
    // Types are compared by their order in the enum. A refused type returns before DetachAllOut,
    // so an output that is already attached stays.
    boolean_t EnforceAttachOutDetachmentCriteria(teStreamType type) override {
        return type <= keStreamMPEG2Transport ? DetachAllOut() : kclFail(keErrorStreamType);
    }
};

TEST(ToolkitBoardStreams, TheBoardIsStoppedBeforeAStreamThatItHoldsGoes) {
    int stops = 0;
    {
        Player player(stops);
        player.Play();
        ASSERT_OK(player.AttachOut(keStreamVideo, 1, 100) && player.DetachOut());
        EXPECT_EQ(stops, 0);
        // Opening again replaces the input whose buffer the board holds. Attaching and detaching
        // an output before it had not stopped the board.
        player.Play();
        EXPECT_EQ(stops, 1);
    }
    EXPECT_EQ(stops, 2);
}

TEST(ToolkitBoardStreams, ReplacingAStreamNeverDeletesTheArgumentOrDeletesTwice) {
    const TempDir folder;
    const std::string path = folder.Path("out");
    int stops = 0;
    KSTKCMPEGStreamVideo own(1, 100);
    Player player(stops);

    ASSERT_OK(player.AttachIn(keStreamVideo, 1, 100) && player.Create(path.c_str(), 1, 100));
    // The player's own stream would be detached to make room for itself, so it has to be refused
    // before that.
    EXPECT_FAILS(player.AttachIn(player.GetInputStream()), keErrorInvalid);
    EXPECT_FAILS(player.CreateFileWithStream(path.c_str(), player.GetOutputStream()),
                 keErrorInvalid);
    EXPECT_EQ(LastExtra(), "Stream is already attached");
    EXPECT_FAILS(player.CreateByType(path.c_str(), teStreamType(7), 1, 100), keErrorStreamType);

    // In the second round the stream replaces itself. It is a local declared before the player, so
    // the player must not delete it, and it is still there when the player goes.
    for (int round = 0; round < 2; ++round)
        ASSERT_OK(player.CreateFileWithStream(path.c_str(), &own));
    EXPECT_EQ(player.GetOutputStreamCount(), 1u);
    EXPECT_TRUE(own.IsOutputAFile());
}

TEST(ToolkitBoardStreams, AStreamThatIsRefusedEmptiesNoFileAndLeavesNone) {
    const TempDir folder;
    const std::string kept = folder.Write("kept", "precious");
    const std::string absent = folder.Path("absent");
    int stops = 0;
    Player player(stops);
    for (const std::string& path : {kept, absent})
        EXPECT_FAILS(player.CreateByType(path.c_str(), teStreamType(7), 1, 100), keErrorStreamType);
    EXPECT_EQ(ReadText(kept), "precious");
    EXPECT_FALSE(std::filesystem::exists(absent));

    // A name that cannot be made fails before the stream is offered, which would replace the one
    // attached.
    ASSERT_OK(player.AttachOut(keStreamVideo, 1, 100));
    EXPECT_FAILS(player.Create(folder.Path("absent/out").c_str(), 1, 100), keErrorCreate);
    EXPECT_EQ(player.GetOutputStreamCount(), 1u);
    // An accepted type does empty the file, which shows that the refusals above were what kept its
    // text.
    ASSERT_OK(player.CreateByType(kept.c_str(), keStreamVideo, 1, 100));
    EXPECT_EQ(ReadText(kept), "");
    EXPECT_TRUE(player.GetOutputStream()->IsOutputAFile());
}

TEST(ToolkitBoardStreams, OnlyAProcessorWithAVersionTellsIt) {
    char texts[3][80];
    char *name = texts[0], *version = texts[1], *copyright = texts[2];
    int stops = 0;
    EXPECT_FALSE(KSTKCMPEGStreamSplitter().GetVersionInfo(name, 80, version, 80, copyright, 80));
    // Given 3 bytes, the version is cut to two characters and the terminating null.
    EXPECT_TRUE(Player(stops).GetVersionInfo(name, 80, version, 3, copyright, 80));
    EXPECT_STREQ(name, grKCLVersionInfo.GetName().Text());
    EXPECT_EQ(std::string(version).size(), 2u);
    EXPECT_STREQ(copyright, grKCLCopyright.GetCopyrightLabel().Text());
}

}  // namespace
