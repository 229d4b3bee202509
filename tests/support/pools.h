// Putting bytes into pools and taking them out, for tests of whatever lies in between.
#pragma once

#include <functional>
#include <initializer_list>
#include <limits>

#include "common/kspoolpro.h"
#include "support/files.h"

inline constexpr size_t gknNoLimit = std::numeric_limits<size_t>::max();

// As the anonymous writer: one ready buffer with these bytes. Fails the test when none is free.
void PutBuffer(KSCBufferPool& pool, const Bytes& bytes);

// As that reader: consumes every ready buffer.
Bytes TakeAll(KSCBufferPool& pool, KSCBufferPoolProcessor* reader = nullptr);

// The pool's writer. Each step delivers one buffer of at most `chunk` bytes, and the last ends the
// stream. Starting it clears the pool.
class PoolFeeder : public KSCBufferPoolProcessor {
public:
    PoolFeeder(KSCBufferPool& pool, Bytes bytes, size_t chunk = gknNoLimit);

    boolean_t IsMore() override { return IsStarted() && !m_bEnded; }
    size_t Fed() const { return m_uFed; }

protected:
    boolean_t EvInitialize() override;
    boolean_t EvProcess() override;

private:
    const Bytes m_bytes;
    const size_t m_uChunk;
    size_t m_uFed = 0;
    bool m_bEnded = false;
};

// A reader of the pool. Each step consumes at most `chunk` bytes of one buffer. Like the library's
// own readers, it stops as soon as it finds no buffer and the end of the stream.
class PoolDrainer : public KSCBufferPoolProcessor {
public:
    explicit PoolDrainer(KSCBufferPool& pool, size_t chunk = gknNoLimit);

    boolean_t IsMore() override { return IsStarted() && !m_bEnded; }

    Bytes bytes;

protected:
    boolean_t EvStart() override;
    boolean_t EvProcess() override;

private:
    const size_t m_uChunk;
    bool m_bEnded = false;
};

// False when a step fails; one that never gets done fails the test as well. It does not yield: a
// simulated board takes thousands of polls to play out, and on a busy core each would cost a time
// slice. The library yields wherever it waits for a thread of its own.
bool RepeatUntil(const std::function<bool()>& step, const std::function<bool()>& done);

using Pipeline = std::initializer_list<KSCProcessor*>;

// Starts the processors, and repeats a step of each in turn.
bool StepUntil(Pipeline pipeline, const std::function<bool()>& done);

// The same until none has more, and then closes them.
bool RunToEnd(Pipeline pipeline);

// Starts the processors and steps each of them `count` times.
bool Step(Pipeline pipeline, int count = 1);
