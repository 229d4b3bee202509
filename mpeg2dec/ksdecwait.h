// How the decoder's driver waits for its board.
#pragma once

#include "common/ksdevice.h"

// Asks `done` at once and then after every scheduler tick, for so long. The time is counted and not
// read from a clock, so a thread that is held up does not lose its patience.
template <class Done>
bool kclPollBoard(uint32_t milliseconds, Done done) {
    while (!done()) {
        if (milliseconds == 0)
            return false;
        milliseconds = KSCDevice::SleepShort(milliseconds);
    }
    return true;
}
