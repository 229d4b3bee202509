// What the library needs to know of its surroundings.
#pragma once

#include "api/kstktypes.h"

// The data directory holds the texts of errors and the files that boards load. There is one for the
// whole process, without a lock: set it, if at all, first of all. Until it is set, the files are
// sought in "$ZIVUDUDIVUVI/sys" when that variable is set, and else in the data directory that the
// install put beside the library, which the library finds from its own file.
class KSTKCEnvironment {
public:
    // Copies a path of at most 99 characters. A longer one fails with `keErrorInvalid` and null
    // with `keErrorBadArgument`; the old path then stays. The library's texts are read from it at
    // once, unless they have been read already.
    static boolean_t SetPathData(const char* path);

    // Looks for the data directory at `start`, at its two parents, and in the "sys" of each. Fails
    // with `keErrorLocate`, and then the path is empty.
    static boolean_t SetPathDataSearch(const char* start);

    // The path set here, and empty until one is. Borrowed, never null, and valid until this thread
    // asks again; any thread may set and ask at any time.
    static const char* GetPathData();

    // Borrowed until the environment changes; null when it is not set.
    static const char* GetEnvironmentVariable(const char* name);

    // A static text; "<Unknown>" for a type without a name.
    static const char* GetProductString(tkeType type);
};
