// What an encoder board has been told to do at frames that are still to come.
#pragma once

#include <optional>
#include <vector>

#include "common/kstc.h"

class KSCMPEGEncoderSchedule {
public:
    enum teAction : int32_t { keStart, keStop, kePause, keContinue, keMute, keChangeScene };

    struct trEvent {
        teAction action;

        // Zero for at once. A transport command counts its frames at its own rate. The other events
        // come with a nominal rate, and their fields are read at the input's.
        KSCTimecode at{};

        uint32_t mute = 0;  // `encregs::teMute`
    };

    // `keErrorNoMemory` when it cannot.
    boolean_t Add(const trEvent& event);

    void Clear() { m_events.clear(); }
    bool IsEmpty() const { return m_events.empty(); }
    bool Holds(teAction action) const;

    // Removes the earliest event that is due before `frame` is encoded; of several at one frame,
    // the first that was added.
    std::optional<trEvent> TakeDue(uint32_t frame, uint32_t inputFrameRate);

private:
    std::vector<trEvent> m_events;
};
