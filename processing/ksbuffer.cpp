#include "common/ksbuffer.h"

#include <algorithm>
#include <cstring>

#include "common/kserror.h"
#include "common/ksfilbin.h"
#include "common/ksmem.h"
#include "platform/kspin.h"

KSCBuffer::KSCBuffer(uint32_t size) {
    void* data = Alloc(size);
    Init(data, data ? size : 0, TRUE);
}

KSCBuffer& KSCBuffer::operator=(const KSCBuffer& other) {
    Copy(other);
    return *this;
}

teKSClassID KSCBuffer::GetClassID() const {
    return keClassBuffer;
}

boolean_t KSCBuffer::IsA(teKSClassID id) const {
    return kclIsA<>(*this, id);
}

// ---- The descriptor and the data area ----

void KSCBuffer::Init(void* data, uint32_t size, boolean_t owns) {
    if (data == m_rOwn.data)
        m_rOwn.ownsData = FALSE;  // the area lives on
    Struct(nullptr);

    m_rOwn.data = static_cast<uint8_t*>(data);
    m_rOwn.size = size;
    m_rOwn.ownsData = owns;
    m_bHasDescriptor = true;
    kclPinOrWarn("KSCBuffer", &m_rOwn, sizeof m_rOwn);
}

void KSCBuffer::Struct(trBuffer* descriptor) {
    if (descriptor && descriptor == Struct())
        return;
    if (Struct() == &m_rOwn) {
        Dealloc();
        kclUnpin(&m_rOwn, sizeof m_rOwn);
    }
    m_rOwn = {};
    m_pDescriptor = descriptor ? descriptor : &m_rOwn;
    m_bHasDescriptor = descriptor != nullptr;
}

void KSCBuffer::SetPointerAndSize(void* data, uint32_t size, boolean_t owns) {
    if (!m_bHasDescriptor) {
        Init(data, size, owns);
        return;
    }
    if (data != Pointer())
        Dealloc();
    m_pDescriptor->data = static_cast<uint8_t*>(data);
    m_pDescriptor->size = size;
    m_pDescriptor->ownsData = owns;
}

boolean_t KSCBuffer::Resize(uint32_t size) {
    if (!m_bHasDescriptor)
        Init(nullptr, 0, FALSE);
    void* data = Alloc(size);
    if (!data)
        return FALSE;

    trBuffer old = *m_pDescriptor;
    m_pDescriptor->ownsData = FALSE;  // `old` has the area until it is copied
    SetPointerAndSize(data, size, TRUE);
    Copy(&old);
    Dealloc(&old);
    return TRUE;
}

void* KSCBuffer::Alloc(uint32_t size) {
    return kclMemAlignAlloc(size);
}

void KSCBuffer::Dealloc(void* data, uint32_t size) {
    kclMemAlignFree(data, size);
}

void KSCBuffer::Dealloc(trBuffer* descriptor) {
    if (!descriptor)
        return;
    if (descriptor->ownsData)
        Dealloc(descriptor->data, descriptor->size);
    descriptor->data = nullptr;
    descriptor->size = 0;
    descriptor->ownsData = FALSE;
}

void KSCBuffer::Copy(const trBuffer* source) {
    if (!m_bHasDescriptor)
        return;
    if (!source) {
        Reset();
        return;
    }

    const uint32_t common = std::min(Size(), source->size);
    if (Pointer() && source->data)
        std::memmove(Pointer(), source->data, common);

    const uint32_t offset = std::min(source->offset, Size());
    const uint32_t room = source->ready ? Size() - offset : Size();
    Full(std::min({source->fullness, common, room}));
    Offset(offset);
    Address(source->address);
    m_pDescriptor->ready = source->ready;
    Dispatch(FALSE);
}

void KSCBuffer::Copy(const KSCBuffer& other) {
    if (!other.m_bHasDescriptor)
        return;
    if (!m_bHasDescriptor || Size() != other.Size()) {
        // The other may be a view of this buffer's area, which therefore goes last.
        trBuffer old = m_rOwn;
        m_rOwn.ownsData = FALSE;
        void* data = Alloc(other.Size());
        Init(data, data ? other.Size() : 0, TRUE);
        Copy(other.Struct());
        Dealloc(&old);
        return;
    }
    Copy(other.Struct());
}

void KSCBuffer::Clone(const KSCBuffer* other) {
    if (other && other->m_pDescriptor == m_pDescriptor)
        return;
    if (m_bHasDescriptor)
        Dealloc();
    else
        Init(nullptr, 0, FALSE);

    *m_pDescriptor = other && other->Struct() ? *other->Struct() : trBuffer{};
    m_pDescriptor->ownsData = FALSE;
}

void KSCBuffer::Clear() {
    if (Pointer())
        std::memset(Pointer(), 0, Size());
}

// ---- Moving bytes ----

uint32_t KSCBuffer::CopyFrom(const uint8_t* source, uint32_t count) {
    const uint32_t room = Pointer() && GetFullness() < Size() ? Size() - GetFullness() : 0;
    const uint32_t taken = std::min(count, room);
    if (taken > 0)
        std::memmove(Pointer() + GetFullness(), source, taken);
    Full(GetFullness() + taken);
    if (GetFullness() >= Size())
        MarkReady();
    return taken;
}

uint32_t KSCBuffer::MoveTo(KSCBuffer* target, uint32_t count) {
    const uint32_t moved = target->CopyFrom(Cursor(), std::min(count, GetFullness()));
    Consume(moved);
    return moved;
}

boolean_t KSCBuffer::PutTo(KSCFileBinary* file) {
    return file ? file->Write(this) : kclFail(keErrorBadArgument);
}

boolean_t KSCBuffer::GetFrom(KSCFileBinary* file) {
    return file ? file->Read(this) : kclFail(keErrorBadArgument);
}

boolean_t KSCBuffer::PutTo(const KSCFileName& name) {
    KSCFileBinary file(name);
    return file.OpenFor(KSCFile::keAccessWrite) && PutTo(&file) && file.EvClose();
}

boolean_t KSCBuffer::GetFrom(const KSCFileName& name) {
    KSCFileBinary file(name);
    return file.OpenFor(KSCFile::keAccessRead) && GetFrom(&file) && file.EvClose();
}
