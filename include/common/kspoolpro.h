// The processor that reads and writes buffer pools.
#pragma once

#include <array>
#include <memory>
#include <span>

#include "common/ksbufpool.h"
#include "common/ksfilbin.h"
#include "common/kspro.h"

// It is a reader of the pools in its input slots and the writer of those in its output slots. A
// slot may hold a file too, which feeds an input pool or drains an output pool, one buffer a step.
// The processor owns the files and borrows the pools; destroying a pool detaches it.
class KSCBufferPoolProcessor : public KSCProcessor {
public:
    static constexpr uint32_t gknMaxSlots = 64;  // in each direction
    static constexpr uint32_t gknNotFound = KSCBufferPool::gknNotFound;

    enum teFrom : int32_t {
        keFromCurrent = KSCFile::keFromCurrent,
        keFromBeginning = KSCFile::keFromBeginning,
        keFromEnd = KSCFile::keFromEnd,
    };

    class CIteratorIn;
    class CIteratorOut;

    KSCBufferPoolProcessor() = default;
    ~KSCBufferPoolProcessor() override;
    KSCBufferPoolProcessor(const KSCBufferPoolProcessor&) = delete;
    KSCBufferPoolProcessor& operator=(const KSCBufferPoolProcessor&) = delete;

    boolean_t IsA(teKSClassID id) const override;

    // ---- Slots ----

    // The file may be null. A null pool, a ninth reader or a 65th slot is refused without an error,
    // and the file stays the caller's.
    boolean_t AttachIn(KSCBufferPool* pool, KSCFileBinary* file);

    // The same, but a pool that has a writer is moved here together with that writer's file, and
    // then `file` stays the caller's although the call succeeds. A file that is already one of
    // this processor's, under any of its names, is refused with `keErrorInvalid`.
    boolean_t AttachOut(KSCBufferPool* pool, KSCFileBinary* file);

    // Both delete the slot's file, and an auto-delete pool that nothing is attached to any more.
    // The later slots move down. The processor must not touch the pool's buffers afterwards.
    boolean_t DetachIn(KSCBufferPool* pool);
    boolean_t DetachOut(KSCBufferPool* pool);

    // Hand the pool, its file and its unread data to `target`; a null target detaches. When the
    // target has no room, the file is deleted and the pool is attached to neither.
    boolean_t MoveIn(KSCBufferPoolProcessor* target, KSCBufferPool* pool);
    boolean_t MoveOut(KSCBufferPoolProcessor* target, KSCBufferPool* pool);

    // Delete the slot's file and take this one, unless the pool is not attached.
    void ReplaceFileIn(KSCBufferPool* pool, KSCFileBinary* file);
    void ReplaceFileOut(KSCBufferPool* pool, KSCFileBinary* file);

    boolean_t IsInputFile(KSCBufferPool* pool) const { return m_in.FileOf(pool) != nullptr; }
    boolean_t IsOutputFile(KSCBufferPool* pool) const { return m_out.FileOf(pool) != nullptr; }

    // The pool's slot, or `gknNotFound`. Null finds the first empty slot.
    uint32_t FindInput(KSCBufferPool* pool) const { return m_in.Find(pool); }
    uint32_t FindOutput(KSCBufferPool* pool) const { return m_out.Find(pool); }

    // The slots in use are those from 0 up to the count; any other answers null.
    uint32_t GetInputCount() const { return m_in.Count(); }
    uint32_t GetOutputCount() const { return m_out.Count(); }
    KSCBufferPool* GetInput(uint32_t slot) const { return m_in.Pool(slot); }
    KSCBufferPool* GetOutput(uint32_t slot) const { return m_out.Pool(slot); }
    KSCBufferPool* GetFirstIn() const { return GetInput(0); }
    KSCBufferPool* GetFirstOut() const { return GetOutput(0); }

    // ---- Data ----

    KSCBuffer* GetBufferToFill(KSCBufferPool* pool) { return pool ? pool->In(this) : nullptr; }
    KSCBuffer* GetBufferToEmpty(KSCBufferPool* pool) { return pool ? pool->Out(this) : nullptr; }

    // Reads the input files, and waits for them, until each has ended or filled its pool.
    boolean_t Fill();

    // Of the first input file; 0 without one.
    virtual KSCUINT64 Tell();

    // Each moves every input file and clears every input pool.
    virtual boolean_t Seek(long offset, teFrom from);
    virtual boolean_t Seek(const KSCUINT64& position);
    virtual boolean_t Rewind();

    // ---- Life cycle ----

    // TRUE without pools, and until every pool has ended and is empty and every file is written.
    boolean_t IsMore() override;

    // Called for each buffer of an attached pool when that pool is prepared or unprepared.
    virtual boolean_t EvPrepare(KSCBuffer* buffer);
    virtual boolean_t EvUnprepare(KSCBuffer* buffer);

protected:
    // Opens the files; clears the output pools and the pools that a file feeds.
    boolean_t EvInitialize() override;
    boolean_t EvClose() override;
    boolean_t EvProcess() override;

    // The outputs' share of `IsMore`.
    boolean_t IsMoreOutput();

    // The pool is about to leave this processor or to be reclaimed: stop using its buffers. This
    // one waits for the transfers of the pool's slot files, and an override calls it.
    virtual void EvReleasePool(KSCBufferPool* pool);

private:
    friend class KSCBufferPool;

    struct trSlot {
        KSCBufferPool* pool = nullptr;
        std::unique_ptr<KSCFileBinary> file;
    };

    // The slots of one direction, without gaps.
    class CSlots {
    public:
        uint32_t Count() const { return m_uCount; }
        bool IsFull() const { return m_uCount == gknMaxSlots; }
        std::span<const trSlot> Used() const { return {m_slots.data(), m_uCount}; }
        KSCBufferPool* Pool(uint32_t slot) const {
            return slot < m_uCount ? m_slots[slot].pool : nullptr;
        }

        uint32_t Find(const KSCBufferPool* pool) const;
        bool Holds(const KSCBufferPool* pool) const { return Find(pool) < m_uCount; }
        KSCFileBinary* FileOf(const KSCBufferPool* pool) const;

        void Append(KSCBufferPool* pool, KSCFileBinary* file);
        void ReplaceFile(const KSCBufferPool* pool, KSCFileBinary* file);
        std::unique_ptr<KSCFileBinary> Remove(const KSCBufferPool* pool);

    private:
        std::array<trSlot, gknMaxSlots> m_slots;
        uint32_t m_uCount = 0;
    };

    boolean_t Enlist(const CSlots& slots, KSCBufferPool* pool);
    std::unique_ptr<KSCFileBinary> Leave(CSlots& slots, KSCBufferPool* pool);
    void DropUnusedDependency(KSCBufferPool* pool);
    [[nodiscard]] boolean_t CheckOutputFile(const KSCFileBinary& file) const;

    template <class Move>
    boolean_t MoveInputs(Move move);

    CSlots m_in;
    CSlots m_out;
};

// Goes forward through the pools of one direction. The processor may be null, and must outlive it.
class KSCBufferPoolProcessorIterator : public KSCIterator {
public:
    explicit KSCBufferPoolProcessorIterator(const KSCBufferPoolProcessor& processor)
        : m_pProcessor(&processor) {}
    explicit KSCBufferPoolProcessorIterator(const KSCBufferPoolProcessor* processor)
        : m_pProcessor(processor) {}

    boolean_t Next() override;
    boolean_t Prev() override { return FALSE; }
    void Reset() override { m_uSlot = gknBeforeFirst; }
    boolean_t IsItemAvailable() const override { return Item() != nullptr; }

    // After the last pool it goes on with the first.
    boolean_t NextLoop();

    virtual KSCBufferPool* Item() const = 0;

protected:
    static constexpr uint32_t gknBeforeFirst = 0xFFFFFFFF;

    const KSCBufferPoolProcessor* m_pProcessor;
    uint32_t m_uSlot = gknBeforeFirst;
};

class KSCBufferPoolProcessor::CIteratorIn : public KSCBufferPoolProcessorIterator {
public:
    using KSCBufferPoolProcessorIterator::KSCBufferPoolProcessorIterator;
    KSCBufferPool* Item() const override;
};

class KSCBufferPoolProcessor::CIteratorOut : public KSCBufferPoolProcessorIterator {
public:
    using KSCBufferPoolProcessorIterator::KSCBufferPoolProcessorIterator;
    KSCBufferPool* Item() const override;
};
