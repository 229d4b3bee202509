/*
 * Tests KSCFileText, a buffered text file or stream, and the functions that keep arrays of numbers
 * in such files. A file may be opened with OpenFor, but Seek and Rewind also work on one that is
 * closed, and reading can follow at once. Because writes are buffered, an error may appear only at
 * a later Flush, Rewind or EvClose, which the tests on a full device rely on. Standard output is
 * left open when an object goes away, while a wrapped stream is closed.
 */
#include "common/ksfiltxt.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "support/errors.h"
#include "support/files.h"

namespace {

TEST(FileText, ReadsWhatItWroteAndLongLinesInPieces) {
    const TempDir dir;
    KSCFileText file(dir.Path("a.txt").c_str());
    ASSERT_OK(file.OpenFor(KSCFile::keAccessWrite));
    file.Printf("%s\r\n", "abcdef");
    file.Puts("\xFFz");
    // Eight bytes from Printf and two from Puts, counted although the file is still open for
    // writing.
    EXPECT_EQ(file.Size(), 10U);
    ASSERT_OK(file.EvClose());

    char line[5];
    ASSERT_OK(file.Seek(1, KSCFile::keFromBeginning));
    // Five characters of room hold "bcde" and the null; the rest of the line comes with the next
    // call.
    EXPECT_EQ(file.Gets(line, sizeof line), 4);
    EXPECT_EQ(file.Size(), 10U);
    EXPECT_EQ(file.Gets(line, sizeof line), 3);
    EXPECT_STREQ(line, "f\r\n");

    char character = 0;
    EXPECT_TRUE(file.Getc(&character));
    // As a signed char this byte is negative, but it must come back as 255 and not be confused
    // with the end-of-file value -1.
    EXPECT_EQ(file.UnGet(character), 0xFF);
    EXPECT_EQ(file.AllLoad(line, sizeof line), 2);
    EXPECT_TRUE(file.IsEOS());
    EXPECT_EQ(file.Gets(line, sizeof line), -1);
    ASSERT_OK(file.Rewind());
    EXPECT_FALSE(file.IsEOS());
    EXPECT_EQ(file.Tell(), 0U);
}

TEST(FileText, SaysWhyItCannotOpenOrSeek) {
    const TempDir dir;
    const std::string path = dir.Path("absent/a.txt");
    KSCFileText file(path.c_str());
    EXPECT_FAILS(file.OpenFor(KSCFile::keAccessRead), keErrorOpen);
    EXPECT_EQ(LastExtra(), "(file <" + path + ">): No such file or directory");
    EXPECT_FAILS(file.OpenFor(KSCFile::keAccessWrite), keErrorCreate);
    EXPECT_FAILS(file.OpenFor(KSCFile::keAccessReadWrite), keErrorRange);

    char line[8];
    // After the failed opens there is no stream, so writing fails and the reads answer -1.
    EXPECT_FAILS(file.Putc('x'), keErrorWrite);
    EXPECT_EQ(file.Gets(line, sizeof line), -1);
    EXPECT_EQ(file.Read(line, sizeof line), -1);

    dir.Write("absent/a.txt", "text");
    EXPECT_FAILS(file.Seek(KSCUINT64(0x80000000)), keErrorSeek);
    EXPECT_FAILS(file.Seek(0, static_cast<KSCFile::teFrom>(3)), keErrorSeek);
    // The file has four bytes, so this lies one before its beginning.
    EXPECT_FAILS(file.Seek(-5, KSCFile::keFromEnd), keErrorSeek);
}

TEST(FileText, SizesAndPositionsHave64Bits) {
    const TempDir dir;
    const std::string path = dir.Write("sparse", "");
    // Extending the file leaves a hole that needs hardly any disk space. Values cut to 32 bits
    // would give a size of 5 and a position of 4.
    std::filesystem::resize_file(path, 0x100000005);
    KSCFileText file(path.c_str());
    ASSERT_OK(file.Seek(-1, KSCFile::keFromEnd));
    EXPECT_EQ(file.Size(), 0x100000005U);
    EXPECT_EQ(file.Tell(), 0x100000004U);
}

TEST(FileText, AFullDiskFailsTheWriteAndTheClose) {
    // Linux refuses every write to this device for lack of space. The text first waits in the
    // buffer, so Puts cannot show the error and Flush does.
    KSCFileText file("/dev/full");
    ASSERT_OK(file.OpenFor(KSCFile::keAccessWrite));
    file.Puts("buffered");
    EXPECT_FAILS(file.Flush(), keErrorWrite);
    EXPECT_FALSE(file.Rewind());
    EXPECT_FALSE(file.EvClose());

    ASSERT_OK(file.OpenFor(KSCFile::keAccessWrite));
    file.Puts("buffered");
    EXPECT_FAILS(file.EvClose(), keErrorWrite);

    ASSERT_OK(file.OpenFor(KSCFile::keAccessWrite));
    // A megabyte exceeds the stream's buffer, so the failure already shows in the number of
    // characters written.
    EXPECT_LT(file.NPut('x', 1 << 20), 1 << 20);
    EXPECT_FALSE(file.EvClose());

    const uint8_t value = 1;
    EXPECT_FAILS(kclFileValues8Put(&value, 1, "/dev/full"), keErrorWrite);
}

TEST(FileText, ClosesAWrappedStreamButNotAStandardOne) {
    FILE* stream = tmpfile();
    // Taken beforehand, because the temporary object below closes the stream, after which fileno
    // must not be called on it.
    const int descriptor = fileno(stream);
    EXPECT_FALSE(KSCFileText(stream).IsStdio());
    EXPECT_EQ(fcntl(descriptor, F_GETFD), -1);

    testing::internal::CaptureStdout();
    // The second object can write only if destroying the first left standard output open.
    for (const char* text : {"one ", "two"}) {
        KSCFileText unnamed;
        EXPECT_TRUE(unnamed.OpenFor(KSCFile::keAccessWrite) && unnamed.IsStdout());
        unnamed.Puts(text);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "one two");
}

TEST(FileValues, AreWrittenOneToALineAndReadBack) {
    const TempDir dir;
    const std::string path = dir.Path("registers");
    const uint16_t words[] = {0x12, 0xABCD};
    ASSERT_OK(kclFileValues16Put(words, 2, path.c_str()));
    EXPECT_EQ(ReadText(path), "0x0000=0x0012\n0x0001=0xABCD\n");
    // The nines show that an element without a line in the file is set to 0 rather than left
    // alone.
    std::array<uint16_t, 3> read{9, 9, 9};
    ASSERT_OK(kclFileValues16Get(read.data(), 3, path.c_str()));
    EXPECT_EQ(read, (std::array<uint16_t, 3>{0x12, 0xABCD, 0}));

    uint8_t bytes[] = {0x12, 0x34};
    ASSERT_OK(kclFileValues8Put(bytes, 2, path.c_str()));
    EXPECT_EQ(ReadText(path), "0x00=0x12\n0x01=0x34\n");
    // The second line has index 1, outside an array of one element.
    EXPECT_FAILS(kclFileValues8Get(bytes, 1, path.c_str()), keErrorRange);
    EXPECT_FAILS(kclFileValues8Get(bytes, 2, dir.Path().c_str()), keErrorRead);
}

TEST(FileValues, TheTailOfALongCommentIsNoLine) {
    const TempDir dir;
    // The comment is long enough to be read in pieces. If its tail "0=0" were taken for a line, it
    // would overwrite the 7 stored at index 0.
    const std::string path = dir.Write("registers", "0=7\n#" + std::string(30, '-') + "0=0\n1=8");
    Bytes values(2);
    ASSERT_OK(kclFileValues8Get(values.data(), 2, path.c_str()));
    EXPECT_EQ(values, (Bytes{7, 8}));
}

}  // namespace
