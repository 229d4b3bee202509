/*
 * Gives a test its own writable copy of the simulated boards' files, and boils ffprobe's listing
 * of an encoded file down to a few values to compare.
 */
#include "support/encoderboard.h"

#include <filesystem>
#include <sstream>

#include "support/datadir.h"
#include "support/locations.h"

SimDataDirectory::SimDataDirectory() {
    Restore();
    SetDataDirectory(Path());
}

void SimDataDirectory::Restore() const {
    using enum std::filesystem::copy_options;
    // Files that a test changed or removed come back, while files that it added stay.
    std::filesystem::copy(BuildPath("sim/data"), Path(), recursive | overwrite_existing);
}

DecodedFile DecodeFile(const std::string& path) {
    const CommandResult probe = RunCommand(
        "ffprobe -v error -of default=noprint_wrappers=1 -show_entries "
        "frame=media_type,pict_type,width,height:frame_side_data=:frame_tags=:stream=codec_name:"
        "stream_side_data= " +
        path);
    EXPECT_EQ(probe.status, 0) << probe.output;

    DecodedFile file;
    std::istringstream lines(probe.output);
    // Frames and streams share one flat listing. Width and height repeat for each picture, so the
    // last ones stay. RunCommand mixes standard error in, so a decoder message lands in the branch
    // for unknown keys and fails the test.
    for (std::string line; std::getline(lines, line);) {
        // Without an equals sign, npos + 1 wraps to 0 and the value is the whole line.
        const std::string value = line.substr(line.find('=') + 1);
        if (line.starts_with("pict_type="))
            file.pictureTypes += value;
        else if (line.starts_with("width="))
            file.width = static_cast<uint32_t>(std::stoul(value));
        else if (line.starts_with("height="))
            file.height = static_cast<uint32_t>(std::stoul(value));
        else if (line.starts_with("media_type="))
            file.audioFrames += value == "audio";
        else if (!line.starts_with("codec_name="))
            ADD_FAILURE() << line;
        else if (value.ends_with("video"))
            file.videoCodec = value;
    }
    return file;
}
