#include "common/ksos.h"

#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/kserror.h"
#include "common/ksfile.h"

boolean_t kclSystem(const char* command) {
    return std::system(command) != -1 || kclFail(keErrorSystemCall);
}

void kclSystemReboot() {}

boolean_t kclCPUCheck() {
    return TRUE;
}

boolean_t kclPathDataCheck() {
    char marker[gknPathSize];
    if (kclCPUCheck() && kclFileLocate(marker, kclPathDataGet(), gkszPathDataMarker))
        return TRUE;
    return kclFail(keErrorLocate,
                   "Application must set path to data properly (please refer to documentation)");
}

boolean_t kbhit() {
    fd_set input;
    FD_ZERO(&input);
    FD_SET(STDIN_FILENO, &input);
    timeval noWait{};

    const int ready = select(STDIN_FILENO + 1, &input, nullptr, nullptr, &noWait);
    if (ready < 0)
        std::perror("select");
    return ready > 0;
}

int getch() {
    return std::max(kclKeyGet(), 0);
}

int kclKeyGet() {
    constexpr uint8_t lastASCII = 127;

    // One key can send several bytes, of which only the first counts.
    uint8_t bytes[4];
    if (TEMP_FAILURE_RETRY(read(STDIN_FILENO, bytes, sizeof bytes)) <= 0)
        return gknKeyEndOfInput;
    return bytes[0] <= lastASCII ? bytes[0] : 0;
}
