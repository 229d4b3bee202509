// What every example program needs around its real work.
#pragma once

#include <fcntl.h>
#include <mpgkit.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <string_view>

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

// Prints the library's error, or `otherwise` when it has recorded none, and answers the exit
// status.
inline int Fail(std::string_view otherwise = "Failed") {
    const KSTKCError error;
    if (error.GetErrorCode() == keErrorNone) {
        std::cerr << otherwise << '\n';
        return EXIT_FAILURE;
    }
    char message[512];
    char location[128];
    error.GetErrorMessage(message, sizeof message);
    error.GetLocation(location, sizeof location);
    std::cerr << message << '\n' << location << '\n';
    return EXIT_FAILURE;
}

// `Fail` for an error that may not name its file.
inline int FailOn(std::string_view file) {
    std::cerr << file << ": ";
    return Fail();
}

// By the extension; `keStreamNone` for an unknown one.
inline teStreamType TypeOf(const std::filesystem::path& file) {
    const std::map<std::string, teStreamType> types = {
        {".mpv", keStreamVideo},          {".mpa", keStreamAudio},
        {".m1s", keStreamMPEG1System},    {".m2p", keStreamMPEG2Program},
        {".m2t", keStreamMPEG2Transport},
    };
    const auto found = types.find(file.extension());
    return found == types.end() ? keStreamNone : found->second;
}

// Creating an output empties it, so it must not be an input under any name.
inline bool IsSameFile(const char* one, const char* other) {
    std::error_code ignored;
    return std::filesystem::equivalent(one, other, ignored);
}

// Prints how the program is called, and answers the exit status.
inline int Usage(std::string_view synopsis) {
    std::cerr << "usage: " << synopsis << '\n';
    return EXIT_FAILURE;
}
