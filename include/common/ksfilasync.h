// Binary files whose transfers run in the background.
#pragma once

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>

#include "common/kscollab.h"
#include "common/kserror.h"
#include "common/ksfilbin.h"
#include "common/kssemaphore.h"
#include "platform/ksbackgroundio.h"

// Tells an asynchronous file that the host has finished one of its requests.
void Async_FileIOCompletionRoutine(trIORequest* request, int64_t count);

// `Read` and `Write` post a request and return. The buffer is pending until the request completes,
// and must live that long. Requests complete in the order of their posting.
//
// A completion publishes in this order: the error flag, the buffer, the end-of-stream flag, the
// count of requests in progress. So a caller that finds nothing in progress and then no error knows
// that every byte arrived. After a failure every transfer is refused until the file is reopened.
// A read that finds the file shorter than it was is such a failure.
class KSCFileBinaryAsync : public KSCFileBinary, public KSCCollaborator {
public:
    // The most requests that one file has in flight.
    static constexpr uint32_t gknMaxSlots = 16;

    // The request limit that makes a file carry out each request before the posting call returns.
    static constexpr uint32_t gknSynchronous = 1;

    // Sets the request limit of files constructed from now on (0: the host's) and answers the
    // previous one.
    static uint32_t SetMaxRequests(uint32_t limit) { return m_g_uMaxRequests.exchange(limit); }

    KSCFileBinaryAsync() { Init(); }
    explicit KSCFileBinaryAsync(const KSCFileName& name) : KSCFileBinary(name) { Init(); }
    ~KSCFileBinaryAsync() override;

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;
    KSCCollaborator* New() const override;
    KSCCollaborator* Dup() const override { return nullptr; }

    boolean_t EvOpen() override;

    // Cancels the reads and waits for the writes.
    boolean_t EvClose() override;

    // The size at opening, and where the next request goes.
    KSCUINT64 Size() const override { return m_uSizeAtOpen; }
    KSCUINT64 Tell() const override { return m_uPosition; }

    // The size as completed writes have grown it, and the end of the last completed request.
    virtual KSCUINT64 SyncSize() const { return m_uCompletedSize.load(); }
    virtual KSCUINT64 SyncTell() const { return m_uCompletedPosition.load(); }

    // Requests in flight go on. The end includes posted writes, and the range of the position is
    // checked by the next transfer.
    boolean_t Seek(long offset, teFrom from) override;
    boolean_t Seek(const KSCUINT64& position) override;
    boolean_t Rewind() override;

    // Without a free slot they answer TRUE and leave the buffer alone: offer it again later. A
    // buffer whose request fails or is cancelled is no longer pending and otherwise as it was.
    boolean_t Read(KSCBuffer* buffer) override;
    boolean_t Write(KSCBuffer* buffer) override;

    // Post plain memory, which must live until the request completes, and answer `size`. They
    // answer 0 without a free slot, and so does a read that reaches the end of the file.
    int Read(void* data, uint32_t size) override;
    int Write(const void* data, uint32_t size) override;

    // Wait for every request; TRUE when none has failed.
    boolean_t Flush() override { return FlushAsync(); }
    boolean_t FlushAsync();

    boolean_t IsAsync() const override { return TRUE; }
    boolean_t IsAsyncOS() const override { return m_uSlots > gknSynchronous; }

    // Whether a slot is free.
    boolean_t IsAsyncAvailable() const { return m_semaphore.CanAcquire(); }
    void WaitForAsyncAvailable();

    boolean_t IsReadInProgress() const override { return m_uReads > 0; }
    boolean_t IsWriteInProgress() const override { return m_uWrites > 0; }
    boolean_t IsIOInProgress() const override { return IsReadInProgress() || IsWriteInProgress(); }

    void WaitForNextRequest() override;
    void WaitForAllRequests() override;

    // When they return, no request of that kind is left. A write that had begun completes; a read
    // delivers nothing. The position stays where posting has brought it.
    boolean_t CancelPendingIO() { return CancelPendingIO(keAccessReadWrite); }
    boolean_t CancelPendingIO(teAccess access);
    boolean_t CancelPendingReads() { return CancelActiveReadRequests(); }
    boolean_t CancelPendingWrites() { return CancelActiveWriteRequests(); }

protected:
    struct trAIORequest : trIORequest {
        KSCFileBinaryAsync* owner = nullptr;
        KSCBuffer* buffer = nullptr;  // null for plain memory
        uint64_t seeksBefore = 0;
        int64_t count = 0;      // what was moved, once `finished`
        int reason = 0;         // the `errno` of a transfer that failed or fell short
        bool finished = false;  // the host has done with it
        bool urgent = false;    // a cancel waits for it, so it completes out of turn
        bool dropped = false;   // its completion only frees the buffer
    };
    using RequestList = std::list<trAIORequest>;

    int ReadAndWait(void* data, uint32_t size) override;
    int WriteAndWait(const void* data, uint32_t size) override;

    void Init();
    boolean_t PostRequest(const KSCUINT64& position, KSCBuffer* buffer, void* data, uint32_t size,
                          boolean_t write);
    boolean_t ServiceRequests();

    // 0, or the `errno` with which the host refused the request.
    int StartRequest(trAIORequest* request);

    boolean_t CancelActiveReadRequests() { return CancelRequests(false); }
    boolean_t CancelActiveWriteRequests() { return CancelRequests(true); }

    // For one tick of the scheduler.
    static void Sleep();

    // These four need the lock.
    void CompleteRequest(trAIORequest* request, int64_t count);
    void ReturnFromActive(trAIORequest* request, RequestList* list);
    void ReleaseRequest(trAIORequest* request);
    void ReturnToPending(trAIORequest* request) { ReturnFromActive(request, &m_pending); }

    static std::atomic<uint32_t> m_g_uMaxRequests;

    // The arena of the semaphores of all asynchronous files, and the number of those files.
    static void* m_hAsyncIOArena;
    static uint32_t m_uLinksAsyncIoArena;

private:
    friend void Async_FileIOCompletionRoutine(trIORequest* request, int64_t count);

    static uint32_t SlotCount();
    static void* JoinArena();
    static void LeaveArena();

    boolean_t IsReadyFor(teAccess access) { return !HasError() && OpenIfClosed(access); }
    boolean_t PostRead(KSCBuffer* buffer, void* data, uint32_t size);
    boolean_t PostWrite(KSCBuffer* buffer, const void* data, uint32_t size);
    int AwaitLastCount();
    void MoveTo(uint64_t position);
    boolean_t CancelRequests(bool writes);

    // The extra text names the file, and the reason when there is one.
    boolean_t FailAndFlag(teError code, const char* reason = nullptr, KSCCallSite site = {});
    void FailRequest(const trAIORequest& request, int64_t count);

    // These need the lock too.
    int64_t CountDue(const trAIORequest& request) const;
    void CompleteFinishedRequests();
    void CompleteRead(const trAIORequest& request, uint64_t count);
    void CompleteWrite(const trAIORequest& request);
    std::atomic<uint32_t>& InProgress(bool writes) { return writes ? m_uWrites : m_uReads; }

    // The caller's alone.
    const uint32_t m_uSlots = SlotCount();
    uint64_t m_uPosition = 0;
    uint64_t m_uSizeAtOpen = 0;
    uint64_t m_uPostedSize = 0;  // what the size will be when every posted write has completed

    // Changed under the lock. What is atomic is polled without it.
    std::mutex m_lock;
    std::condition_variable m_completed;
    RequestList m_free;
    RequestList m_pending;  // posted and not started, oldest first
    RequestList m_active;   // started and not completed, oldest first; each has a slot
    uint64_t m_uSeeks = 0;
    uint32_t m_uLastCount = 0;  // what the last good request moved
    std::atomic<uint32_t> m_uReads = 0;
    std::atomic<uint32_t> m_uWrites = 0;
    std::atomic<uint64_t> m_uCompletedPosition = 0;
    std::atomic<uint64_t> m_uCompletedSize = 0;

    KSCSemaphore m_semaphore{static_cast<int>(m_uSlots), JoinArena()};
    KSCBackgroundIO m_background{Async_FileIOCompletionRoutine};
};
