#include "ksspool.h"

#include <algorithm>
#include <string_view>

#include "common/kserror.h"
#include "common/ksfile.h"
#include "common/ksformat.h"
#include "ksfilfeed.h"

constinit std::atomic<uint32_t> g_uSpoolingFiles = 0;

boolean_t KSCFileProcessor::CSpool::Open(const char* directory, uint32_t bufferCount,
                                         uint32_t bufferSize) {
    KSCError refusal;
    if (!CreateFile(directory, &refusal)) {
        char reason[sizeof KSCError::_rError::extra] = "";
        refusal.GetExtra(reason, sizeof reason);
        kclFail(keErrorCreate, "Cannot create temporary file for spooling!");
        if (*reason)
            KSCError::GetGlobalError()->ExtraAppend(reason, ' ');
        return FALSE;
    }
    if (!m_file.IsAsync())
        return kclFail(keErrorUnsupported, "Spooling requires asynchronous i/o");
    // Without a buffer nothing could ever come back from the spool.
    if (!m_pool.I_KSCBufferPool(bufferCount, bufferSize) || m_pool.GetBufferCount() == 0)
        return kclFail(keErrorNoMemory);
    return TRUE;
}

boolean_t KSCFileProcessor::CSpool::CreateFile(const char* directory, KSCError* reason) {
    const std::string_view folder = directory;
    const char* separator = folder.empty() || folder.ends_with('/') ? "" : "/";
    m_file.SetRemoveOnClose(TRUE);
    m_file.EnableOSCaching(FALSE);

    const KSCErrorProbe takenNamesAreNoError;
    do {
        const std::string name = kclFormatString(g_kszSpoolingFileTemplate, g_uSpoolingFiles++);
        const std::string path = kclFormatString("%s%s%s", directory, separator, name);
        if (path.length() >= gknPathSize)
            return FALSE;
        m_file.SetFileName(path.c_str());
        if (m_file.OpenFor(KSCFile::keAccessReadWrite))
            return TRUE;
    } while (m_file.WasNameTaken());
    reason->Copy(takenNamesAreNoError.GetError());
    return FALSE;
}

boolean_t KSCFileProcessor::CSpool::Append(KSCBuffer* buffer) {
    m_bActive = true;
    // Without a free slot `Write` would succeed too, and do nothing.
    if (!m_file.IsAsyncAvailable())
        return TRUE;

    const uint32_t count = buffer->GetFullness();
    if (!m_file.Seek(m_uWritePosition) || !m_file.Write(buffer))
        return FALSE;
    m_uWritePosition += count;
    return TRUE;
}

boolean_t KSCFileProcessor::CSpool::Drain(KSCFileBinary& target, bool streamEnded) {
    if (!target.IsWriteInProgress()) {
        KSCBuffer* buffer = m_pool.Out(nullptr);
        if (buffer && !(kclCheckStreamWrite(target) && target.Write(buffer)))
            return FALSE;
    }

    if (m_uReadPosition == m_uWritePosition)
        return EndIfDrained();
    if (!streamEnded && m_file.IsIOInProgress())
        return TRUE;
    return ReadBack();
}

boolean_t KSCFileProcessor::CSpool::ReadBack() {
    KSCBuffer* buffer = m_pool.In(nullptr);
    if (!buffer || !m_file.IsAsyncAvailable())
        return TRUE;

    // Beyond the write position lie the bytes of an earlier round.
    const uint32_t size = buffer->Size();
    const auto count =
        static_cast<uint32_t>(std::min<uint64_t>(size, m_uWritePosition - m_uReadPosition));
    buffer->Size(count);
    const bool posted = m_file.Seek(m_uReadPosition) && m_file.Read(buffer);
    buffer->Size(size);

    if (posted)
        m_uReadPosition += count;
    return posted;
}

boolean_t KSCFileProcessor::CSpool::EndIfDrained() {
    if (m_file.IsIOInProgress())
        return TRUE;
    m_pool.Update();
    if (!m_pool.IsEmpty())
        return TRUE;

    // The last read may have failed since the step began, and left a hole in the stream.
    if (m_pool.GetBytesOut() != m_uWritePosition)
        return kclFailFile(keErrorRead, m_file.Text());

    m_pool.Clear();
    m_uReadPosition = 0;
    m_uWritePosition = 0;
    m_bActive = false;
    return TRUE;
}
