// A driver inside the process that records the calls of a device handler, in place of a board.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/ksdrvmap.h"

// One at a time, since a driver's `open` function takes no argument. It must outlive the handlers
// that are linked to it.
class RecordingDriver {
public:
    struct Call {
        KSCDevice::teIOCtl code;
        _trKCLMessage message;
    };

    RecordingDriver();
    ~RecordingDriver();
    RecordingDriver(const RecordingDriver&) = delete;
    RecordingDriver& operator=(const RecordingDriver&) = delete;

    void Link(KSCDeviceDriverEntry& handler);

    // What happened since the last time: "<" and ">" for the driver's opening and closing, and the
    // low byte of each code in hex, each followed by a blank.
    std::string TakeTrace();

    std::vector<Call> calls;

    // The device's answer to each call; by default 1.
    std::function<int32_t(KSCDevice::teIOCtl, _trKCLMessage&)> answer;

private:
    std::string m_trace;
};
