/*
 * Queues file transfers so that a caller can go on while they run, and settles them in the order
 * they were posted unless they are cancelled. Records move from the free list to the pending list,
 * then to the active list, and back to the free list on completion. One position and size advance
 * when a request is posted, another pair when it completes, so the two differ while work is in
 * flight. A lock guards the lists, and a semaphore limits how many requests are active. Without an
 * asynchronous host, the transfer runs inside the call that posts it.
 */
#include "common/ksfilasync.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "common/ksalloc.h"
#include "common/ksbuffer.h"
#include "common/kserror.h"
#include "common/kssysinfo.h"
#include "platform/ksclock.h"

namespace {

// How many scheduler ticks a request waits for a host that has no room for it.
constexpr uint32_t gknMaxStartRetries = 500;

constinit std::mutex grArenaLock;

teError TransferError(bool write) {
    return write ? keErrorWrite : keErrorRead;
}

template <class Request>
auto Find(std::list<Request>& list, const Request* request) {
    return std::find_if(list.begin(), list.end(),
                        [request](const Request& item) { return &item == request; });
}

}  // namespace

constinit std::atomic<uint32_t> KSCFileBinaryAsync::m_g_uMaxRequests = 0;
constinit void* KSCFileBinaryAsync::m_hAsyncIOArena = nullptr;
constinit uint32_t KSCFileBinaryAsync::m_uLinksAsyncIoArena = 0;

// ---- Construction ----

uint32_t KSCFileBinaryAsync::SlotCount() {
    uint32_t limit = 0;
    if (m_g_uMaxRequests.compare_exchange_strong(limit, KSCSystemInfo::gknMaxAsyncRequests))
        limit = KSCSystemInfo::gknMaxAsyncRequests;
    return std::min(limit, gknMaxSlots);
}

void* KSCFileBinaryAsync::JoinArena() {
    const std::lock_guard lock(grArenaLock);
    if (m_uLinksAsyncIoArena++ == 0)
        m_hAsyncIOArena = &grArenaLock;  // any address that no other arena has
    return m_hAsyncIOArena;
}

void KSCFileBinaryAsync::LeaveArena() {
    const std::lock_guard lock(grArenaLock);
    if (--m_uLinksAsyncIoArena == 0)
        m_hAsyncIOArena = nullptr;
}

void KSCFileBinaryAsync::Init() {
    // Records that are missing for want of memory are asked for again when they are needed.
    kclTryAlloc([this] { m_free.resize(m_uSlots); });
}

KSCFileBinaryAsync::~KSCFileBinaryAsync() {
    KSCFileBinaryAsync::EvClose();
    LeaveArena();
}

boolean_t KSCFileBinaryAsync::IsA(teKSClassID id) const {
    return kclIsA<KSCFileBinary, KSCCollaborator>(*this, id);
}

teKSClassID KSCFileBinaryAsync::GetClassID() const {
    return keClassFileBinaryAsync;
}

KSCCollaborator* KSCFileBinaryAsync::New() const {
    return new (std::nothrow) KSCFileBinaryAsync;
}

// ---- Opening and closing ----

boolean_t KSCFileBinaryAsync::EvOpen() {
    const boolean_t opened = KSCFileBinary::EvOpen();
    m_uSizeAtOpen = opened ? KSCFileBinary::Size() : KSCUINT64{};
    m_uPostedSize = m_uSizeAtOpen;
    m_uCompletedSize = m_uSizeAtOpen;
    m_uPosition = 0;
    m_uCompletedPosition = 0;
    return opened;
}

boolean_t KSCFileBinaryAsync::EvClose() {
    if (!IsOpen())
        return TRUE;

    // Reads are dropped but posted writes are left to finish, and the background stops only once
    // nothing is active. The position and size are then set back to what really completed.
    CancelActiveReadRequests();
    WaitForAllRequests();
    m_background.Stop();
    m_uPosition = m_uCompletedPosition;
    m_uSizeAtOpen = m_uCompletedSize;

    // It fails when a request has, since that set the error flag.
    return KSCFileBinary::EvClose();
}

// ---- Positions ----

boolean_t KSCFileBinaryAsync::Seek(long offset, teFrom from) {
    if (!OpenIfClosed(keAccessRead))
        return FALSE;

    // A position before the start wraps far beyond the limit, and the next transfer refuses it.
    const auto distance = static_cast<uint64_t>(offset);
    // For example, an offset of -10 from position 4 gives 2^64 - 6, which PostRequest turns down.
    // From the beginning, a negative offset fails right here.
    if (from == keFromBeginning && offset >= 0)
        MoveTo(distance);
    else if (from == keFromCurrent)
        MoveTo(m_uPosition + distance);
    else if (from == keFromEnd)
        MoveTo(m_uPostedSize + distance);
    else
        return FailAndFlag(keErrorSeek);
    return TRUE;
}

boolean_t KSCFileBinaryAsync::Seek(const KSCUINT64& position) {
    if (!OpenIfClosed(keAccessRead))
        return FALSE;
    MoveTo(position);
    return TRUE;
}

boolean_t KSCFileBinaryAsync::Rewind() {
    MoveTo(0);
    return TRUE;
}

void KSCFileBinaryAsync::MoveTo(uint64_t position) {
    const std::lock_guard lock(m_lock);
    m_uPosition = position;
    // Counting the seek marks reads posted before it as outdated, so that one of them finishing
    // late cannot set the end-of-stream flag that is cleared here.
    ++m_uSeeks;
    SetEOS(false);
}

// ---- Transfers ----

boolean_t KSCFileBinaryAsync::Read(KSCBuffer* buffer) {
    if (!IsReadyFor(keAccessRead))
        return FALSE;
    if (IsNull())
        return KSCFileBinary::Read(buffer);
    if (!IsAsyncAvailable() || !HasRoom(buffer))
        return TRUE;
    return PostRead(buffer, buffer->Pointer(), buffer->Size());
}

boolean_t KSCFileBinaryAsync::Write(KSCBuffer* buffer) {
    if (!IsReadyFor(keAccessWrite))
        return FALSE;
    if (IsNull())
        return KSCFileBinary::Write(buffer);
    if (!IsAsyncAvailable() || !HasContent(buffer))
        return TRUE;
    return PostWrite(buffer, buffer->Content().data(), buffer->GetFullness());
}

int KSCFileBinaryAsync::Read(void* data, uint32_t size) {
    if (!IsReadyFor(keAccessRead))
        return gknTransferFailed;
    if (IsNull())
        return KSCFileBinary::Read(data, size);
    if (!IsAsyncAvailable() || size == 0)
        return 0;
    if (!data)
        return static_cast<int>(size);
    if (!PostRead(nullptr, data, size))
        return gknTransferFailed;
    return m_uPosition < m_uPostedSize ? static_cast<int>(size) : 0;
}

int KSCFileBinaryAsync::Write(const void* data, uint32_t size) {
    if (!IsReadyFor(keAccessWrite))
        return gknTransferFailed;
    if (IsNull())
        return KSCFileBinary::Write(data, size);
    if (!IsAsyncAvailable() || size == 0)
        return 0;
    return !data || PostWrite(nullptr, data, size) ? static_cast<int>(size) : gknTransferFailed;
}

int KSCFileBinaryAsync::ReadAndWait(void* data, uint32_t size) {
    if (!IsReadyFor(keAccessRead))
        return gknTransferFailed;
    if (IsNull() || size == 0)
        return Read(data, size);
    WaitForAsyncAvailable();
    return PostRead(nullptr, data, size) ? AwaitLastCount() : gknTransferFailed;
}

int KSCFileBinaryAsync::WriteAndWait(const void* data, uint32_t size) {
    if (!IsReadyFor(keAccessWrite))
        return gknTransferFailed;
    if (IsNull() || size == 0)
        return Write(data, size);
    WaitForAsyncAvailable();
    return PostWrite(nullptr, data, size) ? AwaitLastCount() : gknTransferFailed;
}

// Requests complete in posting order, so once all of them are done, the last count belongs to the
// one posted last.
int KSCFileBinaryAsync::AwaitLastCount() {
    return FlushAsync() ? static_cast<int>(m_uLastCount) : gknTransferFailed;
}

boolean_t KSCFileBinaryAsync::PostRead(KSCBuffer* buffer, void* data, uint32_t size) {
    if (!PostRequest(m_uPosition, buffer, data, size, FALSE))
        return FALSE;
    // A read cannot move the position past the posted end, which includes writes still in flight:
    // from 80 with a posted size of 100, a read of 50 leaves it at 100.
    m_uPosition = std::min(m_uPosition + size, m_uPostedSize);
    return TRUE;
}

boolean_t KSCFileBinaryAsync::PostWrite(KSCBuffer* buffer, const void* data, uint32_t size) {
    if (!PostRequest(m_uPosition, buffer, const_cast<void*>(data), size, TRUE))
        return FALSE;
    m_uPosition += size;
    m_uPostedSize = std::max(m_uPostedSize, m_uPosition);
    return TRUE;
}

boolean_t KSCFileBinaryAsync::FailAndFlag(teError code, const char* reason, KSCCallSite site) {
    kclFailFileReason(code, Text(), reason, site);
    SetErrorFlag();
    return FALSE;
}

// ---- Posting and starting ----

boolean_t KSCFileBinaryAsync::PostRequest(const KSCUINT64& position, KSCBuffer* buffer, void* data,
                                          uint32_t size, boolean_t write) {
    if (position >= gknPositionLimit)
        return FailAndFlag(keErrorSeek, gkszPositionLimitReason);
    if (!data || size > INT_MAX)
        return FailAndFlag(TransferError(write));

    {
        const std::lock_guard lock(m_lock);
        if (m_free.empty() && !kclTryAlloc([this] { m_free.emplace_back(); }))
            return FailAndFlag(keErrorNoMemory);

        // The whole record is assigned, so nothing stays from its previous use. The seek count is
        // noted so that completion can tell whether a seek came in between.
        m_free.front() = {
            {GetDescriptor(), write != FALSE, position, data, size}, this, buffer, m_uSeeks};
        if (write)
            Claim(m_free.front(), position, position + size);
        // Splicing relinks the list node without moving it, so pointers to the record stay valid
        // as it changes lists.
        m_pending.splice(m_pending.end(), m_free, m_free.begin());
        ++InProgress(write);
        if (buffer)
            buffer->Dispatch(TRUE);
    }
    return ServiceRequests();
}

boolean_t KSCFileBinaryAsync::ServiceRequests() {
    // Only this thread changes the pending list, and it leaves the list empty.
    for (uint32_t retries = 0; !m_pending.empty();) {
        // A slot is taken before the request becomes active and given back by ReturnFromActive, so
        // this blocks while all slots are in use.
        m_semaphore.Acquire();
        std::unique_lock lock(m_lock);
        m_active.splice(m_active.end(), m_pending, m_pending.begin());
        trAIORequest* request = &m_active.back();
        // The completion routine takes the lock itself, and without an asynchronous host it runs
        // inside StartRequest, so the lock must be open here.
        lock.unlock();

        const int refusal = StartRequest(request);
        if (refusal == 0)
            continue;

        // Only EAGAIN is worth another try: the request goes back, a tick passes and the loop
        // takes it up again, up to 500 times in this call. Any other refusal, or a refused
        // background thread, fails the request with that reason.
        if (refusal == EAGAIN && !m_background.WasThreadRefused() &&
            ++retries <= gknMaxStartRetries) {
            lock.lock();
            ReturnToPending(request);
            lock.unlock();
            Sleep();
            continue;
        }

        lock.lock();
        request->reason = refusal;
        CompleteRequest(request, KSCHostIO::gknFailed);
        return FALSE;
    }

    // In the background a failure belongs to a later call, whenever it happens to come.
    return IsAsyncOS() || !HasError();
}

// Zero means that the request was started, not that it succeeded. The failure of a transfer made
// here reaches the record through the completion routine instead.
int KSCFileBinaryAsync::StartRequest(trAIORequest* request) {
    if (IsAsyncOS())
        return m_background.Submit(request) ? 0 : errno;

    Async_FileIOCompletionRoutine(request, KSCHostIO::Get().Transfer(*request));
    return 0;
}

void KSCFileBinaryAsync::Sleep() {
    KSCHostClock::Get().Sleep(KSCHostClock::gknSchedulerTick);
}

// ---- Completing ----

void Async_FileIOCompletionRoutine(trIORequest* request, int64_t count) {
    auto* record = static_cast<KSCFileBinaryAsync::trAIORequest*>(request);
    KSCFileBinaryAsync* file = record->owner;
    // Read before taking the lock, since later calls may overwrite errno.
    const int reason = errno;
    {
        const std::lock_guard lock(file->m_lock);
        record->count = count;
        record->reason = reason;
        record->finished = true;
        file->CompleteFinishedRequests();
    }
    file->m_completed.notify_all();
}

// Holds back a finished request until the ones ahead of it are done. If B finishes before A, it
// stays active; when A finishes, this walk completes A and then B. Urgent requests, which a
// cancellation marks, need not wait their turn. The caller holds the lock.
void KSCFileBinaryAsync::CompleteFinishedRequests() {
    bool inTurn = true;
    for (auto next = m_active.begin(); next != m_active.end();) {
        // Stepping on first keeps the iterator good, because CompleteRequest moves the node to the
        // free list.
        trAIORequest& request = *next++;
        if (request.finished && (inTurn || request.urgent))
            CompleteRequest(&request, request.count);
        else
            inTurn = false;
    }
}

// Only the known end may cut a read short. A file that has shrunk must not pass for a shorter
// stream.
int64_t KSCFileBinaryAsync::CountDue(const trAIORequest& request) const {
    if (request.write)
        return request.size;
    // With a completed size of 100, a read of 50 from 80 is due 20 bytes, so 20 is whole and 15 is
    // a failure. From 120 the difference is -20 and clamps to 0, so nothing is due.
    const auto toEnd = static_cast<int64_t>(m_uCompletedSize - *request.offset);
    return std::clamp<int64_t>(toEnd, 0, request.size);
}

void KSCFileBinaryAsync::CompleteRequest(trAIORequest* request, int64_t count) {
    const bool failed = count < CountDue(*request);
    if (failed && !request->dropped)
        FailRequest(*request, count);

    // What follows a failed read would reach the stream with a gap before it.
    if (failed || request->dropped || (!request->write && HasError())) {
        // The buffer is handed back with neither MarkReady nor MarkEmpty, so its content does not
        // pass for read or written.
        if (request->buffer)
            request->buffer->Dispatch(FALSE);
    } else if (request->write) {
        CompleteWrite(*request);
    } else {
        CompleteRead(*request, static_cast<uint64_t>(count));
    }
    ReleaseRequest(request);
}

void KSCFileBinaryAsync::FailRequest(const trAIORequest& request, int64_t count) {
    const teError code = TransferError(request.write);
    if (request.reason != 0) {
        kclFailFileErrno(code, Text(), request.reason);
        SetErrorFlag();
    } else {
        FailAndFlag(code, !request.write && count >= 0 ? gkszShrunkReason : nullptr);
    }
}

void KSCFileBinaryAsync::CompleteWrite(const trAIORequest& request) {
    const uint64_t end = *request.offset + request.size;
    m_uLastCount = request.size;
    m_uCompletedPosition = end;
    m_uCompletedSize = std::max(m_uCompletedSize.load(), end);
    if (request.buffer)
        request.buffer->MarkEmpty();
}

void KSCFileBinaryAsync::CompleteRead(const trAIORequest& request, uint64_t count) {
    // Posting stops at the known end. If the file has grown behind our back, every read posted
    // there would deliver the same new bytes.
    const uint64_t start = *request.offset;
    // With a completed size of 100, 50 bytes read from 80 are cut to 20. The inner maximum keeps a
    // start of 120 from getting an end before it, so the count there is 0 and does not wrap.
    const uint64_t end = std::min(start + count, std::max(start, m_uCompletedSize.load()));
    m_uLastCount = static_cast<uint32_t>(end - start);

    if (request.buffer) {
        m_uCompletedPosition = end;
        request.buffer->Full(m_uLastCount);
        request.buffer->MarkReady();
    }
    if (request.seeksBefore == m_uSeeks)
        SetEOS(end >= m_uCompletedSize);
}

void KSCFileBinaryAsync::ReturnFromActive(trAIORequest* request, RequestList* list) {
    list->splice(list->begin(), m_active, Find(m_active, request));
    m_semaphore.Release();
}

void KSCFileBinaryAsync::ReleaseRequest(trAIORequest* request) {
    ReturnFromActive(request, &m_free);
    // The record can still be read after the move, since splicing keeps the node. CancelRequests
    // waits for this count to reach 0.
    --InProgress(request->write);
}

// ---- Waiting ----

boolean_t KSCFileBinaryAsync::FlushAsync() {
    WaitForAllRequests();
    return !HasError();
}

void KSCFileBinaryAsync::WaitForAsyncAvailable() {
    // Takes a slot and gives it straight back: the aim is only to wait until one is free, and
    // ServiceRequests takes its own later.
    if (m_semaphore.Acquire())
        m_semaphore.Release();
    else
        std::perror("KSCSema::Acquire()");
}

void KSCFileBinaryAsync::WaitForNextRequest() {
    std::unique_lock lock(m_lock);
    const size_t inFlight = m_active.size();
    m_completed.wait(lock, [&] { return m_active.empty() || m_active.size() < inFlight; });
}

void KSCFileBinaryAsync::WaitForAllRequests() {
    std::unique_lock lock(m_lock);
    m_completed.wait(lock, [this] { return m_active.empty(); });
}

// ---- Cancelling ----

boolean_t KSCFileBinaryAsync::CancelPendingIO(teAccess access) {
    const bool both = access == keAccessReadWrite;
    const bool writesGone = !(both || access == keAccessWrite) || CancelActiveWriteRequests();
    const bool readsGone = !(both || access == keAccessRead) || CancelActiveReadRequests();
    return writesGone && readsGone;
}

boolean_t KSCFileBinaryAsync::CancelRequests(bool writes) {
    std::unique_lock lock(m_lock);

    // Newest first, so that the writes that still happen leave no hole between them.
    for (auto request = m_active.rbegin(); request != m_active.rend(); ++request) {
        if (request->write != writes)
            continue;
        // Reads are all dropped, even those that still run to their end, while a write that cannot
        // be withdrawn completes as usual. Withdrawn requests are marked finished here, so that
        // the walk below can settle them.
        const bool withdrawn = m_background.Withdraw(&*request);
        request->finished |= withdrawn;
        request->dropped = withdrawn || !writes;
        request->urgent = true;
    }
    CompleteFinishedRequests();
    m_completed.wait(lock, [&] { return InProgress(writes) == 0; });

    // Withdrawn writes no longer count towards the size: if 300 was posted and only 200 completed,
    // the posted size goes back to 200.
    if (writes)
        m_uPostedSize = m_uCompletedSize;
    return TRUE;
}
