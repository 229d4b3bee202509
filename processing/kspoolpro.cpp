#include "common/kspoolpro.h"

#include <algorithm>

#include "common/kserror.h"
#include "ksfilfeed.h"
#include "platform/ksclock.h"

namespace {

bool HasMore(KSCBufferPool& pool) {
    if (!pool.IsEOS())
        return true;
    pool.Update();
    return !pool.IsEmpty();
}

void DeleteIfAbandoned(KSCBufferPool* pool) {
    if (pool->IsAutoDelete() && !pool->IsAttached())
        delete pool;
}

}  // namespace

// ---- The slots of one direction ----

uint32_t KSCBufferPoolProcessor::CSlots::Find(const KSCBufferPool* pool) const {
    if (!pool)
        return IsFull() ? gknNotFound : m_uCount;
    for (uint32_t slot = 0; slot < m_uCount; ++slot) {
        if (m_slots[slot].pool == pool)
            return slot;
    }
    return gknNotFound;
}

KSCFileBinary* KSCBufferPoolProcessor::CSlots::FileOf(const KSCBufferPool* pool) const {
    return Holds(pool) ? m_slots[Find(pool)].file.get() : nullptr;
}

void KSCBufferPoolProcessor::CSlots::Append(KSCBufferPool* pool, KSCFileBinary* file) {
    m_slots[m_uCount++] = {pool, std::unique_ptr<KSCFileBinary>(file)};
}

void KSCBufferPoolProcessor::CSlots::ReplaceFile(const KSCBufferPool* pool, KSCFileBinary* file) {
    if (!Holds(pool) || FileOf(pool) == file)
        return;
    kclFinishTransfers(FileOf(pool));
    m_slots[Find(pool)].file.reset(file);
}

std::unique_ptr<KSCFileBinary> KSCBufferPoolProcessor::CSlots::Remove(const KSCBufferPool* pool) {
    const auto slot = m_slots.begin() + Find(pool);
    auto file = std::move(slot->file);
    std::move(slot + 1, m_slots.begin() + m_uCount, slot);
    m_slots[--m_uCount] = {};
    return file;
}

// ---- Attaching and detaching ----

KSCBufferPoolProcessor::~KSCBufferPoolProcessor() {
    while (GetFirstIn())
        DetachIn(GetFirstIn());
    while (GetFirstOut())
        DetachOut(GetFirstOut());
}

boolean_t KSCBufferPoolProcessor::IsA(teKSClassID id) const {
    return kclIsA<KSCProcessor>(*this, keClassBufferPoolProcessor, id);
}

// Makes this processor a dependent of the pool when there is a slot for it.
boolean_t KSCBufferPoolProcessor::Enlist(const CSlots& slots, KSCBufferPool* pool) {
    if (!pool || slots.IsFull())
        return FALSE;
    return DependUpon(pool) || kclFail(keErrorNoMemory);
}

// Empties the pool's slot and answers its file.
std::unique_ptr<KSCFileBinary> KSCBufferPoolProcessor::Leave(CSlots& slots, KSCBufferPool* pool) {
    EvReleasePool(pool);
    auto file = slots.Remove(pool);
    DropUnusedDependency(pool);
    return file;
}

// A pool can be an input and an output at once.
void KSCBufferPoolProcessor::DropUnusedDependency(KSCBufferPool* pool) {
    if (!m_in.Holds(pool) && !m_out.Holds(pool))
        CancelDependency(pool);
}

void KSCBufferPoolProcessor::EvReleasePool(KSCBufferPool* pool) {
    kclFinishTransfers(m_in.FileOf(pool));
    kclFinishTransfers(m_out.FileOf(pool));
}

boolean_t KSCBufferPoolProcessor::AttachIn(KSCBufferPool* pool, KSCFileBinary* file) {
    if (!Enlist(m_in, pool))
        return FALSE;
    if (!pool->AddReader(this)) {
        DropUnusedDependency(pool);
        return FALSE;
    }
    m_in.Append(pool, file);
    return TRUE;
}

boolean_t KSCBufferPoolProcessor::AttachOut(KSCBufferPool* pool, KSCFileBinary* file) {
    if (pool && pool->m_pWriter)
        return (!m_out.IsFull() || pool->m_pWriter == this) && pool->m_pWriter->MoveOut(this, pool);

    if (!Enlist(m_out, pool))
        return FALSE;
    if (file && !CheckOutputFile(*file)) {
        DropUnusedDependency(pool);
        return FALSE;
    }
    pool->m_pWriter = this;
    m_out.Append(pool, file);
    return TRUE;
}

// Two outputs into one file would write over each other, and an output into an input file would
// empty it before it is read.
boolean_t KSCBufferPoolProcessor::CheckOutputFile(const KSCFileBinary& file) const {
    for (uint32_t slot = 0; slot < GetOutputCount(); ++slot) {
        const KSCFileBinary* taken = m_out.FileOf(GetOutput(slot));
        if (taken && taken->NamesTheSameFileAs(file))
            return kclFailPrintf(keErrorInvalid, "<%s> is the file of output %u already",
                                 file.Text(), slot + 1);
    }
    for (uint32_t slot = 0; slot < GetInputCount(); ++slot) {
        const KSCFileBinary* taken = m_in.FileOf(GetInput(slot));
        if (taken && taken->NamesTheSameFileAs(file))
            return kclFailPrintf(keErrorInvalid, "<%s> is the file of input %u", file.Text(),
                                 slot + 1);
    }
    return TRUE;
}

boolean_t KSCBufferPoolProcessor::DetachIn(KSCBufferPool* pool) {
    if (!m_in.Holds(pool))
        return FALSE;
    Leave(m_in, pool);
    pool->RemoveReader(this);
    DeleteIfAbandoned(pool);
    return TRUE;
}

boolean_t KSCBufferPoolProcessor::DetachOut(KSCBufferPool* pool) {
    if (!m_out.Holds(pool))
        return FALSE;
    Leave(m_out, pool);
    pool->m_pWriter = nullptr;
    DeleteIfAbandoned(pool);
    return TRUE;
}

boolean_t KSCBufferPoolProcessor::MoveIn(KSCBufferPoolProcessor* target, KSCBufferPool* pool) {
    if (!target)
        return DetachIn(pool);
    if (!m_in.Holds(pool))
        return FALSE;

    auto file = Leave(m_in, pool);
    if (!target->Enlist(target->m_in, pool)) {
        pool->RemoveReader(this);
        return FALSE;
    }
    pool->ReplaceReader(this, target);
    target->m_in.Append(pool, file.release());
    return TRUE;
}

boolean_t KSCBufferPoolProcessor::MoveOut(KSCBufferPoolProcessor* target, KSCBufferPool* pool) {
    if (!target)
        return DetachOut(pool);
    if (!m_out.Holds(pool))
        return FALSE;

    auto file = Leave(m_out, pool);
    pool->m_pWriter = nullptr;
    if (!target->Enlist(target->m_out, pool))
        return FALSE;
    pool->m_pWriter = target;
    target->m_out.Append(pool, file.release());
    return TRUE;
}

void KSCBufferPoolProcessor::ReplaceFileIn(KSCBufferPool* pool, KSCFileBinary* file) {
    m_in.ReplaceFile(pool, file);
}

void KSCBufferPoolProcessor::ReplaceFileOut(KSCBufferPool* pool, KSCFileBinary* file) {
    m_out.ReplaceFile(pool, file);
}

// ---- Data ----

boolean_t KSCBufferPoolProcessor::Fill() {
    for (;;) {
        bool done = true;
        for (const auto& [pool, file] : m_in.Used()) {
            if (!file)
                continue;
            if (!pool->GetFrom(file.get()))
                return FALSE;
            if (pool->IsEOS())
                pool->Flush();
            else if (pool->GetEmptiness() > 0)
                done = false;
        }
        if (done)
            return TRUE;
        KSCHostClock::Get().Sleep({});
    }
}

KSCUINT64 KSCBufferPoolProcessor::Tell() {
    for (const trSlot& slot : m_in.Used()) {
        if (slot.file)
            return slot.file->Tell();
    }
    return 0;
}

template <class Move>
boolean_t KSCBufferPoolProcessor::MoveInputs(Move move) {
    for (const auto& [pool, file] : m_in.Used()) {
        kclFinishTransfers(file.get());
        if (file && !move(*file))
            return FALSE;
        pool->Reclaim();
    }
    return TRUE;
}

boolean_t KSCBufferPoolProcessor::Seek(long offset, teFrom from) {
    return MoveInputs(
        [&](KSCFileBinary& file) { return file.Seek(offset, static_cast<KSCFile::teFrom>(from)); });
}

boolean_t KSCBufferPoolProcessor::Seek(const KSCUINT64& position) {
    return MoveInputs([&](KSCFileBinary& file) { return file.Seek(position); });
}

boolean_t KSCBufferPoolProcessor::Rewind() {
    return Seek(KSCUINT64(0));
}

// ---- Life cycle ----

boolean_t KSCBufferPoolProcessor::IsMore() {
    for (const trSlot& slot : m_in.Used()) {
        if (HasMore(*slot.pool))
            return TRUE;
    }
    return IsMoreOutput() || (m_in.Count() == 0 && m_out.Count() == 0);
}

boolean_t KSCBufferPoolProcessor::IsMoreOutput() {
    for (const auto& [pool, file] : m_out.Used()) {
        // After a failed write there has to be another step, which reports it.
        if (HasMore(*pool) || (file && !kclIsFileFullyWritten(*file)))
            return TRUE;
    }
    return FALSE;
}

boolean_t KSCBufferPoolProcessor::EvPrepare(KSCBuffer*) {
    return TRUE;
}

boolean_t KSCBufferPoolProcessor::EvUnprepare(KSCBuffer*) {
    return TRUE;
}

boolean_t KSCBufferPoolProcessor::EvInitialize() {
    for (const trSlot& slot : m_in.Used()) {
        if (!slot.pool->Prepare())
            return FALSE;
    }
    for (const trSlot& slot : m_out.Used()) {
        slot.pool->Reclaim();
        if (!slot.pool->Prepare())
            return FALSE;
    }
    for (const auto& [pool, file] : m_in.Used()) {
        if (!file)
            continue;
        if (!file->IsOpen() && !file->OpenFor(KSCFile::keAccessRead))
            return FALSE;
        pool->Reclaim();
    }
    for (const trSlot& slot : m_out.Used()) {
        if (slot.file && !slot.file->IsOpen() && !slot.file->OpenFor(KSCFile::keAccessWrite))
            return FALSE;
    }
    return TRUE;
}

boolean_t KSCBufferPoolProcessor::EvClose() {
    KSCFirstError steps;
    for (const CSlots* slots : {&m_out, &m_in}) {
        for (const trSlot& slot : slots->Used())
            steps.Check(!slot.file || slot.file->EvClose());
    }
    for (const CSlots* slots : {&m_in, &m_out}) {
        for (const trSlot& slot : slots->Used())
            steps.Check(slot.pool->Unprepare());
    }
    return steps.Finish();
}

boolean_t KSCBufferPoolProcessor::EvProcess() {
    for (const auto& [pool, file] : m_in.Used()) {
        if (file && !pool->GetFrom(file.get()))
            return FALSE;
    }
    for (const auto& [pool, file] : m_out.Used()) {
        if (file && !pool->PutTo(file.get()))
            return FALSE;
    }
    return TRUE;
}

// ---- Iterators ----

boolean_t KSCBufferPoolProcessorIterator::Next() {
    if (m_uSlot != KSCBufferPoolProcessor::gknMaxSlots)
        ++m_uSlot;
    return IsItemAvailable();
}

boolean_t KSCBufferPoolProcessorIterator::NextLoop() {
    if (Next())
        return TRUE;
    m_uSlot = 0;
    return IsItemAvailable();
}

KSCBufferPool* KSCBufferPoolProcessor::CIteratorIn::Item() const {
    return m_pProcessor ? m_pProcessor->GetInput(m_uSlot) : nullptr;
}

KSCBufferPool* KSCBufferPoolProcessor::CIteratorOut::Item() const {
    return m_pProcessor ? m_pProcessor->GetOutput(m_uSlot) : nullptr;
}
