// The base of the processors that read an MPEG stream across the buffers of a pool.
#pragma once

#include "common/ksmpgpro.h"
#include "common/ksscanner.h"

// It holds one input buffer at a time, marked pending. Running out of input is no failure: each
// operation keeps what it has, answers "nothing", and goes on from there when it is called again.
class KSCMPEGStreamParser : public KSCMPEGStreamProcessor {
public:
    ~KSCMPEGStreamParser() override;

    // Starts afresh at offset 0 with the input's next buffer. The one in hand is given back unread.
    virtual void Reset();

    // The buffer with the next unread byte, or null while the input has none.
    KSCBuffer* FetchBuffer() { return m_scanner.IsAtEnd() ? FetchNextBuffer() : m_pBuffer; }

    // The same, after giving up whatever is unread of the buffer in hand.
    KSCBuffer* FetchNextBuffer();

    // Answers the bytes copied, which are fewer when the input runs dry.
    uint32_t GetNextBytes(uint8_t* target, uint32_t count);

    // As `KSCScanner::FetchHeader`, through all the input that is ready. The bytes may move when a
    // buffer is fetched.
    const uint8_t* FetchHeader(uint32_t count) {
        const uint8_t* header = m_scanner.FetchHeader(count);
        return header ? header : GatherHeader(count);
    }
    void ResetHeader() { m_scanner.ResetHeader(); }

    // As `KSCScanner::FindStartCode`, through all the input that is ready.
    int32_t FindNextStartCode();

    // Reads `bytes`, those of the stream from `offset` on, again before whatever is unread of the
    // buffer in hand; they end where the unread ones begin. `buffer`, empty and of the parser's
    // own, takes them and is released as an input buffer is. Where the buffer in hand is one that
    // is read again, its unread bytes join them and it goes at once, so `buffer` is no smaller.
    void Replay(KSCBuffer* buffer, std::span<const uint8_t> bytes, uint64_t offset);
    bool IsReplaying() const { return m_bReplaying; }

    // Of the next unread byte.
    uint64_t GetOffset() const { return m_scanner.GetOffset(); }

protected:
    // Fails with `keErrorWrongState` without an input stream.
    boolean_t EvInitialize() override;
    boolean_t EvClose() override;
    void EvReleasePool(KSCBufferPool* pool) override;

    // The parser has finished with the buffer. By default it goes back to the pool at once.
    virtual void EvReleaseBuffer(KSCBuffer* buffer) { buffer->MarkEmpty(); }

    // Called whenever a buffer is wanted and the input has ended.
    virtual void EvEOS() {}

    // The pool that is read: the first input, unless a derived class chooses another.
    KSCBufferPool* GetInputPool() const { return m_pInput; }
    void SetInputPool(KSCBufferPool* pool) { m_pInput = pool; }
    bool IsInputAttached() const { return FindInput(m_pInput) < GetInputCount(); }

    // Its piece is the content of the buffer in hand.
    KSCScanner& Scanner() { return m_scanner; }

private:
    const uint8_t* GatherHeader(uint32_t count);
    void ReleaseBuffer();

    KSCBufferPool* m_pInput = nullptr;
    KSCBuffer* m_pBuffer = nullptr;
    KSCScanner m_scanner;

    // While a buffer is replayed, the input buffer that was in hand, and where its unread bytes
    // begin: in its content, and in the stream.
    KSCBuffer* m_pResumed = nullptr;
    uint32_t m_uResumedAt = 0;
    uint64_t m_uResumedOffset = 0;
    bool m_bReplaying = false;
};
