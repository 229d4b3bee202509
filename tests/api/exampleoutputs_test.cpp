// What the example programs make of their outputs when a run is interrupted, when putting the
// outputs in place fails part-way, under a file-size limit, when an output is a link, a FIFO or a
// file with a mode of its own, when the folder of the outputs changes during a run, and when
// memory, threads or descriptors run out.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "support/examples.h"
#include "support/files.h"
#include "support/locations.h"
#include "support/sanitizer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::StartsWith;

constexpr int gkanInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// A program that runs beside the test, started in `folder` with its messages in `log`, its
// interrupts at their default actions whatever the test's are.
class Started {
public:
    Started(const std::string& folder, const std::vector<std::string>& arguments,
            const std::string& log) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t interrupts, none;
        sigemptyset(&interrupts);
        sigemptyset(&none);
        for (const int number : gkanInterrupts)
            sigaddset(&interrupts, number);
        posix_spawnattr_setsigdefault(&attributes, &interrupts);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Started() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    pid_t Pid() const { return m_pid; }

    // The exit status; after a signal that it did not catch, -1.
    int Wait() {
        int status = 0;
        if (m_pid <= 0 || waitpid(m_pid, &status, 0) != m_pid)
            return -2;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
};

bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Every name below the folder, to show that a run left nothing of its own.
std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator at(folder, error), end; !error && at != end;
         at.increment(error))
        names.insert(at->path().lexically_relative(folder).string());
    return names;
}

bool HasHiddenFolder(const std::string& folder) {
    for (const std::string& name : Names(folder)) {
        if (fs::path(name).filename().string().starts_with("."))
            return true;
    }
    return false;
}

// Whether two files hold the same bytes; read a piece at a time, since outputs are large here.
bool SameBytes(const std::string& one, const std::string& other) {
    std::ifstream a(one, std::ios::binary), b(other, std::ios::binary);
    if (!a || !b)
        return false;
    std::vector<char> first(1 << 20), second(1 << 20);
    while (a && b) {
        a.read(first.data(), std::ssize(first));
        b.read(second.data(), std::ssize(second));
        if (a.gcount() != b.gcount() ||
            std::memcmp(first.data(), second.data(), static_cast<size_t>(a.gcount())) != 0)
            return false;
    }
    return a.eof() && b.eof();
}

// A writing example, with its outputs, which exist before each run with a content of their own.
struct Writer {
    std::string name;
    std::vector<std::string> arguments;  // after the program's name, in the run's folder
    std::vector<std::string> outputs;    // relative to that folder
};

std::string OldContent(const std::string& output) {
    return "old " + output + "\n";
}

struct Inputs {
    std::string program;  // a program stream
    std::string played;   // one to play, which may be shorter
    std::string video;
    std::string audio;
    std::string frames;  // for the encoder
};

// With the outputs in the run's folder, or in its folder `box`; demux makes "out" otherwise.
std::vector<Writer> Writers(const Inputs& in, const std::string& box = "") {
    const std::string at = box.empty() ? "" : box + "/";
    const std::string streams = box.empty() ? "out" : box;
    return {
        {"demux", {in.program, streams}, {streams + "/e0.mpv", streams + "/c0.mpa"}},
        {"split", {in.program, at + "a.m2p", at + "b.m2p"}, {at + "a.m2p", at + "b.m2p"}},
        {"mux", {at + "o.m2p", in.video, in.audio}, {at + "o.m2p"}},
        {"encode", {at + "o.m2t", in.frames}, {at + "o.m2t"}},
        {"play", {in.played, at + "capture"}, {at + "capture"}},
    };
}

Inputs SmallInputs() {
    return {Fixture("svcd.m2p"), Fixture("svcd.m2p"), Fixture("mpeg2.mpv"), Fixture("48k.mpa"),
            "50"};
}

// The writers, and the examples that only read.
std::vector<Writer> Programs(const Inputs& in) {
    std::vector<Writer> programs = Writers(in);
    programs.push_back({"inspect", {in.program}, {}});
    programs.push_back({"analyze", {in.program}, {}});
    return programs;
}

std::vector<std::string> Command(const Writer& writer) {
    std::vector<std::string> command = {ExampleProgram(writer.name)};
    command.insert(command.end(), writer.arguments.begin(), writer.arguments.end());
    return command;
}

void Prepare(const TempDir& folder, const Writer& writer) {
    for (const std::string& output : writer.outputs)
        folder.Write(output, OldContent(output));
}

size_t CountOld(const TempDir& folder, const Writer& writer) {
    size_t old = 0;
    for (const std::string& output : writer.outputs) {
        std::error_code error;
        if (fs::file_size(folder.Path(output), error) != OldContent(output).size())
            continue;
        const Bytes content = ReadFile(folder.Path(output));
        old += std::string(content.begin(), content.end()) == OldContent(output);
    }
    return old;
}

size_t CountNew(const TempDir& folder, const TempDir& finished, const Writer& writer) {
    size_t same = 0;
    for (const std::string& output : writer.outputs)
        same += SameBytes(folder.Path(output), finished.Path(output));
    return same;
}

std::string Log(const TempDir& logs) {
    const Bytes log = ReadFile(logs.Path("log"));
    return std::string(log.begin(), log.end());
}

// The outputs of a run that nothing disturbed, for comparison; and how long it took.
std::chrono::milliseconds Finish(const TempDir& finished, const TempDir& logs,
                                 const Writer& writer) {
    Prepare(finished, writer);
    const auto start = std::chrono::steady_clock::now();
    Started run(finished.Path(), Command(writer), logs.Path("log"));
    EXPECT_EQ(run.Wait(), 0) << Log(logs);
    EXPECT_EQ(CountOld(finished, writer), 0u);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

// What runs a program under strace, which plants `fault` (an "inject=" expression) in its renames,
// if one is given. The leak checker of a sanitized build does not work under a tracer.
std::vector<std::string> Tracer(const std::string& fault = "") {
    const char* options = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> command = {
        "env",      "ASAN_OPTIONS=" + std::string(options ? options : "") + ":detect_leaks=0",
        "strace",   "-f",
        "-qq",      "-o",
        "/dev/null"};
    if (!fault.empty())
        command.insert(command.end(), {"-e", "trace=rename", "-e", fault});
    command.push_back("--");
    return command;
}

std::string Words(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words)
        line += "'" + word + "' ";
    return line;
}

// Why strace cannot plant a fault in a rename of an example here, if it cannot: where tracing is
// not allowed, or where the C library renames by another call.
std::string WhyNoTracer() {
    const TempDir folder;
    const CommandResult run =
        RunCommand(Words(Tracer("inject=rename:error=EIO")) + ExampleProgram("split") + " " +
                   Fixture("tiny.m2p") + " " + folder.Path("copy"));
    if (run.status == 1 && run.output.find("Input/output error") != std::string::npos)
        return "";
    return "strace cannot plant a fault in a rename here: " + run.output;
}

// The program `name` that strace runs, once strace has started it. Strace may start a process of
// its own first.
pid_t Tracee(pid_t tracer, const std::string& name) {
    pid_t found = -1;
    PollUntil([&] {
        std::ifstream children("/proc/" + std::to_string(tracer) + "/task/" +
                               std::to_string(tracer) + "/children");
        for (pid_t child = 0; children >> child;) {
            std::ifstream command("/proc/" + std::to_string(child) + "/comm");
            std::string text;
            if (command >> text && text == name)
                found = child;
        }
        return found > 0;
    });
    return found;
}

ino_t Inode(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Large enough inputs that a run lasts a while: some hundred MB made of copies of the fixtures.
class ExampleInterrupt : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_pInputs = new TempDir;
        const auto copies = [](const std::string& fixture, const std::string& name, int count) {
            const Bytes content = ReadFile(Fixture(fixture));
            std::ofstream file(s_pInputs->Path(name), std::ios::binary);
            for (int copy = 0; copy < count; ++copy)
                file.write(reinterpret_cast<const char*>(content.data()), std::ssize(content));
            return s_pInputs->Path(name);
        };
        s_inputs = {copies("svcd.m2p", "big.m2p", 300), copies("svcd.m2p", "played.m2p", 60),
                    copies("mpeg2.mpv", "big.mpv", 100), copies("48k.mpa", "big.mpa", 100), "3000"};
    }
    static void TearDownTestSuite() {
        delete s_pInputs;
        s_pInputs = nullptr;
    }

    static TempDir* s_pInputs;
    static Inputs s_inputs;
};

TempDir* ExampleInterrupt::s_pInputs = nullptr;
Inputs ExampleInterrupt::s_inputs;

TEST_F(ExampleInterrupt, EndsTheRunWithNothingLeftAndEveryOutputAsItWas) {
    for (const Writer& writer : Writers(s_inputs)) {
        SCOPED_TRACE(writer.name);
        const TempDir finished, logs;
        const auto duration = Finish(finished, logs, writer);

        // When the hidden folders appear, and a third of a run later.
        const std::pair<int, std::chrono::milliseconds> moments[] = {
            {SIGINT, 0ms},           {SIGINT, duration / 3}, {SIGTERM, 0ms},
            {SIGTERM, duration / 3}, {SIGHUP, 0ms},          {SIGPIPE, 0ms},
        };
        for (const auto& [number, delay] : moments) {
            SCOPED_TRACE(std::to_string(number) + " after " + std::to_string(delay.count()) +
                         " ms");
            const TempDir folder;
            Prepare(folder, writer);
            const auto before = Names(folder.Path());
            Started run(folder.Path(), Command(writer), logs.Path("log"));
            ASSERT_TRUE(PollUntil([&] { return HasHiddenFolder(folder.Path()); }));
            std::this_thread::sleep_for(delay);
            kill(run.Pid(), number);
            const int status = run.Wait();

            EXPECT_EQ(Names(folder.Path()), before);
            const size_t old = CountOld(folder, writer), now = CountNew(folder, finished, writer);
            // A run that was late enough to be putting its outputs in place finishes that first,
            // and a signal then still ends it; or it had finished before the signal came.
            if (delay > 0ms && (status == 0 || now == writer.outputs.size())) {
                EXPECT_EQ(now, writer.outputs.size());
                EXPECT_TRUE(status == 0 || status == 128 + number) << Log(logs);
                continue;
            }
            EXPECT_EQ(status, 128 + number) << Log(logs);
            EXPECT_EQ(old, writer.outputs.size());
        }
    }
}

TEST(ExampleOutputs, AnInterruptWhileTheOutputsArePutInPlaceWaitsUntilAllAreNew) {
    ASSERT_EQ(WhyNoTracer(), "");
    for (const Writer& writer : Writers(SmallInputs())) {
        SCOPED_TRACE(writer.name);
        const TempDir finished, logs;
        Finish(finished, logs, writer);
        for (const int number : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(number);
            // A test held up for as long as the wait sends its signal too late, and tries again.
            for (int attempt = 0; attempt < 3; ++attempt) {
                const TempDir folder;
                Prepare(folder, writer);
                const auto before = Names(folder.Path());
                const std::string first = folder.Path(writer.outputs.front());
                const ino_t old = Inode(first);

                // The first output is in place, and the run waits 0.2 s before the next.
                std::vector<std::string> command = Tracer("inject=rename:delay_exit=200000:when=1");
                for (const std::string& word : Command(writer))
                    command.push_back(word);
                Started tracer(folder.Path(), command, logs.Path("log"));
                const pid_t run = Tracee(tracer.Pid(), writer.name);
                ASSERT_GT(run, 0);
                ASSERT_TRUE(PollUntil([&] { return Inode(first) != old; }));
                kill(run, number);

                const int status = tracer.Wait();
                EXPECT_EQ(Names(folder.Path()), before);
                EXPECT_EQ(CountNew(folder, finished, writer), writer.outputs.size());
                if (status == 0 && attempt < 2)
                    continue;
                EXPECT_EQ(status, 128 + number) << Log(logs);
                break;
            }
        }
    }
}

TEST(ExampleOutputs, AFailingSecondRenamePutsBackTheOutputsMovedBeforeIt) {
    ASSERT_EQ(WhyNoTracer(), "");
    for (const Writer& writer : Writers(SmallInputs())) {
        if (writer.outputs.size() < 2)
            continue;
        SCOPED_TRACE(writer.name);
        const TempDir folder, logs;
        Prepare(folder, writer);
        // One that was there and one that was not: each is as it was.
        fs::permissions(folder.Path(writer.outputs[1]),
                        fs::perms::owner_read | fs::perms::owner_write);
        if (writer.name == "split")
            fs::remove(folder.Path(writer.outputs[0]));
        const auto before = Names(folder.Path());

        std::vector<std::string> command = Tracer("inject=rename:error=EIO:when=2");
        for (const std::string& word : Command(writer))
            command.push_back(word);
        Started tracer(folder.Path(), command, logs.Path("log"));
        EXPECT_EQ(tracer.Wait(), 1);
        EXPECT_EQ(Log(logs), writer.name + ": " + writer.outputs[1] +
                                 ": It cannot be written: Input/output error\n");
        EXPECT_EQ(Names(folder.Path()), before);
        EXPECT_EQ(CountOld(folder, writer), writer.name == "split" ? 1u : 2u);
        EXPECT_EQ(fs::status(folder.Path(writer.outputs[1])).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
    }
}

TEST(ExampleOutputs, AFileSizeLimitIsAFailureThatLeavesEveryOutputAsItWas) {
    for (const Writer& writer : Writers(SmallInputs())) {
        SCOPED_TRACE(writer.name);
        const TempDir folder;
        Prepare(folder, writer);
        const auto before = Names(folder.Path());
        std::string command = "cd " + folder.Path() + " && ulimit -f 100 && exec";
        for (const std::string& word : Command(writer))
            command += " " + word;
        const CommandResult run = RunCommand(command);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_THAT(run.output, HasSubstr("File too large\n"));
        EXPECT_EQ(Names(folder.Path()), before);
        EXPECT_EQ(CountOld(folder, writer), writer.outputs.size());
    }
}

TEST(ExampleOutputs, AReplacedOutputKeepsItsModeOwnerAndGroupAndANewOneHasTheUmasks) {
    const auto mode = [](const std::string& path) {
        struct stat status {};
        stat(path.c_str(), &status);
        return status.st_mode & 07777;
    };
    for (const Writer& writer : Writers(SmallInputs())) {
        SCOPED_TRACE(writer.name);
        const TempDir folder;
        Prepare(folder, writer);
        const std::string kept = folder.Path(writer.outputs.front());
        ASSERT_EQ(chmod(kept.c_str(), 0600), 0);
        const bool root = geteuid() == 0;
        if (root) {
            ASSERT_EQ(chown(kept.c_str(), 65534, 65534), 0);
        }
        if (writer.outputs.size() > 1)
            fs::remove(folder.Path(writer.outputs[1]));

        std::string command = "cd " + folder.Path() + " && umask 027 && exec";
        for (const std::string& word : Command(writer))
            command += " " + word;
        ASSERT_EQ(RunCommand(command).status, 0);
        EXPECT_EQ(CountOld(folder, writer), 0u);
        EXPECT_EQ(mode(kept), 0600u);
        struct stat status {};
        ASSERT_EQ(stat(kept.c_str(), &status), 0);
        if (root) {
            EXPECT_EQ(std::make_pair(status.st_uid, status.st_gid), std::make_pair(65534u, 65534u));
        }
        if (writer.outputs.size() > 1) {
            EXPECT_EQ(mode(folder.Path(writer.outputs[1])), 0640u);
        }
    }
}

TEST(ExampleOutputs, WriteTheFileThatALinkLeadsToWhetherItExistsOrNot) {
    const TempDir folder;
    folder.Write("there/old.m2p", "old");
    fs::create_directory(folder.Path("empty"));
    fs::create_symlink("there/old.m2p", folder.Path("to-old.m2p"));
    fs::create_symlink("empty/new.m2p", folder.Path("to-new.m2p"));
    fs::create_symlink("to-new.m2p", folder.Path("to-link.m2p"));
    fs::create_symlink("loop.m2p", folder.Path("loop.m2p"));

    const std::string split =
        "cd " + folder.Path() + " && " + ExampleProgram("split") + " " + Fixture("svcd.m2p") + " ";
    ASSERT_EQ(RunCommand(split + "to-old.m2p to-link.m2p").status, 0);
    const Bytes stream = ReadFile(Fixture("svcd.m2p"));
    EXPECT_TRUE(fs::is_symlink(folder.Path("to-old.m2p")));
    EXPECT_TRUE(fs::is_symlink(folder.Path("to-new.m2p")));
    EXPECT_TRUE(fs::is_symlink(folder.Path("to-link.m2p")));
    EXPECT_TRUE(ReadFile(folder.Path("there/old.m2p")) == stream);
    EXPECT_TRUE(ReadFile(folder.Path("empty/new.m2p")) == stream);
    EXPECT_EQ(Names(folder.Path("empty")), std::set<std::string>{"new.m2p"});
    EXPECT_EQ(Names(folder.Path("there")), std::set<std::string>{"old.m2p"});

    const CommandResult loop = RunCommand(split + "loop.m2p");
    EXPECT_EQ(loop.status, 1);
    EXPECT_EQ(loop.output, "split: loop.m2p: Too many levels of symbolic links\n");
}

// The reader opens the FIFO first and waits; it reads until the writer closes. Under strace each
// system call of the writer is slow, which gives a reader that was handed a false end of the stream
// the time to leave.
TEST(ExampleOutputs, WriteToAFIFOWithoutHanging) {
    const TempDir folder;
    const std::string traced = WhyNoTracer().empty() ? Words(Tracer()) : "";
    const std::string mux = ExampleProgram("mux") + " ";
    const std::string inputs = " " + Fixture("mpeg2.mpv") + " " + Fixture("48k.mpa");
    ASSERT_EQ(RunCommand(mux + folder.Path("file.m2p") + inputs).status, 0);
    const Bytes expected = ReadFile(folder.Path("file.m2p"));
    ASSERT_EQ(mkfifo(folder.Path("fifo.m2p").c_str(), 0600), 0);

    for (int round = 0; round < 15; ++round) {
        SCOPED_TRACE(round);
        Started reader(folder.Path(), {"sh", "-c", "exec cat fifo.m2p >read.m2p"},
                       folder.Path("log"));
        std::this_thread::sleep_for(20ms);
        const CommandResult run =
            RunCommand(traced + "timeout 10 " + mux + folder.Path("fifo.m2p") + inputs);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(reader.Wait(), 0);
        EXPECT_TRUE(ReadFile(folder.Path("read.m2p")) == expected);
    }
}

TEST(ExampleOutputs, AFileInAFolderThatTakesNoNewFileIsWrittenInPlace) {
    const std::string asUser = ExamplesAsNobody();
    ASSERT_FALSE(asUser.empty());
    const TempDir folder;
    fs::permissions(folder.Path(), fs::perms::all);
    folder.Write("v.mpv", ReadFile(Fixture("mpeg2.mpv")));
    const std::string output = folder.Write("shut/o.m2p", "old");
    fs::permissions(output, fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                ~fs::perms::others_exec);
    fs::permissions(folder.Path("shut"), fs::perms::owner_read | fs::perms::owner_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
    const std::string mux = "cd " + folder.Path() + " && " + asUser + "mux ";

    const CommandResult written = RunCommand(mux + "shut/o.m2p v.mpv");
    EXPECT_EQ(written.status, 0) << written.output;
    EXPECT_GT(ReadFile(output).size(), 100000u);
    const CommandResult failed = RunCommand(mux + "--rate 400 shut/o.m2p v.mpv");
    EXPECT_EQ(failed.status, 1);
    EXPECT_THAT(failed.output, StartsWith("mux: shut/o.m2p: "));
    EXPECT_THAT(failed.output,
                HasSubstr("; shut/o.m2p is written in place, so its old content is not kept\n"));
    EXPECT_EQ(Names(folder.Path("shut")), std::set<std::string>{"o.m2p"});
}

TEST(ExampleOutputs, MessagesNameTheUsersPathAndTheSystemsReason) {
    const TempDir folder;
    fs::permissions(folder.Path(), fs::perms::all);
    const std::string longest(255, 'n'), tooLong(256, 'n');
    const std::string program = Fixture("svcd.m2p"), video = Fixture("mpeg2.mpv");
    const std::string in = "cd " + folder.Path() + " && ";

    const struct {
        std::string command;  // after `in`
        std::string named;    // the message's start
        std::string reason;   // and its end, the system's reason
    } cases[] = {
        {ExampleProgram("split") + " " + program + " " + tooLong, "split: " + tooLong,
         ": File name too long"},
        {ExampleProgram("demux") + " " + program + " " + tooLong + "/out",
         "demux: " + tooLong + "/out", ": File name too long"},
        {"ulimit -f 100 && " + ExampleProgram("split") + " " + program + " " + longest,
         "split: " + program, " <" + longest + ">): File too large"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.command);
        const CommandResult run = RunCommand(in + each.command);
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.output, StartsWith(each.named + ": "));
        EXPECT_THAT(run.output, testing::EndsWith(each.reason + "\n"));
        EXPECT_THAT(run.output, testing::Not(HasSubstr("/proc/")));
        EXPECT_THAT(run.output, testing::Not(HasSubstr("/.")));
    }

    // A folder that cannot be made is named with its own reason.
    fs::create_directory(folder.Path("ro"));
    if (RunCommand("mount -t tmpfs -o ro,size=64k tmpfs " + folder.Path("ro")).status == 0) {
        const CommandResult run =
            RunCommand(in + ExampleProgram("demux") + " " + program + " ro/dir");
        RunCommand("umount " + folder.Path("ro"));
        EXPECT_EQ(run.output, "demux: ro/dir: Read-only file system\n");
    } else {
        std::cout << "[ NOTE     ] no read-only file system can be mounted here\n";
    }
    const std::string asUser = ExamplesAsNobody();
    ASSERT_FALSE(asUser.empty());
    fs::permissions(folder.Path("ro"),
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    folder.Write("s.m2p", ReadFile(program));
    const CommandResult run = RunCommand(in + asUser + "demux s.m2p ro/dir");
    EXPECT_EQ(run.output, "demux: ro/dir: Permission denied\n");
}

// ---- The output folder changes during a run ----

bool IsHidden(const std::string& name) {
    for (const auto& part : fs::path(name)) {
        if (part.string().starts_with(".") && part != "." && part != "..")
            return true;
    }
    return false;
}

// Every name below the folder that is not hidden, with the content of a small file: the old
// outputs and the user's files are small, and a new output is told by its size.
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : Names(folder)) {
        const std::string path = folder + "/" + name;
        if (IsHidden(name) || !fs::is_regular_file(path)) {
            if (!IsHidden(name))
                contents[name] = "a folder";
            continue;
        }
        const uintmax_t size = fs::file_size(path);
        const Bytes content = size <= 4096 ? ReadFile(path) : Bytes();
        contents[name] = size <= 4096 ? std::string(content.begin(), content.end())
                                      : std::to_string(size) + " bytes";
    }
    return contents;
}

size_t CountHidden(const std::string& folder) {
    const std::set<std::string> names = Names(folder);
    return static_cast<size_t>(
        std::count_if(names.begin(), names.end(), [](const std::string& name) {
            return fs::path(name).filename().string().starts_with(".");
        }));
}

bool IsStopped(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'T';
}

// The user who runs the programs owns the folder and what it holds, as with their own files.
void GiveToTheUser(const std::string& folder) {
    if (geteuid() != 0)
        return;
    ASSERT_EQ(lchown(folder.c_str(), 65534, 65534), 0);
    for (const std::string& name : Names(folder))
        ASSERT_EQ(lchown((folder + "/" + name).c_str(), 65534, 65534), 0);
}

// Each run is stopped once every output has its hidden folder, the folder is changed, and the run
// goes on. A run that fails names every hidden folder that it cannot remove.
TEST_F(ExampleInterrupt, AnOutputFolderThatChangesDuringARunKeepsWhatItHoldsAndNothingOfTheRun) {
    const std::string asUser = ExamplesAsNobody();
    ASSERT_FALSE(asUser.empty());
    fs::permissions(s_pInputs->Path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    const struct {
        std::string change;
        std::function<void(const TempDir&, const Writer&)> make;
    } changes[] = {
        {"the old output is replaced by a folder",
         [](const TempDir& folder, const Writer& writer) {
             const std::string first = folder.Path(writer.outputs.front());
             fs::remove(first);
             folder.Write(writer.outputs.front() + "/mine", "the user's");
             GiveToTheUser(first);
         }},
        {"the folder is renamed",
         [](const TempDir& folder, const Writer&) {
             fs::rename(folder.Path("box"), folder.Path("moved"));
         }},
        {"the folder is made read-only",
         [](const TempDir& folder, const Writer&) {
             fs::permissions(folder.Path("box"), fs::perms::owner_read | fs::perms::owner_exec);
         }},
    };
    for (const Writer& writer : Writers(s_inputs, "box")) {
        SCOPED_TRACE(writer.name);
        for (const auto& [change, make] : changes) {
            SCOPED_TRACE(change);
            // A run that is putting its outputs in place already when it stops is tried again.
            bool changed = false;
            for (int attempt = 0; attempt < 3 && !changed; ++attempt) {
                const TempDir folder, logs;
                fs::permissions(folder.Path(), fs::perms::all);
                Prepare(folder, writer);
                GiveToTheUser(folder.Path("box"));
                std::string command = "exec " + asUser + writer.name;
                for (const std::string& word : writer.arguments)
                    command += " '" + word + "'";
                Started run(folder.Path(), {"sh", "-c", command}, logs.Path("log"));
                ASSERT_TRUE(PollUntil([&] {
                    return CountHidden(folder.Path("box")) == writer.outputs.size();
                })) << Log(logs);
                kill(run.Pid(), SIGSTOP);
                ASSERT_TRUE(PollUntil([&] { return IsStopped(run.Pid()); }));
                changed = CountHidden(folder.Path("box")) == writer.outputs.size() &&
                          CountOld(folder, writer) == writer.outputs.size();
                if (changed)
                    make(folder, writer);
                const auto expected = Contents(folder.Path());
                kill(run.Pid(), SIGCONT);
                const int status = run.Wait();
                if (!changed)
                    continue;

                const std::string log = Log(logs);
                EXPECT_NE(status, 0) << log;
                // The log holds what the program prints on standard output too.
                EXPECT_THAT(log, testing::ContainsRegex("(^|\n)" + writer.name + ": [^\n]*\n$"));
                EXPECT_EQ(log.find(writer.name + ": "), log.rfind(writer.name + ": ")) << log;
                EXPECT_EQ(Contents(folder.Path()), expected) << log;
                // Only a folder that the run could not remove stays, empty, and named.
                for (const std::string& name : Names(folder.Path())) {
                    if (!IsHidden(name) || IsHidden(fs::path(name).parent_path().string()))
                        continue;
                    EXPECT_TRUE(fs::is_empty(folder.Path(name))) << name;
                    EXPECT_THAT(log, HasSubstr(name + " is left, since it cannot be removed: " +
                                               std::strerror(EACCES)));
                }
                fs::permissions(folder.Path(fs::exists(folder.Path("box")) ? "box" : "moved"),
                                fs::perms::owner_all);
            }
            EXPECT_TRUE(changed) << "no run lasts long enough to be changed";
        }
    }
}

// ---- Resources run out ----

// The program in `folder`, with `setup` before it, such as a limit, and its standard output
// dropped: the result's output is the start of what it tells on standard error. A program that
// spins is ended, by the time limit or when it tells too much.
CommandResult RunLimited(const TempDir& folder, const Writer& writer, const std::string& setup) {
    std::string limited = setup + " && exec";
    for (const std::string& word : Command(writer))
        limited += " '" + word + "'";
    const std::string run = "timeout 60 sh -c \"" + limited + "\" 2>&1 >/dev/null 3>&- 4>&-";
    return RunCommand("cd " + folder.Path() + " && exec 3>&1 && status=$({ { " + run +
                      "; echo $? >&4; } | head -c 65536 >&3; } 4>&1) && exit $status");
}

// The start of a long output, for a message.
std::string Start(const std::string& output) {
    return output.substr(0, 400);
}

// A run succeeds, or fails with status 1 and one message "NAME: …" in words; either way nothing of
// its own is left, and a failure leaves every output as it was.
void ExpectOneMessageAndNothingLeft(const CommandResult& run, const TempDir& folder,
                                    const Writer& writer, const std::set<std::string>& before) {
    EXPECT_EQ(Names(folder.Path()), before) << Start(run.output);
    if (run.status == 0)
        return;
    EXPECT_EQ(run.status, 1) << Start(run.output);
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << Start(run.output);
    EXPECT_THAT(run.output, StartsWith(writer.name + ": "));
    // A text that the library could not read shows as its id.
    EXPECT_THAT(run.output,
                testing::Not(testing::ContainsRegex("#[0-9A-F][0-9A-F][0-9A-F][0-9A-F]")));
    EXPECT_EQ(CountOld(folder, writer), writer.outputs.size());
}

// Every allocation of `operator new` fails from the Nth on, for N from the first on until the run
// has all it asks for.
TEST(ExampleResources, AnAllocationThatFailsEndsTheRunWithTheMessageForMemory) {
    const char* options = std::getenv("ASAN_OPTIONS");
    // A sanitized program wants its runtime first among its libraries, which the preloaded one is
    // not; it works all the same.
    const std::string failing = "export LD_PRELOAD=" + BuildPath("tests/libfailingnew.so") +
                                " ASAN_OPTIONS=" + (options ? options : "") +
                                ":verify_asan_link_order=0 MPGKIT_FAIL_NEW_AFTER=";
    for (const Writer& writer : Programs(SmallInputs())) {
        SCOPED_TRACE(writer.name);
        bool finished = false;
        for (long allowed = 0; !finished && allowed < 100'000'000;
             allowed = allowed < 20 ? allowed + 1 : allowed * 5 / 4) {
            SCOPED_TRACE(allowed);
            const TempDir folder;
            Prepare(folder, writer);
            const auto before = Names(folder.Path());
            const CommandResult run = RunLimited(folder, writer, failing + std::to_string(allowed));
            ExpectOneMessageAndNothingLeft(run, folder, writer, before);
            if (run.status == 1) {
                EXPECT_THAT(run.output, testing::AnyOf(HasSubstr(": There is not enough memory"),
                                                       HasSubstr(std::strerror(ENOMEM))));
            }
            finished = run.status == 0;
        }
        EXPECT_TRUE(finished) << "no run has all the memory it asks for";
    }
}

// The limit also fails the stacks of threads and the large blocks that come straight from the
// system.
TEST(ExampleResources, AnAddressSpaceLimitEndsTheRunWithOneMessage) {
#ifdef SANITIZER_OWNS_THE_HEAP
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit under a limit of the address space";
#endif
    for (const Writer& writer : Programs(SmallInputs())) {
        SCOPED_TRACE(writer.name);
        for (int limit = 12000; limit <= 44000; limit += 4000) {
            SCOPED_TRACE(limit);
            const TempDir folder;
            Prepare(folder, writer);
            const auto before = Names(folder.Path());
            const CommandResult run =
                RunLimited(folder, writer, "ulimit -v " + std::to_string(limit));
            if (run.status == 127 &&
                run.output.find("error while loading shared libraries") != std::string::npos)
                continue;  // too little to start at all
            ExpectOneMessageAndNothingLeft(run, folder, writer, before);
        }
    }
}

// A stack limit this large makes every thread's stack larger than the address space.
TEST(ExampleResources, AThreadThatCannotStartEndsTheRunWithTheSystemsReason) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's fixed layout of memory takes no stack limit this large";
#endif
    for (const Writer& writer : Programs(SmallInputs())) {
        SCOPED_TRACE(writer.name);
        const TempDir folder;
        Prepare(folder, writer);
        const auto before = Names(folder.Path());
        const CommandResult run = RunLimited(folder, writer, "ulimit -s 4000000000");
        ExpectOneMessageAndNothingLeft(run, folder, writer, before);
        if (!writer.outputs.empty()) {
            EXPECT_EQ(run.status, 1);
            EXPECT_THAT(run.output, testing::EndsWith(std::string(std::strerror(EAGAIN)) + "\n"));
        }
    }
}

// From no descriptor to spare on. The library's texts are read before they run out.
TEST(ExampleResources, RunningOutOfDescriptorsIsToldInWords) {
    // The undefined-behaviour sanitizer proves an object's type through a pipe; without the
    // descriptors for one it cannot, and says so. Nothing else that it finds is passed over.
    const TempDir sanitizer;
    const char* options = std::getenv("UBSAN_OPTIONS");
    const std::string unproven = "export UBSAN_OPTIONS=" + std::string(options ? options : "") +
                                 ":suppressions=" + sanitizer.Write("unproven", "vptr_check:*\n") +
                                 " && ";
    for (const Writer& writer : Programs(SmallInputs())) {
        SCOPED_TRACE(writer.name);
        for (int limit = 4; limit <= 12; ++limit) {
            SCOPED_TRACE(limit);
            const TempDir folder;
            Prepare(folder, writer);
            const auto before = Names(folder.Path());
            const CommandResult run = RunLimited(
                folder, writer, unproven + "exec </dev/null && ulimit -n " + std::to_string(limit));
#ifdef SANITIZER_OWNS_THE_HEAP
            if (run.output.find("<memory cannot be printed>") != std::string::npos)
                continue;
#endif
            ExpectOneMessageAndNothingLeft(run, folder, writer, before);
            if (run.status == 1) {
                EXPECT_THAT(run.output, testing::AnyOf(HasSubstr(std::strerror(EMFILE)),
                                                       HasSubstr(std::strerror(ENFILE))));
            }
        }
    }
}

}  // namespace
