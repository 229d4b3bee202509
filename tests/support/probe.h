// What ffprobe and ffmpeg, as outside judges, find in a multiplex.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "support/files.h"

struct trProbedStream {
    std::string index;  // ffprobe's, as ffmpeg's -map takes it
    std::string codec;  // as ffprobe names it: "mpeg2video", "mp2", "h264"
};

// The streams that ffprobe lists, by the id that it gives them: the PID in a transport stream,
// 0x100 more than the stream id in others. A failure of ffprobe fails the test.
std::map<uint32_t, trProbedStream> ProbeStreams(const std::string& path);

// The bytes of the stream of that index as ffmpeg copies them out.
Bytes FFmpegCopy(const std::string& path, const std::string& index);
