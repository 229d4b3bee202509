/*
 * Follows the continuity counter of each watched PID, to turn away repeated packets and count lost
 * ones. Initialize comes first, then Watch for each PID; packets of other PIDs are admitted
 * unchecked. Follow compares a packet with the counter and payload last kept for its PID. A
 * payload followed in place is only pointed to, so KeepPayloads must copy it before its memory is
 * reused.
 */
#include "common/kscontinuity.h"

#include <algorithm>
#include <utility>

#include "common/ksalloc.h"

bool KSCTransportContinuity::Initialize() {
    if (!m_pPIDs)
        m_pPIDs = kclNew<std::array<trPID, kePIDNull + 1>>();
    if (m_pPIDs)
        m_pPIDs->fill({});
    // The places in the table index this list, so both are emptied together.
    m_kept.clear();
    Reset();
    return m_pPIDs != nullptr;
}

void KSCTransportContinuity::Reset() {
    if (m_pPIDs) {
        // Watched PIDs keep their place, but their loss index returns to 0 because the records are
        // cleared below.
        for (trPID& state : *m_pPIDs)
            state = {gknNoCounter, state.kept, 0};
    }
    for (trKept& kept : m_kept)
        kept = {};
    m_elsewhere.clear();
    m_losses.clear();
}

bool KSCTransportContinuity::Watch(uint32_t pid) {
    if (!m_pPIDs || pid >= kePIDNull)
        return true;
    trPID& state = (*m_pPIDs)[pid];
    if (state.kept != gknNotWatched)
        return true;
    const auto add = [&] {
        m_kept.emplace_back();
        // Reserved here so that Follow can note an in-place payload for each watched PID without
        // allocating.
        m_elsewhere.reserve(m_kept.size());
    };
    if (m_kept.size() >= kePIDNull || !kclTryAlloc(add))
        return false;
    // One more than the index: the first PID watched stores 1 and uses m_kept[0].
    state.kept = static_cast<uint16_t>(m_kept.size());
    return true;
}

bool KSCTransportContinuity::Admit(const trTransportHeader& header,
                                   std::span<const uint8_t> payload, uint64_t offset) {
    return Follow(header, payload, offset, false);
}

void KSCTransportContinuity::KeepPayloads() {
    for (const uint16_t index : m_elsewhere) {
        trKept& kept = m_kept[index];
        // Null when a later payload was copied in directly, which must not be overwritten.
        if (kept.elsewhere)
            std::copy(kept.elsewhere, kept.elsewhere + kept.size, kept.payload.begin());
        kept.elsewhere = nullptr;
    }
    m_elsewhere.clear();
}

bool KSCTransportContinuity::Follow(const trTransportHeader& header,
                                    std::span<const uint8_t> payload, uint64_t offset,
                                    bool inPlace) {
    if (!m_pPIDs || header.pid >= kePIDNull || header.error)
        return true;
    trPID& state = (*m_pPIDs)[header.pid];
    if (state.kept == gknNotWatched)
        return true;
    // The counter stays where it is, but a restart in the adaptation field holds for what follows.
    if (!header.hasPayload) {
        if (header.discontinuity)
            state.counter = gknNoCounter;
        return true;
    }

    payload = payload.first(std::min(payload.size(), size_t{gknTransportPayloadSizeMax}));
    trKept& kept = m_kept[state.kept - 1];
    const uint8_t* lastPayload = kept.elsewhere ? kept.elsewhere : kept.payload.data();
    const uint8_t last = std::exchange(state.counter, static_cast<uint8_t>(header.counter));
    if (last != gknNoCounter && !header.discontinuity) {
        // A repeat needs the same counter, size and bytes.
        if (header.counter == last &&
            std::equal(payload.begin(), payload.end(), lastPayload, lastPayload + kept.size)) {
            ++LossOf(state, header.pid).repeats;
            return false;
        }
        // The same counter with another payload means that a whole cycle of it went missing.
        const uint32_t gap = (header.counter - last - 1) & gknTransportCounterMask;
        // Modulo the counter's range: from 14 to 1 gives 2, for the missing 15 and 0; an unchanged
        // counter gives 15.
        if (gap != 0) {
            trTransportLoss& loss = LossOf(state, header.pid);
            // Tests the count, not whether the record is new, since a repeat may have created it.
            if (loss.lost == 0)
                loss.firstLossAt = offset;
            loss.lost += gap;
        }
    }
    kept.size = static_cast<uint8_t>(payload.size());
    if (!inPlace) {
        kept.elsewhere = nullptr;
        std::copy(payload.begin(), payload.end(), kept.payload.begin());
    } else {
        // There is room for every entry.
        if (!kept.elsewhere)
            m_elsewhere.push_back(static_cast<uint16_t>(state.kept - 1));
        kept.elsewhere = payload.data();
    }
    return true;
}

// Without memory for the record, the count goes to a scratch one, and is not reported.
trTransportLoss& KSCTransportContinuity::LossOf(trPID& state, uint32_t pid) {
    // The reference returned lasts only until another record is added, which may move them all.
    if (state.loss == 0 && kclTryAlloc([&] { m_losses.push_back({pid}); }))
        state.loss = static_cast<uint32_t>(m_losses.size());
    return state.loss != 0 ? m_losses[state.loss - 1] : m_scratch;
}

std::vector<trTransportLoss> KSCTransportContinuity::GetLosses() const {
    std::vector<trTransportLoss> losses;
    if (!kclTryAlloc([&] { losses = m_losses; }))
        return {};
    // Records are made in the order of each PID's first repeat or loss.
    std::sort(losses.begin(), losses.end(),
              [](const auto& one, const auto& other) { return one.pid < other.pid; });
    return losses;
}
