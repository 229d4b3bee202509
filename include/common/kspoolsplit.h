// Copying one stream into several.
#pragma once

#include <vector>

#include "common/kspoolpro.h"

// Copies its first input pool into every output pool, each with its own buffer size and pace. A
// step serves one output, and an input buffer is released when all of them have its bytes; without
// outputs it is released at once.
//
// A run that could never end fails with `keErrorWrongState`: a step without an input, a start after
// the end without a `Close` in between, and a further input that holds up its writer.
class KSCBufferPoolSplitter : public KSCBufferPoolProcessor {
public:
    ~KSCBufferPoolSplitter() override;

    // Until the input has ended and so has every output, whose readers may still have work to do.
    boolean_t IsMore() override { return !m_bDone || IsFurtherInputStalled(); }

protected:
    boolean_t EvInitialize() override;
    boolean_t EvClose() override;
    boolean_t EvStart() override;
    boolean_t EvProcess() override;
    void EvReleasePool(KSCBufferPool* pool) override;

private:
    // What one output has yet to get of the current input buffer.
    struct trCopy {
        KSCBufferPool* output;
        const uint8_t* source;
        uint32_t remaining;
    };

    bool IsFurtherInputStalled() const;
    boolean_t TakeInput(KSCBufferPool& input);
    boolean_t AdvanceCopy();
    void DropFinishedCopies();
    void ForgetInput();

    KSCBuffer* m_pInput = nullptr;  // null exactly when there are no copies
    std::vector<trCopy> m_copies;
    size_t m_uCursor = 0;
    bool m_bDone = false;
};
