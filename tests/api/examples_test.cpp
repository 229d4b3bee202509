// The example programs from outside: their command lines, their messages and what they leave on
// disk when a run fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mpgkit.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "support/files.h"
#include "support/locations.h"
#include "support/toolkit.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;

std::string Program(const std::string& name) {
    return BuildPath("examples/" + name);
}

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// Root reads and writes whatever the modes say, so it runs the programs as nobody instead.
std::string AsUser() {
    return geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
}

// Every file below a folder with its bytes, to show that nothing changed and nothing was left.
std::map<std::string, Bytes> Contents(const std::string& folder) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files[entry.path().string()] = ReadFile(entry.path().string());
    }
    return files;
}

// A folder of 64 KiB on a file system of its own, or the shell's limit on the size of any file that
// it writes where such a file system cannot be mounted. Either way a long output cannot be written.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& folder) : m_folder(folder) {
        fs::create_directories(folder);
        m_mounted = RunCommand("mount -t tmpfs -o size=64k tmpfs " + folder).status == 0;
    }
    ~SmallDisk() {
        if (m_mounted)
            RunCommand("umount " + m_folder);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Goes before the command. A file beyond the limit then fails to grow instead of being killed.
    std::string Prefix() const { return m_mounted ? "" : "trap '' XFSZ; ulimit -f 128; "; }

private:
    std::string m_folder;
    bool m_mounted = false;
};

constexpr const char* gkaszPrograms[] = {"analyze", "demux", "encode", "inspect",
                                         "mux",     "play",  "split"};

TEST(Examples, AnswerHelpOnStandardOutputAndAMistakeWithTheUsageOnStandardError) {
    for (const std::string name : gkaszPrograms) {
        SCOPED_TRACE(name);
        for (const char* help : {"-h", "--help"}) {
            const CommandResult shown = RunCommand(Program(name) + " " + help + " 2>/dev/null");
            EXPECT_EQ(shown.status, 0);
            EXPECT_THAT(shown.output, StartsWith("usage: " + name + " "));
            EXPECT_EQ(RunCommand(Program(name) + " " + help + " >/dev/null").output, "");
        }
        for (const char* wrong : {"", "--no-such-option", "a b c d"}) {
            if (name == "mux" || name == "split") {
                if (std::string_view(wrong) == "a b c d")
                    continue;  // any number of files is right for these two
            }
            const CommandResult error =
                RunCommand(Program(name) + " " + wrong + " 2>&1 >/dev/null");
            EXPECT_EQ(error.status, 2) << wrong;
            EXPECT_THAT(error.output, HasSubstr("usage: " + name + " ")) << wrong;
        }
    }
}

TEST(Examples, NameTheFileThatTheyCannotUseInOneLine) {
    const TempDir folder;
    const std::string locked = folder.Write("locked", ReadFile(Fixture("program.m2p")));
    fs::permissions(locked, fs::perms::none);
    fs::create_directory(folder.Path("dir"));
    fs::permissions(folder.Path(), fs::perms::all);
    const std::string bad[] = {folder.Path("absent"), folder.Path("dir"), locked};

    // Where the bad file goes: `@` in each command line. The encoder has no input, so its output
    // stands there, in a folder that is absent, is a file, or cannot be written.
    const std::pair<std::string, std::string> commands[] = {
        {"analyze", "@"},
        {"demux", "@ " + folder.Path("out")},
        {"inspect", "@"},
        {"mux", folder.Path("o.m2p") + " @"},
        {"play", "@ " + folder.Path("capture")},
        {"split", "@ " + folder.Path("copy")},
    };
    for (const auto& [name, arguments] : commands) {
        for (const std::string& file : bad) {
            SCOPED_TRACE(name + " " + file);
            std::string line = arguments;
            line.replace(line.find('@'), 1, file);
            const CommandResult run = RunCommand("cd " + folder.Path() + " && " + AsUser() +
                                                 Program(name) + " " + line + " 2>&1 >/dev/null");
            EXPECT_EQ(run.status, 1);
            EXPECT_THAT(FirstLine(run.output), StartsWith(name + ": " + file + ": "));
            EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << run.output;
            EXPECT_THAT(run.output, testing::Not(HasSubstr("(at ")));
        }
    }
    fs::create_directory(folder.Path("shut"));
    fs::permissions(folder.Path("shut"), fs::perms::owner_read | fs::perms::owner_exec);
    for (const std::string& output :
         {folder.Path("absent/o.m2p"), folder.Path("locked/o.m2p"), folder.Path("shut/o.m2p")}) {
        SCOPED_TRACE(output);
        const CommandResult run =
            RunCommand(AsUser() + Program("encode") + " " + output + " 5 2>&1 >/dev/null");
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.output, StartsWith("encode: " + output + ": "));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), {}), 3);  // locked, dir, shut
}

TEST(Examples, GiveThePlaceInTheLibraryOnlyWhenAskedTo) {
    const std::string command = Program("inspect") + " /absent";
    EXPECT_THAT(RunCommand(command).output, testing::Not(HasSubstr("(at ")));
    EXPECT_THAT(RunCommand("MPGKIT_DEBUG=1 " + command).output, HasSubstr("(at "));
}

// ---- Outputs ----

struct Failure {
    std::string command;  // run in the folder, after `cd`
    std::string named;    // what the message names
};

// Each command fails; afterwards every file of the folder is as it was, and there is no other.
void ExpectEachFailsAndLeavesTheFolder(const TempDir& folder, const std::string& prefix,
                                       std::initializer_list<Failure> failures) {
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.command);
        const auto before = Contents(folder.Path());
        const CommandResult run =
            RunCommand("cd " + folder.Path() + " && " + prefix + failure.command);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_THAT(run.output, HasSubstr(": " + failure.named + ": ")) << run.output;
        EXPECT_TRUE(Contents(folder.Path()) == before);
    }
}

TEST(Examples, NeverWriteOverAnInputUnderAnyName) {
    const TempDir folder;
    folder.Write("d/e0.mpv", ReadFile(Fixture("program.m2p")));
    folder.Write("s.m2p", ReadFile(Fixture("svcd.m2p")));
    folder.Write("v.m2p", ReadFile(Fixture("mpeg2.mpv")));
    ASSERT_EQ(RunCommand("cd " + folder.Path() + " && ln s.m2p link && ln v.m2p vlink.m2p").status,
              0);
    const std::string demux = Program("demux"), split = Program("split"), mux = Program("mux"),
                      play = Program("play");
    ExpectEachFailsAndLeavesTheFolder(
        folder, "",
        {{demux + " d/e0.mpv d", "d/e0.mpv"},
         {demux + " ./d/e0.mpv ./d/", "./d//e0.mpv"},
         {split + " s.m2p copy ./s.m2p", "./s.m2p"},
         {split + " s.m2p link", "link"},
         {mux + " ./v.m2p v.m2p", "./v.m2p"},
         {mux + " vlink.m2p v.m2p " + Fixture("48k.mpa"), "vlink.m2p"},
         {play + " s.m2p ./s.m2p", "./s.m2p"},
         {play + " s.m2p link", "link"},
         {demux + " s.m2p ''", "\"\""}});
}

TEST(Examples, LeaveNoPartialOutputAndAnExistingOneAsItWas) {
    const TempDir folder;
    folder.Write("s.m2p", ReadFile(Fixture("svcd.m2p")));
    folder.Write("v.mpv", ReadFile(Fixture("mpeg2.mpv")));
    for (const char* name : {"ro/o.m2p", "ro/e0.mpv", "ro/copy", "ro/capture", "ro/o.m2t", "o.m2p"})
        folder.Write(name, "precious");
    const SmallDisk disk(folder.Path("full"));
    for (const char* name : {"o.m2p", "o.m2t", "capture", "copy", "e0.mpv", "c0.mpa"})
        folder.Write(std::string("full/") + name, "precious");
    fs::permissions(folder.Path("ro"), fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(folder.Path(), fs::perms::all);

    const std::string demux = Program("demux"), split = Program("split"), mux = Program("mux"),
                      play = Program("play"), encode = Program("encode");
    ExpectEachFailsAndLeavesTheFolder(folder, disk.Prefix(),
                                      {{demux + " s.m2p full", "s.m2p"},
                                       {split + " s.m2p full/copy", "s.m2p"},
                                       {mux + " full/o.m2p v.mpv", "full/o.m2p"},
                                       {play + " s.m2p full/capture", "full/capture"},
                                       {encode + " full/o.m2t 500", "full/o.m2t"}});
    ExpectEachFailsAndLeavesTheFolder(folder, AsUser(),
                                      {{demux + " s.m2p ro", "ro/e0.mpv"},
                                       {split + " s.m2p copy ro/copy", "ro/copy"},
                                       {mux + " ro/o.m2p v.mpv", "ro/o.m2p"},
                                       {play + " s.m2p ro/capture", "ro/capture"},
                                       {encode + " ro/o.m2t 5", "ro/o.m2t"}});

    // Failures of the run itself, after the output is made.
    std::string audio;
    for (int count = 0; count < 33; ++count)
        audio += " " + Fixture("48k.mpa");
    ExpectEachFailsAndLeavesTheFolder(
        folder, "",
        {{mux + " o.m2p" + audio, "o.m2p"}, {mux + " --rate 400 o.m2p v.mpv", "o.m2p"}});
}

// ---- The multiplexer's options ----

TEST(MuxExample, WritesTheRateItIsGiven) {
    const TempDir folder;
    const std::string output = folder.Path("o.m2p");
    const CommandResult run = RunCommand(Program("mux") + " --rate 9000000 " + output + " " +
                                         Fixture("mpeg2.mpv") + " " + Fixture("48k.mpa"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Own(KSTKCMPEGStream::NewByAutoDetect(output.c_str(), 1, 100))->GetBitRate(),
              9000000u);
    for (const char* wrong : {"--rate", "--rate 0", "--rate 9M", "--rate=-1"})
        EXPECT_EQ(
            RunCommand(Program("mux") + " " + wrong + " " + output + " " + Fixture("mpeg2.mpv"))
                .status,
            2)
            << wrong;
}

TEST(MuxExample, NamesAPictureTooLargeForItsBufferAndSuggestsTheInterleave) {
    // The sequence headers claim a VBV buffer of 8 KiB, far below the pictures' sizes.
    Bytes video = ReadFile(Fixture("mpeg2.mpv"));
    const Bytes code = {0, 0, 1, 0xB3};
    for (auto at = std::search(video.begin(), video.end(), code.begin(), code.end());
         at != video.end(); at = std::search(at + 4, video.end(), code.begin(), code.end())) {
        at[10] &= 0xE0;                        // vbv_buffer_size_value: its upper five bits
        at[11] = (at[11] & 0x07) | (4u << 3);  // and its lower five
    }
    const TempDir folder;
    folder.Write("v.mpv", video);
    const std::string mux = "cd " + folder.Path() + " && " + Program("mux") + " ";
    const CommandResult refused = RunCommand(mux + "o.m2p v.mpv");
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.output, StartsWith("mux: o.m2p: "));
    EXPECT_THAT(refused.output, HasSubstr("picture 1 in decoding order has "));
    EXPECT_THAT(refused.output, HasSubstr("--interleave\n"));
    EXPECT_EQ(RunCommand("ls -A " + folder.Path()).output, "v.mpv\n");
    EXPECT_EQ(RunCommand(mux + "--interleave o.m2p v.mpv").status, 0);
}

TEST(MuxExample, InterleavesWhatAnotherEncoderMadeSoThatItDecodesCleanly) {
    const TempDir folder;
    const CommandResult run = RunCommand(
        "cd " + folder.Path() +
        " && ffmpeg -nostdin -v error -f lavfi -i testsrc2 -t 2 -threads 1 -c:v mpeg2video -f "
        "mpeg2video "
        "x.mpv && " +
        Program("mux") + " --interleave x.m2p x.mpv " + Fixture("48k.mpa") +
        " && ffmpeg -nostdin -v warning -i x.m2p -f null - 2>&1 | grep -v 'threads/slices'");
    EXPECT_EQ(run.status, 1) << run.output;  // grep found no line
    EXPECT_EQ(run.output, "");
    const Bytes muxed = ReadFile(folder.Path("x.m2p"));
    EXPECT_GT(muxed.size(), ReadFile(folder.Path("x.mpv")).size());
}

}  // namespace
