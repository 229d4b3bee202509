// Decides which stream the next packet belongs to, for every system layer.
#pragma once

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "mpegmux/ksmuxtrack.h"

// Earliest deadline first, and as early as the buffers allow. A track normally waits until it can
// fill its packet; when its deadline is near it takes a packet for just the rest of its unit.
class KSCMuxScheduler {
public:
    struct trTurn {
        KSCMuxTrack* track = nullptr;  // null when none may send
        uint32_t bytes = 0;            // the most that it may send
        size_t index = 0;              // of the track among `Tracks()`
    };

    // It borrows the tracks.
    explicit KSCMuxScheduler(std::span<KSCMuxTrack> tracks)
        : m_tracks(tracks), m_waits(tracks.size()) {}

    std::span<KSCMuxTrack> Tracks() const { return m_tracks; }
    bool IsDone() const;

    // Fixes the times of all units. The first picture shown of every video track comes `avDelay`
    // before the first frame of every audio track, and nothing is decoded before `firstDecode`.
    void Synchronise(tMuxTime avDelay, tMuxTime firstDecode);

    // The longest that one packet keeps the others waiting.
    void SetPacketDuration(tMuxTime duration);

    // Fails when a track is late.
    [[nodiscard]] boolean_t Advance(tMuxTime now) {
        m_nNow = now;
        for (KSCMuxTrack& track : m_tracks) {
            if (!track.IsDone() && !track.Advance(now))
                return FALSE;
        }
        return TRUE;
    }

    // `wanted(track)` is the payload that would fill that track's packet. A `wanted` that also
    // takes the track's index among `Tracks()` is given it, so that a writer finds what it keeps
    // for the track without a search.
    template <class Wanted>
    trTurn Choose(Wanted wanted) {
        trTurn turn;
        Weigh<false>(wanted, turn);
        return turn;
    }

    // As `Advance(now)` and then `Choose(wanted)`, in one pass over the tracks: each is advanced
    // just before it is weighed, which comes to the same, since weighing a track looks at no track
    // after it. Fails, and leaves the turn empty, when a track is late.
    template <class Wanted>
    [[nodiscard]] boolean_t AdvanceAndChoose(tMuxTime now, Wanted wanted, trTurn& turn) {
        m_nNow = now;
        return Weigh<true>(wanted, turn);
    }

    // How much of that payload the track may send now; 0 when it is to wait.
    uint32_t Grant(const KSCMuxTrack& track, uint32_t wanted) const {
        const uint32_t allowed = track.Allowance(wanted);
        if (allowed == wanted)
            return wanted;
        return m_nNow >= track.Deadline() - m_nUrgency && allowed >= track.UnitRest() ? allowed : 0;
    }

    // Until when `Choose` goes on choosing the track at `index`, as things are `now`: it chooses
    // the track for each packet before the time returned, as long as that track is granted the
    // `bytes` that it wants of each, and no other track sends. The time lies before `now` when it
    // may not choose it even now. `wanted(track, index)` is the payload that would fill a track's
    // packet, or nothing where asking for it would change the track's next packet.
    template <class Wanted>
    tMuxTime ChosenAloneUntil(tMuxTime now, size_t index, uint32_t bytes, Wanted wanted) const {
        const KSCMuxTrack& chosen = m_tracks[index];
        if (IsWaiting(m_waits[index], now, chosen, bytes))
            return gknBeforeNow;
        const tMuxTime rank = chosen.Rank();
        // One after the chosen track that ranks no higher is never weighed; any other must be
        // refused without asking, as it is while it waits.
        return RefusedUntil(now, wanted, [&](size_t other, const KSCMuxTrack& track) {
            return other != index && (other < index || rank > track.Rank());
        });
    }

    // Until when `Choose` chooses no track, as things are `now`: for each packet before the time
    // returned every track is refused without being asked, as long as none sends. The time lies
    // before `now` when one may be chosen even now. `wanted` is as for `ChosenAloneUntil`.
    template <class Wanted>
    tMuxTime NoneChosenUntil(tMuxTime now, Wanted wanted) const {
        return RefusedUntil(now, wanted, [](size_t, const KSCMuxTrack&) { return true; });
    }

    // Whether every track but the one at `index` has nothing to leak.
    bool HaveOthersNothingToLeak(size_t index) const {
        for (size_t other = 0; other < m_tracks.size(); ++other) {
            if (other != index && !m_tracks[other].IsDone() && !m_tracks[other].HasNothingToLeak())
                return false;
        }
        return true;
    }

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
    // Chooses as `Choose` says; `advancing`, it advances each track first.
    template <bool advancing, class Wanted>
    boolean_t Weigh(Wanted wanted, trTurn& turn) {
        // `wanted` changes neither the tracks nor their waits, but the compiler cannot tell.
        const std::span<KSCMuxTrack> tracks = m_tracks;
        trWait* const waits = m_waits.data();
        const tMuxTime now = m_nNow;
        turn = {};
        tMuxTime turnRank = 0;  // of `turn.track`, which stays as it was
        for (size_t index = 0; index < tracks.size(); ++index) {
            KSCMuxTrack& track = tracks[index];
            if (track.IsDone())
                continue;
            // A rank stays as it was while the track advances; taken first, it shares the
            // advance's steps.
            const tMuxTime rank = track.Rank();
            if (advancing && !track.Advance(now)) {
                turn = {};
                return FALSE;
            }
            if (turn.track && turnRank <= rank)
                continue;
            uint32_t payload = 0;
            if constexpr (std::is_invocable_v<Wanted, const KSCMuxTrack&, size_t>)
                payload = wanted(track, index);
            else
                payload = wanted(track);
            if (const uint32_t bytes = GrantUnlessWaiting(waits[index], track, payload)) {
                turn = {&track, bytes, index};
                turnRank = rank;
            }
        }
        return TRUE;
    }

    // A track that was refused a payload, and the earliest time that it could have it. It holds
    // while the track's position and the payload it wants stay as they were.
    struct trWait {
        uint64_t position = 0;
        uint32_t wanted = 0;
        tMuxTime until = 0;
    };

    // While a track neither sends nor wants another payload, its buffers only empty and more of its
    // bytes are released as time goes on, so `Grant` cannot say yes before `GrantTime`. Until then
    // a refused track is refused again without asking. A track that goes by its byte count is asked
    // every time, since its grant time is rounded.
    uint32_t GrantUnlessWaiting(trWait& wait, const KSCMuxTrack& track, uint32_t wanted) {
        if (IsWaiting(wait, m_nNow, track, wanted))
            return 0;
        if (const uint32_t bytes = Grant(track, wanted))
            return bytes;
        Wait(wait, track, wanted);
        return 0;
    }

    // Until when each track that `weighed(index, track)` says is weighed is refused without being
    // asked, while it neither sends nor wants another payload, and every track is before its
    // deadline; a time before `now` when one that is weighed may be asked even now.
    template <class Wanted, class Weighed>
    tMuxTime RefusedUntil(tMuxTime now, Wanted wanted, Weighed weighed) const {
        tMuxTime until = gknMuxNever;
        for (size_t index = 0; index < m_tracks.size(); ++index) {
            const KSCMuxTrack& track = m_tracks[index];
            if (track.IsDone())
                continue;
            // After its deadline a track fails to advance.
            until = std::min(until, track.Deadline() + 1);
            if (!weighed(index, track))
                continue;
            const trWait& wait = m_waits[index];
            const std::optional<uint32_t> payload = wanted(track, index);
            if (!payload || !IsWaiting(wait, now, track, *payload))
                return gknBeforeNow;
            until = std::min(until, wait.until);
        }
        return until;
    }
    // What they answer where a track may be asked, or chosen, even now: a time before any other.
    static constexpr tMuxTime gknBeforeNow = std::numeric_limits<tMuxTime>::min();

    static bool IsWaiting(const trWait& wait, tMuxTime now, const KSCMuxTrack& track,
                          uint32_t wanted) {
        return now < wait.until && wait.position == track.Source().Position() &&
               wait.wanted == wanted;
    }
    void Wait(trWait& wait, const KSCMuxTrack& track, uint32_t wanted) const;
    tMuxTime GrantTime(const KSCMuxTrack& track, uint32_t wanted) const;

    std::span<KSCMuxTrack> m_tracks;
    std::vector<trWait> m_waits;  // one for each track; renewed whenever it is refused anew
    tMuxTime m_nNow = 0;
    tMuxTime m_nUrgency = 0;  // a deadline this close is near
};
