/*
 * Starts, halts and resets the audio processor through one control value on the board, and moves
 * its RAM in 32-bit words. Each command is written and then read back, so success means that the
 * board shows the new state. I_CProcessor creates the RAM object once and keeps it on later calls.
 */
#include "common/ksauddsp.h"

#include "common/ksalloc.h"
#include "common/ksdevice.h"
#include "common/kserror.h"
#include "common/ksnumber.h"

namespace {

using enum KSCMPEGAudioEncoderDevice::CAudioDeviceInterface::teControl;

constexpr uint32_t gknHoldMilliseconds = 1000;
constexpr uint32_t gknWordSize = sizeof(uint32_t);

}  // namespace

boolean_t KSCMPEGAudioEncoderDevice::CProcessor::I_CProcessor() {
    if (!m_pRAM)
        m_pRAM = kclNew<CRAM>(m_pBoard);
    return m_pRAM ? TRUE : kclFail(keErrorNoMemory);
}

boolean_t KSCMPEGAudioEncoderDevice::CProcessor::Run() {
    m_pBoard->ControlSet(keControlRun);
    return IsRunning() ? TRUE : kclFail(keErrorDevice, "Audio processor will not run");
}

boolean_t KSCMPEGAudioEncoderDevice::CProcessor::Halt() {
    m_pBoard->ControlSet(keControlHalt);
    uint32_t left = gknHoldMilliseconds;
    while (left > 0 && !m_pBoard->IsAudioHoldAck())
        left = KSCDevice::SleepShort(left);
    // The loop also ends when the time runs out, so the acknowledge is read once more, and the
    // control must still show the halt.
    if (!m_pBoard->IsAudioHoldAck() || m_pBoard->ControlGet() != keControlHalt)
        return kclFail(keErrorDevice, "Audio processor will not halt");
    return TRUE;
}

boolean_t KSCMPEGAudioEncoderDevice::CProcessor::Reset() {
    // A running processor must acknowledge a halt before the reset is written; if it does not, its
    // control value stays at halt.
    if (IsRunning() && !Halt())
        return FALSE;
    m_pBoard->ControlSet(keControlReset);
    if (m_pBoard->ControlGet() != keControlReset)
        return kclFail(keErrorDevice, "Audio processor will not reset");
    return TRUE;
}

boolean_t KSCMPEGAudioEncoderDevice::CProcessor::IsRunning() {
    return m_pBoard->ControlGet() == keControlRun;
}

// ---- The RAM ----

boolean_t KSCMPEGAudioEncoderDevice::CProcessor::CRAM::EvRead(void* data, uint32_t count) {
    // The count comes in bytes and the board takes words, so 4096 bytes become 1024 words.
    m_pBoard->RAMRead(Tell(), static_cast<uint32_t*>(data), count / gknWordSize);
    return TRUE;
}

boolean_t KSCMPEGAudioEncoderDevice::CProcessor::CRAM::EvWrite(const void* data, uint32_t count) {
    m_pBoard->RAMWrite(Tell(), static_cast<const uint32_t*>(data), count / gknWordSize);
    return TRUE;
}

boolean_t KSCMPEGAudioEncoderDevice::CProcessor::CRAM::EvVerify(const void* data, uint32_t count) {
    const uint32_t words = count / gknWordSize;
    if (words == 0)
        return TRUE;
    const std::unique_ptr<uint32_t[]> found(new (std::nothrow) uint32_t[words]);
    if (!found)
        return kclFail(keErrorNoMemory);
    m_pBoard->RAMRead(Tell(), found.get(), words);
    return kclValues32Verify(Tell(), static_cast<const uint32_t*>(data), found.get(), words);
}
