// The pool of buffers through which every stream of the library flows.
#pragma once

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/ksbuffer.h"
#include "common/ksbufqueue.h"
#include "common/kscollab.h"

class KSCBufferPoolProcessor;
class KSCFileBinary;

// A byte stream from one writer to up to eight readers. The writer fills a buffer and marks it
// ready, every reader consumes it at its own pace, and then it returns to the writer. The bytes are
// stored once: further readers get clones, descriptors of their own over the same data.
//
// A pending buffer is in someone else's hands (a file, a parser, a board), and is neither handed
// out nor moved on. Only such a buffer may change on another thread; the pool itself is not locked.
// Moving data never blocks, fails or allocates.
class KSCBufferPool : public KSCCollaborator {
public:
    static constexpr uint32_t gknMaxReaders = 8;
    static constexpr uint32_t gknNotFound = 0xFFFFFFFF;

    KSCBufferPool() = default;

    // Without memory the pool has fewer buffers than asked for.
    KSCBufferPool(uint32_t count, uint32_t size) {
        static_cast<void>(I_KSCBufferPool(count, size));
    }

    // Detaches every processor first.
    ~KSCBufferPool() override;

    KSCBufferPool(const KSCBufferPool&) = delete;
    KSCBufferPool& operator=(const KSCBufferPool&) = delete;

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;

    // Both make a pool without buffers.
    KSCCollaborator* New() const override;
    KSCCollaborator* Dup() const override;

    // ---- Giving it buffers ----

    // Carves `count` buffers of `size` bytes from one page-aligned block of less than 4 GiB. A pool
    // has only one block. A count or size of 0 succeeds and does nothing.
    [[nodiscard]] boolean_t I_KSCBufferPool(uint32_t count, uint32_t size);

    // The pool owns the buffer from now on, even when it fails. A ready buffer goes straight to the
    // readers.
    [[nodiscard]] boolean_t Add(KSCBuffer* buffer);
    [[nodiscard]] boolean_t Add(uint32_t size);

    uint32_t GetBufferCount() const { return static_cast<uint32_t>(m_buffers.size()); }
    KSCUINT64 GetCapacity() const { return m_uCapacity; }

    // ---- Moving data ----

    // The next buffer to fill, or null while none is free. The pool keeps it, and hands out the
    // same one until the writer marks it ready or pending. A null caller is always served; a
    // processor is not when another is the writer.
    KSCBuffer* In(KSCBufferPoolProcessor* writer);

    // The reader's next ready buffer, or null. The pool hands out the same one until the reader
    // empties it or marks it pending. A null caller is reader 0.
    KSCBuffer* Out(KSCBufferPoolProcessor* reader);

    // Whether the reader has marked buffers pending that have not come back yet.
    boolean_t HasPendingOut(KSCBufferPoolProcessor* reader) const;

    // Hands filled buffers to the readers and consumed ones to the writer, both in stream order.
    // `In` and `Out` do this themselves; the counts below are those of the last update.
    void Update() {
        ListInClean();
        ListOutClean();
    }

    // Each moves at most one buffer, as reader 0 or as the anonymous writer. `GetFrom` also keeps
    // the end-of-stream flag: it is set when the file's last byte has arrived, or without a file.
    // Both fail with `keErrorSeek` once the file has reached `KSCFile::gknPositionLimit`.
    [[nodiscard]] virtual boolean_t PutTo(KSCFileBinary* file);
    [[nodiscard]] virtual boolean_t GetFrom(KSCFileBinary* file);

    // One step of the writer and then of each reader, until one fails.
    [[nodiscard]] boolean_t Process();

    // Drops all data and the end of the stream. It takes back pending buffers too, without waiting.
    void Clear();

    // The same, after every attached processor has finished its file transfers with the buffers.
    void Reclaim();

    void Flush() {}

    // Whether any buffer is in someone else's hands.
    boolean_t HasPendingBuffers();

    // ---- How full it is ----

    // Bytes that have reached the readers, and bytes that all of them have given back.
    KSCUINT64 GetBytesIn() const { return m_uBytesIn; }
    KSCUINT64 GetBytesOut() const { return m_uBytesOut; }

    boolean_t IsEmpty() const { return m_uBytesIn == m_uBytesOut; }
    uint32_t GetFullness() const { return static_cast<uint32_t>(m_uBytesIn - m_uBytesOut); }

    // Hundredths of a percent, 0 to 10000. A pool without buffers is full.
    int GetFullnessPercentage() const;

    // The bytes that the writer has yet to fill, those of its pending buffers included.
    uint32_t GetEmptiness() const;

    // The writer has marked its last buffer ready; the readers may still have data to consume.
    boolean_t IsEOS() const { return m_bEOS; }
    void SetEOS(boolean_t ended) { m_bEOS = ended != FALSE; }

    // Ends the stream after the buffer that is being filled, however little that holds.
    void MarkEOS();

    // Ends the stream after the buffers already marked ready. It hands them on first, since an
    // ended stream must not look empty while its last buffer is on the writer's side.
    void EndAfterReady() {
        Update();
        m_bEOS = true;
    }

    // ---- Processors ----

    // Each is the processor's own `AttachIn`, `AttachOut`, `DetachIn` or `DetachOut`. A reader that
    // joins others gets only the data that follows; the first one gets what is waiting.
    [[nodiscard]] boolean_t AttachReader(KSCBufferPoolProcessor* processor);
    [[nodiscard]] boolean_t AttachWriter(KSCBufferPoolProcessor* processor);
    boolean_t DetachReader(KSCBufferPoolProcessor* processor);
    boolean_t DetachWriter(KSCBufferPoolProcessor* processor);

    boolean_t IsAttached() const { return m_pWriter || m_uReaderCount > 0; }
    KSCBufferPoolProcessor* GetWriter() const { return m_pWriter; }
    uint32_t GetReaderCount() const { return m_uReaderCount; }

    // In the order of their arrival; null beyond the last.
    KSCBufferPoolProcessor* GetReader(uint32_t index) const {
        return index < m_uReaderCount ? m_readers[index].processor : nullptr;
    }

    // 0 for null, and for anyone while no reader is attached; `gknNotFound` for a stranger.
    uint32_t FindReader(KSCBufferPoolProcessor* processor) const;

    // A pool made with `new` can be left to the last processor that detaches it.
    boolean_t IsAutoDelete() const { return m_bAutoDelete; }
    void SetAutoDelete(boolean_t autoDelete) { m_bAutoDelete = autoDelete != FALSE; }

    // Show each buffer to the readers and the writer, which may register it with a device.
    // Preparing stops at the first refusal.
    boolean_t Prepare();
    boolean_t Unprepare();
    virtual boolean_t EvPrepare(KSCBuffer* buffer);
    virtual boolean_t EvUnprepare(KSCBuffer* buffer);

protected:
    // `I_KSCBufferPool` on a pool that has no block, recording no error.
    boolean_t Carve(uint32_t count, uint32_t size);

private:
    friend class KSCBufferPoolProcessor;

    // Entry k of `views` is this reader's descriptor of entry k of `m_filled`: that buffer itself,
    // a clone of it, or null when the reader came too late for it.
    struct trReader {
        KSCBufferPoolProcessor* processor = nullptr;
        KSCBufferQueue views;
    };

    struct trFree {
        void operator()(void* block) const { std::free(block); }
    };

    // Without an attached reader there is still the anonymous one.
    uint32_t QueueCount() const { return m_uReaderCount > 0 ? m_uReaderCount : 1; }

    boolean_t MakeRoom(uint32_t buffers, uint32_t readers);
    boolean_t Adopt(std::unique_ptr<KSCBuffer> buffer);

    void ListInClean();
    void ListOutClean();
    void HandToReaders(KSCBuffer* buffer);
    void DropView(KSCBufferQueue& views, const KSCBuffer* buffer);

    template <class Visit>
    boolean_t ForEachBuffer(bool finishOtherQueues, Visit visit);

    // The pool's side of attaching, for `KSCBufferPoolProcessor`.
    boolean_t AddReader(KSCBufferPoolProcessor* processor);
    void RemoveReader(KSCBufferPoolProcessor* processor);
    void ReplaceReader(KSCBufferPoolProcessor* from, KSCBufferPoolProcessor* to);
    trReader& MoveReaderToEnd(KSCBufferPoolProcessor* processor);

    std::unique_ptr<uint8_t, trFree> m_pBlock;
    std::vector<std::unique_ptr<KSCBuffer>> m_buffers;
    std::vector<std::unique_ptr<KSCBuffer>> m_clones;
    uint32_t m_uMostReaders = 1;  // ever; there are clones enough for that many

    KSCBufferQueue m_free;    // the writer's buffers, in the order of filling
    KSCBufferQueue m_filled;  // the readers' buffers, oldest first
    KSCBufferQueue m_spare;   // clones not in use

    KSCBufferPoolProcessor* m_pWriter = nullptr;
    std::array<trReader, gknMaxReaders> m_readers;
    uint32_t m_uReaderCount = 0;

    uint64_t m_uCapacity = 0;
    uint64_t m_uBytesIn = 0;
    uint64_t m_uBytesOut = 0;
    bool m_bEOS = false;
    bool m_bAutoDelete = false;
    bool m_bProcessing = false;
};
