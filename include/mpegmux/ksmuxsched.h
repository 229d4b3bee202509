// Decides which stream the next packet belongs to, for every system layer.
#pragma once

#include <algorithm>
#include <span>

#include "mpegmux/ksmuxtrack.h"

// Earliest deadline first, and as early as the buffers allow. A track normally waits until it can
// fill its packet; when its deadline is near it takes a packet for just the rest of its unit.
class KSCMuxScheduler {
public:
    struct trTurn {
        KSCMuxTrack* track = nullptr;  // null when none may send
        uint32_t bytes = 0;            // the most that it may send
    };

    // It borrows the tracks.
    explicit KSCMuxScheduler(std::span<KSCMuxTrack> tracks) : m_tracks(tracks) {}

    std::span<KSCMuxTrack> Tracks() const { return m_tracks; }
    bool IsDone() const;

    // Fixes the times of all units. The first picture shown of every video track comes `avDelay`
    // before the first frame of every audio track, and nothing is decoded before `firstDecode`.
    void Synchronise(tMuxTime avDelay, tMuxTime firstDecode);

    // The longest that one packet keeps the others waiting.
    void SetPacketDuration(tMuxTime duration);

    // Fails when a track is late.
    boolean_t Advance(tMuxTime now);

    // `wanted(track)` is the payload that would fill that track's packet.
    template <class Wanted>
    trTurn Choose(Wanted wanted) const {
        trTurn turn;
        for (KSCMuxTrack& track : m_tracks) {
            if (track.IsDone() || (turn.track && turn.track->Rank() <= track.Rank()))
                continue;
            if (const uint32_t bytes = Grant(track, wanted(track)))
                turn = {&track, bytes};
        }
        return turn;
    }

    // How much of that payload the track may send now; 0 when it is to wait.
    uint32_t Grant(const KSCMuxTrack& track, uint32_t wanted) const;

    // When `Choose` will next find a track, if nothing is sent before.
    template <class Wanted>
    tMuxTime NextTurn(Wanted wanted) const {
        tMuxTime time = gknMuxNever;
        for (const KSCMuxTrack& track : m_tracks) {
            if (!track.IsDone())
                time = std::min(time, GrantTime(track, wanted(track)));
        }
        return time;
    }

private:
    tMuxTime GrantTime(const KSCMuxTrack& track, uint32_t wanted) const;

    std::span<KSCMuxTrack> m_tracks;
    tMuxTime m_nNow = 0;
    tMuxTime m_nUrgency = 0;  // a deadline this close is near
};
