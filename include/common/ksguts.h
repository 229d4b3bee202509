// The byte stream in memory through which objects are passed to devices.
#pragma once

#include "common/ksbuffer.h"
#include "common/ksstream.h"

// Written completely and then read; nothing may be written after a partial read. `Struct()` is the
// descriptor that a device call carries. No failure is recorded as an error.
class KSCGuts : public KSCStream, public KSCBuffer {
public:
    static constexpr uint32_t gknGrowStep = 1024;

    // These two grow as needed.
    KSCGuts() : KSCGuts(gknGrowStep) {}
    explicit KSCGuts(uint32_t size) : KSCBuffer(size), m_bGrows(true) {}

    // These two never grow. The descriptor is borrowed, with the bytes that it holds.
    KSCGuts(void* memory, uint32_t size, boolean_t owned) : KSCBuffer(memory, size, owned) {}
    explicit KSCGuts(trBuffer* descriptor) : KSCBuffer(descriptor) {}

    // All or nothing; a size of 0 fails.
    boolean_t Put(const void* data, uint32_t size) override;
    boolean_t Get(void* data, uint32_t size) override;

    // Discards the content, ready for writing again.
    boolean_t Rewind() override;

private:
    bool Reserve(uint64_t size);

    bool m_bGrows = false;
};
