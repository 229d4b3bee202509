#include "api/kstkfilpro.h"

#include <memory>

#include "apiutil/kstkwrap.h"
#include "common/kserror.h"
#include "common/ksfilpro.h"

KSTKCMPEGFileProcessor::KSTKCMPEGFileProcessor()
    : KSTKCMPEGStreamProcessor(kclNewOrFail<KSCFileProcessor>()) {}

KSTKCMPEGFileProcessor::KSTKCMPEGFileProcessor(const char* name, boolean_t create)
    : KSTKCMPEGFileProcessor() {
    if (create)
        CreateFile(name);
    else
        OpenFile(name);
}

KSCFileProcessor& KSTKCMPEGFileProcessor::File() const {
    return kclObjectOrBlank<KSCFileProcessor>(
        static_cast<KSCFileProcessor*>(GetBufferPoolProcessor()));
}

// ---- The file ----

boolean_t KSTKCMPEGFileProcessor::CheckName(const char* name) const {
    if (!name)
        return kclFail(keErrorBadArgument);
    return GetBufferPoolProcessor() || kclFail(keErrorNoMemory);
}

boolean_t KSTKCMPEGFileProcessor::OpenFile(const char* name) {
    return CheckName(name) && File().OpenFile(name);
}

boolean_t KSTKCMPEGFileProcessor::CreateFile(const char* name) {
    return CheckName(name) && File().CreateFile(name);
}

KSTKCMPEGStreamSettings* KSTKCMPEGFileProcessor::OpenFileWithAutoDetect(const char* name) {
    constexpr unsigned int bufferCount = 2;
    constexpr unsigned int bufferSize = 0x8000;
    const std::unique_ptr<KSCMPEGStream> stream(NewByAutoDetect(name, bufferCount, bufferSize));
    if (!stream)
        return nullptr;
    if (stream->GetType() > KSCMPEGStream::keTypeMPEG2Transport)
        return kclFailNull(keErrorStreamType, "auto detected unexpected MPEG stream type");

    std::unique_ptr<KSTKCMPEGStreamSettings> settings(
        kclNewApiSettings(stream->GetCommonSettings()));
    return settings && OpenFile(name) ? settings.release() : nullptr;
}

boolean_t KSTKCMPEGFileProcessor::CloseFile() {
    return File().CloseFile();
}

boolean_t KSTKCMPEGFileProcessor::IsFileOpen() const {
    return File().IsFileOpen();
}

unsigned long long KSTKCMPEGFileProcessor::GetFileSize() const {
    return File().GetFileSize();
}

unsigned long long KSTKCMPEGFileProcessor::Tell() {
    return File().Tell();
}

boolean_t KSTKCMPEGFileProcessor::Seek(long offset, tkeSeekFrom from) {
    if (from < keSeekFromCurrent || from > keSeekFromEnd)
        return kclFail(keErrorInvalid, "invalid seek from value");
    return File().Seek(offset, static_cast<KSCFileProcessor::teFrom>(from));
}

boolean_t KSTKCMPEGFileProcessor::Seek(const unsigned long long& position) {
    return File().Seek(KSCUINT64(position));
}

boolean_t KSTKCMPEGFileProcessor::Rewind() {
    return File().Rewind();
}

int KSTKCMPEGFileProcessor::GetDriveType() const {
    const int type = File().GetDriveType();
    return IsFileOpen() && type >= 0 && type < gknDriveTypeUnknown ? type : gknDriveTypeUnknown;
}

// ---- Options ----

void KSTKCMPEGFileProcessor::EnableOSCaching(boolean_t enable) {
    File().EnableOSCaching(enable);
}

boolean_t KSTKCMPEGFileProcessor::IsOSCachingEnabled() const {
    return File().IsOSCachingEnabled();
}

void KSTKCMPEGFileProcessor::EnableAsyncIO(boolean_t enable) {
    File().EnableAsyncIO(enable);
}

boolean_t KSTKCMPEGFileProcessor::IsAsyncIOEnabled() const {
    return File().IsAsyncIOEnabled();
}

void KSTKCMPEGFileProcessor::EnableSpooling(boolean_t enable) {
    File().EnableSpooling(enable);
}

boolean_t KSTKCMPEGFileProcessor::IsSpoolingEnabled() const {
    return File().IsSpoolingEnabled();
}

boolean_t KSTKCMPEGFileProcessor::IsSpoolingActive() const {
    return File().IsSpoolingActive();
}

void KSTKCMPEGFileProcessor::SetSpoolingThreshold(int threshold) {
    File().SetSpoolingThreshold(threshold);
}

int KSTKCMPEGFileProcessor::GetSpoolingThreshold() const {
    return File().GetSpoolingThreshold();
}

void KSTKCMPEGFileProcessor::SetSpoolingDirectory(const char* directory) {
    File().SetSpoolingDirectory(directory);
}

const char* KSTKCMPEGFileProcessor::GetSpoolingDirectory() const {
    return File().GetSpoolingDirectory();
}

void KSTKCMPEGFileProcessor::SetSpoolingBuffers(unsigned int count, unsigned int size) {
    File().SetSpoolingBuffers(count, size);
}

unsigned long long KSTKCMPEGFileProcessor::GetSpoolingFileSize() const {
    return File().GetSpoolingFileSize();
}
