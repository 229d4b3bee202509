/*
 * Passes the muxed bytes on to the writer's output buffers in order, filling one buffer at a time.
 * Bytes that find no buffer collect in m_waiting until DrainWaiting can store them, and
 * m_bHandedOn records that a buffer was completed.
 */
#include "mpegmux/ksmuxsink.h"

#include <algorithm>
#include <array>

#include "common/ksmpgsyntax.h"

void KSCMuxSink::Put(std::span<const uint8_t> bytes) {
    // Once bytes wait, new ones must queue behind them, or the stream would get out of order.
    if (m_waiting.empty())
        bytes = bytes.subspan(Store(bytes));
    if (!bytes.empty())
        m_waiting.insert(m_waiting.end(), bytes.begin(), bytes.end());
}

void KSCMuxSink::PutStuffing(size_t count) {
    static constexpr auto stuffing = [] {
        std::array<uint8_t, 512> bytes{};
        bytes.fill(gknStuffingByte);
        return bytes;
    }();
    while (count > 0) {
        const size_t part = std::min(count, stuffing.size());
        Put({stuffing.data(), part});
        count -= part;
    }
}

// Where the buffer in hand has no room, or there is none, or bytes wait.
std::span<uint8_t> KSCMuxSink::ReserveElsewhere(size_t size) {
    if (!m_pBuffer && m_waiting.empty())
        m_pBuffer = m_writer.GetBufferToFill(m_writer.GetFirstOut());
    // Writing in place needs the whole size free in one buffer; otherwise the caller gets the
    // staging area.
    m_bReservedInPlace =
        m_pBuffer && m_waiting.empty() && m_pBuffer->Size() - m_pBuffer->GetFullness() >= size;
    if (m_bReservedInPlace) {
        m_reserved = {m_pBuffer->Pointer() + m_pBuffer->GetFullness(), size};
    } else {
        m_staging.resize(size);
        m_reserved = m_staging;
    }
    return m_reserved;
}

void KSCMuxSink::HandOn() {
    m_pBuffer->MarkReady();
    m_pBuffer = nullptr;
    m_bHandedOn = true;
}

bool KSCMuxSink::DrainWaiting() {
    m_waiting.erase(m_waiting.begin(),
                    m_waiting.begin() + static_cast<ptrdiff_t>(Store(m_waiting)));
    return m_waiting.empty();
}

size_t KSCMuxSink::Store(std::span<const uint8_t> bytes) {
    size_t stored = 0;
    while (stored < bytes.size()) {
        if (!m_pBuffer)
            m_pBuffer = m_writer.GetBufferToFill(m_writer.GetFirstOut());
        // Running out of buffers is no error: the short count tells the caller what is left to
        // keep.
        if (!m_pBuffer)
            break;
        stored += m_pBuffer->CopyFrom(&bytes[stored], static_cast<uint32_t>(bytes.size() - stored));
        if (m_pBuffer->IsReady()) {
            m_pBuffer = nullptr;
            m_bHandedOn = true;
        }
    }
    return stored;
}
