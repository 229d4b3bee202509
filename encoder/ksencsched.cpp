/*
 * Keeps events in the order they were added and hands them out by frame number, one for each call
 * of TakeDue.
 */
#include "common/ksencsched.h"

#include <algorithm>

#include "common/ksalloc.h"
#include "common/kserror.h"

boolean_t KSCMPEGEncoderSchedule::Add(const trEvent& event) {
    return kclTryAlloc([&] { m_events.push_back(event); }) || kclFail(keErrorNoMemory);
}

bool KSCMPEGEncoderSchedule::Holds(teAction action) const {
    return std::ranges::find(m_events, action, &trEvent::action) != m_events.end();
}

std::optional<KSCMPEGEncoderSchedule::trEvent> KSCMPEGEncoderSchedule::TakeDue(
    uint32_t frame, uint32_t inputFrameRate) {
    const auto frameOf = [inputFrameRate](const trEvent& event) {
        KSCTimecode at = event.at;
        // These two actions are timed against the input, the others by the rate in their own time
        // code. The change is made to a copy, so the stored event keeps its rate.
        if (event.action == keMute || event.action == keChangeScene)
            at.SetFrameRate(inputFrameRate);
        return at.GetTotalFrames();
    };
    const auto earliest = std::ranges::min_element(m_events, {}, frameOf);
    if (earliest == m_events.end() || frameOf(*earliest) > frame)
        return std::nullopt;
    // Copied before the erase, which ends the element's life. Of events on the same frame, the one
    // added first goes first.
    const trEvent event = *earliest;
    m_events.erase(earliest);
    return event;
}
