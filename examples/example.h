// What every example program needs around its real work.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "common/kserror.h"
#include "common/ksfile.h"
#include "common/ksstring.h"

// Points the library at "sys", the folder with its texts and board files, which lies beside this
// program or above it. Call it before anything else.
inline void FindDataDirectory() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    const fs::path folder = fs::read_symlink("/proc/self/exe", ignored).parent_path();

    // The library's paths are short and have no blanks, which the relative one may manage.
    const KSCErrorProbe quiet;
    for (const fs::path& start : {folder, fs::relative(folder.parent_path(), ignored)}) {
        if (kclPathSearch(gkszKCLPathData, start.c_str(), "sys", gkszPathDataMarker, 1))
            return;
    }
}

// Prints the library's error, or `otherwise` when it has recorded none, and answers the exit
// status.
inline int Fail(std::string_view otherwise = "Failed") {
    const KSCError& error = *KSCError::GetGlobalError();
    KSCString message;
    if (error.GetCode() != keErrorNone)
        otherwise = (message << error).Text();
    std::cerr << otherwise << '\n';
    return EXIT_FAILURE;
}

// Prints how the program is called, and answers the exit status.
inline int Usage(std::string_view synopsis) {
    std::cerr << "usage: " << synopsis << '\n';
    return EXIT_FAILURE;
}
