/*
 * Turns audio settings, gains and start options into command bytes for the DSP's message FIFO, and
 * brings the DSP's program up. Until Prepare succeeds, SetSettings and SetGain just store their
 * values; Prepare then sends them in one start message, runs the DSP and waits for the FIFO to
 * drain. After that, m_bPrepared makes those two setters send a change at once. EvInitialize,
 * EvStop and EvClose clear the flag, so the stored values wait for the next start message.
 */
#include "common/ksaudenc.h"

#include <algorithm>

#include "common/ksbits.h"
#include "common/ksdevcpu.h"
#include "common/ksdevice.h"
#include "common/kserror.h"
#include "common/ksgain.h"
#include "common/ksstrans.h"

namespace {

constexpr uint32_t gknHandshakeMilliseconds = 1000;

// In tenths of a decibel.
constexpr int32_t gknGainStep = 15;
constexpr int32_t gknGainMax = 15 * gknGainStep;

// Rounds up to whole steps of 1.5 dB, after limiting the value to 0 to 225 tenths: 16 tenths give
// (16 + 14) / 15 = 2 steps, a negative value gives 0, and anything above 225 gives 15. The result
// therefore fits in four bits.
uint32_t GainSteps(const KSCGain& gain) {
    const int32_t tenths = std::clamp(gain.Value() / (KSCGain::gknPerDecibel / 10), 0, gknGainMax);
    return static_cast<uint32_t>((tenths + gknGainStep - 1) / gknGainStep);
}

}  // namespace

KSCMPEGStreamSettings::tkeType KSCMPEGAudioEncoder::GetType() const {
    return KSCMPEGStreamSettings::keTypeAudio;
}

// ---- Commands ----

uint32_t KSCMPEGAudioEncoder::SettingsToMessage(uint8_t* message, uint32_t size,
                                                const KSCMPEGStreamAudioSettings& settings) {
    // This covers the mode, but not the sampling frequency.
    if (!settings.Verify(TRUE))
        return 0;
    if (kclAudioSamplingRate(settings.GetSamplingFrequency()) == 0)
        return kclFailWith(gknMessageFailed, keErrorInvalid);
    if (size < gknSettingsMessageSize)
        return kclFailWith(gknMessageFailed, keErrorFull);
    message[0] = keCommandFrequency + static_cast<uint8_t>(settings.GetSamplingFrequency());
    message[1] = keCommandMode + static_cast<uint8_t>(settings.GetMode());
    message[2] = keCommandBitRate;
    // The rate travels in a single byte, as a multiple of gknBitRateUnit.
    message[3] = static_cast<uint8_t>(settings.GetBitRate().bps() / gknBitRateUnit);
    return gknSettingsMessageSize;
}

uint32_t KSCMPEGAudioEncoder::GetGainParam(const KSCGain& left, const KSCGain& right) {
    // Left takes the high four bits and right the low four: 2 steps and 15 steps give 0x2F.
    return GainSteps(left) << 4 | GainSteps(right);
}

boolean_t KSCMPEGAudioEncoder::Send(const uint8_t* message, uint32_t size) {
    return m_pMessageFIFO->Write(message, size) ? TRUE : kclFail(keErrorDevice);
}

boolean_t KSCMPEGAudioEncoder::Send(std::initializer_list<uint8_t> message) {
    return Send(message.begin(), static_cast<uint32_t>(message.size()));
}

// ---- Settings ----

boolean_t KSCMPEGAudioEncoder::SetSettings(const KSCMPEGStreamAudioSettings& settings) {
    if (settings == m_settings)
        return TRUE;
    if (m_bPrepared) {
        // Packet mode is sent in the start message alone, and a running program keeps its sampling
        // frequency, so changing either is refused until the encoder has been stopped.
        if (settings.GetSamplingFrequency() != m_settings.GetSamplingFrequency() ||
            settings.IsPES() != m_settings.IsPES())
            return kclFail(keErrorWrongState);
        uint8_t message[gknSettingsMessageSize];
        // The exact size is compared because a failure can come back either as 0 or as
        // gknMessageFailed.
        if (SettingsToMessage(message, sizeof message, settings) != sizeof message ||
            !Send(message, sizeof message))
            return FALSE;
    }
    // Stored after the send, so a failed send leaves m_settings as it was and the same change can
    // be tried again.
    m_settings.Copy(settings);
    return TRUE;
}

boolean_t KSCMPEGAudioEncoder::SetGain(const KSCGain& left, const KSCGain& right) {
    const auto gain = static_cast<uint8_t>(GetGainParam(left, right));
    // The packed bytes are compared, so a new gain that rounds to the same steps sends nothing.
    if (m_bPrepared && gain != m_uGain && !Send({keCommandGain, gain}))
        return FALSE;
    m_uGain = gain;
    return TRUE;
}

boolean_t KSCMPEGAudioEncoder::SetBitRate(const KSCMPEGBitRate& rate) {
    m_settings.SetBitRate(rate);
    return TRUE;
}

boolean_t KSCMPEGAudioEncoder::MuteChannels(boolean_t left, boolean_t right) {
    m_bMuteLeft = left != FALSE;
    m_bMuteRight = right != FALSE;
    return TRUE;
}

// ---- Bring-up ----

void KSCMPEGAudioEncoder::SetMapEntry(uint32_t index, uint32_t value) {
    // An index beyond the map is ignored without an error.
    if (index < m_map.size())
        m_map[index] = value;
}

uint32_t KSCMPEGAudioEncoder::GetMapName(char* name, uint32_t size) {
    return kclStrLimitCopy(name, gkszMapName, size);
}

uint32_t KSCMPEGAudioEncoder::GetDownloadImageName(char* name, uint32_t size) {
    return kclStrLimitCopy(name, gkszImageName, size);
}

KSCMemory* KSCMPEGAudioEncoder::GetDownloadImageMemory(uint32_t tag) {
    return tag == gknImageTag ? m_pMemory : nullptr;
}

boolean_t KSCMPEGAudioEncoder::Prepare() {
    StartMessage message;
    const uint32_t size = BuildStartMessage(message);
    if (size == 0)
        return FALSE;

    // The FIFO's running empty is the program's answer, so its flag must be seen to work.
    m_pMessageFIFO->Reset();
    if (!m_pMessageFIFO->IsEmpty())
        return kclFail(keErrorDevice);
    if (!Send(message.data(), size))
        return FALSE;
    // The message is queued before the DSP runs. If the flag still read empty here, AwaitProgram
    // would succeed at once without any answer from the program.
    if (m_pMessageFIFO->IsEmpty())
        return kclFail(keErrorDevice);

    if (!m_pDSP->Run())
        return kclFail(keErrorDevice);
    if (!AwaitProgram())
        return FALSE;
    m_bPrepared = true;
    return TRUE;
}

// Answers the size, or 0 for settings that cannot be sent.
uint32_t KSCMPEGAudioEncoder::BuildStartMessage(StartMessage& message) const {
    if (SettingsToMessage(message.data(), sizeof message, m_settings) != gknSettingsMessageSize)
        return 0;
    KSCBitWriter bits(&message[gknSettingsMessageSize], sizeof message - gknSettingsMessageSize);
    bits.Write(8, keCommandGain);
    bits.Write(8, m_uGain);
    bits.Write(8, m_settings.IsPES() ? keCommandPacketsOn : keCommandPacketsOff);
    bits.Write(8, keCommandStartWord);
    bits.Write(32, m_rStart.word);
    bits.Write(8, m_rStart.flag1 ? keCommandFlag1On : keCommandFlag1Off);
    // These two commands are sent only if the map has a non-zero options entry. Behind the
    // settings the message then holds 11 bytes instead of 9.
    if (m_map[keMapOptions] != 0) {
        bits.Write(8, m_rStart.flag2 ? keCommandFlag2On : keCommandFlag2Off);
        bits.Write(8, m_rStart.flag3 ? keCommandFlag3On : keCommandFlag3Off);
    }
    return gknSettingsMessageSize + static_cast<uint32_t>(bits.BytesWritten());
}

boolean_t KSCMPEGAudioEncoder::AwaitProgram() {
    for (uint32_t left = gknHandshakeMilliseconds; !m_pMessageFIFO->IsEmpty();
         left = KSCDevice::SleepShort(left)) {
        // The time is tested after the FIFO, so a program that drains it during the last sleep
        // still counts as started.
        if (left == 0)
            return kclFail(keErrorDevice, "Audio encoder software did not initialize");
    }
    return TRUE;
}

// ---- The life cycle ----

boolean_t KSCMPEGAudioEncoder::EvInitialize() {
    // Cleared before the hardware is reset, so settings changed from here on are stored for the
    // next Prepare.
    m_bPrepared = false;
    m_pEncodeFIFO->Reset();
    m_pMessageFIFO->Reset();
    return m_pDSP->Reset();
}

boolean_t KSCMPEGAudioEncoder::EvStart() {
    // Nothing may have been encoded yet, so the three flags must agree on an empty FIFO.
    if (!m_pEncodeFIFO->IsEmpty() || m_pEncodeFIFO->IsHalf() || m_pEncodeFIFO->IsFull())
        return kclFail(keErrorDevice, "Audio encoder started early!");
    return TRUE;
}

boolean_t KSCMPEGAudioEncoder::EvStop() {
    m_bPrepared = false;
    return TransportStop();
}

boolean_t KSCMPEGAudioEncoder::EvClose() {
    if (!m_pDSP->Reset())
        return FALSE;
    m_bPrepared = false;
    return TRUE;
}
