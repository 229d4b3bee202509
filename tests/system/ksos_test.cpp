/*
 * Checks that kclSystem reports whether a command ran rather than its exit status, and how keys
 * are read from standard input, which PipedKeyboard replaces.
 */
#include "common/ksos.h"

#include "support/errors.h"
#include "support/files.h"
#include "support/keyboard.h"

TEST(OS, ACommandSucceedsWhateverItsExitStatus) {
    const TempDir dir;
    EXPECT_OK(kclSystem(("echo ran >" + dir.Path("log") + "; exit 3").c_str()));
    EXPECT_EQ(ReadText(dir.Path("log")), "ran\n");
}

TEST(OS, KeysArePolledAndReadFromStandardInput) {
    const PipedKeyboard keyboard;
    EXPECT_FALSE(kbhit());
    keyboard.Type("\x1B[A");
    EXPECT_TRUE(kbhit());
    EXPECT_EQ(getch(), 0x1B);
    // One getch consumes the whole three-byte sequence, so nothing of it is left to look like
    // another key.
    EXPECT_FALSE(kbhit());

    keyboard.Type("\xE9");
    EXPECT_EQ(kclKeyGet(), 0);

    keyboard.ReadFrom("/dev/null");
    // At the end of input getch can only answer 0, while kclKeyGet has a value of its own for it.
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(kclKeyGet(), gknKeyEndOfInput);
}
