// Byte rings in memory.
#pragma once

#include <memory>

#include "common/ksfifo.h"
#include "common/kstextstream.h"

// Grows when it is full, until it has reached its maximum; the last step may pass it. One thread at
// a time.
class KSCRingBuffer : public KSCInputFIFO, public KSCOutputFIFO {
public:
    // The arguments are those of `Bound`. A ring that got no storage refuses every byte.
    KSCRingBuffer(uint32_t initial, uint32_t maximum, uint32_t grow);

    // Makes sure that the ring has its storage.
    boolean_t I_KSCRingBuffer();

    // Sets the limits of growth, not the size. A step of 0 is an eighth of the way to the maximum.
    void Bound(uint32_t initial, uint32_t maximum, uint32_t grow);

    // Grows by one step; FALSE at the maximum or without memory.
    boolean_t Enlarge();

    // Keeps the size that the ring has grown to.
    void Reset() override;

    uint32_t Size() override { return m_uSize; }
    uint32_t Fullness() override { return m_uFullness; }
    boolean_t IsFull() override { return m_uFullness >= m_uSize; }
    boolean_t IsEmpty() override { return m_uFullness == 0; }

    // Against half of the size at construction, however much the ring has grown.
    boolean_t IsHalf() override { return m_uFullness >= m_uHalf; }

    // Neither records an error. An empty ring gives the byte 0.
    boolean_t Put(uint8_t byte);
    boolean_t Get(uint8_t* byte);

    // Both transfer what they can before they fail, and that stays transferred.
    boolean_t Write(const void* data, uint32_t count) override;
    boolean_t Read(void* data, uint32_t count) override;

    int ReadPartial(void* data, uint32_t count) override;

    boolean_t Contains(uint8_t byte) const;

    // The calls of `Put` and `Write` refused since the last `Reset`.
    uint32_t GetLost() const { return m_uLost; }

private:
    bool Store(const uint8_t* bytes, uint32_t count);
    uint32_t Take(uint8_t* bytes, uint32_t count);
    void Peek(uint8_t* bytes, uint32_t count) const;
    uint32_t IndexAfter(uint32_t count) const;

    std::unique_ptr<uint8_t[]> m_pData;
    uint32_t m_uSize;
    uint32_t m_uHalf;
    uint32_t m_uFullness = 0;
    uint32_t m_uReadIndex = 0;
    uint32_t m_uLost = 0;
    uint32_t m_uMaximumSize = 0;
    uint32_t m_uGrowStep = 0;
};

// A ring that hands out whole lines. It never ends, since more may be written.
class KSCRingBufferText : public KSCIOStreamText, public KSCRingBuffer {
public:
    using KSCIOStreamText::Gets;
    using KSCRingBuffer::KSCRingBuffer;

    boolean_t Putc(char character) override;
    boolean_t Getc(char* character) override;

    // A line with its line feed; what does not fit is dropped. Answers 0 and takes nothing while
    // the ring holds neither a whole line nor `size` characters.
    int Gets(char* buffer, uint32_t size) override;

    boolean_t Flush() override { return TRUE; }
    boolean_t IsEOS() const override { return FALSE; }
    boolean_t IsEOS() override { return FALSE; }
};
