// A simulated encoder board on the bus, with the files that load it, and a judge for what it makes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sim/kssimclock.h"
#include "sim/kssimenc.h"
#include "support/files.h"

// The simulated boards' files as the data directory, until the next test starts. They are a copy,
// which a test may damage.
class SimDataDirectory : public TempDir {
public:
    SimDataDirectory();

    // Every file is as the build made it again.
    void Restore() const;
};

// While it lives, time is simulated and the board, made from the arguments, is on the bus. Declare
// it before the encoder. In the end it expects that the host has kept to the board's protocol.
template <class Board = KSCSimEncoderBoard>
struct EncoderBoardRig {
    template <class... Args>
    explicit EncoderBoardRig(Args... args) : board(args...) {}
    ~EncoderBoardRig() { EXPECT_EQ(board.GetViolations(), std::vector<std::string>{}); }

    KSCSimClock clock;
    SimDataDirectory data;
    Board board;
};

// What ffprobe finds when it decodes a whole file.
struct DecodedFile {
    std::string videoCodec;  // "mpeg1video" or "mpeg2video"
    uint32_t width = 0;
    uint32_t height = 0;
    std::string pictureTypes;  // a letter for each picture, in display order
    uint32_t audioFrames = 0;
};

// Fails the test when the decoder reports an error.
DecodedFile DecodeFile(const std::string& path);
