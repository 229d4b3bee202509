// What every example program needs around its real work: its command line, its messages and its
// output files.
//
// The programs follow the habits of command-line tools. `-h` or `--help` prints the usage on
// standard output and exits 0; a command line that cannot be right prints it on standard error,
// after a line "NAME: why" where an option or an operand is refused, and exits 2; a failure exits 1
// with one line "NAME: FILE: what went wrong" on standard error.
// `MPGKIT_DEBUG=1` adds the place in the library that recorded the error.
#pragma once

#include <common/ksfile.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <mpgkit.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <list>
#include <map>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/kssrt.h"

inline constexpr int gknExitUsage = 2;
inline constexpr size_t gknOperandsAny = std::numeric_limits<size_t>::max();

inline std::filesystem::path ProgramFolder() {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
}

inline int gnSimulationFolderError = 0;

// Where the build has made the simulated boards' files, beside this program, or else where the
// install has put them, beside the library's data directory; empty when neither is there or can be
// opened. The path is that of an open descriptor, which is short enough for the library wherever
// the folder lies.
inline std::string SimulationFolder() {
    const std::filesystem::path installed =
        std::filesystem::path(kclPathDataInstalledGet()).parent_path() / "sim";
    int folder = open((ProgramFolder() / "../sim").c_str(), O_PATH | O_CLOEXEC);
    if (folder < 0 && errno == ENOENT)
        folder = open(installed.c_str(), O_PATH | O_CLOEXEC);
    gnSimulationFolderError = folder < 0 ? errno : 0;
    return folder < 0 ? "" : "/proc/self/fd/" + std::to_string(folder);
}

// Why the simulated boards' files cannot be used.
inline std::string SimulationMissing() {
    if (gnSimulationFolderError == 0 || gnSimulationFolderError == ENOENT)
        return "The simulated board's files are neither beside it nor installed";
    return std::string("The simulated board's files cannot be opened: ") +
           std::strerror(gnSimulationFolderError);
}

inline void KeepExceptionTexts();

// Points the library at "sys", the folder with its texts and board files, which lies beside this
// program or above it. Call it before anything else.
inline void FindDataDirectory() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    const fs::path folder = ProgramFolder();

    // The library's paths are short and have no blanks, which the relative one may manage.
    if (!KSTKCEnvironment::SetPathDataSearch(folder.c_str()))
        KSTKCEnvironment::SetPathDataSearch(fs::relative(folder.parent_path(), ignored).c_str());
    KSTKCError().ResetError();
    KeepExceptionTexts();
}

// Points the library at a data directory of the simulated boards.
inline bool UseDataDirectory(const std::string& path) {
    if (!KSTKCEnvironment::SetPathData(path.c_str()))
        return false;
    KeepExceptionTexts();
    return true;
}

// ---- Messages ----

// The temporary files of the outputs in progress, each with the name that it stands for. Messages
// show the name, which is the one the user knows.
inline std::map<std::string, std::string>& TemporaryNames() {
    static std::map<std::string, std::string> names;
    return names;
}

// The outputs that are written where they stand, since their folders take no new file. A failure
// says that their old content is lost.
inline std::vector<std::string>& InPlaceNames() {
    static std::vector<std::string> names;
    return names;
}

// The library's texts span several lines; a message is one, with the names of temporary files
// replaced.
inline std::string OneLine(std::string text) {
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) {
        const bool aside = at + 1 < text.size() && text[at + 1] == '(';
        text.replace(at, 1, aside ? " " : ": ");
    }
    for (const auto& [temporary, name] : TemporaryNames()) {
        for (size_t at = text.find(temporary); at != std::string::npos;
             at = text.find(temporary, at + name.size()))
            text.replace(at, temporary.size(), name);
    }
    return text;
}

// Prints "NAME: FILE: what" on standard error. The line is made whole first, so that a failure
// meanwhile leaves no part of it.
inline void Tell(std::string_view file, std::string_view what) {
    const std::string line = std::string(program_invocation_short_name) + ": " +
                             OneLine(std::string(file)) + ": " + OneLine(std::string(what)) + '\n';
    std::cerr << line << std::flush;
}

inline std::string DiscardHiddenPlaces();

// `Tell`, and answers the exit status of a failure. The hidden folders of the outputs in progress
// go first; the message says too which outputs have lost their old content, and names any hidden
// folder that cannot be removed.
inline int Fail(std::string_view file, std::string_view what) {
    std::string text(what);
    for (const std::string& name : InPlaceNames())
        text += "; " + name + " is written in place, so its old content is not kept";
    text += DiscardHiddenPlaces();
    Tell(file, text);
    return EXIT_FAILURE;
}

// The library's last error, or `otherwise` when it has recorded none; with `MPGKIT_DEBUG=1` the
// place that recorded it too.
inline std::string LibraryError(std::string_view otherwise = "Failed") {
    const KSTKCError error;
    if (error.GetErrorCode() == keErrorNone)
        return std::string(otherwise);
    char message[512];
    error.GetErrorMessage(message, sizeof message);
    std::string text = message;
    const char* debug = std::getenv("MPGKIT_DEBUG");
    if (debug && std::string_view(debug) == "1") {
        char location[128];
        error.GetLocation(location, sizeof location);
        text += std::string(" ") + location;
    }
    return text;
}

// `Fail` with the library's last error.
inline int FailOn(std::string_view file, std::string_view otherwise = "Failed") {
    return Fail(file, LibraryError(otherwise));
}

// What every example says of a file in which detection finds no MPEG stream.
inline constexpr std::string_view gkszNoMPEGStream =
    "The file holds no MPEG stream of a known type";

// `FailOn` for the input of a toolkit processor. The toolkit calls the type of a file without an
// MPEG stream not valid for the operation: that case gets the words that `inspect` has for it.
inline int FailOnInput(const char* file) {
    const std::string why = LibraryError();
    if (KSTKCError().GetErrorCode() == keErrorStreamType) {
        KSTKCError().ResetError();
        const std::unique_ptr<KSTKCMPEGStream> stream(KSTKCMPEGStream::NewByAutoDetect(file, 0, 0));
        if (!stream && KSTKCError().GetErrorCode() == keErrorNone)
            return Fail(file, gkszNoMPEGStream);
    }
    return Fail(file, why);
}

// ---- The command line ----

// The options and operands of a command line. The usage is a synopsis without the program's name,
// then lines that explain it.
class CommandLine {
public:
    // It takes from `least` to `most` operands. `valued` are the long options that take a value
    // ("--rate BITS" or "--rate=BITS"), `flags` those that do not. "--" ends the options.
    CommandLine(int argc, char** argv, std::string_view usage, size_t least, size_t most,
                std::initializer_list<std::string_view> valued = {},
                std::initializer_list<std::string_view> flags = {})
        : m_usage(usage) {
        bool options = true;
        for (int index = 1; index < argc; ++index) {
            const std::string_view word = argv[index];
            if (!options || word.size() < 2 || word[0] != '-') {
                m_operands.push_back(argv[index]);
                continue;
            }
            if (word == "--") {
                options = false;
                continue;
            }
            if (word == "-h" || word == "--help") {
                std::cout << Text();
                m_done = EXIT_SUCCESS;
                return;
            }
            const size_t equals = word.find('=');
            const std::string_view name = word.substr(0, equals);
            if (Contains(flags, name) && equals == std::string_view::npos) {
                m_options[std::string(name)] = "";
            } else if (Contains(valued, name) && equals != std::string_view::npos) {
                m_options[std::string(name)] = std::string(word.substr(equals + 1));
            } else if (Contains(valued, name) && index + 1 < argc) {
                m_options[std::string(name)] = argv[++index];
            } else {
                m_done = Refuse(std::string(word) +
                                (Contains(valued, name) ? " needs a value" : " is not an option"));
                return;
            }
        }
        if (m_operands.size() < least || m_operands.size() > most)
            m_done = Usage();
    }

    // Set when the program has nothing more to do, to its exit status: after the help, or a
    // command line that is wrong.
    std::optional<int> Done() const { return m_done; }

    const std::vector<const char*>& Operands() const { return m_operands; }
    const char* Operand(size_t index) const { return m_operands.at(index); }

    // The value of an option, "" for a flag; nothing when it is not given.
    std::optional<std::string> Option(const std::string& name) const {
        const auto found = m_options.find(name);
        return found == m_options.end() ? std::nullopt : std::optional(found->second);
    }

    // Prints the usage on standard error, and answers the exit status of a usage error.
    int Usage() const {
        std::cerr << Text();
        return gknExitUsage;
    }

    // `Usage` after one line "NAME: why", for an option value or an operand that cannot be right.
    int Refuse(std::string_view why) const {
        std::cerr << program_invocation_short_name << ": " << why << '\n';
        return Usage();
    }

private:
    static bool Contains(std::initializer_list<std::string_view> names, std::string_view name) {
        for (const std::string_view each : names) {
            if (each == name)
                return true;
        }
        return false;
    }

    std::string Text() const {
        return std::string("usage: ") + program_invocation_short_name + " " + std::string(m_usage) +
               "\n";
    }

    std::string_view m_usage;
    std::vector<const char*> m_operands;
    std::map<std::string, std::string> m_options;
    std::optional<int> m_done;
};

// ---- Files ----

// The extension in lower case, as a name such as "VTS_01_1.VOB" may have it in capitals.
inline std::string ExtensionOf(const std::filesystem::path& file) {
    std::string extension = file.extension();
    for (char& letter : extension)
        letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    return extension;
}

// By the extension, under our own names and the usual ones; `keStreamNone` for an unknown one.
// ".mpg" and ".mpeg" name a system stream here, which is what they hold with MPEG-1 video.
inline teStreamType TypeOf(const std::filesystem::path& file) {
    const std::map<std::string, teStreamType> types = {
        {".mpv", keStreamVideo},         {".mpa", keStreamAudio},
        {".m1s", keStreamMPEG1System},   {".mpg", keStreamMPEG1System},
        {".mpeg", keStreamMPEG1System},  {".m2p", keStreamMPEG2Program},
        {".vob", keStreamMPEG2Program},  {".m2t", keStreamMPEG2Transport},
        {".ts", keStreamMPEG2Transport},
    };
    const auto found = types.find(ExtensionOf(file));
    return found == types.end() ? keStreamNone : found->second;
}

// ---- Interrupts ----
//
// An interrupt ends a run as a failure does: every hidden folder of an output in progress goes, the
// files under their real names stay as they were, and the program exits with 128 and the signal's
// number. The outputs in progress are listed for the handler; only the main thread changes the list
// and only with these signals held, and a signal that reaches another thread is passed on to the
// main one, so that the handler never meets the list half changed. A file-size limit is no signal
// here: the write that passes it fails with "File too large".

inline constexpr int gkanInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

inline sigset_t Interrupts() {
    sigset_t set;
    sigemptyset(&set);
    for (const int number : gkanInterrupts)
        sigaddset(&set, number);
    return set;
}

// Holds the interrupts on this thread while it lives; one that comes meanwhile waits.
class InterruptsHeld {
public:
    InterruptsHeld() {
        const sigset_t set = Interrupts();
        pthread_sigmask(SIG_BLOCK, &set, &m_before);
    }
    ~InterruptsHeld() { pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t m_before;
};

// The hidden files and folders of the outputs in progress. Each is reached through the descriptor
// of the hidden folder, so that it goes wherever its folder has moved meanwhile. The list outlives
// the program's end, when an interrupt may still come.
struct HiddenPlace {
    int descriptor;    // of the hidden folder
    std::string file;  // the new file's name in it
    std::string self;  // the descriptor's path, "/proc/self/fd/N"
    std::string up;    // the hidden folder by way of "self", "/proc/self/fd/N/../.NAME.XXXXXX"
    std::string path;  // the hidden folder's path, as the output's name gives it
    std::string name;  // the output's
};

// Made without an allocation, which may be the one that fails.
inline std::list<HiddenPlace>& HiddenPlaces() {
    alignas(std::list<HiddenPlace>) static unsigned char room[sizeof(std::list<HiddenPlace>)];
    static auto* const places = new (room) std::list<HiddenPlace>;
    return *places;
}

// Removes the new file and the hidden folder; answers 0 or the errno of a folder that stays. A
// folder that holds anything else, such as a file being replaced, stays too. Without /proc the
// folder is sought where it was made. Only calls that a signal handler may make.
inline int RemoveHiddenPlace(const HiddenPlace& place) {
    unlinkat(place.descriptor, place.file.c_str(), 0);
    const char* folder =
        access(place.self.c_str(), F_OK) == 0 ? place.up.c_str() : place.path.c_str();
    if (rmdir(folder) == 0 || errno == ENOENT)
        return 0;
    return errno;
}

inline pthread_t gMainThread = pthread_self();

// Only what a handler may do: unlinkat, access, rmdir, pthread_kill and _exit.
extern "C" inline void EndOnInterrupt(int number) {
    if (gettid() != getpid()) {
        pthread_kill(gMainThread, number);
        return;
    }
    for (const HiddenPlace& place : HiddenPlaces())
        RemoveHiddenPlace(place);
    _exit(128 + number);
}

[[noreturn]] inline void EndOnException();

// An interrupt that the caller ignored, as under `nohup`, stays ignored. An exception that nothing
// catches ends the run too.
inline bool HandleInterrupts() {
    std::set_terminate(EndOnException);
    HiddenPlaces();
    struct sigaction action {};
    action.sa_handler = EndOnInterrupt;
    action.sa_mask = Interrupts();
    for (const int number : gkanInterrupts) {
        struct sigaction before {};
        if (sigaction(number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(number, &action, nullptr);
    }
    return signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
}

// Before `main`, so that an interrupt or an exception ends every run in the same way whenever it
// comes.
inline const bool gkbInterruptsHandled = HandleInterrupts();

// ---- Exceptions ----
//
// An exception that nothing catches, on any thread, ends the run as a failure does: one message
// with the library's text, every hidden folder of an output in progress gone, and exit status 1.
// Memory may have run out, so nothing on that way allocates, and the texts are taken beforehand.

struct ExceptionTexts {
    char noMemory[KSCStringResourceTable::gknTextSize];
    char unexpected[KSCStringResourceTable::gknTextSize];
};

inline constinit ExceptionTexts gExceptionTexts{};

// Takes the texts from the library's table, which its data directory has brought into memory.
inline void KeepExceptionTexts() {
    const auto keep = [](char(&text)[KSCStringResourceTable::gknTextSize], teError code) {
        char found[sizeof text];
        grKCLSRTable.Load(found, sizeof found, code);
        if (found[0] != '#')  // the text's id, when the table is missing
            std::memcpy(text, found, sizeof text);
    };
    keep(gExceptionTexts.noMemory, keErrorNoMemory);
    keep(gExceptionTexts.unexpected, keErrorUnexpected);
}

[[noreturn]] inline void EndOnException() {
    bool memory = false;
    if (std::current_exception()) {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            memory = true;
        } catch (...) {
        }
    }
    const char* text = memory ? gExceptionTexts.noMemory : gExceptionTexts.unexpected;
    if (!*text)
        text = memory ? std::strerror(ENOMEM) : "An unexpected failure ended the run";

    const sigset_t set = Interrupts();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    const std::list<HiddenPlace>& places = HiddenPlaces();
    const char* file = places.empty() ? program_invocation_name : places.front().name.c_str();
    char line[2 * KSCStringResourceTable::gknTextSize];
    size_t length = 0;
    const char* const parts[] = {program_invocation_short_name, ": ", file, ": ", text};
    for (const char* part : parts) {
        for (; *part && length + 1 < sizeof line; ++part)
            line[length++] = *part;
    }
    line[length++] = '\n';
    static_cast<void>(write(STDERR_FILENO, line, length));  // nothing to tell otherwise
    for (const HiddenPlace& place : places)
        RemoveHiddenPlace(place);
    _exit(EXIT_FAILURE);
}

// ---- Outputs ----

// The path of the hidden folder as the user would find it now: as the output's name gives it where
// it still is there, and otherwise where it has moved to.
inline std::string HiddenPlacePath(const HiddenPlace& place) {
    struct stat now {};
    struct stat named {};
    if (fstat(place.descriptor, &now) == 0 && stat(place.path.c_str(), &named) == 0 &&
        now.st_dev == named.st_dev && now.st_ino == named.st_ino)
        return place.path;
    std::error_code error;
    const auto moved = std::filesystem::read_symlink(place.self, error);
    return error ? place.path : moved.string();
}

// Removes every hidden place, for a run that fails, and forgets it; its output still owns the
// descriptor. Answers what the message adds: the folders that cannot be removed, each with the
// system's reason.
inline std::string DiscardHiddenPlaces() {
    const InterruptsHeld held;
    std::string left;
    for (; !HiddenPlaces().empty(); HiddenPlaces().pop_front()) {
        const HiddenPlace& place = HiddenPlaces().front();
        if (const int error = RemoveHiddenPlace(place)) {
            left += "; " + HiddenPlacePath(place) +
                    " is left, since it cannot be removed: " + std::strerror(error);
        }
    }
    return left;
}

// An output file that appears under its name only when the run succeeds. The library writes it in a
// hidden folder ".NAME.XXXXXX" of its own beside the name; `Keep` moves it over the name, and
// otherwise it goes with the folder, so that a failed or interrupted run leaves an existing file as
// it was. A file that it replaces keeps its mode, and its owner and group where the process may set
// them; a new one has the mode that the umask gives. A link stays a link: the file that it leads to
// is written, whether it exists yet or not. A device, a FIFO or anything else that is not a plain
// file is written as it stands, since moving a file over it would replace it; so is a file whose
// folder takes no new file, as `cp` does. A folder that takes the name meanwhile is never moved:
// the run fails.
class Output {
public:
    explicit Output(std::string name) : m_name(std::move(name)) {}
    ~Output() {
        if (m_descriptor >= 0) {
            const InterruptsHeld held;
            if (IsHidden())
                RemoveHiddenPlace(Place());
            Forget();
        }
        std::erase(InPlaceNames(), m_name);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Makes the place to write, with a message when it cannot or when the name is one of `inputs`
    // under any name: the run would destroy what it reads.
    bool Begin(std::span<const char* const> inputs) {
        namespace fs = std::filesystem;
        if (m_name.empty())
            return Refuse("An output needs a name");
        for (const char* input : inputs) {
            std::error_code ignored;
            if (fs::equivalent(input, m_name, ignored))
                return Refuse(std::string("It is the input ") + input +
                              "; a run never writes over what it reads");
        }
        if (fs::path(m_name).filename().native().size() > NAME_MAX)
            return Refuse(std::strerror(ENAMETOOLONG));
        struct stat status {};
        if (stat(m_name.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
            m_path = m_name;
            return true;
        }
        const std::optional<fs::path> target = Target();
        if (!target)
            return Refuse(std::strerror(ELOOP));

        std::string folder = (target->parent_path() / HiddenName(target->filename())).string();
        const std::string file = NewName(target->filename());
        {
            const InterruptsHeld held;
            m_descriptor = MakeHiddenFolder(folder);
            if (m_descriptor == gknNotMade)
                return InPlace(*target, errno);
            if (m_descriptor < 0)
                return Refuse(std::string("It cannot be written: ") + std::strerror(errno));
            try {
                const std::string self = "/proc/self/fd/" + std::to_string(m_descriptor);
                HiddenPlaces().push_back({m_descriptor, file, self,
                                          self + "/../" + fs::path(folder).filename().string(),
                                          folder, m_name});
            } catch (...) {
                // Not listed, so nobody else would remove it.
                rmdir(folder.c_str());
                close(std::exchange(m_descriptor, -1));
                throw;
            }
        }
        m_folder = folder;
        m_file = (fs::path(folder) / file).string();
        m_target = target->string();
        m_old = (fs::path(folder) / gkszOldName).string();

        // The library's messages hold a path of a hundred characters or so whole, and the reason
        // after it; a short one for the hidden folder keeps both.
        const std::string shortFolder = "/proc/self/fd/" + std::to_string(m_descriptor);
        m_path = access(shortFolder.c_str(), F_OK) == 0 ? shortFolder + "/" + file : m_file;
        TemporaryNames()[m_path] = m_name;
        return true;
    }

    // The path to give the library.
    const char* Path() const { return m_path.c_str(); }
    const std::string& Name() const { return m_name; }

    // Puts the finished file in place, with a message when it cannot.
    bool Keep() {
        Output* const self = this;
        return KeepAll(std::span(&self, 1));
    }

    // Puts all the finished files in place or none. An interrupt meanwhile waits until they are; a
    // file that cannot be put in place puts back those moved before it, and the message names it.
    static bool KeepAll(std::span<Output* const> outputs) {
        const InterruptsHeld held;
        size_t moved = 0;
        for (; moved < outputs.size(); ++moved) {
            if (const int error = outputs[moved]->Replace()) {
                for (size_t back = moved; back > 0; --back)
                    outputs[back - 1]->PutBack();
                return outputs[moved]->Refuse(std::string("It cannot be written: ") +
                                              std::strerror(error));
            }
        }
        for (Output* output : outputs)
            output->Finish();
        return true;
    }

private:
    static constexpr const char* gkszOldName = "old";

    // Where the file goes: the name, or the end of the links that it starts. Nothing when those go
    // round in a loop.
    std::optional<std::filesystem::path> Target() const {
        namespace fs = std::filesystem;
        fs::path at = m_name;
        std::error_code error;
        for (int links = 0; links < 40; ++links) {
            if (!fs::is_symlink(at, error))
                return at;
            const fs::path next = fs::read_symlink(at, error);
            at = next.is_absolute() ? next : at.parent_path() / next;
        }
        return std::nullopt;
    }

    // ".NAME.XXXXXX", with NAME cut to fit the longest name that a folder takes.
    static std::string HiddenName(const std::filesystem::path& name) {
        constexpr std::string_view suffix = ".XXXXXX";
        std::string kept = name.string().substr(0, NAME_MAX - 1 - suffix.size());
        while (kept.size() < name.string().size() && !kept.empty() &&
               (static_cast<unsigned char>(name.string()[kept.size()]) & 0xC0) == 0x80)
            kept.pop_back();  // not in the middle of a character
        return "." + kept + std::string(suffix);
    }

    static constexpr int gknNotMade = -1;
    static constexpr int gknNotOpened = -2;

    // Makes the hidden folder, filling in the X's at the end of its name, and answers a descriptor
    // of it; `gknNotMade` or `gknNotOpened`, with `errno` set, when it cannot. Both go through a
    // descriptor of the folder that holds it, which may move meanwhile.
    static int MakeHiddenFolder(std::string& folder) {
        namespace fs = std::filesystem;
        const fs::path parent = fs::path(folder).parent_path();
        const int holder =
            open(parent.empty() ? "." : parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const std::string holderPath = "/proc/self/fd/" + std::to_string(holder);
        std::string made = holder >= 0 && access(holderPath.c_str(), F_OK) == 0
                               ? holderPath + "/" + fs::path(folder).filename().string()
                               : folder;
        int descriptor = gknNotMade;
        if (mkdtemp(made.data())) {
            folder.replace(folder.size() - 6, 6, made, made.size() - 6, 6);
            descriptor = open(made.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (descriptor < 0) {
                const int error = errno;
                rmdir(made.c_str());
                descriptor = gknNotOpened;
                errno = error;
            }
        }
        if (holder >= 0) {
            const int error = errno;
            close(holder);
            errno = error;
        }
        return descriptor;
    }

    // "new" and the name's extension, when that is short.
    static std::string NewName(const std::filesystem::path& name) {
        const std::string extension = name.extension().string();
        return extension.size() <= 16 ? "new" + extension : "new";
    }

    // Writes a writable file where it stands when its folder refuses a new one; otherwise refuses
    // with the reason.
    bool InPlace(const std::filesystem::path& target, int error) {
        struct stat status {};
        if (error != EACCES || stat(target.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
            faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return Refuse(std::string("It cannot be written: ") + std::strerror(error));
        m_path = m_name;
        InPlaceNames().push_back(m_name);
        return true;
    }

    bool IsHidden() const {
        return std::any_of(
            HiddenPlaces().begin(), HiddenPlaces().end(),
            [this](const HiddenPlace& place) { return place.descriptor == m_descriptor; });
    }
    const HiddenPlace& Place() const {
        return *std::find_if(
            HiddenPlaces().begin(), HiddenPlaces().end(),
            [this](const HiddenPlace& place) { return place.descriptor == m_descriptor; });
    }

    // Moves the file over its target, first giving it the mode, owner and group of the file that
    // it replaces. That file stays in the hidden folder until `Finish`: by a second link where the
    // file system and its owner allow one, and otherwise moved there. A folder in the target's
    // place is left where it is. Answers 0 or the errno.
    int Replace() {
        if (m_folder.empty())
            return 0;
        if (!IsHidden())
            return ENOENT;  // discarded already
        struct stat old {};
        m_bReplaces = stat(m_target.c_str(), &old) == 0;
        if (m_bReplaces && S_ISDIR(old.st_mode))
            return EISDIR;
        if (m_bReplaces) {
            mode_t mode = old.st_mode & 07777;
            if (chown(m_file.c_str(), old.st_uid, old.st_gid) != 0) {
                mode &= ~S_ISUID;
                if (chown(m_file.c_str(), static_cast<uid_t>(-1), old.st_gid) != 0)
                    mode &= ~S_ISGID;
            }
            chmod(m_file.c_str(), mode);
            m_bMovedAway = link(m_target.c_str(), m_old.c_str()) != 0;
            if (m_bMovedAway && rename(m_target.c_str(), m_old.c_str()) != 0)
                return errno;
            // A folder that took the name since goes back at once.
            struct stat moved {};
            if (m_bMovedAway && lstat(m_old.c_str(), &moved) == 0 && S_ISDIR(moved.st_mode)) {
                rename(m_old.c_str(), m_target.c_str());
                return EISDIR;
            }
        }
        if (rename(m_file.c_str(), m_target.c_str()) != 0) {
            const int error = errno;
            if (m_bMovedAway)
                rename(m_old.c_str(), m_target.c_str());
            else if (m_bReplaces)
                unlink(m_old.c_str());
            return error;
        }
        return 0;
    }

    // Undoes `Replace`: the target is as it was, and the new file is gone.
    void PutBack() {
        if (m_folder.empty())
            return;
        if (m_bReplaces)
            rename(m_old.c_str(), m_target.c_str());
        else
            unlink(m_target.c_str());
    }

    // The outputs are in place; a hidden folder that cannot be removed is named.
    void Finish() {
        if (m_folder.empty()) {
            std::erase(InPlaceNames(), m_name);
            return;
        }
        const HiddenPlace& place = Place();
        if (m_bReplaces)
            unlinkat(place.descriptor, gkszOldName, 0);
        if (const int error = RemoveHiddenPlace(place)) {
            Tell(m_name, HiddenPlacePath(place) +
                             " is left, since it cannot be removed: " + std::strerror(error));
        }
        Forget();
    }

    // With the interrupts held.
    void Forget() {
        std::erase_if(HiddenPlaces(), [this](const HiddenPlace& place) {
            return place.descriptor == m_descriptor;
        });
        TemporaryNames().erase(m_path);
        close(m_descriptor);
        m_descriptor = -1;
        m_folder.clear();
    }

    bool Refuse(std::string_view why) const {
        Fail(m_name.empty() ? "\"\"" : m_name, why);
        return false;
    }

    std::string m_name;
    std::string m_target;       // the name, or the file at the end of its links
    std::string m_folder;       // the hidden one, until the file is kept; empty when there is none
    std::string m_file;         // the new file in it
    std::string m_old;          // a link to the file that it replaces, while the outputs are kept
    std::string m_path;         // what the library writes
    int m_descriptor = -1;      // of the hidden folder
    bool m_bReplaces = false;   // the target exists
    bool m_bMovedAway = false;  // and has no second link, but is moved to `m_old`
};

// `Keep` for all together.
inline bool KeepAll(std::deque<Output>& outputs) {
    std::vector<Output*> each;
    for (Output& output : outputs)
        each.push_back(&output);
    return Output::KeepAll(each);
}
