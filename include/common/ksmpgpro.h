// The base of the processors that work on MPEG streams.
#pragma once

#include "common/kschannel.h"
#include "common/ksfilnam.h"
#include "common/ksmpgstream.h"

// It can open or create a file as its stream, before `Initialize`. It is then both a reader and the
// writer of that stream, and its pool-processor step moves the file's data. A call that fails
// leaves nothing attached; `keErrorFull` says that there was no slot or no room for a reader.
class KSCMPEGStreamProcessor : public KSCChannelProcessor {
public:
    // Closes, but cannot reach the hooks of a derived class: that calls `Close` itself.
    ~KSCMPEGStreamProcessor() override;

    boolean_t IsA(teKSClassID id) const override;

    // The input stream if it supplies data, else the output stream if it receives data.
    KSCChannel* GetChannel() const override;

    // The pool in the first slot; null when it is no stream.
    KSCMPEGStream* GetStreamIn() const { return KSCMPEGStream::TypeSafeDownCast(GetFirstIn()); }
    KSCMPEGStream* GetStreamOut() const { return KSCMPEGStream::TypeSafeDownCast(GetFirstOut()); }

    // The first of ".mpa", ".mpv", ".m1s", ".m2p" and ".m2t" that occurs anywhere in the name gives
    // the type; without any it is an MPEG-1 system stream.
    static KSCMPEGStream::teType GetFileType(const KSCFileName& name);
    virtual boolean_t Open(const KSCFileName& name, uint32_t bufferCount, uint32_t bufferSize);
    virtual boolean_t Create(const KSCFileName& name, uint32_t bufferCount, uint32_t bufferSize);

    // These make the stream, which is deleted when the last processor detaches it.
    virtual boolean_t OpenByType(const KSCFileName& name, KSCMPEGStream::teType type,
                                 uint32_t bufferCount, uint32_t bufferSize);
    virtual boolean_t OpenBySettings(const KSCFileName& name, const KSCMPEGStreamSettings& settings,
                                     uint32_t bufferCount, uint32_t bufferSize);
    virtual boolean_t CreateByType(const KSCFileName& name, KSCMPEGStream::teType type,
                                   uint32_t bufferCount, uint32_t bufferSize);
    virtual boolean_t CreateBySettings(const KSCFileName& name,
                                       const KSCMPEGStreamSettings& settings, uint32_t bufferCount,
                                       uint32_t bufferSize);

    // These borrow the stream, and take it from its previous writer.
    virtual boolean_t OpenFileWithStream(const KSCFileName& name, KSCMPEGStream* stream);
    virtual boolean_t CreateFileWithStream(const KSCFileName& name, KSCMPEGStream* stream);

    // Whether this processor can work with such a stream. No error is recorded.
    virtual boolean_t IsValid(const KSCMPEGStreamVideoSettings& settings);
    virtual boolean_t IsValid(const KSCMPEGStreamAudioSettings& settings);

    virtual uint32_t GetFrameCount() { return 0; }

    // By default no transport command is supported.
    virtual boolean_t CanTransport(teTransport) { return FALSE; }
    virtual boolean_t EvTransport(teTransport) { return FALSE; }

private:
    using Connect = boolean_t (KSCMPEGStreamProcessor::*)(const KSCFileName&, KSCMPEGStream*);

    boolean_t ConnectNewStream(Connect connect, const KSCFileName& name, KSCMPEGStream* made);
    boolean_t ConnectFile(const KSCFileName& name, KSCMPEGStream* stream, KSCFile::teAccess access);
    boolean_t AttachBothWays(KSCMPEGStream* stream);
};
