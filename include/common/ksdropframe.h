// Drop-frame numbering, which keeps time codes at 29.97 frames a second in step with the clock: the
// first two frame numbers of every minute are left out, except in each tenth minute. A frame's
// label is its number among all that hours, minutes, seconds and frames could say; its count is
// its place among the frames themselves.
#pragma once

#include "common/kstypes.h"

inline constexpr uint32_t gknDroppedPerMinute = 2;

// Whether the frame numbers of that second begin at `gknDroppedPerMinute`.
constexpr bool kclIsDroppingSecond(uint32_t minutes, uint32_t seconds) {
    return seconds == 0 && minutes % 10 != 0;
}

// The labels left out before minute `minutes` begins.
constexpr uint64_t kclDroppedBeforeMinute(uint64_t minutes) {
    return gknDroppedPerMinute * (minutes - minutes / 10);
}

// The labels left out before the frame at `count`, with `framesPerSecond` labels a second.
constexpr uint64_t kclDroppedBeforeFrame(uint64_t count, uint32_t framesPerSecond) {
    const uint64_t shortMinute = uint64_t{framesPerSecond} * 60 - gknDroppedPerMinute;
    const uint64_t tenMinutes = 10 * shortMinute + gknDroppedPerMinute;
    const uint64_t rest = count % tenMinutes;
    const uint64_t minutes =
        rest < gknDroppedPerMinute ? 0 : (rest - gknDroppedPerMinute) / shortMinute;
    return kclDroppedBeforeMinute(count / tenMinutes * 10) + gknDroppedPerMinute * minutes;
}
