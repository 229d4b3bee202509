#include "apiutil/kstkwrap.h"

#include "common/ksfilpro.h"

namespace {

template <class Public, class Internal>
KSTKCMPEGStreamSettings* CopyAs(const KSCMPEGStreamSettings& settings) {
    return kclNewSettingsAs<Public>(static_cast<const Internal*>(&settings));
}

template <class Public, class Internal>
KSTKCMPEGStream* WrapAs(KSCMPEGStream& stream, boolean_t owns) {
    return kclNewOrFail<Public>(static_cast<Internal*>(&stream), owns);
}

KSCFileProcessor* AsFile(KSCBufferPoolProcessor* processor) {
    const bool isFile = processor && processor->IsA(keClassFileProcessor);
    return isFile ? static_cast<KSCFileProcessor*>(processor) : nullptr;
}

}  // namespace

KSTKCMPEGStreamSettings* kclNewApiSettings(const KSCMPEGStreamSettings& settings) {
    switch (settings.GetType()) {
    case KSCMPEGStream::keTypeVideo:
        return CopyAs<KSTKCMPEGStreamVideoSettings, KSCMPEGStreamVideoSettings>(settings);
    case KSCMPEGStream::keTypeAudio:
        return CopyAs<KSTKCMPEGStreamAudioSettings, KSCMPEGStreamAudioSettings>(settings);
    case KSCMPEGStream::keTypeMPEG1System:
        return CopyAs<KSTKCMPEGStreamMPEG1SystemSettings, KSCMPEGStreamMPEG1SystemSettings>(
            settings);
    case KSCMPEGStream::keTypeMPEG2Program:
        return CopyAs<KSTKCMPEGStreamMPEG2ProgramSettings, KSCMPEGStreamMPEG2ProgramSettings>(
            settings);
    case KSCMPEGStream::keTypeMPEG2Transport:
        return CopyAs<KSTKCMPEGStreamMPEG2TransportSettings, KSCMPEGStreamMPEG2TransportSettings>(
            settings);
    default:
        return kclFailNull(keErrorStreamType);
    }
}

KSTKCMPEGStream* kclNewApiStream(KSCMPEGStream& stream, boolean_t owns) {
    switch (stream.GetType()) {
    case KSCMPEGStream::keTypeVideo:
        return WrapAs<KSTKCMPEGStreamVideo, KSCMPEGStreamVideo>(stream, owns);
    case KSCMPEGStream::keTypeAudio:
        return WrapAs<KSTKCMPEGStreamAudio, KSCMPEGStreamAudio>(stream, owns);
    case KSCMPEGStream::keTypeMPEG1System:
        return WrapAs<KSTKCMPEGStreamMPEG1System, KSCMPEGStreamMPEG1System>(stream, owns);
    case KSCMPEGStream::keTypeMPEG2Program:
        return WrapAs<KSTKCMPEGStreamMPEG2Program, KSCMPEGStreamMPEG2Program>(stream, owns);
    case KSCMPEGStream::keTypeMPEG2Transport:
        return WrapAs<KSTKCMPEGStreamMPEG2Transport, KSCMPEGStreamMPEG2Transport>(stream, owns);
    default:
        return kclFailNull(keErrorStreamType);
    }
}

KSCMPEGStream* kclNewKSCStream(teStreamType type, unsigned int bufferCount,
                               unsigned int bufferSize) {
    KSCMPEGStream* stream =
        KSCMPEGStream::NewByType(static_cast<KSCMPEGStream::teType>(type), bufferCount, bufferSize);
    return stream ? stream : kclFailNull(keErrorNoMemory);
}

KSCMPEGStream* kclNewKSCStream(const KSTKCMPEGStreamSettings* settings, unsigned int bufferCount,
                               unsigned int bufferSize) {
    if (!settings || !settings->Handle())
        return kclFailNull(keErrorBadArgument);
    KSCMPEGStream* stream =
        KSCMPEGStream::NewBySettings(*settings->Handle(), bufferCount, bufferSize);
    return stream ? stream : kclFailNull(keErrorNoMemory);
}

boolean_t kclCheckStream(const KSCMPEGStream* stream) {
    if (!stream)
        return kclFail(keErrorBadArgument);
    return stream->GetBufferCount() > 0 || kclFail(keErrorNoMemory, "the stream has no buffers");
}

KSCFileProcessor* kclInputFileOf(const KSCMPEGStream* stream) {
    return stream ? AsFile(stream->GetWriter()) : nullptr;
}

KSCFileProcessor* kclOutputFileOf(const KSCMPEGStream* stream) {
    return stream ? AsFile(stream->GetReader(0)) : nullptr;
}

boolean_t kclLeaveToProcessors(KSCMPEGStream* made, boolean_t attached) {
    if (attached)
        made->SetAutoDelete(TRUE);
    else
        delete made;
    return attached;
}

boolean_t kclLendBuffer(KSCBuffer* buffer, KSTKCBuf& descriptor) {
    if (!buffer) {
        descriptor.data = nullptr;
        return FALSE;
    }
    buffer->Dispatch(TRUE);
    descriptor = {.offset = buffer->Offset(),
                  .filled = buffer->GetFullness(),
                  .capacity = buffer->Size(),
                  .data = buffer->Pointer(),
                  .handle = buffer};
    return TRUE;
}

KSCBuffer* kclEndLoan(KSTKCBuf& descriptor) {
    descriptor.data = nullptr;
    return std::exchange(descriptor.handle, nullptr);
}
