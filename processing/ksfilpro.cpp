#include "common/ksfilpro.h"

#include <algorithm>

#include "common/ksalloc.h"
#include "common/kserror.h"
#include "ksfilfeed.h"
#include "ksspool.h"
#include "platform/ksclock.h"

namespace {

// For a step that finds the whole pipeline held up by a transfer: the thread that carries it out
// may be waiting for this very core.
void YieldToTransfers() {
    KSCHostClock::Get().Sleep({});
}

}  // namespace

KSCFileProcessor::KSCFileProcessor() = default;

KSCFileProcessor::KSCFileProcessor(const KSCFileName& name, boolean_t create) {
    UseFile(name, create ? KSCFile::keAccessWrite : KSCFile::keAccessRead);
}

KSCFileProcessor::~KSCFileProcessor() {
    KSCFileProcessor::EvClose();
    KSCFileProcessor::CloseFile();
}

boolean_t KSCFileProcessor::IsA(teKSClassID id) const {
    return kclIsA<KSCBufferPoolProcessor>(*this, id);
}

teKSClassID KSCFileProcessor::GetClassID() const {
    return keClassFileProcessor;
}

// ---- The file ----

boolean_t KSCFileProcessor::OpenFile(const KSCFileName& name) {
    return UseFile(name, KSCFile::keAccessRead);
}

boolean_t KSCFileProcessor::CreateFile(const KSCFileName& name) {
    return UseFile(name, KSCFile::keAccessWrite);
}

boolean_t KSCFileProcessor::UseFile(const KSCFileName& name, KSCFile::teAccess access) {
    if (IsInitialized())
        return kclFail(keErrorWrongState);

    // Made first, since the name may be that of the file that is about to go.
    std::unique_ptr<KSCFileBinary> file;
    if (m_bAsyncIO)
        file = kclNew<KSCFileBinaryAsync>(name);
    else
        file = kclNew<KSCFileBinary>(name);

    if (!CloseFile())
        return FALSE;
    m_eAccess = access;
    if (!file)
        return kclFail(keErrorNoMemory);
    file->EnableOSCaching(m_bOSCaching);
    if (!file->OpenFor(access))
        return FALSE;

    Name() = file->Text();
    m_pFile = std::move(file);
    return TRUE;
}

boolean_t KSCFileProcessor::CloseFile() {
    const auto file = std::move(m_pFile);
    return !file || file->EvClose();
}

boolean_t KSCFileProcessor::IsFileOpen() const {
    return m_pFile && m_pFile->IsOpen();
}

KSCUINT64 KSCFileProcessor::GetFileSize() const {
    if (const KSCFileBinaryAsync* file = GetFileAsync())
        return file->SyncSize();
    return m_pFile ? m_pFile->Size() : KSCUINT64();
}

KSCFileBinary::tkeDriveType KSCFileProcessor::GetDriveType() const {
    return m_pFile ? m_pFile->GetDriveType() : KSCFileBinary::keDriveUnknown;
}

KSCFileBinaryAsync* KSCFileProcessor::GetFileAsync() const {
    if (!m_pFile || !m_pFile->IsA(keClassFileBinaryAsync))
        return nullptr;
    return static_cast<KSCFileBinaryAsync*>(m_pFile.get());
}

boolean_t KSCFileProcessor::CancelPendingIO(KSCFile::teAccess access) {
    KSCFileBinaryAsync* file = GetFileAsync();
    return !file || file->CancelPendingIO(access);
}

void KSCFileProcessor::EnableOSCaching(boolean_t enable) {
    m_bOSCaching = enable != FALSE;
    if (m_pFile)
        m_pFile->EnableOSCaching(m_bOSCaching);
}

boolean_t KSCFileProcessor::IsOSCachingEnabled() const {
    return m_pFile ? m_pFile->GetOSCachingOption() : m_bOSCaching;
}

boolean_t KSCFileProcessor::IsAsyncIOEnabled() const {
    return m_pFile ? GetFileAsync() != nullptr : m_bAsyncIO;
}

KSCUINT64 KSCFileProcessor::Tell() {
    return m_pFile ? m_pFile->Tell() : KSCUINT64();
}

boolean_t KSCFileProcessor::Seek(long offset, teFrom from) {
    kclFinishTransfers(m_pFile.get());
    return !m_pFile || m_pFile->Seek(offset, static_cast<KSCFile::teFrom>(from));
}

boolean_t KSCFileProcessor::Seek(const KSCUINT64& position) {
    kclFinishTransfers(m_pFile.get());
    return !m_pFile || m_pFile->Seek(position);
}

boolean_t KSCFileProcessor::Rewind() {
    kclFinishTransfers(m_pFile.get());
    return !m_pFile || m_pFile->Rewind();
}

// ---- Spooling ----

boolean_t KSCFileProcessor::IsSpoolingEnabled() const {
    return IsInitialized() ? m_pSpool != nullptr : m_bSpooling;
}

void KSCFileProcessor::SetSpoolingBuffers(uint32_t count, uint32_t size) {
    m_uSpoolBufferCount = count;
    m_uSpoolBufferSize = size;
}

boolean_t KSCFileProcessor::IsSpoolingActive() const {
    return m_pSpool && m_pSpool->IsActive();
}

KSCUINT64 KSCFileProcessor::GetSpoolingFileSize() const {
    return m_pSpool ? m_pSpool->Size() : KSCUINT64();
}

// ---- Life cycle ----

boolean_t KSCFileProcessor::IsMore() {
    if (!IsStarted())
        return FALSE;
    if (IsSpoolingActive())
        return TRUE;
    if (!IsWriting())
        return GetFirstOut() && m_pFile && !EndIfFullyRead(*GetFirstOut());

    KSCBufferPool* pool = GetFirstIn();
    if (!pool)
        return FALSE;
    if (!pool->IsEOS() || (m_pFile && !kclIsFileFullyWritten(*m_pFile)))
        return TRUE;
    pool->Update();
    return !pool->IsEmpty();
}

int KSCFileProcessor::GetProgress() {
    if (!IsStarted())
        return 0;
    if (!IsMore() || !m_pFile)
        return gknProgressComplete;

    const auto size = static_cast<double>(m_pFile->Size());
    const auto position = static_cast<double>(m_pFile->Tell());
    const double progress = size > 0 ? position / size * gknProgressComplete + 0.5 : 0;
    return static_cast<int>(std::clamp<double>(progress, 1, gknProgressComplete - 1));
}

boolean_t KSCFileProcessor::EvInitialize() {
    if (!KSCBufferPoolProcessor::EvInitialize())
        return FALSE;
    if (!m_pFile)
        return kclFail(keErrorWrongState);
    if (!m_pFile->IsOpen() && !m_pFile->OpenFor(m_eAccess))
        return FALSE;
    if (!m_bSpooling || !IsWriting() || GetDriveType() == KSCFileBinary::keDriveNoSpooling)
        return TRUE;

    m_pSpool = kclNew<CSpool>();
    if (!m_pSpool)
        return kclFail(keErrorNoMemory);
    return m_pSpool->Open(GetSpoolingDirectory(), m_uSpoolBufferCount, m_uSpoolBufferSize);
}

boolean_t KSCFileProcessor::EvProcess() {
    if (!m_pFile)
        return kclFail(keErrorWrongState);
    if (!KSCBufferPoolProcessor::EvProcess())
        return FALSE;
    if (m_pFile->HasError() || (m_pSpool && m_pSpool->HasError()))
        return kclFailTransfer(IsWriting() ? keErrorWrite : keErrorRead);
    if (kclWasWriteCutShort(*m_pFile))
        return kclFailTransfer(keErrorShortWrite);
    return IsWriting() ? WriteFrom(GetFirstIn()) : ReadInto(GetFirstOut());
}

boolean_t KSCFileProcessor::EvStop() {
    return KSCProcessor::EvStop() && (IsWriting() || Rewind());
}

boolean_t KSCFileProcessor::EvClose() {
    KSCFirstError steps;
    steps.Check(KSCBufferPoolProcessor::EvClose());
    steps.Check(!m_pFile || m_pFile->EvClose());
    steps.Check(!m_pSpool || m_pSpool->Close());
    m_pSpool.reset();
    return steps.Finish();
}

void KSCFileProcessor::EvReleasePool(KSCBufferPool* pool) {
    KSCBufferPoolProcessor::EvReleasePool(pool);
    kclFinishTransfers(m_pFile.get());
    if (m_pSpool)
        m_pSpool->FinishTransfers();
}

// ---- Moving data ----

bool KSCFileProcessor::EndIfFullyRead(KSCBufferPool& pool) {
    if (!kclIsFileFullyRead(*m_pFile))
        return false;
    if (!pool.IsEOS())
        pool.EndAfterReady();
    return true;
}

boolean_t KSCFileProcessor::ReadInto(KSCBufferPool* pool) {
    if (!pool || EndIfFullyRead(*pool))
        return TRUE;

    KSCBuffer* buffer = GetBufferToFill(pool);
    if (buffer && kclIsReadWanted(*m_pFile))
        return kclCheckStreamRead(*m_pFile) && m_pFile->Read(buffer);
    if (pool->IsEmpty() && m_pFile->IsReadInProgress())
        YieldToTransfers();
    return TRUE;
}

boolean_t KSCFileProcessor::WriteFrom(KSCBufferPool* pool) {
    if (!pool)
        return TRUE;

    KSCBuffer* buffer = GetBufferToEmpty(pool);
    if (!buffer) {
        if (IsSpoolingActive() && pool->IsEmpty())
            return m_pSpool->Drain(*m_pFile, pool->IsEOS());
        if (m_pFile->IsWriteInProgress() && (pool->IsEOS() || pool->GetEmptiness() == 0))
            YieldToTransfers();
        return TRUE;
    }

    if (!m_pSpool)
        return kclCheckStreamWrite(*m_pFile) && m_pFile->Write(buffer);
    if (m_pSpool->IsActive() || pool->GetFullnessPercentage() >= m_nSpoolThreshold)
        return m_pSpool->Append(buffer);
    // One write at a time, so that a slow file shows in the pool's fullness.
    return m_pFile->IsWriteInProgress() ||
           (kclCheckStreamWrite(*m_pFile) && m_pFile->Write(buffer));
}
