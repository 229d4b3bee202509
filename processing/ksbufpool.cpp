#include "common/ksbufpool.h"

#include <unistd.h>

#include <algorithm>
#include <limits>

#include "common/ksalloc.h"
#include "common/kserror.h"
#include "common/ksnumber.h"
#include "common/kspoolpro.h"
#include "ksfilfeed.h"

namespace {

constexpr uint64_t gknMaxBytes = std::numeric_limits<uint32_t>::max();

// Pending comes first: until it is clear, another thread may be writing the rest.
bool IsAvailable(const KSCBuffer* buffer) {
    return buffer && !buffer->IsPending() && buffer->IsReady();
}

bool IsConsumed(const KSCBuffer* view) {
    return !view || (!view->IsPending() && !view->IsReady());
}

}  // namespace

KSCBufferPool::~KSCBufferPool() {
    m_bAutoDelete = false;
    while (m_uReaderCount > 0)
        DetachReader(GetReader(0));
    DetachWriter(m_pWriter);
}

boolean_t KSCBufferPool::IsA(teKSClassID id) const {
    return kclIsA<KSCCollaborator>(*this, id);
}

teKSClassID KSCBufferPool::GetClassID() const {
    return keClassBufferPool;
}

KSCCollaborator* KSCBufferPool::New() const {
    return new (std::nothrow) KSCBufferPool;
}

KSCCollaborator* KSCBufferPool::Dup() const {
    return KSCBufferPool::New();
}

// ---- Giving it buffers ----

boolean_t KSCBufferPool::I_KSCBufferPool(uint32_t count, uint32_t size) {
    if (m_pBlock && count > 0 && size > 0)
        return kclFail(keErrorWrongState);
    return Carve(count, size) || kclFail(keErrorNoMemory);
}

boolean_t KSCBufferPool::Carve(uint32_t count, uint32_t size) {
    const uint64_t total = uint64_t{count} * size;
    if (total == 0)
        return TRUE;
    if (total > gknMaxBytes)
        return FALSE;

    const auto page = static_cast<uint64_t>(getpagesize());
    const uint64_t pages = (total + page - 1) / page;
    m_pBlock.reset(static_cast<uint8_t*>(std::aligned_alloc(page, pages * page)));
    if (!m_pBlock)
        return FALSE;

    for (uint64_t offset = 0; offset < total; offset += size) {
        if (!Adopt(kclNew<KSCBuffer>(m_pBlock.get() + offset, size, FALSE)))
            return FALSE;
    }
    return TRUE;
}

boolean_t KSCBufferPool::Add(KSCBuffer* buffer) {
    if (!buffer)
        return FALSE;
    return Adopt(std::unique_ptr<KSCBuffer>(buffer)) || kclFail(keErrorNoMemory);
}

boolean_t KSCBufferPool::Add(uint32_t size) {
    auto buffer = kclNew<KSCBuffer>(size);
    if (!buffer || buffer->Size() != size)
        return kclFail(keErrorNoMemory);
    return Add(buffer.release());
}

boolean_t KSCBufferPool::Adopt(std::unique_ptr<KSCBuffer> buffer) {
    KSCBuffer* added = buffer.get();
    if (!added || !MakeRoom(GetBufferCount() + 1, m_uMostReaders) ||
        !kclTryAlloc([&] { m_buffers.push_back(std::move(buffer)); }))
        return FALSE;

    m_uCapacity += added->Size();
    if (IsAvailable(added))
        HandToReaders(added);
    else
        m_free.Add(added);
    return TRUE;
}

// Makes now all the clones and queue slots that can ever be needed, so that `Update` cannot fail.
boolean_t KSCBufferPool::MakeRoom(uint32_t buffers, uint32_t readers) {
    if (!m_free.Reserve(buffers) || !m_filled.Reserve(buffers))
        return FALSE;
    for (uint32_t index = 0; index < readers; ++index) {
        if (!m_readers[index].views.Reserve(buffers))
            return FALSE;
    }

    const uint32_t clones = buffers * (readers - 1);
    if (!m_spare.Reserve(clones))
        return FALSE;
    while (m_clones.size() < clones) {
        auto clone = kclNew<KSCBuffer>();
        if (!clone || !kclTryAlloc([&] { m_clones.push_back(std::move(clone)); }))
            return FALSE;
        m_spare.Add(m_clones.back().get());
    }
    m_uMostReaders = readers;
    return TRUE;
}

// ---- Moving data ----

KSCBuffer* KSCBufferPool::In(KSCBufferPoolProcessor* writer) {
    Update();
    if (m_pWriter && writer && writer != m_pWriter)
        return nullptr;

    for (uint32_t index = 0; index < m_free.Count(); ++index) {
        KSCBuffer* buffer = m_free.NthItem(index);
        // A ready buffer here waits for a pending one before it, and nothing may overtake it.
        if (!buffer->IsPending())
            return buffer->IsReady() ? nullptr : buffer;
    }
    return nullptr;
}

KSCBuffer* KSCBufferPool::Out(KSCBufferPoolProcessor* reader) {
    Update();
    const uint32_t place = FindReader(reader);
    if (place == gknNotFound)
        return nullptr;

    const KSCBufferQueue& views = m_readers[place].views;
    for (uint32_t index = 0; index < views.Count(); ++index) {
        if (IsAvailable(views.NthItem(index)))
            return views.NthItem(index);
    }
    return nullptr;
}

boolean_t KSCBufferPool::HasPendingOut(KSCBufferPoolProcessor* reader) const {
    const uint32_t place = FindReader(reader);
    if (place == gknNotFound)
        return FALSE;

    const KSCBufferQueue& views = m_readers[place].views;
    for (uint32_t index = 0; index < views.Count(); ++index) {
        if (const KSCBuffer* view = views.NthItem(index); view && view->IsPending())
            return TRUE;
    }
    return FALSE;
}

void KSCBufferPool::ListInClean() {
    while (IsAvailable(m_free.Peek()))
        HandToReaders(m_free.Remove());
}

void KSCBufferPool::HandToReaders(KSCBuffer* buffer) {
    m_uBytesIn += buffer->GetFullnessWhenLastReady();
    m_filled.Add(buffer);
    m_readers[0].views.Add(buffer);
    for (uint32_t index = 1; index < m_uReaderCount; ++index) {
        KSCBuffer* clone = m_spare.Remove();
        clone->Clone(buffer);
        m_readers[index].views.Add(clone);
    }
}

void KSCBufferPool::ListOutClean() {
    const uint32_t queues = QueueCount();
    while (!m_filled.IsEmpty()) {
        for (uint32_t index = 0; index < queues; ++index) {
            if (!IsConsumed(m_readers[index].views.Peek()))
                return;
        }

        KSCBuffer* buffer = m_filled.Remove();
        for (uint32_t index = 0; index < queues; ++index)
            DropView(m_readers[index].views, buffer);
        m_uBytesOut += buffer->GetFullnessWhenLastReady();
        // The reader that had the buffer itself may have left before it consumed it.
        buffer->MarkEmpty();
        m_free.Add(buffer);
    }
}

// Removes the head of a reader's queue, which describes `buffer`.
void KSCBufferPool::DropView(KSCBufferQueue& views, const KSCBuffer* buffer) {
    KSCBuffer* view = views.Remove();
    if (view && view != buffer)
        m_spare.Add(view);
}

boolean_t KSCBufferPool::PutTo(KSCFileBinary* file) {
    if (!file)
        return TRUE;
    if (kclWasWriteCutShort(*file))
        return kclFailTransfer(keErrorShortWrite);

    KSCBuffer* buffer = Out(nullptr);
    if (buffer && !(kclCheckStreamWrite(*file) && buffer->PutTo(file)))
        return kclFailTransfer(keErrorWrite);
    return !file->HasError() || kclFailTransfer(keErrorWrite);
}

boolean_t KSCBufferPool::GetFrom(KSCFileBinary* file) {
    if (!file) {
        SetEOS(TRUE);
        return TRUE;
    }

    if (kclIsReadWanted(*file)) {
        KSCBuffer* buffer = In(nullptr);
        if (buffer && !(kclCheckStreamRead(*file) && buffer->GetFrom(file)))
            return kclFailTransfer(keErrorRead);
    }
    if (kclIsFileFullyRead(*file))
        EndAfterReady();
    else
        SetEOS(FALSE);
    return !file->HasError() || kclFailTransfer(keErrorRead);
}

boolean_t KSCBufferPool::Process() {
    if (m_bProcessing)
        return TRUE;

    m_bProcessing = true;
    boolean_t succeeded = !m_pWriter || m_pWriter->Process();
    for (uint32_t index = 0; succeeded && index < m_uReaderCount; ++index)
        succeeded = GetReader(index)->Process();
    m_bProcessing = false;
    return succeeded;
}

void KSCBufferPool::Clear() {
    ForEachBuffer(true, [](KSCBuffer* buffer) {
        buffer->MarkEmpty();
        return TRUE;
    });
    Update();
    m_bEOS = false;
    m_uBytesIn = 0;
    m_uBytesOut = 0;
}

void KSCBufferPool::Reclaim() {
    if (m_pWriter)
        m_pWriter->EvReleasePool(this);
    for (uint32_t index = 0; index < m_uReaderCount; ++index)
        GetReader(index)->EvReleasePool(this);
    Clear();
}

// ---- How full it is ----

int KSCBufferPool::GetFullnessPercentage() const {
    // The helper's coarse arithmetic overshoots for a large pool that is full.
    const auto capacity = static_cast<uint32_t>(m_uCapacity);
    const uint32_t share = kclValues32PercentGet(GetFullness(), capacity);
    return static_cast<int>(std::min<uint32_t>(share, gknPercentFull));
}

uint32_t KSCBufferPool::GetEmptiness() const {
    uint64_t space = 0;
    for (uint32_t index = 0; index < m_free.Count(); ++index) {
        const KSCBuffer* buffer = m_free.NthItem(index);
        if (buffer->IsPending())
            space += buffer->Size();
        else if (!buffer->IsReady())
            space += buffer->Size() - buffer->GetFullness();
    }
    return static_cast<uint32_t>(std::min(space, gknMaxBytes));
}

void KSCBufferPool::MarkEOS() {
    if (KSCBuffer* buffer = In(nullptr))
        buffer->MarkReady();
    EndAfterReady();
}

// ---- Processors ----

boolean_t KSCBufferPool::AttachReader(KSCBufferPoolProcessor* processor) {
    return processor && processor->AttachIn(this, nullptr);
}

boolean_t KSCBufferPool::AttachWriter(KSCBufferPoolProcessor* processor) {
    return processor && processor->AttachOut(this, nullptr);
}

boolean_t KSCBufferPool::DetachReader(KSCBufferPoolProcessor* processor) {
    return processor && processor->DetachIn(this);
}

boolean_t KSCBufferPool::DetachWriter(KSCBufferPoolProcessor* processor) {
    return processor && processor->DetachOut(this);
}

uint32_t KSCBufferPool::FindReader(KSCBufferPoolProcessor* processor) const {
    if (!processor || m_uReaderCount == 0)
        return 0;
    for (uint32_t index = 0; index < m_uReaderCount; ++index) {
        if (m_readers[index].processor == processor)
            return index;
    }
    return gknNotFound;
}

boolean_t KSCBufferPool::AddReader(KSCBufferPoolProcessor* processor) {
    if (m_uReaderCount == gknMaxReaders)
        return FALSE;
    if (!MakeRoom(GetBufferCount(), std::max(m_uMostReaders, m_uReaderCount + 1)))
        return kclFail(keErrorNoMemory);

    // What was filled before now belongs to the earlier readers.
    if (m_uReaderCount > 0)
        Update();
    trReader& reader = m_readers[m_uReaderCount++];
    reader.processor = processor;
    while (reader.views.Count() < m_filled.Count())
        reader.views.Add(nullptr);
    return TRUE;
}

// The other readers keep the very descriptors that they had, since they may be holding them.
void KSCBufferPool::RemoveReader(KSCBufferPoolProcessor* processor) {
    trReader& reader = MoveReaderToEnd(processor);
    reader.processor = nullptr;

    // The last reader's queue passes to the anonymous reader.
    if (--m_uReaderCount == 0)
        return;
    for (uint32_t index = 0; index < m_filled.Count(); ++index)
        DropView(reader.views, m_filled.NthItem(index));
}

void KSCBufferPool::ReplaceReader(KSCBufferPoolProcessor* from, KSCBufferPoolProcessor* to) {
    MoveReaderToEnd(from).processor = to;
}

KSCBufferPool::trReader& KSCBufferPool::MoveReaderToEnd(KSCBufferPoolProcessor* processor) {
    for (uint32_t index = FindReader(processor); index + 1 < m_uReaderCount; ++index) {
        std::swap(m_readers[index].processor, m_readers[index + 1].processor);
        m_readers[index].views.Swap(m_readers[index + 1].views);
    }
    return m_readers[m_uReaderCount - 1];
}

// Visits the writer's buffers, the readers' buffers and each reader's clones. A refusal ends the
// walk through its own queue, or the whole walk.
template <class Visit>
boolean_t KSCBufferPool::ForEachBuffer(bool finishOtherQueues, Visit visit) {
    bool succeeded = true;
    const auto walk = [&](const KSCBufferQueue& queue, bool clonesOnly) {
        bool going = succeeded || finishOtherQueues;
        for (uint32_t index = 0; going && index < queue.Count(); ++index) {
            KSCBuffer* buffer = queue.NthItem(index);
            if (buffer && !(clonesOnly && buffer == m_filled.NthItem(index)))
                going = visit(buffer);
        }
        succeeded = succeeded && going;
    };

    walk(m_free, false);
    walk(m_filled, false);
    for (const trReader& reader : m_readers)
        walk(reader.views, true);
    return succeeded;
}

boolean_t KSCBufferPool::HasPendingBuffers() {
    return !ForEachBuffer(false, [](KSCBuffer* buffer) { return !buffer->IsPending(); });
}

boolean_t KSCBufferPool::Prepare() {
    return ForEachBuffer(false, [this](KSCBuffer* buffer) { return EvPrepare(buffer); });
}

boolean_t KSCBufferPool::Unprepare() {
    return ForEachBuffer(true, [this](KSCBuffer* buffer) { return EvUnprepare(buffer); });
}

boolean_t KSCBufferPool::EvPrepare(KSCBuffer* buffer) {
    for (uint32_t index = 0; index < m_uReaderCount; ++index) {
        if (!GetReader(index)->EvPrepare(buffer))
            return FALSE;
    }
    return !m_pWriter || m_pWriter->EvPrepare(buffer);
}

boolean_t KSCBufferPool::EvUnprepare(KSCBuffer* buffer) {
    KSCFirstError steps;
    for (uint32_t index = 0; index < m_uReaderCount; ++index)
        steps.Check(GetReader(index)->EvUnprepare(buffer));
    if (m_pWriter)
        steps.Check(m_pWriter->EvUnprepare(buffer));
    return steps.Finish();
}
