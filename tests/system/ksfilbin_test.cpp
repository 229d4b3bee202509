#include "common/ksfilbin.h"

#include <filesystem>

#include "common/ksbuffer.h"
#include "support/errors.h"
#include "support/files.h"
#include "support/iogate.h"

namespace fs = std::filesystem;

namespace {

class BinaryFile : public testing::Test {
protected:
    const TempDir dir;
    const std::string path = dir.Path("file");
    KSCFileBinary file{path.c_str()};
    char text[16] = "";
};

}  // namespace

TEST_F(BinaryFile, OpensItselfAndTracksPositionSizeAndEnd) {
    EXPECT_EQ(file.Write("0123456789", 10), 10);
    EXPECT_EQ(file.Size(), 10u);
    EXPECT_OK(file.Seek(-2, KSCFile::keFromCurrent));
    EXPECT_OK(file.Put("xyz", 3));
    EXPECT_EQ(file.Tell(), 11u);
    EXPECT_OK(file.EvClose());
    EXPECT_EQ(file.Size(), 11u);
    EXPECT_EQ(file.Tell(), 0u);

    EXPECT_OK(file.Seek(-4, KSCFile::keFromEnd));
    EXPECT_EQ(file.Read(text, 4), 4);
    EXPECT_STREQ(text, "7xyz");
    EXPECT_FALSE(file.IsEOS());

    KSCBuffer buffer(16);
    EXPECT_OK(file.Rewind());
    file >> buffer;
    EXPECT_TRUE(buffer.IsReady() && file.IsEOS());
    EXPECT_EQ(buffer.GetFullness(), 11u);
    EXPECT_OK(file.Read(&buffer));
    EXPECT_FALSE(buffer.IsReady() || buffer.GetFullness());
    EXPECT_FAILS(file.Get(text, 1), keErrorRead);
}

TEST_F(BinaryFile, SaysWhyItCannotOpenOrTransfer) {
    EXPECT_FAILS(file.OpenFor(KSCFile::keAccessRead), keErrorOpen);
    EXPECT_EQ(LastExtra(), "(file <" + path + ">)");
    EXPECT_TRUE(file.HasError());
    EXPECT_FAILS(file.OpenFor(static_cast<KSCFile::teAccess>(3)), keErrorRange);
    EXPECT_FAILS(file.Write(text, 0) >= 0, keErrorRead);
    EXPECT_FAILS(file.Read(nullptr, 1) >= 0, keErrorWrite);

    file.SetFileName(dir.Path("absent/file").c_str());
    EXPECT_FAILS(file.OpenFor(KSCFile::keAccessWrite), keErrorCreate);
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(BinaryFile, AFullDiskFailsTheWriteAndThenSeekAndClose) {
    file.SetFileName("/dev/full");
    KSCBuffer buffer(text, sizeof text, FALSE);
    buffer.Full(8);

    EXPECT_FAILS(file.Write(&buffer), keErrorWrite);
    EXPECT_EQ(buffer.GetFullness(), 8u);
    EXPECT_FAILS(file.Rewind(), keErrorSeek);
    EXPECT_FALSE(file.EvClose());
    EXPECT_OK(file.EvOpen());
}

TEST_F(BinaryFile, VerifiesWhatItWrites) {
    ASSERT_OK(file.OpenFor(KSCFile::keAccessReadWrite));
    EXPECT_OK(file.WriteVerify("abcd", 4, FALSE));
    EXPECT_OK(file.WriteVerify("efgh", 4, TRUE));
    EXPECT_EQ(file.Tell(), 8u);
    EXPECT_OK(file.Rewind());
    EXPECT_FAILS(file.Verify("abXd", 4), keErrorVerify);
    EXPECT_FAILS(file.Verify("efghi", 5), keErrorRead);

    IOGate gate;
    gate.Shorten();
    EXPECT_FAILS(file.WriteVerify("ijkl", 4, FALSE), keErrorShortWrite);
}

TEST_F(BinaryFile, AppendingNeverTruncates) {
    dir.Write("file", "kept");
    EXPECT_EQ(file.Append("+1", 2), 2);
    EXPECT_OK(file.EvClose());
    EXPECT_EQ(ReadText(path), "kept+1");

    // Whether this succeeds depends on the user's privileges.
    fs::permissions(path, fs::perms::owner_write);
    file.Append("+2", 2);
    file.FileAppend("+3", 2);
    fs::permissions(path, fs::perms::owner_all);
    EXPECT_TRUE(ReadText(path).starts_with("kept+1"));

    file.Remove();
    EXPECT_FALSE(file.Exists());
}

TEST_F(BinaryFile, KnowsLargeSizesButRefusesLargePositions) {
    constexpr uint64_t size = 0x1'2345'6789;
    fs::resize_file(dir.Write("file", ""), size);
    EXPECT_EQ(file.Size(), size);

    EXPECT_OK(file.Seek(KSCUINT64{0x7FFFFFFF}));
    EXPECT_FAILS(file.Seek(KSCUINT64{0x80000000}), keErrorSeek);
    EXPECT_FAILS(file.Seek(KSCUINT64{1, 0}), keErrorSeek);
    EXPECT_FAILS(file.Seek(0x80000000, KSCFile::keFromBeginning), keErrorSeek);
    EXPECT_FAILS(file.Seek(0, static_cast<KSCFile::teFrom>(3)), keErrorSeek);
    EXPECT_EQ(file.Tell(), 0x7FFFFFFFu);

    EXPECT_OK(file.Seek(0, KSCFile::keFromEnd));
    EXPECT_EQ(file.Tell(), size);
}

TEST_F(BinaryFile, TheNullDeviceLastsUntilTheFileIsClosed) {
    file.SetFileName(dir.Path("nul:x").c_str());
    EXPECT_EQ(file.Write("gone", 4), 4);
    EXPECT_OK(file.Seek(5, KSCFile::keFromBeginning));
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    EXPECT_FAILS(file.Read(text, 4) >= 0, keErrorRead);
    file.EvClose();

    file.SetFileName(path.c_str());
    EXPECT_OK(file.Put("real", 4));
    EXPECT_EQ(ReadText(path), "real");
}

TEST(TemporaryFile, IsOnTheDiskOnlyWhileOpenAndForItsOwnerAlone) {
    KSCFileBinaryTemp file;
    EXPECT_STRNE(file.Text(), KSCFileBinaryTemp().Text());
    EXPECT_TRUE(file.IsA(keClassFileBinaryTemp) && file.IsA(keClassFileBinary));
    EXPECT_FALSE(fs::exists(file.Text()));
    EXPECT_OK(file.EvClose());

    EXPECT_OK(file.Put("data", 4));
    EXPECT_EQ(fs::status(file.Text()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FAILS(file.OpenFor(KSCFile::keAccessRead), keErrorOpen);
    EXPECT_FALSE(fs::exists(file.Text()));
}
