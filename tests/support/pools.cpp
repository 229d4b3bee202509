/*
 * Fills and empties buffer pools, and drives processors by stepping them in turn on the calling
 * thread. The feeder marks the end of the stream along with its last bytes, and the drainer is
 * done once it finds neither a buffer nor a stream still open. Loops over a pipeline end when a
 * condition holds, a step fails or patience runs out.
 */
#include "support/pools.h"

#include <algorithm>
#include <chrono>

#include "support/errors.h"

namespace {

constexpr std::chrono::seconds gknPatience{30};

// Stops at the first processor that answers FALSE; those after it are not called in that round.
bool ApplyTo(Pipeline pipeline, boolean_t (KSCProcessor::*operation)()) {
    return std::all_of(pipeline.begin(), pipeline.end(), std::mem_fn(operation));
}

void Consume(KSCBuffer& buffer, size_t limit, Bytes& bytes) {
    // With 30 bytes in the buffer, a limit of 100 takes all 30, and a limit of 4 leaves 26.
    const size_t count = std::min<size_t>(limit, buffer.GetFullness());
    bytes.insert(bytes.end(), buffer.Cursor(), buffer.Cursor() + count);
    buffer.Consume(count);
}

}  // namespace

void PutBuffer(KSCBufferPool& pool, const Bytes& bytes) {
    KSCBuffer* buffer = pool.In(nullptr);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->CopyFrom(bytes.data(), bytes.size()), bytes.size());
    buffer->MarkReady();
}

Bytes TakeAll(KSCBufferPool& pool, KSCBufferPoolProcessor* reader) {
    Bytes bytes;
    while (KSCBuffer* buffer = pool.Out(reader))
        Consume(*buffer, gknNoLimit, bytes);
    return bytes;
}

PoolFeeder::PoolFeeder(KSCBufferPool& pool, Bytes bytes, size_t chunk)
    : m_bytes(std::move(bytes)), m_uChunk(chunk) {
    EXPECT_OK(AttachOut(&pool, nullptr));
}

boolean_t PoolFeeder::EvInitialize() {
    // Back to the first byte, so that initializing again delivers the whole content once more.
    m_uFed = 0;
    m_bEnded = false;
    return KSCBufferPoolProcessor::EvInitialize();
}

boolean_t PoolFeeder::EvProcess() {
    KSCBufferPool* pool = GetFirstOut();
    KSCBuffer* buffer = GetBufferToFill(pool);
    // Finding no free buffer is not a failure: the step delivers nothing, and a later one tries
    // again.
    if (buffer && m_uFed < m_bytes.size()) {
        // Advances by what CopyFrom reports, not by what was asked, so the next step goes on from
        // there.
        m_uFed += buffer->CopyFrom(&m_bytes[m_uFed], std::min(m_uChunk, m_bytes.size() - m_uFed));
        buffer->MarkReady();
    }
    // Empty content meets this on the first step, which ends the stream without delivering a
    // buffer.
    m_bEnded = m_uFed == m_bytes.size();
    if (pool && m_bEnded)
        pool->SetEOS(TRUE);
    return TRUE;
}

PoolDrainer::PoolDrainer(KSCBufferPool& pool, size_t chunk) : m_uChunk(chunk) {
    EXPECT_OK(AttachIn(&pool, nullptr));
}

boolean_t PoolDrainer::EvStart() {
    m_bEnded = false;
    return TRUE;
}

boolean_t PoolDrainer::EvProcess() {
    KSCBufferPool* pool = GetFirstIn();
    // The end of the stream is looked at only when no buffer is found, so bytes still waiting are
    // consumed first.
    if (KSCBuffer* buffer = GetBufferToEmpty(pool))
        Consume(*buffer, m_uChunk, bytes);
    else
        m_bEnded = !pool || pool->IsEOS();
    return TRUE;
}

bool RepeatUntil(const std::function<bool()>& step, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + gknPatience;
    while (!done()) {
        if (!step())
            return false;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "The pipeline hangs";
            return false;
        }
    }
    return true;
}

bool StepUntil(Pipeline pipeline, const std::function<bool()>& done) {
    return ApplyTo(pipeline, &KSCProcessor::Start) &&
           RepeatUntil([&] { return ApplyTo(pipeline, &KSCProcessor::Process); }, done);
}

bool RunToEnd(Pipeline pipeline) {
    const auto ended = [&] {
        return std::none_of(pipeline.begin(), pipeline.end(), std::mem_fn(&KSCProcessor::IsMore));
    };
    // Close is reached only when every step succeeded.
    return StepUntil(pipeline, ended) && ApplyTo(pipeline, &KSCProcessor::Close);
}

bool Step(Pipeline pipeline, int count) {
    // With a count of 2 the condition sees 2, 1 and 0, with a step after each of the first two.
    // This relies on RepeatUntil asking exactly once before each round.
    return StepUntil(pipeline, [&] { return count-- == 0; });
}
