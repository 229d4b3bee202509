// What every example program needs around its real work: its command line, its messages and its
// output files.
//
// The programs follow the habits of command-line tools. `-h` or `--help` prints the usage on
// standard output and exits 0; a command line that cannot be right prints it on standard error,
// after a line "NAME: why" where an option or an operand is refused, and exits 2; a failure exits 1
// with one line "NAME: FILE: what went wrong" on standard error.
// `MPGKIT_DEBUG=1` adds the place in the library that recorded the error.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <mpgkit.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int gknExitUsage = 2;
inline constexpr size_t gknOperandsAny = std::numeric_limits<size_t>::max();

inline std::filesystem::path ProgramFolder() {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored).parent_path();
}

// Where the build has made the simulated boards' files; empty when that is missing. The path is
// that of an open descriptor, which is short enough for the library wherever the folder lies.
inline std::string SimulationFolder() {
    const int folder = open((ProgramFolder() / "../sim").c_str(), O_PATH | O_CLOEXEC);
    return folder < 0 ? "" : "/proc/self/fd/" + std::to_string(folder);
}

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
}

// ---- Messages ----

// The temporary files of the outputs in progress, each with the name that it stands for. Messages
// show the name, which is the one the user knows.
inline std::map<std::string, std::string>& TemporaryNames() {
    static std::map<std::string, std::string> names;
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

// Prints "NAME: FILE: what" on standard error.
inline void Tell(std::string_view file, std::string_view what) {
    std::cerr << program_invocation_short_name << ": " << OneLine(std::string(file)) << ": "
              << OneLine(std::string(what)) << '\n';
}

// `Tell`, and answers the exit status of a failure.
inline int Fail(std::string_view file, std::string_view what) {
    Tell(file, what);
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

// An output file that appears under its name only when the run succeeds. The library writes it in a
// hidden folder of its own beside the name; `Keep` moves it over the name, and otherwise it goes
// with the folder, so that a failed run leaves an existing file as it was. A device, a FIFO or
// anything else that is not a plain file is written as it stands, since moving a file over it would
// replace it.
class Output {
public:
    explicit Output(std::string name) : m_name(std::move(name)) {}
    ~Output() {
        if (m_folder.empty())
            return;
        unlink(m_path.c_str());
        rmdir(m_folder.c_str());
        TemporaryNames().erase(m_path);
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
        struct stat status {};
        if (stat(m_name.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
            m_path = m_name;
            return true;
        }

        // A link stays a link: its target is replaced. The file keeps its name, and so its
        // extension, which may tell the library its type.
        std::error_code unresolved;
        const fs::path target = fs::is_symlink(m_name, unresolved)
                                    ? fs::weakly_canonical(m_name, unresolved)
                                    : fs::path(m_name);
        std::string folder = (target.parent_path() / ".XXXXXX").string();
        if (!mkdtemp(folder.data()))
            return Refuse(std::string("It cannot be written: ") + std::strerror(errno));
        m_target = target.string();
        m_folder = folder;
        m_path = (fs::path(folder) / target.filename()).string();
        TemporaryNames()[m_path] = m_name;
        return true;
    }

    // The path to give the library.
    const char* Path() const { return m_path.c_str(); }
    const std::string& Name() const { return m_name; }

    // Puts the finished file in place, with a message when it cannot.
    bool Keep() {
        if (m_folder.empty())
            return true;
        if (rename(m_path.c_str(), m_target.c_str()) != 0)
            return Refuse(std::string("It cannot be written: ") + std::strerror(errno));
        rmdir(m_folder.c_str());
        TemporaryNames().erase(m_path);
        m_folder.clear();
        return true;
    }

private:
    bool Refuse(std::string_view why) const {
        Fail(m_name.empty() ? "\"\"" : m_name, why);
        return false;
    }

    std::string m_name;
    std::string m_target;  // the name, or the file that it links to
    std::string m_folder;  // the hidden one, until the file is kept; empty when there is none
    std::string m_path;
};

// `Keep` for each, up to the first that fails.
inline bool KeepAll(std::deque<Output>& outputs) {
    for (Output& output : outputs) {
        if (!output.Keep())
            return false;
    }
    return true;
}
