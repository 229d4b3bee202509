/*
 * Exercises KSCFileName, a file name whose methods work on the whole file it names: storing,
 * appending, truncating, measuring, reading the start and removing. One test makes writes fall
 * short through IOGate, and another checks when the stored text is cleaned.
 */
#include "common/ksfilnam.h"

#include <sstream>

#include "support/errors.h"
#include "support/files.h"
#include "support/iogate.h"

TEST(FileName, StoresAppendsAndRemovesWholeFiles) {
    const TempDir dir;
    const KSCFileName name(dir.Path("file").c_str());
    // A file that does not exist has size 0, the same answer as for an empty one.
    EXPECT_EQ(name.FileSize(), 0u);

    EXPECT_OK(name.FileAppend("0123456789", 10));
    EXPECT_OK(name.FileAppend("abcdef", 6));
    EXPECT_EQ(ReadText(name.Text()), "0123456789abcdef");
    EXPECT_OK(name.FileStore("short", 5));
    EXPECT_EQ(name.FileSize(), 5u);

    // Zeroed and longer than what is read, so the four bytes form a terminated text.
    char header[7] = "";
    EXPECT_OK(name.FileHeaderGet(header, 4));
    EXPECT_STREQ(header, "shor");
    // The file holds five bytes, one fewer than asked for.
    EXPECT_FAILS(name.FileHeaderGet(header, 6), keErrorBadHeader);

    EXPECT_OK(name.FileTrunc());
    EXPECT_EQ(ReadText(name.Text()), "");

    EXPECT_OK(name.FileRemove(FALSE));
    EXPECT_FALSE(name.FileExists());
    // FALSE accepts that the file is already gone; TRUE makes its absence an error.
    EXPECT_OK(name.FileRemove(FALSE));
    EXPECT_FAILS(name.FileRemove(TRUE), keErrorSystemCall);
    EXPECT_FAILS(name.FileHeaderGet(header, 4), keErrorOpen);
}

TEST(FileName, FailsWhenOnlySomeBytesReachTheFile) {
    const TempDir dir;
    const KSCFileName name(dir.Path("file").c_str());
    IOGate gate;
    gate.Shorten();

    EXPECT_FAILS(name.FileStore("12345678", 8), keErrorShortWrite);
    EXPECT_FAILS(name.FileAppend("12345678", 8), keErrorWrite);
}

TEST(FileName, IsCleanedOnlyOnRequestAndPrintsAsItsText) {
    KSCFileName name("my dir//file");
    std::ostringstream printed;
    name.Qualify();
    // A null pointer prints nothing, which leaves the '|' at the end of the first part.
    printed << name << '|' << static_cast<const KSCFileName*>(nullptr);
    name.SlashFix();
    printed << &name;
    EXPECT_EQ(printed.str(), "my dir//file|mydir/file");
}
