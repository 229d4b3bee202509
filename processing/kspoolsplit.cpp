#include "common/kspoolsplit.h"

#include "common/ksalloc.h"
#include "common/kserror.h"
#include "common/ksmem.h"

KSCBufferPoolSplitter::~KSCBufferPoolSplitter() {
    KSCBufferPoolSplitter::EvClose();
}

boolean_t KSCBufferPoolSplitter::EvInitialize() {
    EvClose();
    if (!kclTryAlloc([&] { m_copies.reserve(gknMaxSlots); }))
        return kclFail(keErrorNoMemory);
    m_bDone = false;
    return KSCBufferPoolProcessor::EvInitialize();
}

boolean_t KSCBufferPoolSplitter::EvClose() {
    ForgetInput();
    return KSCBufferPoolProcessor::EvClose();
}

// The input's writer starts afresh, and the outputs have ended.
boolean_t KSCBufferPoolSplitter::EvStart() {
    if (m_bDone)
        return kclFail(keErrorWrongState, "the split has ended; close it before the next run");
    return KSCBufferPoolProcessor::EvStart();
}

boolean_t KSCBufferPoolSplitter::EvProcess() {
    if (!IsInitialized())
        return kclFail(keErrorWrongState);
    if (m_pInput)
        return AdvanceCopy();
    if (m_bDone && IsFurtherInputStalled())
        return kclFail(keErrorWrongState, "the splitter reads only its first input");
    if (!GetFirstIn())
        return kclFail(keErrorWrongState, "the splitter has no input");
    return TakeInput(*GetFirstIn());
}

bool KSCBufferPoolSplitter::IsFurtherInputStalled() const {
    for (uint32_t slot = 1; slot < GetInputCount(); ++slot) {
        const KSCBufferPool& input = *GetInput(slot);
        if (input.GetWriter() && !input.IsEOS() && input.GetEmptiness() == 0)
            return true;
    }
    return false;
}

void KSCBufferPoolSplitter::EvReleasePool(KSCBufferPool* pool) {
    KSCBufferPoolProcessor::EvReleasePool(pool);
    if (pool == GetFirstIn())
        ForgetInput();
    for (trCopy& copy : m_copies) {
        if (copy.output == pool)
            copy.remaining = 0;
    }
    DropFinishedCopies();
}

boolean_t KSCBufferPoolSplitter::TakeInput(KSCBufferPool& input) {
    KSCBuffer* buffer = GetBufferToEmpty(&input);
    if (!buffer) {
        m_bDone = input.IsEOS();
        for (CIteratorOut outputs(this); m_bDone && outputs.Next();) {
            if (!outputs.Item()->IsEOS())
                outputs.Item()->MarkEOS();
        }
        return TRUE;
    }

    if (!kclMemIsDataReadable(buffer->Pointer(), buffer->GetFullness()))
        return kclFail(keErrorRead);
    m_pInput = buffer;
    m_uCursor = 0;
    for (CIteratorOut outputs(this); outputs.Next();)
        m_copies.push_back({outputs.Item(), buffer->Cursor(), buffer->GetFullness()});
    DropFinishedCopies();
    return TRUE;
}

boolean_t KSCBufferPoolSplitter::AdvanceCopy() {
    trCopy& copy = m_copies[m_uCursor];
    if (KSCBuffer* buffer = copy.output->In(nullptr)) {
        if (buffer->GetFullness() >= buffer->Size())
            return kclFail(keErrorFull);
        if (!kclMemIsDataWritable(buffer->Pointer(), buffer->Size()))
            return kclFail(keErrorWrite);
        const uint32_t count = buffer->CopyFrom(copy.source, copy.remaining);
        copy.source += count;
        copy.remaining -= count;
    }

    // A finished copy goes, which brings the next one under the cursor.
    if (copy.remaining == 0)
        DropFinishedCopies();
    else
        m_uCursor = (m_uCursor + 1) % m_copies.size();
    return TRUE;
}

void KSCBufferPoolSplitter::DropFinishedCopies() {
    std::erase_if(m_copies, [](const trCopy& copy) { return copy.remaining == 0; });
    if (m_uCursor >= m_copies.size())
        m_uCursor = 0;
    if (m_pInput && m_copies.empty()) {
        m_pInput->MarkEmpty();
        m_pInput = nullptr;
    }
}

void KSCBufferPoolSplitter::ForgetInput() {
    m_copies.clear();
    m_pInput = nullptr;
}
