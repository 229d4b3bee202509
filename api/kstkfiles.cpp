#include "api/kstkfiles.h"

#include "apiutil/kstkwrap.h"
#include "common/ksalloc.h"
#include "common/kserror.h"
#include "common/ksextract.h"
#include "common/ksfile.h"
#include "common/ksfilpro.h"
#include "common/ksmpgpro.h"

// ---- Making the stream ----

KSCMPEGStream* KSTKCFileMethods::NewByAutoDetect(const char* name, unsigned int bufferCount,
                                                 unsigned int bufferSize) {
    if (!name)
        return kclFailNull(keErrorBadArgument);
    KSCMPEGStream* stream = kscNewByAutoDetect(name, bufferCount, bufferSize);
    if (!stream && KSCError::GetGlobalError()->GetCode() == keErrorNone)
        return kclFailNull(keErrorStreamType, "could not determine MPEG stream type");
    return stream;
}

boolean_t KSTKCFileMethods::Open(const char* name, unsigned int bufferCount,
                                 unsigned int bufferSize) {
    return OpenFileWithNewStream(name, NewByAutoDetect(name, bufferCount, bufferSize));
}

boolean_t KSTKCFileMethods::OpenByType(const char* name, teStreamType type,
                                       unsigned int bufferCount, unsigned int bufferSize) {
    return OpenFileWithNewStream(name, kclNewKSCStream(type, bufferCount, bufferSize));
}

boolean_t KSTKCFileMethods::OpenBySettings(const char* name,
                                           const KSTKCMPEGStreamSettings* settings,
                                           unsigned int bufferCount, unsigned int bufferSize) {
    return OpenFileWithNewStream(name, kclNewKSCStream(settings, bufferCount, bufferSize));
}

boolean_t KSTKCFileMethods::OpenFileWithStream(const char* name, KSTKCMPEGStream* stream) {
    return OpenFileWithKSCStream(name, stream ? stream->Handle() : nullptr, stream);
}

boolean_t KSTKCFileMethods::Create(const char* name, unsigned int bufferCount,
                                   unsigned int bufferSize) {
    const auto type = static_cast<teStreamType>(KSCMPEGStreamProcessor::GetFileType(name));
    return CreateByType(name, type, bufferCount, bufferSize);
}

boolean_t KSTKCFileMethods::CreateByType(const char* name, teStreamType type,
                                         unsigned int bufferCount, unsigned int bufferSize) {
    return CreateFileWithNewStream(name, kclNewKSCStream(type, bufferCount, bufferSize));
}

boolean_t KSTKCFileMethods::CreateBySettings(const char* name,
                                             const KSTKCMPEGStreamSettings* settings,
                                             unsigned int bufferCount, unsigned int bufferSize) {
    return CreateFileWithNewStream(name, kclNewKSCStream(settings, bufferCount, bufferSize));
}

boolean_t KSTKCFileMethods::CreateFileWithStream(const char* name, KSTKCMPEGStream* stream) {
    return CreateFileWithKSCStream(name, stream ? stream->Handle() : nullptr, stream);
}

boolean_t KSTKCFileMethods::OpenFileWithNewStream(const char* name, KSCMPEGStream* made) {
    return made && kclLeaveToProcessors(made, OpenFileWithKSCStream(name, made, nullptr));
}

boolean_t KSTKCFileMethods::CreateFileWithNewStream(const char* name, KSCMPEGStream* made) {
    return made && kclLeaveToProcessors(made, CreateFileWithKSCStream(name, made, nullptr));
}

// ---- Connecting the file ----

boolean_t KSTKCFileMethods::OpenFileWithKSCStream(const char* name, KSCMPEGStream* stream,
                                                  KSTKCMPEGStream* handle) {
    std::unique_ptr<KSCFileProcessor> file(ObtainFileProcessorFor(name, stream));
    if (!file || !file->OpenFile(name))
        return FALSE;
    if (!(handle ? AttachInFile(handle) : AttachInFile(stream)))
        return FALSE;

    if (!file->AttachOut(stream, nullptr) || !AddFile(file.get())) {
        DetachIn(stream);
        return kclFail(keErrorNoMemory);
    }
    file.release();
    stream->SetInput(TRUE);
    return TRUE;
}

boolean_t KSTKCFileMethods::CreateFileWithKSCStream(const char* name, KSCMPEGStream* stream,
                                                    KSTKCMPEGStream* handle) {
    std::unique_ptr<KSCFileProcessor> file(ObtainFileProcessorFor(name, stream));
    if (!file)
        return FALSE;
    // Creating empties the file, so a file that can be made waits until the stream is taken.
    const bool later = kclFileIsWritable(name);
    if (!later && !file->CreateFile(name))
        return FALSE;
    if (!file->AttachIn(stream, nullptr))
        return kclFail(keErrorFull);
    if (!(handle ? AttachOutFile(handle) : AttachOutFile(stream)))
        return FALSE;

    if (later && !file->CreateFile(name)) {
        DetachOut(stream);
        return FALSE;
    }
    if (!AddFile(file.get())) {
        DetachOut(stream);
        return kclFail(keErrorNoMemory);
    }
    file.release();
    stream->SetInput(FALSE);
    return TRUE;
}

KSCFileProcessor* KSTKCFileMethods::ObtainFileProcessorFor(const char* name,
                                                           const KSCMPEGStream* stream) {
    if (!name)
        return kclFailNull(keErrorBadArgument);
    return kclCheckStream(stream) ? ObtainFileProcessor() : nullptr;
}

KSCFileProcessor* KSTKCFileMethods::ObtainFileProcessor() {
    auto* file = kclNewOrFail<KSCFileProcessor>();
    if (file && m_bSpooling) {
        file->EnableSpooling(TRUE);
        file->SetSpoolingDirectory(GetSpoolingDirectory());
        file->SetSpoolingThreshold(GetSpoolingThreshold());
        if (m_uSpoolingBufferCount != 0)
            file->SetSpoolingBuffers(m_uSpoolingBufferCount, m_uSpoolingBufferSize);
    }
    return file;
}

// ---- Spooling ----

int KSTKCFileMethods::GetSpoolingThreshold() const {
    return m_nSpoolingThreshold != 0 ? m_nSpoolingThreshold
                                     : KSCFileProcessor::gknSpoolingThresholdDefault;
}

boolean_t KSTKCFileMethods::SetSpoolingDirectory(const char* directory) {
    const char* text = directory ? directory : g_kszSpoolingDirectoryDefault;
    return kclTryAlloc([&] { m_spoolingDirectory = text; }) || kclFail(keErrorNoMemory);
}

const char* KSTKCFileMethods::GetSpoolingDirectory() const {
    return m_spoolingDirectory ? m_spoolingDirectory->c_str() : g_kszSpoolingDirectoryDefault;
}

void KSTKCFileMethods::SetSpoolingBuffers(unsigned int count, unsigned int size) {
    m_uSpoolingBufferCount = count;
    m_uSpoolingBufferSize = size;
}
