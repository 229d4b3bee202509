#include "mpeg1enc/ksm1enc.h"

#include "common/ksencboarddev.h"
#include "common/kserror.h"
#include "common/ksversion.h"

namespace {

uintptr_t OpenDevice() {
    static const KSCVersionInfo info("MPEG-1 Encoder", &grKCLVersion, &grKCLCopyright);
    return KSCMPEGEncoderBoardDevice::Open(KSCDeviceIOVirtual::keBusISA, info);
}

template <class Value>
boolean_t Store(Value& stored, Value value, Value last) {
    if (value < 0 || value > last)
        return kclFail(keErrorRange);
    stored = value;
    return TRUE;
}

}  // namespace

// ---- The encoder ----

KSCMPEG1Encoder::KSCMPEG1Encoder() : KSCMPEGBoardEncoder(OpenDevice) {
    KSCMPEGEncoder::ISAPort(gknPortDefault);
    KSCMPEGEncoder::ConnectVideoInput(&m_videoInput);
}

// The input goes before the bases do.
KSCMPEG1Encoder::~KSCMPEG1Encoder() {
    KSCMPEGEncoder::ConnectVideoInput(nullptr);
}

boolean_t KSCMPEG1Encoder::IsA(teKSClassID id) const {
    return id != keClassDeviceEISA && KSCMPEGBoardEncoder::IsA(id);
}

// ---- Its video input ----

boolean_t KSCMPEG1Encoder::CVideoInput::SetPort(tePort port) {
    return Store(m_ePort, port, kePortSVideo);
}

boolean_t KSCMPEG1Encoder::CVideoInput::SetStandard(teStandard standard) {
    return Store(m_eStandard, standard, keStandardMonochrome50Hz);
}

boolean_t KSCMPEG1Encoder::CVideoInput::SetDevice(teDevice device) {
    return Store(m_eDevice, device, keDeviceVTR);
}

boolean_t KSCMPEG1Encoder::CVideoInput::SetFilm(boolean_t film) {
    m_bFilm = film != FALSE;
    return TRUE;
}

boolean_t KSCMPEG1Encoder::CVideoInput::Is50Hz() const {
    return m_eStandard != keStandardNTSC && m_eStandard != keStandardMonochrome60Hz;
}

boolean_t KSCMPEG1Encoder::CVideoInput::IsBlackAndWhite() const {
    return m_eStandard == keStandardMonochrome60Hz || m_eStandard == keStandardMonochrome50Hz;
}

boolean_t KSCMPEG1Encoder::CVideoInput::LoadSettings() {
    uint32_t word = encregs::Input(m_ePort, m_eStandard, m_eDevice, m_bFilm);
    KSCBuffer buffer(&word, sizeof word, FALSE);
    buffer.Full(sizeof word);
    return m_encoder.Control(keEncoderVideoInputSettings, KSCBuffer::gknDescriptorTag,
                             kclMessageValue(buffer.Struct()));
}
