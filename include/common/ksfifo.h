// The two ends of a byte FIFO, whether it is a board's or a ring in memory. Sizes are in bytes.
// Nothing is const, since asking a board about its FIFO may change what the driver knows of it.
#pragma once

#include "common/kstypes.h"

class KSCInputFIFO {
public:
    virtual ~KSCInputFIFO() = default;

    // Discards the content.
    virtual void Reset() = 0;

    // TRUE when the producer has ended and nothing more will come.
    virtual boolean_t IsEOS() { return FALSE; }

    virtual uint32_t Size() = 0;
    virtual uint32_t Fullness() = 0;
    virtual boolean_t IsFull() = 0;
    virtual boolean_t IsHalf() = 0;
    virtual boolean_t IsEmpty() = 0;

    // Takes exactly `count` bytes, or fails.
    virtual boolean_t Read(void* data, uint32_t count) = 0;

    // Takes up to `count` bytes and answers how many, or -1 on an error.
    virtual int ReadPartial(void* data, uint32_t count) = 0;
};

class KSCOutputFIFO {
public:
    virtual ~KSCOutputFIFO() = default;

    // Discards the content.
    virtual void Reset() = 0;

    virtual uint32_t Size() = 0;
    virtual uint32_t Fullness() = 0;
    virtual boolean_t IsFull() = 0;
    virtual boolean_t IsHalf() = 0;
    virtual boolean_t IsEmpty() = 0;

    // Stores all `count` bytes, or fails.
    virtual boolean_t Write(const void* data, uint32_t count) = 0;
};
