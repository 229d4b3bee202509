#include "common/ksmemory.h"

#include "common/ksbuffer.h"
#include "common/kserror.h"

void KSCMemory::Copy(const KSCMemory& other) {
    KSCNameable::Copy(other);
    m_uPosition = other.m_uPosition;
}

boolean_t KSCMemory::IsA(teKSClassID id) const {
    return kclIsA<KSCNameable>(*this, keClassMemory, id);
}

boolean_t KSCMemory::Clear() {
    return kclFail(keErrorUnsupported);
}

boolean_t KSCMemory::Seek(uint32_t position, teFrom from) {
    if (from != keFromBeginning || position >= Size())
        return kclFail(keErrorSeek);
    m_uPosition = position;
    return TRUE;
}

boolean_t KSCMemory::SeekTo(const KSCBuffer* buffer) {
    return buffer ? Seek(buffer->Address(), keFromBeginning) : kclFail(keErrorBadArgument);
}

boolean_t KSCMemory::Read(KSCBuffer* buffer) {
    if (!SeekTo(buffer) || !Read(buffer->Pointer(), buffer->Size()))
        return FALSE;
    buffer->Full(buffer->Size());
    buffer->MarkReady();
    return TRUE;
}

boolean_t KSCMemory::Write(KSCBuffer* buffer) {
    if (!SeekTo(buffer) || !Write(buffer->Content().data(), buffer->GetFullness()))
        return FALSE;
    buffer->MarkEmpty();
    return TRUE;
}

boolean_t KSCMemory::Verify(KSCBuffer* buffer) {
    return SeekTo(buffer) && Verify(buffer->Content().data(), buffer->GetFullness());
}

boolean_t KSCMemory::Read(void* data, uint32_t count) {
    return EvRead(data, count);
}

boolean_t KSCMemory::Write(const void* data, uint32_t count) {
    return EvWrite(data, count);
}

boolean_t KSCMemory::Verify(const void* data, uint32_t count) {
    return EvVerify(data, count);
}

boolean_t KSCMemory::Read(uint32_t address, void* data, uint32_t count) {
    return Seek(address, keFromBeginning) && Read(data, count);
}

boolean_t KSCMemory::Write(uint32_t address, const void* data, uint32_t count) {
    return Seek(address, keFromBeginning) && Write(data, count);
}

boolean_t KSCMemory::Verify(uint32_t address, const void* data, uint32_t count) {
    return Seek(address, keFromBeginning) && Verify(data, count);
}

boolean_t KSCMemory::EvRead(void*, uint32_t) {
    return kclFail(keErrorUnsupported);
}

boolean_t KSCMemory::EvWrite(const void*, uint32_t) {
    return kclFail(keErrorUnsupported);
}

boolean_t KSCMemory::EvVerify(const void*, uint32_t) {
    return kclFail(keErrorUnsupported);
}
