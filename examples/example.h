// What every example program needs around its real work.
#pragma once

#include <mpgkit.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string_view>

// Points the library at "sys", the folder with its texts and board files, which lies beside this
// program or above it. Call it before anything else.
inline void FindDataDirectory() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    const fs::path folder = fs::read_symlink("/proc/self/exe", ignored).parent_path();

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
