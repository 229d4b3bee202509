#include "mpegmux/ksmuxsched.h"

namespace {

// An open group begins with pictures that are shown before the first one decoded.
tMuxTime FirstPresentation(const KSCMuxTrack& track) {
    tMuxTime first = gknMuxNever;
    for (const trMuxUnit& unit : track.Source().Units())
        first = std::min(first, unit.pts);
    return first;
}

}  // namespace

bool KSCMuxScheduler::IsDone() const {
    return std::all_of(m_tracks.begin(), m_tracks.end(),
                       [](const KSCMuxTrack& track) { return track.IsDone(); });
}

void KSCMuxScheduler::Synchronise(tMuxTime avDelay, tMuxTime firstDecode) {
    tMuxTime earliest = gknMuxNever;
    for (const KSCMuxTrack& track : m_tracks) {
        track.Source().Delay((track.IsVideo() ? 0 : avDelay) - FirstPresentation(track));
        earliest = std::min(earliest, track.Source().Units().front().dts);
    }
    // In whole ticks, so that the first time stamps are exact.
    const tMuxTime delay = (firstDecode - earliest) / gknMuxTick * gknMuxTick;
    for (const KSCMuxTrack& track : m_tracks)
        track.Source().Delay(delay);
}

void KSCMuxScheduler::SetPacketDuration(tMuxTime duration) {
    // A packet that has just begun, and then one of every track.
    m_nUrgency = duration * static_cast<tMuxTime>(1 + m_tracks.size());
    std::fill(m_waits.begin(), m_waits.end(), trWait{});
}

void KSCMuxScheduler::Wait(trWait& wait, const KSCMuxTrack& track, uint32_t wanted) const {
    if (!track.KeepsPace())
        wait = {.position = track.Source().Position(),
                .wanted = wanted,
                .until = GrantTime(track, wanted)};
}

tMuxTime KSCMuxScheduler::GrantTime(const KSCMuxTrack& track, uint32_t wanted) const {
    const tMuxTime urgent =
        std::max(track.Deadline() - m_nUrgency, track.ReadyAt(std::min(wanted, track.UnitRest())));
    return std::min(track.ReadyAt(wanted), urgent);
}
