/*
 * Connects MPEG streams to binary files for reading or writing. The open and create methods make a
 * stream by type or from settings and hand it to ConnectNewStream, which goes through
 * OpenFileWithStream or CreateFileWithStream to ConnectFile. There the file is opened, the stream
 * attached as both input and output of this processor, and the file handed over. A stream made
 * here is set to delete itself once connected, whereas one passed in by a caller keeps its own
 * setting.
 */
#include "common/ksmpgpro.h"

#include <cstring>
#include <memory>

#include "common/ksalloc.h"
#include "common/kserror.h"
#include "common/ksfilbin.h"

namespace {

struct trFileType {
    const char* extension;
    KSCMPEGStream::teType type;
};

constexpr trFileType gkaFileTypes[] = {
    {".mpa", KSCMPEGStream::keTypeAudio},          {".mpv", KSCMPEGStream::keTypeVideo},
    {".m1s", KSCMPEGStream::keTypeMPEG1System},    {".m2p", KSCMPEGStream::keTypeMPEG2Program},
    {".m2t", KSCMPEGStream::keTypeMPEG2Transport},
};

}  // namespace

// The comparison is case-sensitive, and a name with none of the extensions, such as clip.mpg,
// counts as an MPEG-1 system stream.
KSCMPEGStream::teType KSCMPEGStreamProcessor::GetFileType(const KSCFileName& name) {
    for (const auto& [extension, type] : gkaFileTypes) {
        if (std::strstr(name.Text(), extension))
            return type;
    }
    return KSCMPEGStream::keTypeMPEG1System;
}

KSCMPEGStreamProcessor::~KSCMPEGStreamProcessor() {
    Close();
}

boolean_t KSCMPEGStreamProcessor::IsA(teKSClassID id) const {
    return kclIsA<KSCChannelProcessor>(*this, keClassMPEGStreamProcessor, id);
}

// A connected stream is attached on both sides, so its direction decides: a stream being read is
// answered from the input side and one being written from the output side. The result is null if
// neither fits.
KSCChannel* KSCMPEGStreamProcessor::GetChannel() const {
    if (KSCMPEGStream* in = GetStreamIn(); in && in->IsInput())
        return in;
    KSCMPEGStream* out = GetStreamOut();
    return out && !out->IsInput() ? out : nullptr;
}

boolean_t KSCMPEGStreamProcessor::Open(const KSCFileName& name, uint32_t bufferCount,
                                       uint32_t bufferSize) {
    return OpenByType(name, GetFileType(name), bufferCount, bufferSize);
}

boolean_t KSCMPEGStreamProcessor::Create(const KSCFileName& name, uint32_t bufferCount,
                                         uint32_t bufferSize) {
    return CreateByType(name, GetFileType(name), bufferCount, bufferSize);
}

boolean_t KSCMPEGStreamProcessor::OpenByType(const KSCFileName& name, KSCMPEGStream::teType type,
                                             uint32_t bufferCount, uint32_t bufferSize) {
    return ConnectNewStream(&KSCMPEGStreamProcessor::OpenFileWithStream, name,
                            KSCMPEGStream::NewByType(type, bufferCount, bufferSize));
}

boolean_t KSCMPEGStreamProcessor::OpenBySettings(const KSCFileName& name,
                                                 const KSCMPEGStreamSettings& settings,
                                                 uint32_t bufferCount, uint32_t bufferSize) {
    return ConnectNewStream(&KSCMPEGStreamProcessor::OpenFileWithStream, name,
                            KSCMPEGStream::NewBySettings(settings, bufferCount, bufferSize));
}

boolean_t KSCMPEGStreamProcessor::CreateByType(const KSCFileName& name, KSCMPEGStream::teType type,
                                               uint32_t bufferCount, uint32_t bufferSize) {
    return ConnectNewStream(&KSCMPEGStreamProcessor::CreateFileWithStream, name,
                            KSCMPEGStream::NewByType(type, bufferCount, bufferSize));
}

boolean_t KSCMPEGStreamProcessor::CreateBySettings(const KSCFileName& name,
                                                   const KSCMPEGStreamSettings& settings,
                                                   uint32_t bufferCount, uint32_t bufferSize) {
    return ConnectNewStream(&KSCMPEGStreamProcessor::CreateFileWithStream, name,
                            KSCMPEGStream::NewBySettings(settings, bufferCount, bufferSize));
}

// Takes ownership of the new stream, which may be null if it could not be made; that is reported
// as lack of memory. If connecting fails, the stream is deleted here on return.
boolean_t KSCMPEGStreamProcessor::ConnectNewStream(Connect connect, const KSCFileName& name,
                                                   KSCMPEGStream* made) {
    std::unique_ptr<KSCMPEGStream> stream(made);
    if (!stream)
        return kclFail(keErrorNoMemory);
    // Called through the member pointer, so one routine serves both opening and creating, and the
    // error already set by the connecting method stands.
    if (!(this->*connect)(name, stream.get()))
        return FALSE;
    // Only now, so that an override that detaches it after a failure does not delete it too.
    stream.release()->SetAutoDelete(TRUE);
    return TRUE;
}

boolean_t KSCMPEGStreamProcessor::OpenFileWithStream(const KSCFileName& name,
                                                     KSCMPEGStream* stream) {
    return ConnectFile(name, stream, KSCFile::keAccessRead);
}

boolean_t KSCMPEGStreamProcessor::CreateFileWithStream(const KSCFileName& name,
                                                       KSCMPEGStream* stream) {
    return ConnectFile(name, stream, KSCFile::keAccessWrite);
}

// Opens the file before touching the processor, so a file that cannot be opened leaves the
// attached streams as they were. Until the release near the end the file belongs to this method,
// and every earlier return gets rid of it.
boolean_t KSCMPEGStreamProcessor::ConnectFile(const KSCFileName& name, KSCMPEGStream* stream,
                                              KSCFile::teAccess access) {
    // ConnectNewStream has already ruled out null, but OpenFileWithStream and CreateFileWithStream
    // can also be given a stream directly.
    if (!stream)
        return kclFail(keErrorBadArgument);
    auto file = kclNew<KSCFileBinary>(name);
    if (!file)
        return kclFail(keErrorNoMemory);

    const bool reading = access == KSCFile::keAccessRead;
    if (!file->OpenFor(access))
        return kclFail(reading ? keErrorOpen : keErrorCreate);
    if (!AttachBothWays(stream))
        return kclFail(keErrorFull);

    // GetChannel relies on this direction to choose between the two sides.
    stream->SetInput(reading);
    if (reading)
        ReplaceFileIn(stream, file.release());
    else
        ReplaceFileOut(stream, file.release());
    return TRUE;
}

// Both or neither. A second place among the readers would never be served, and stall the stream.
boolean_t KSCMPEGStreamProcessor::AttachBothWays(KSCMPEGStream* stream) {
    const bool writes = stream->GetWriter() == this;
    // Tested before AttachIn, so that full outputs are refused while nothing has been attached
    // yet. A stream that this processor already writes needs no new slot.
    if (!writes && GetOutputCount() == gknMaxSlots)
        return FALSE;
    if (FindInput(stream) == gknNotFound && !AttachIn(stream, nullptr))
        return FALSE;
    return writes || AttachOut(stream, nullptr);
}

boolean_t KSCMPEGStreamProcessor::IsValid(const KSCMPEGStreamVideoSettings& settings) {
    return settings.Verify(FALSE);
}

boolean_t KSCMPEGStreamProcessor::IsValid(const KSCMPEGStreamAudioSettings& settings) {
    return settings.Verify(FALSE);
}
