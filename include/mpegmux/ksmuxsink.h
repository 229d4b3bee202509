// The multiplexer's way into its output pool.
#pragma once

#include <span>
#include <vector>

#include "common/kspoolpro.h"

// A packet is written whole: what the pool has no room for waits here.
class KSCMuxSink {
public:
    // It writes to the processor's first output.
    explicit KSCMuxSink(KSCBufferPoolProcessor& writer) : m_writer(writer) {}

    void Put(std::span<const uint8_t> bytes);
    void PutStuffing(size_t count);

    // Moves on what waits; false while some still does.
    [[nodiscard]] bool Drain();

    // Forgets the buffer being filled, which the pool may take back between two steps.
    void Pause() { m_pBuffer = nullptr; }

private:
    size_t Store(std::span<const uint8_t> bytes);

    KSCBufferPoolProcessor& m_writer;
    KSCBuffer* m_pBuffer = nullptr;
    std::vector<uint8_t> m_waiting;
};
