// An independent judge of multiplexed streams. It shares no code with the library: it parses a
// stream from the standards' syntax and replays the decoder's buffer models on it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/files.h"

// Times are 90 kHz ticks since the stream's first clock reference.
struct CheckedStream {
    struct Unit {
        size_t begin = 0;
        size_t mark = 0;  // its picture start code or frame header
        size_t end = 0;
        bool stamped = false;
        double pts = 0;  // when stamped, and of a B picture
        double dts = 0;  // else as a decoder infers it
        bool isB = false;
    };

    // A PES packet, or a packet of a system stream.
    struct Packet {
        size_t begin = 0;  // in the elementary stream
        size_t size = 0;   // with its header; 0 in a transport stream
        bool stamped = false;
        double pts = 0;
        double dts = 0;
    };

    int streamID = 0;
    int streamType = 0;     // from the program map
    size_t bufferSize = 0;  // as the packets announce it
    Bytes data;
    std::vector<Packet> packets;
    std::vector<Unit> units;
};

struct CheckedFile {
    struct Pack {
        size_t offset = 0;
        double scr = 0;
        int muxRate = 0;
        bool hasSystemHeader = false;
    };

    // Faults of syntax and time stamps, and breaches of the buffer models: a line for the first of
    // each kind.
    std::string syntaxFaults;
    std::string modelFaults;

    uint64_t startTime = 0;                // the first clock reference itself
    std::map<int, CheckedStream> streams;  // by stream id, or by PID

    std::vector<Pack> packs;
    bool fixedFlag = false;
    bool cspsFlag = false;

    int pcrPID = 0;
    int programMapPID = 0;
    size_t tableCount = 0;
    double tableGapShortest = 0;  // seconds between two tables on one PID
    double tableGapLongest = 0;
    double lowestRate = 0;  // bit/s between two PCRs
    double highestRate = 0;
};

CheckedFile CheckFile(const Bytes& file);
