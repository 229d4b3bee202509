// The multiplexer's way into its output pool.
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "common/kspoolpro.h"

// A packet is written whole: what the pool has no room for waits here.
class KSCMuxSink {
public:
    // It writes to the processor's first output.
    explicit KSCMuxSink(KSCBufferPoolProcessor& writer) : m_writer(writer) {}

    void Put(std::span<const uint8_t> bytes);
    void PutStuffing(size_t count);

    // Room for the next `size` bytes, which `Commit` then puts. It lies in the pool's buffer when
    // they fit there whole and nothing waits, so that they are written where they go; otherwise it
    // is the sink's own. Nothing else may be put in between.
    std::span<uint8_t> Reserve(size_t size) {
        if (uint8_t* const room = RoomInPlace(size)) {
            m_bReservedInPlace = true;
            m_reserved = {room, size};
            return m_reserved;
        }
        return ReserveElsewhere(size);
    }

    void Commit() {
        if (!m_bReservedInPlace) {
            Put(m_reserved);
            return;
        }
        FilledInPlace(m_reserved.size());
    }

    // Puts `size` bytes that `fill(uint8_t* bytes)` writes, as `Reserve` and `Commit` would, but
    // without a note of where they went.
    template <class Fill>
    void PutFilled(size_t size, Fill fill) {
        if (uint8_t* const room = RoomInPlace(size)) {
            fill(room);
            FilledInPlace(size);
            return;
        }
        fill(ReserveElsewhere(size).data());
        Commit();
    }

    // How many more pieces of `size` bytes fit in the buffer in hand. They may be written from
    // `InPlace()` on, and then put with `FilledInPlace`, just as `PutFilled` would put each.
    size_t CountInPlace(size_t size) const {
        return m_pBuffer ? (m_pBuffer->Size() - m_pBuffer->GetFullness()) / size : 0;
    }
    uint8_t* InPlace() const { return m_pBuffer->Pointer() + m_pBuffer->GetFullness(); }
    // The buffer in hand holds `size` more bytes; a full one goes on.
    void FilledInPlace(size_t size) {
        const auto fullness = static_cast<uint32_t>(m_pBuffer->GetFullness() + size);
        m_pBuffer->Full(fullness);
        if (fullness >= m_pBuffer->Size())
            HandOn();
    }

    // Moves on what waits; false while some still does.
    [[nodiscard]] bool Drain() { return m_waiting.empty() || DrainWaiting(); }

    // Forgets the buffer being filled, which the pool may take back between two steps.
    void Pause() { m_pBuffer = nullptr; }

    // Whether a full buffer went to the pool since the last call, for the file to write.
    bool TakeHandedOn() { return std::exchange(m_bHandedOn, false); }

private:
    // Where the next `size` bytes go in the buffer in hand, when they fit there; null otherwise.
    uint8_t* RoomInPlace(size_t size) const {
        if (!m_pBuffer || m_pBuffer->Size() - m_pBuffer->GetFullness() < size)
            return nullptr;
        return m_pBuffer->Pointer() + m_pBuffer->GetFullness();
    }

    bool DrainWaiting();
    std::span<uint8_t> ReserveElsewhere(size_t size);
    void HandOn();
    size_t Store(std::span<const uint8_t> bytes);

    KSCBufferPoolProcessor& m_writer;
    KSCBuffer* m_pBuffer = nullptr;  // null whenever bytes wait, so that one in hand means none do
    std::vector<uint8_t> m_waiting;

    // What `Reserve` gave out, and whether it is in `m_pBuffer`.
    std::span<uint8_t> m_reserved;
    bool m_bReservedInPlace = false;
    bool m_bHandedOn = false;
    std::vector<uint8_t> m_staging;
};
