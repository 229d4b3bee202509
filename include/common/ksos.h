// Small calls into the operating system.
#pragma once

#include "common/kstypes.h"

// Runs a shell command. FALSE only when it could not be run: its exit status is ignored.
boolean_t kclSystem(const char* command);

// Does nothing on this platform.
void kclSystemReboot();

// Whether the library can run on this processor, which it always can.
boolean_t kclCPUCheck();

// Whether the marker file of the data directory can be found; if not, an error says what to do.
boolean_t kclPathDataCheck();

// Whether reading standard input would return at once, as it also does at the end of the input.
boolean_t kbhit();

// Waits for a key. A key that is not ASCII, and the end of the input, answer 0.
int getch();

// Like `getch`, but the end of the input, or a failure to read it, answers `gknKeyEndOfInput`.
inline constexpr int gknKeyEndOfInput = -1;
int kclKeyGet();
