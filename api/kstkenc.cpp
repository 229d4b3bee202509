#include "api/kstkenc.h"

#include "api/kstkdvib.h"
#include "apiutil/kstkconvert.h"
#include "apiutil/kstkwrap.h"
#include "common/ksencoder.h"
#include "common/kserror.h"
#include "dvib/ksdvib.h"

namespace {

bool CanStandTogether(teStreamType one, teStreamType other) {
    return (one == keStreamVideo && other == keStreamAudio) ||
           (one == keStreamAudio && other == keStreamVideo);
}

}  // namespace

// ---- The board ----

KSTKCMPEGEncoder::KSTKCMPEGEncoder(KSCMPEGEncoder* encoder)
    : KSTKCMPEGStreamProcessor(encoder), m_pEncoder(encoder) {}

// The base closes the encoder before any output goes.
KSTKCMPEGEncoder::~KSTKCMPEGEncoder() = default;

boolean_t KSTKCMPEGEncoder::CheckEncoder() const {
    return m_pEncoder || kclFail(keErrorNoMemory);
}

const KSCVersionInfo* KSTKCMPEGEncoder::get_version_info() {
    return m_pEncoder ? m_pEncoder->VersionInfo() : nullptr;
}

tkeType KSTKCMPEGEncoder::GetEncoderType() {
    if (!CheckEncoder())
        return keProductUnknown;
    return m_pEncoder->IsA(keClassDeviceEISA) ? kclProbeProductType(*m_pEncoder)
                                              : keProductMPEG1EncoderISA;
}

boolean_t KSTKCMPEGEncoder::ConnectVideoInput(KSTKCDigitalInput* input) {
    return CheckEncoder() && m_pEncoder->ConnectVideoInput(input ? input->Handle() : nullptr);
}

KSCVideoInput* KSTKCMPEGEncoder::GetConnectedVideoInput() const {
    return m_pEncoder ? m_pEncoder->GetConnectedVideoInput() : nullptr;
}

// ---- The life cycle ----

boolean_t KSTKCMPEGEncoder::Initialize() {
    return MuxConfigure() && KSTKCMPEGStreamProcessor::Initialize();
}

boolean_t KSTKCMPEGEncoder::Start() {
    if (IsStarted())
        return TRUE;
    if (!IsInitialized() && !Initialize())
        return FALSE;
    const boolean_t armed = ArmRequests();
    ClearStartTime();
    ClearStopTime();
    return armed && KSTKCMPEGStreamProcessor::Start();
}

// Nothing would read it, so a file behind it would keep the run from ever ending.
boolean_t KSTKCMPEGEncoder::EnforceAttachInDetachmentCriteria(teStreamType) {
    return kclFail(keErrorUnsupported, "An encoder takes no input stream");
}

// ---- The outputs ----

// The board and the multiplexer hold on to the outputs until they are closed. The encoder may be
// initialized although its pipeline is not, as after a file has failed.
boolean_t KSTKCMPEGEncoder::ReleaseOutputs() {
    KSCFirstError steps;
    steps.Check(GetPrimary()->Close());
    steps.Check(m_pEncoder->Close());
    return steps.Finish();
}

void KSTKCMPEGEncoder::EvDetach(KSCMPEGStream* /*stream*/, boolean_t input) {
    if (!input)
        ReleaseOutputs();
}

boolean_t KSTKCMPEGEncoder::EnforceAttachOutDetachmentCriteria(teStreamType type) {
    if (type < keStreamVideo || type > keStreamMPEG2Transport)
        return kclFail(keErrorStreamType);

    // Even when nothing has to go: the board learns of its streams only when it is initialized.
    if (!ReleaseOutputs())
        return FALSE;

    CIteratorOut outputs(*this);
    for (KSCMPEGStream* stream = outputs.Reset(); stream;) {
        if (CanStandTogether(type, kclApiStreamType(*stream)))
            stream = outputs.Next();
        else if (DetachOut(stream))
            stream = outputs.Reset();
        else
            return FALSE;
    }
    return TRUE;
}

// An initialized encoder has given a multiplexed output to its engine, so the toolkit's own records
// are asked here and below.
const KSCMPEGStreamVideoSettings* KSTKCMPEGEncoder::GetKSCVideoSettings() const {
    for (CIteratorOut outputs(*this); const KSCMPEGStream* stream = outputs.Next();) {
        if (const KSCMPEGStreamVideoSettings* settings = stream->GetFirstVideoStreamSettings())
            return settings;
    }
    return nullptr;
}

boolean_t KSTKCMPEGEncoder::GetOutputBuffer(KSTKCBuf* buffer) {
    if (!buffer)
        return kclFail(keErrorBadArgument);
    KSCMPEGStream* stream = CIteratorOut(*this).Item();
    return kclLendBuffer(stream ? stream->Out(nullptr) : nullptr, *buffer);
}

boolean_t KSTKCMPEGEncoder::PutOutputBuffer(KSTKCBuf* buffer) {
    if (!buffer)
        return kclFail(keErrorBadArgument);
    KSCBuffer* lent = kclEndLoan(*buffer);
    if (!lent)
        return FALSE;
    lent->MarkEmpty();
    return CheckEncoder() && m_pEncoder->Process();
}
