// The buffer in which all stream data travels.
#pragma once

#include <atomic>
#include <span>

#include "common/ksclassid.h"
#include "common/kstypes.h"

class KSCFileBinary;
class KSCFileName;

// A buffer is first filled, from the start of its area. `MarkReady` then hands it to a reader, who
// consumes it from the front until it is empty again. Callers keep the data within the area.
//
// Only the pending flag is safe for two threads. Whoever finishes with a pending buffer clears the
// flag last, so ask `IsPending` first and look at the rest only when it answers FALSE.
class KSCBuffer {
public:
    // The state of a buffer, as a plain record that pools, files and device calls can share.
    struct trBuffer {
        uint8_t* data;
        uint32_t size;
        uint32_t fullness;  // filling: the bytes written; ready: the bytes left from `offset` on
        uint32_t fullnessWhenLastReady;
        uint32_t offset;   // ready: the next byte to read; filling: the cursor of `More`
        uint32_t address;  // a tag that travels with the data
        boolean_t ready;
        boolean_t ownsData;  // it came from `kclMemAlignAlloc` and goes with the descriptor
        boolean_t pending;   // a file, a parser or a board has the buffer
    };

    // The argument size by which a device call says that it carries a `trBuffer`. It is a tag of
    // the protocol and not the size of the record.
    static constexpr uint32_t gknDescriptorTag = 36;

    KSCBuffer() { Init(nullptr, 0, FALSE); }
    KSCBuffer(void* data, uint32_t size, boolean_t owns) { Init(data, size, owns); }

    // Without memory the data pointer is null and the size 0.
    explicit KSCBuffer(uint32_t size);

    // Borrows the descriptor and its data. Without a descriptor a buffer reads as empty.
    explicit KSCBuffer(trBuffer* descriptor) { Struct(descriptor); }

    KSCBuffer(const KSCBuffer& other) { Copy(other); }
    KSCBuffer& operator=(const KSCBuffer& other);
    virtual ~KSCBuffer() { Struct(nullptr); }

    virtual teKSClassID GetClassID() const;
    virtual boolean_t IsA(teKSClassID id) const;

    // ---- The descriptor and the data area ----

    // Starts afresh with a descriptor of its own.
    void Init(void* data, uint32_t size, boolean_t owns);

    // Null when there is none.
    trBuffer* Struct() const { return m_bHasDescriptor ? m_pDescriptor : nullptr; }

    // Gives up its own descriptor with the data that it owns, and borrows this one, if any.
    void Struct(trBuffer* descriptor);

    // Frees the data that it owns. Fullness, offset, address and flags stay.
    void SetPointerAndSize(void* data, uint32_t size, boolean_t owns);

    // Keeps the state and what fits of the data. Without memory: FALSE, and nothing has changed.
    boolean_t Resize(uint32_t size);

    static void* Alloc(uint32_t size);
    static void Dealloc(void* data, uint32_t size);

    // Each leaves the descriptor without data, which it frees if the descriptor owns it.
    static void Dealloc(trBuffer* descriptor);
    void Dealloc() { Dealloc(Struct()); }

    // Takes the source's state and what fits of its data, and is not pending. Null resets.
    void Copy(const trBuffer* source);

    // The same, into a new area when the sizes differ.
    void Copy(const KSCBuffer& other);

    // Takes the other's whole state and borrows its data.
    void Clone(const KSCBuffer* other);

    // ---- The state of the data ----

    uint8_t* Pointer() const { return m_pDescriptor->data; }
    uint8_t* Cursor() const { return Pointer() + Offset(); }

    // The valid bytes, in either phase.
    std::span<uint8_t> Content() const { return {IsReady() ? Cursor() : Pointer(), GetFullness()}; }

    // 0 outside the area.
    uint8_t operator[](uint32_t index) const {
        return Pointer() && index < Size() ? Pointer()[index] : 0;
    }

    uint32_t Size() const { return m_pDescriptor->size; }

    // Makes the area look smaller for one transfer; the caller then puts the true size back.
    void Size(uint32_t size) { m_pDescriptor->size = size; }

    uint32_t GetFullness() const { return m_pDescriptor->fullness; }
    uint32_t GetFullnessWhenLastReady() const { return m_pDescriptor->fullnessWhenLastReady; }
    void Full(uint32_t fullness) { m_pDescriptor->fullness = fullness; }

    uint32_t Offset() const { return m_pDescriptor->offset; }
    void Offset(uint32_t offset) { m_pDescriptor->offset = offset; }
    void Advance(uint32_t count) { m_pDescriptor->offset += count; }

    uint32_t Address() const { return m_pDescriptor->address; }
    void Address(uint32_t address) { m_pDescriptor->address = address; }
    void AddressAdd(uint32_t delta) { m_pDescriptor->address += delta; }

    boolean_t IsReady() const { return m_pDescriptor->ready; }

    boolean_t IsPending() const { return PendingFlag().load(std::memory_order_acquire); }
    void Dispatch(boolean_t pending) { PendingFlag().store(pending, std::memory_order_release); }

    // `count` bytes were written at the cursor, or read from it.
    void More(uint32_t count) {
        Advance(count);
        m_pDescriptor->fullness += count;
    }
    void Less(uint32_t count) {
        Advance(count);
        m_pDescriptor->fullness -= count;
    }

    // Like `Less`, but the last byte empties the buffer.
    void Consume(uint32_t count) {
        if (count < GetFullness())
            Less(count);
        else
            MarkEmpty();
    }

    // Both end the pending state. A buffer without data never becomes ready.
    void MarkEmpty() {
        Full(0);
        Offset(0);
        m_pDescriptor->ready = FALSE;
        Dispatch(FALSE);
    }
    void MarkReady() {
        m_pDescriptor->fullnessWhenLastReady = GetFullness();
        Offset(0);
        m_pDescriptor->ready = GetFullness() != 0;
        Dispatch(FALSE);
    }

    // `MarkEmpty`, and the address becomes 0.
    void Reset() {
        Address(0);
        MarkEmpty();
    }

    // Zeroes the whole area and leaves the state alone.
    void Clear();

    // ---- Moving bytes ----

    // Appends what fits and answers how much that was. A full buffer becomes ready.
    uint32_t CopyFrom(const uint8_t* source, uint32_t count);

    // Consumes as much as the target's `CopyFrom` takes, and answers how much that was.
    uint32_t MoveTo(KSCBuffer* target, uint32_t count);

    // The file's `Write` and `Read` of this buffer.
    virtual boolean_t PutTo(KSCFileBinary* file);
    virtual boolean_t GetFrom(KSCFileBinary* file);

    // As the whole content of the named file, and from its start.
    boolean_t PutTo(const KSCFileName& name);
    boolean_t GetFrom(const KSCFileName& name);

private:
    std::atomic_ref<boolean_t> PendingFlag() const {
        return std::atomic_ref<boolean_t>(m_pDescriptor->pending);
    }

    trBuffer m_rOwn{};
    trBuffer* m_pDescriptor = &m_rOwn;  // never null, so that the accessors need no test
    bool m_bHasDescriptor = false;
};
