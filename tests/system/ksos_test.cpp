#include "common/ksos.h"

#include <unistd.h>

#include "support/errors.h"
#include "support/files.h"

TEST(OS, ACommandSucceedsWhateverItsExitStatus) {
    const TempDir dir;
    EXPECT_OK(kclSystem(("echo ran >" + dir.Path("log") + "; exit 3").c_str()));
    EXPECT_EQ(ReadText(dir.Path("log")), "ran\n");
}

TEST(OS, KeysArePolledAndReadFromStandardInput) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int keyboard = dup(STDIN_FILENO);
    dup2(ends[0], STDIN_FILENO);

    EXPECT_FALSE(kbhit());
    EXPECT_EQ(write(ends[1], "\x1B[A", 3), 3);
    EXPECT_TRUE(kbhit());
    EXPECT_EQ(getch(), 0x1B);
    EXPECT_FALSE(kbhit());

    EXPECT_EQ(write(ends[1], "\xE9", 1), 1);
    EXPECT_EQ(kclKeyGet(), 0);

    close(ends[1]);
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(kclKeyGet(), gknKeyEndOfInput);

    dup2(keyboard, STDIN_FILENO);
    close(keyboard);
    close(ends[0]);
}
