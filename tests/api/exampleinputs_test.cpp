// Inputs that cannot be read twice, or not at all, given to every example that reads a file: each
// run ends at once with a failure that names the input, and leaves the input as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/examples.h"
#include "support/files.h"
#include "support/locations.h"

namespace {

namespace fs = std::filesystem;

// In the arguments, IN stands for the input and OUT for a folder that anybody may write.
const struct {
    const char* name;
    const char* arguments;
} gkaExamples[] = {
    {"inspect", "IN"},           {"demux", "IN OUT/streams"},
    {"analyze", "IN"},           {"split", "IN OUT/part.m2p"},
    {"mux", "OUT/muxed.m2p IN"}, {"play", "IN OUT/capture"},
};

// A run that waits for ever is ended well after the time that it may take.
constexpr auto gknTimeAllowed = std::chrono::seconds(10);
constexpr char gkszTimeLimit[] = "timeout 30 ";

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class ExampleInput : public testing::Test {
protected:
    void SetUp() override {
        fs::permissions(folder.Path(), fs::perms::owner_all | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
        fs::create_directory(output);
        fs::permissions(output, fs::perms::all);
        fs::create_directory(directory);
        ASSERT_EQ(mkfifo(abandoned.c_str(), 0666), 0);
        ASSERT_EQ(mkfifo(written.c_str(), 0666), 0);
        fs::permissions(locked, fs::perms::none);

        // Both ends, so that the pipe keeps what it holds until the test reads it back.
        writer = open(written.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(write(writer, stream.data(), gknHeld), gknHeld);
    }

    void TearDown() override { close(writer); }

    static constexpr ssize_t gknHeld = 4096;

    const TempDir folder;
    const Bytes stream = ReadFile(Fixture("program.m2p"));
    const std::string file = folder.Write("in.m2p", stream);
    const std::string locked = folder.Write("locked.m2p", stream);
    const std::string output = folder.Path("out");
    const std::string directory = folder.Path("folder.m2p");
    const std::string abandoned = folder.Path("abandoned.m2p");
    const std::string written = folder.Path("written.m2p");
    int writer = -1;
};

TEST_F(ExampleInput, AnInputThatCannotBeReadTwiceEndsTheRunAtOnceAndStaysAsItWas) {
    // Tests run as root, whom no permission keeps out: the run that meets a file without read
    // permission is that of a user who owns nothing here.
    const std::string asNobody = ExamplesAsNobody();
    ASSERT_FALSE(asNobody.empty());
    const std::string examples = BuildPath("examples/");
    const struct {
        const char* name;
        std::string input;
        std::string before;  // put before the command
        std::string programs;
        const char* reason;
    } inputs[] = {
        {"a pipe", "/dev/stdin", "cat " + file + " | ", examples, "Is a pipe"},
        {"a FIFO whose writer is there", written, "", examples, "Is a pipe"},
        {"a FIFO without a writer", abandoned, "", examples, "Is a pipe"},
        {"a character device", "/dev/zero", "", examples, "Is a character device"},
        {"a directory", directory, "", examples, "Is a directory"},
        {"a file without read permission", locked, "", asNobody, "Permission denied"},
    };

    for (const auto& example : gkaExamples) {
        for (const auto& input : inputs) {
            SCOPED_TRACE(std::string(example.name) + " with " + input.name);
            const std::string arguments =
                ReplaceAll(ReplaceAll(example.arguments, "IN", input.input), "OUT", output);
            const std::string command =
                input.before + gkszTimeLimit + input.programs + example.name + " " + arguments;

            const auto start = std::chrono::steady_clock::now();
            const CommandResult result = RunCommand(command);
            EXPECT_LT(std::chrono::steady_clock::now() - start, gknTimeAllowed);
            EXPECT_NE(result.status, 0) << result.output;
            EXPECT_NE(result.output.find(input.input), std::string::npos) << result.output;
            EXPECT_NE(result.output.find(input.reason), std::string::npos) << result.output;
        }
    }

    EXPECT_TRUE(ReadFile(file) == stream);
    EXPECT_TRUE(ReadFile(locked) == stream);
    Bytes held(2 * gknHeld);
    EXPECT_EQ(read(writer, held.data(), held.size()), gknHeld);
    held.resize(gknHeld);
    EXPECT_TRUE(held == Bytes(stream.begin(), stream.begin() + gknHeld));
}

}  // namespace
