// Inputs of the multiplexer whose units are given rather than parsed, for tests of its parts.
#pragma once

#include <vector>

#include "mpegmux/ksmuxtrack.h"

inline constexpr uint32_t gknVideoID = 0xE0;
inline constexpr uint32_t gknAudioID = 0xC0;

// Milliseconds in the multiplexer's cycles.
constexpr tMuxTime Ms(double milliseconds) {
    return static_cast<tMuxTime>(milliseconds * gknMuxMillisecond);
}

struct ScriptedUnit {
    uint32_t size = 0;
    tMuxTime dts = 0;
    uint32_t kinds = 0;
};

// `count` units of `size` bytes, one each `period`, the first decoded at `first`.
std::vector<ScriptedUnit> EvenUnits(size_t count, uint32_t size, tMuxTime period, tMuxTime first);

// The byte at `offset` of a scripted track: never 0, so that no start code is among them.
constexpr uint8_t ScriptedByte(uint64_t offset) {
    return static_cast<uint8_t>(1 + offset % 251);
}

// A track over `ScriptedByte`s cut into those units, which are shown when they are decoded. The
// input is finished, so that everything is known from the start, unless `finished` is false: then
// more may follow.
KSCMuxTrack ScriptedTrack(const trMuxFormat& format, const std::vector<ScriptedUnit>& units,
                          uint32_t streamID, uint32_t pid = 0x100, bool finished = true);
