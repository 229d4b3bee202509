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
        if (m_pBuffer) {
            const uint32_t fullness = m_pBuffer->GetFullness();
            if (m_pBuffer->Size() - fullness >= size) {
                m_bReservedInPlace = true;
                m_reserved = {m_pBuffer->Pointer() + fullness, size};
                return m_reserved;
            }
        }
        return ReserveElsewhere(size);
    }

    void Commit() {
        if (!m_bReservedInPlace) {
            Put(m_reserved);
            return;
        }
        const auto fullness = static_cast<uint32_t>(m_pBuffer->GetFullness() + m_reserved.size());
        m_pBuffer->Full(fullness);
        if (fullness >= m_pBuffer->Size())
            HandOn();
    }

    // Puts `size` bytes that `fill(uint8_t* bytes)` writes, as `Reserve` and `Commit` would, but
    // without a note of where they went.
    template <class Fill>
    void PutFilled(size_t size, Fill fill) {
        if (m_pBuffer) {
            const uint32_t fullness = m_pBuffer->GetFullness();
            if (m_pBuffer->Size() - fullness >= size) {
                fill(m_pBuffer->Pointer() + fullness);
                const auto filled = static_cast<uint32_t>(fullness + size);
                m_pBuffer->Full(filled);
                if (filled >= m_pBuffer->Size())
                    HandOn();
                return;
            }
        }
        fill(ReserveElsewhere(size).data());
        Commit();
    }

    // Moves on what waits; false while some still does.
    [[nodiscard]] bool Drain() { return m_waiting.empty() || DrainWaiting(); }

    // Forgets the buffer being filled, which the pool may take back between two steps.
    void Pause() { m_pBuffer = nullptr; }

    // Whether a full buffer went to the pool since the last call, for the file to write.
    bool TakeHandedOn() { return std::exchange(m_bHandedOn, false); }

private:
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
