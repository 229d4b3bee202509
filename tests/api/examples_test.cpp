// The example programs from outside: their command lines, their messages and what they leave on
// disk when a run fails.
#include "support/examples.h"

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
    return ExampleProgram(name);
}

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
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

// Root reads and writes whatever the modes say, so these run the programs as nobody instead.
TEST(Examples, NameTheFileThatTheyCannotUseInOneLine) {
    const std::string asUser = ExamplesAsNobody();
    ASSERT_FALSE(asUser.empty());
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
            const CommandResult run = RunCommand("cd " + folder.Path() + " && " + asUser + name +
                                                 " " + line + " 2>&1 >/dev/null");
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
        const CommandResult run = RunCommand(asUser + "encode " + output + " 5 2>&1 >/dev/null");
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.output, StartsWith("encode: " + output + ": "));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), {}), 3);  // locked, dir, shut
}

TEST(Examples, SayOneThingOfAFileThatHoldsNoMPEGStream) {
    const TempDir folder;
    folder.Write("raw", RandomBytes(5000));
    folder.Write("a.mpa", ReadFile(Fixture("48k.mpa")));
    for (const std::string command : {"inspect raw", "demux raw out", "analyze raw",
                                      "mux o.m2p a.mpa raw", "split raw o.m2p", "play raw o.cap"}) {
        SCOPED_TRACE(command);
        const CommandResult run =
            RunCommand("cd " + folder.Path() + " && " + Program(command) + " 2>&1 >/dev/null");
        EXPECT_EQ(run.status, 1);
        const std::string program = command.substr(0, command.find(' '));
        EXPECT_EQ(run.output, program + ": raw: The file holds no MPEG stream of a known type\n");
    }
}

TEST(Examples, GiveThePlaceInTheLibraryOnlyWhenAskedTo) {
    const std::string command = Program("inspect") + " /absent";
    EXPECT_THAT(RunCommand(command).output, testing::Not(HasSubstr("(at ")));
    EXPECT_THAT(RunCommand("MPGKIT_DEBUG=1 " + command).output, HasSubstr("(at "));
}

// ---- What they answer ----

// A command line, run in a folder with the inputs below, and what it answers: its exit status and
// the first line that it prints, on standard error or else on standard output. A command line that
// is refused says why in that line, and prints the usage after it.
struct Answer {
    std::string command;
    int status;
    std::string first;
};

TEST(Examples, AnswerEachCommandLineWithItsStatusAndAFirstLineThatSaysWhy) {
    const TempDir folder;
    folder.Write("v.mpv", ReadFile(Fixture("mpeg2.mpv")));
    folder.Write("v1.mpv", ReadFile(Fixture("mpeg1.mpv")));
    folder.Write("a.mpa", ReadFile(Fixture("48k.mpa")));
    ASSERT_EQ(RunCommand("cd " + folder.Path() +
                         " && ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=64x48 -frames:v 5 "
                         "-c:v libx264 -threads 1 -f h264 raw.h264")
                  .status,
              0);
    const std::string rate = "is not a rate in bits per second, such as 6000000, 6000k or 6M";
    const Answer answers[] = {
        {"mux --rate 3M o.m2t v1.mpv a.mpa", 0, ""},
        {"mux --rate 0 o.m2p v.mpv", 2, "mux: --rate 0 " + rate},
        {"mux --rate=-1 o.m2p v.mpv", 2, "mux: --rate -1 " + rate},
        {"mux --rate 9G o.m2p v.mpv", 2, "mux: --rate 9G " + rate},
        {"mux --rate 9m o.m2p v.mpv", 2, "mux: --rate 9m " + rate},  // milli, to ffmpeg
        {"mux --rate 1.0005k o.m2p v.mpv", 2, "mux: --rate 1.0005k " + rate},
        {"mux --rate 6M6 o.m2p v.mpv", 2, "mux: --rate 6M6 " + rate},
        {"mux --rate 104856801 o.m2p v.mpv", 2,
         "mux: --rate 104856801 is above 104856800, the highest mux rate"},
        {"mux --rate 99999999999999999999M o.m2p v.mpv", 2,
         "mux: --rate 99999999999999999999M is above 104856800, the highest mux rate"},
        {"mux --rate", 2, "mux: --rate needs a value"},
        {"mux out.mp4 v.mpv", 2,
         "mux: out.mp4: the output's name ends in none of .m1s, .m2p, .m2t, .mpg, .mpeg, .vob and "
         ".ts"},
        {"mux out.mpg v.mpv a.mpa", 0, ""},
        {"encode o.mp4 5", 2,
         "encode: o.mp4: the output's name ends in none of .mpv, .mpa, .m1s, .m2p, .m2t, .mpg, "
         ".mpeg, .vob and .ts"},
        {"encode o.m2t 0", 2, "encode: 0 is not a number of frames from 1 to 2160000"},
        {"encode o.m2t 2160001", 2, "encode: 2160001 is not a number of frames from 1 to 2160000"},
        {"encode o.vob 5", 0, "Encoding on a simulated encoder board, in simulated time"},
        // Detection gives no reason of its own for a file that holds nothing it knows.
        {"inspect raw.h264", 1, "inspect: raw.h264: The file holds no MPEG stream of a known type"},
        {"demux raw.h264 out", 1, "demux: raw.h264: The file holds no MPEG stream of a known type"},
        {"demux v.mpv out", 1,
         "demux: v.mpv: The file holds no system, program or transport stream"},
    };
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.command);
        const CommandResult run = RunCommand("cd " + folder.Path() + " && " +
                                             Program(answer.command) + " 2>&1 </dev/null");
        EXPECT_EQ(run.status, answer.status) << run.output;
        EXPECT_EQ(FirstLine(run.output), answer.first);
        if (answer.status == 2) {
            EXPECT_THAT(run.output.substr(run.output.find('\n') + 1), StartsWith("usage: "));
        }
        EXPECT_THAT(run.output, testing::Not(HasSubstr("No error has occurred")));
    }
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

    // Failures of the run itself, after the output is made.
    std::string audio;
    for (int count = 0; count < 33; ++count)
        audio += " " + Fixture("48k.mpa");
    ExpectEachFailsAndLeavesTheFolder(
        folder, "",
        {{mux + " o.m2p" + audio, "o.m2p"}, {mux + " --rate 400 o.m2p v.mpv", "o.m2p"}});

    // Root writes whatever the modes say, so these run as nobody.
    const std::string asUser = ExamplesAsNobody();
    ASSERT_FALSE(asUser.empty());
    ExpectEachFailsAndLeavesTheFolder(folder, "",
                                      {{asUser + "demux s.m2p ro", "ro/e0.mpv"},
                                       {asUser + "split s.m2p copy ro/copy", "ro/copy"},
                                       {asUser + "mux ro/o.m2p v.mpv", "ro/o.m2p"},
                                       {asUser + "play s.m2p ro/capture", "ro/capture"},
                                       {asUser + "encode ro/o.m2t 5", "ro/o.m2t"}});
}

// ---- What a run passes over ----

// tiny.m2t with its 20th video packet sent twice and its 10th to 12th audio packets lost, and the
// offset of the audio packet after the gap.
std::pair<Bytes, size_t> RepeatedAndLost() {
    const Bytes source = ReadFile(Fixture("tiny.m2t"));
    Bytes stream;
    size_t video = 0, audio = 0, resumesAt = 0;
    for (size_t at = 0; at + 188 <= source.size(); at += 188) {
        const uint8_t* packet = &source[at];
        const uint32_t pid = (packet[1] & 0x1F) << 8 | packet[2];
        const bool payload = (packet[3] & 0x10) != 0;
        if (pid == 0x101 && payload && ++audio >= 10 && audio < 13)
            continue;
        if (pid == 0x101 && audio == 13 && resumesAt == 0)
            resumesAt = stream.size();
        const int copies = pid == 0x100 && payload && ++video == 20 ? 2 : 1;
        for (int copy = 0; copy < copies; ++copy)
            stream.insert(stream.end(), packet, packet + 188);
    }
    return {stream, resumesAt};
}

TEST(Examples, NameWhatTheyPassOverAndStillSucceed) {
    const TempDir folder;
    const auto [damaged, resumesAt] = RepeatedAndLost();
    const std::string twice = folder.Write("twice.m2t", damaged);
    const struct {
        std::string command;
        std::vector<std::string> lines;  // on standard error
    } runs[] = {
        {Program("demux") + " " + Fixture("h264-mp2.m2t") + " " + folder.Path("h264"),
         {"demux: " + Fixture("h264-mp2.m2t") +
          ": leaves out PID 0x100 (H.264 video, stream type 0x1B), which is not MPEG-1/2 video or "
          "audio"}},
        {Program("demux") + " " + Fixture("dvd-title.vob") + " " + folder.Path("title"),
         {"demux: " + Fixture("dvd-title.vob") +
          ": leaves out stream 0xBF (private stream 2), which is not MPEG-1/2 video or audio"}},
        {Program("demux") + " " + Fixture("vcd-late-audio.m1s") + " " + folder.Path("vcd"),
         {"demux: " + Fixture("vcd-late-audio.m1s") +
          ": leaves out stream 0xC0 (MPEG audio), which first shows after the part that its "
          "settings come from"}},
        {Program("demux") + " " + twice + " " + folder.Path("out"),
         {"demux: " + twice + ": PID 0x100: 1 packet sent twice, read once",
          "demux: " + twice + ": PID 0x101: 3 packets lost, the first at byte " +
              std::to_string(resumesAt)}},
    };
    for (const auto& [command, lines] : runs) {
        SCOPED_TRACE(command);
        const CommandResult run = RunCommand(command + " 2>&1 >/dev/null");
        EXPECT_EQ(run.status, 0) << run.output;
        std::string expected;
        for (const std::string& line : lines)
            expected += line + "\n";
        EXPECT_EQ(run.output, expected);
    }

    // inspect lists them after the streams that it reads.
    const CommandResult inspected = RunCommand(Program("inspect") + " " + Fixture("dvd.m2p"));
    EXPECT_EQ(inspected.status, 0);
    const size_t read = inspected.output.rfind("} End stream #");
    EXPECT_LT(read, inspected.output.find("Not read: stream 0xBD, private stream 1\n"));
    EXPECT_NE(inspected.output.find("Not read: stream 0xBD, private stream 1\n"),
              std::string::npos);
}

// With nothing to write, demux fails and says what the file holds instead.
TEST(Examples, NameWhatAFileHoldsWhenNothingInItCanBeWritten) {
    const TempDir folder;
    const std::string transport = Fixture("ac3-only.m2t");
    const std::string program = Fixture("ac3-only.m2p");
    const std::string refused =
        "The stream, channel or temporary file is not available: the transport stream holds no "
        "MPEG-1/2 video or audio stream; it holds PID 0x100 (stream type 0x81)\n";
    const struct {
        std::string command;
        std::string output;  // on standard error
    } runs[] = {
        {Program("inspect") + " " + transport, "inspect: " + transport + ": " + refused},
        {Program("demux") + " " + transport + " " + folder.Path("out"),
         "demux: " + transport + ": " + refused},
        {Program("demux") + " " + program + " " + folder.Path("out"),
         "demux: " + program +
             ": The file holds no MPEG-1/2 video or audio stream; it holds stream 0xBF (private "
             "stream 2), stream 0xBD (private stream 1)\n"},
    };
    for (const auto& [command, output] : runs) {
        SCOPED_TRACE(command);
        const CommandResult run = RunCommand(command + " 2>&1 >/dev/null");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output, output);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.Path("out")));

    // A program stream of that kind is still a program stream to inspect.
    const CommandResult inspected = RunCommand(Program("inspect") + " " + program);
    EXPECT_EQ(inspected.status, 0);
    EXPECT_THAT(inspected.output, HasSubstr("{\nNot read: stream 0xBF, private stream 2\nNot "
                                            "read: stream 0xBD, private stream 1\n}\n"));
}

// ---- The multiplexer's options ----

TEST(MuxExample, WritesTheRateItIsGivenInBitsOrInThousandsOrMillionsOfThem) {
    const TempDir folder;
    const std::string output = folder.Path("o.m2p");
    const std::pair<const char*, unsigned long> rates[] = {
        {"9000000", 9000000}, {"=9M", 9000000},     {"7500k", 7500000},
        {"5.5M", 5500000},    {"6400.4K", 6400400},
    };
    for (const auto& [text, bits] : rates) {
        SCOPED_TRACE(text);
        std::filesystem::remove(output);
        const std::string option =
            text[0] == '=' ? std::string("--rate") + text : std::string("--rate ") + text;
        const CommandResult run = RunCommand(Program("mux") + " " + option + " " + output + " " +
                                             Fixture("mpeg2.mpv") + " " + Fixture("48k.mpa"));
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(Own(KSTKCMPEGStream::NewByAutoDetect(output.c_str(), 1, 100))->GetBitRate(),
                  bits);
    }
}

// Where ffmpeg and DVD authoring put each kind of multiplex. The pack header says MPEG-1 by the
// bits 0010 and MPEG-2 by 01 after its start code, and a transport packet begins with 0x47.
TEST(MuxExample, MakesTheKindOfStreamThatTheUsualNamesStandFor) {
    const TempDir folder;
    // MPEG-1 video as large as a DVD's, so that its size does not give away what it is.
    ASSERT_EQ(RunCommand("cd " + folder.Path() +
                         " && ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=720x576:rate=25 "
                         "-frames:v 6 -c:v mpeg1video -threads 1 -f mpeg1video large1.mpv")
                  .status,
              0);
    enum teKind { keSystem, keProgram, keTransport };
    struct Case {
        const char* name;
        std::string video;
        teKind kind;
    };
    const Case cases[] = {
        {"o.mpg", Fixture("mpeg1.mpv"), keSystem},
        {"o.mpg", folder.Path("large1.mpv"), keSystem},
        {"o.mpeg", Fixture("mpeg2.mpv"), keProgram},
        {"O.MPG", Fixture("tiny.mpv"), keProgram},  // MPEG-2 of 64x48
        {"o.mpg", "", keSystem},                    // audio alone
        {"o.vob", Fixture("mpeg1.mpv"), keProgram},
        {"VTS_01_1.VOB", Fixture("mpeg2.mpv"), keProgram},
        {"o.ts", Fixture("mpeg2.mpv"), keTransport},
        {"o.m1s", Fixture("mpeg2.mpv"), keSystem},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(each.name) + " of " + each.video);
        const std::string output = folder.Path(each.name);
        std::filesystem::remove(output);
        const CommandResult run =
            RunCommand(Program("mux") + " " + output + " " + each.video + " " + Fixture("48k.mpa"));
        ASSERT_EQ(run.status, 0) << run.output;
        const Bytes bytes = ReadFile(output);
        ASSERT_GT(bytes.size(), 4u);
        switch (each.kind) {
        case keTransport:
            EXPECT_EQ(bytes[0], 0x47);
            break;
        case keSystem:
            EXPECT_EQ(bytes[4] >> 4, 0b0010);
            break;
        case keProgram:
            EXPECT_EQ(bytes[4] >> 6, 0b01);
            break;
        }
        if (each.kind != keTransport) {
            EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), Bytes({0, 0, 1, 0xBA}));
        }
    }
}

TEST(MuxExample, GivesVideoWhoseBufferIsTooSmallTheLevelsAndSaysSo) {
    // The sequence headers claim a VBV buffer of 8 KiB, far below the pictures' sizes.
    Bytes video = ReadFile(Fixture("mpeg2.mpv"));
    const Bytes code = {0, 0, 1, 0xB3};
    const auto vbvUnits = [](Bytes::const_iterator header) {
        return (header[10] & 0x1Fu) << 5 | header[11] >> 3;
    };
    for (auto at = std::search(video.begin(), video.end(), code.begin(), code.end());
         at != video.end(); at = std::search(at + 4, video.end(), code.begin(), code.end())) {
        at[10] &= 0xE0;                        // vbv_buffer_size_value: its upper five bits
        at[11] = (at[11] & 0x07) | (4u << 3);  // and its lower five
    }
    const TempDir folder;
    folder.Write("v.mpv", video);
    const std::string mux = "cd " + folder.Path() + " && " + Program("mux") + " ";
    for (const std::string option : {"", "--interleave "}) {
        SCOPED_TRACE(option);
        const CommandResult run = RunCommand(mux + option + "o.m2p v.mpv");
        EXPECT_EQ(run.status, 0);
        EXPECT_THAT(run.output,
                    StartsWith("mux: o.m2p: video stream 0xE0 (input 1): its pictures"));
        EXPECT_THAT(run.output, HasSubstr("do not fit the buffer of 8192 bytes that it declares"));
        EXPECT_THAT(run.output, HasSubstr("229376 bytes of main profile at main level"));

        // Every sequence header declares the 112 units of 2 KiB of that level.
        const Bytes muxed = ReadFile(folder.Path("o.m2p"));
        size_t headers = 0;
        for (auto at = std::search(muxed.begin(), muxed.end(), code.begin(), code.end());
             at != muxed.end(); at = std::search(at + 4, muxed.end(), code.begin(), code.end())) {
            EXPECT_EQ(vbvUnits(at), 112u);
            ++headers;
        }
        EXPECT_GT(headers, 3u);
    }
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
    // Its pictures are larger than the 6 KiB buffer that it declares.
    EXPECT_THAT(run.output, testing::MatchesRegex("mux: x.m2p: video stream 0xE0 \\(input 1\\): "
                                                  "its pictures[^\n]* now declare, and the "
                                                  "program stream's STD buffer fields 263168\n"));
    const Bytes muxed = ReadFile(folder.Path("x.m2p"));
    EXPECT_GT(muxed.size(), ReadFile(folder.Path("x.mpv")).size());
}

// The buffer of video 0xE0 in the first system header, by ISO 13818-1, 2.5.3.5 and 2.5.3.6 (the
// same fields as ISO 11172-1, 2.4.3.2): 0 without one.
uint32_t SystemHeaderVideoBuffer(const Bytes& stream) {
    const Bytes code = {0, 0, 1, 0xBB};
    const auto header = std::search(stream.begin(), stream.end(), code.begin(), code.end());
    const size_t length = header == stream.end() ? 0 : (header[4] << 8 | header[5]);
    for (size_t at = 12; at + 3 <= length + 6; at += 3) {
        if (header[at] == 0xE0)
            return ((header[at + 1] & 0x1Fu) << 8 | header[at + 2]) *
                   (header[at + 1] & 0x20 ? 1024 : 128);
    }
    return 0;
}

// ffmpeg's video at a constant quantiser declares a buffer of 6 KiB in its sequence headers.
TEST(MuxExample, SaysWhatEachOutputDeclaresOfTheWidenedVideoBuffer) {
    const TempDir folder;
    const std::string make = "cd " + folder.Path() +
                             " && ffmpeg -nostdin -v error -f lavfi -i testsrc2 -t 1 -threads 1 "
                             "-bitexact -q:v 5 ";
    ASSERT_EQ(RunCommand(make + "-c:v mpeg2video -f mpeg2video v2.mpv").status, 0);
    ASSERT_EQ(RunCommand(make + "-c:v mpeg1video -f mpeg1video v1.mpv").status, 0);
    const struct {
        const char* output;
        const char* video;
        const char* fields;  // what the notice says of the STD buffer fields, or null
    } cases[] = {
        {"o.m2p", "v2.mpv", "program stream's STD buffer fields"},
        {"o.m1s", "v1.mpv", "system stream's STD buffer fields"},
        {"o.m2t", "v2.mpv", nullptr},
    };
    for (const auto& [output, video, fields] : cases) {
        SCOPED_TRACE(output);
        const CommandResult run = RunCommand("cd " + folder.Path() + " && " + Program("mux") + " " +
                                             output + " " + video);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_THAT(run.output, HasSubstr("which its sequence headers now declare"));
        const Bytes muxed = ReadFile(folder.Path(output));
        if (!fields) {
            EXPECT_THAT(run.output, testing::Not(HasSubstr("STD buffer")));
            continue;
        }
        const uint32_t declared = SystemHeaderVideoBuffer(muxed);
        ASSERT_GT(declared, 0u);
        EXPECT_THAT(run.output, HasSubstr(std::string(fields) + " " + std::to_string(declared)));
    }
}

}  // namespace
