/*
 * Runs ffprobe and ffmpeg as commands and turns their output into values that a test can compare.
 * The `index` that ProbeStreams reads for a stream is what FFmpegCopy puts into its `-map`
 * argument, so a test usually probes first and copies afterwards.
 */
#include "support/probe.h"

#include <gtest/gtest.h>

#include <sstream>

std::map<uint32_t, trProbedStream> ProbeStreams(const std::string& path) {
    const CommandResult probe =
        RunCommand("ffprobe -v error -show_entries stream=index,codec_name,id -of csv=p=0 " + path);
    EXPECT_EQ(probe.status, 0) << probe.output;
    std::map<uint32_t, trProbedStream> streams;
    std::istringstream lines(probe.output);
    // "1,mpeg2video,0x1e0,": a line may end in a comma, for side data that is not asked for.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string index, codec, id;
        // A line with fewer than three fields is skipped. Base 16 lets `stoul` take the "0x"
        // prefix, so "0x1e0" becomes key 480. When two streams share an id, the first one listed
        // stays.
        if (std::getline(fields, index, ',') && std::getline(fields, codec, ',') &&
            std::getline(fields, id, ','))
            streams.try_emplace(static_cast<uint32_t>(std::stoul(id, nullptr, 16)),
                                trProbedStream{index, codec});
    }
    return streams;
}

Bytes FFmpegCopy(const std::string& path, const std::string& index) {
    const TempDir folder;
    const CommandResult copied =
        RunCommand("ffmpeg -nostdin -v error -i " + path + " -map 0:" + index +
                   " -c copy -copyinkf -f data " + folder.Path("copy"));
    EXPECT_EQ(copied.status, 0) << copied.output;
    // The result is read before `folder` is destroyed.
    return ReadFile(folder.Path("copy"));
}
