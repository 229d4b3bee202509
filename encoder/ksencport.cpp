/*
 * Reaches the board's registers, audio DSP and video chips through two I/O ports: a value written
 * to the select port chooses the target, and the window port then carries the data. CAudio and
 * CVideo are thin views that share the one port object, and so share its current selection. Each
 * access therefore selects and transfers as a pair, and nothing may select another target in
 * between. Reading the select port gives the board's signature together with the flag for a
 * missing acknowledge, which CVideo passes on to the chip object after each transfer.
 */
#include "common/ksencport.h"

#include "common/ksbyteorder.h"

using namespace encregs;

namespace {

constexpr uint32_t gknWordSize = sizeof(uint32_t);

}  // namespace

boolean_t KSCMPEGEncoderPort::Probe() {
    // On EISA, the configuration must first show an encoder of our own make. On other buses the
    // signature alone decides.
    if (m_eBus == keBusEISA) {
        CConfig config(*this);
        if (!config.Probe() || !config.IsOwnBoard() || !KSCProduct::IsEncoder(config.GetProduct()))
            return FALSE;
    }
    return HasSignature();
}

bool KSCMPEGEncoderPort::HasSignature() {
    // The flag for a missing acknowledge shares this port with the signature. It is masked out, or
    // a silent video chip would make the whole board look absent.
    return (Inpdw(kePortSelect) & ~gknNoAcknowledge) == gknSignature;
}

uint32_t KSCMPEGEncoderPort::Read(teRegister reg) {
    // The selection outlasts the call, so a later read of the window without a new Select would
    // hit this same register.
    Select(reg);
    return Inpdw(kePortWindow);
}

void KSCMPEGEncoderPort::Write(teRegister reg, uint32_t value) {
    Select(reg);
    Outpdw(value, kePortWindow);
}

// ---- The audio DSP ----

uint32_t KSCMPEGEncoderPort::CAudio::ControlGet() {
    return m_port.Read(keRegAudioControl);
}

void KSCMPEGEncoderPort::CAudio::ControlSet(uint32_t value) {
    m_port.Write(keRegAudioControl, value);
}

boolean_t KSCMPEGEncoderPort::CAudio::IsAudioHoldAck() {
    return m_port.HasStatus(keStatusAudioHeld);
}

uint32_t KSCMPEGEncoderPort::CAudio::FIFOSizeGet() {
    return m_port.Read(keRegAudioFIFOSize);
}

boolean_t KSCMPEGEncoderPort::CAudio::IsEncodeFIFOEmpty() {
    return m_port.HasStatus(keStatusEncodeEmpty);
}

boolean_t KSCMPEGEncoderPort::CAudio::IsEncodeFIFOHalf() {
    return m_port.HasStatus(keStatusEncodeHalf);
}

boolean_t KSCMPEGEncoderPort::CAudio::IsEncodeFIFOFull() {
    return m_port.HasStatus(keStatusEncodeFull);
}

boolean_t KSCMPEGEncoderPort::CAudio::IsMessageFIFOEmpty() {
    return m_port.HasStatus(keStatusMessageEmpty);
}

boolean_t KSCMPEGEncoderPort::CAudio::IsMessageFIFOHalf() {
    return m_port.HasStatus(keStatusMessageHalf);
}

boolean_t KSCMPEGEncoderPort::CAudio::IsMessageFIFOFull() {
    return m_port.HasStatus(keStatusMessageFull);
}

void KSCMPEGEncoderPort::CAudio::EncodeFIFORead(uint8_t* data, uint32_t words) {
    m_port.Select(keRegAudioData);
    // One selection serves the whole loop. Each read of the window yields one 16-bit word in its
    // low half, stored high byte first: 0x1234 becomes the bytes 12 34. The caller's memory must
    // hold two bytes for each word.
    for (; words > 0; --words, data += sizeof(uint16_t))
        kclStoreBE16(data, static_cast<uint16_t>(m_port.Inpdw(kePortWindow)));
}

void KSCMPEGEncoderPort::CAudio::MessageFIFOWrite(uint8_t byte) {
    m_port.Write(keRegAudioMessage, byte);
}

void KSCMPEGEncoderPort::CAudio::FIFOReset() {
    m_port.Write(keRegAudioFIFOReset, 0);
}

uint32_t KSCMPEGEncoderPort::CAudio::RAMSizeGet() {
    return m_port.Read(keRegAudioRAMSize);
}

void KSCMPEGEncoderPort::CAudio::RAMRead(uint32_t address, uint32_t* words, uint32_t count) {
    // The address is sent once for the whole block, so the window has to move on by itself from
    // word to word.
    m_port.Select(encregs::Select(keSpaceDSPRAM, address));
    m_port.BlockInpdw(words, count, kePortWindow);
}

void KSCMPEGEncoderPort::CAudio::RAMWrite(uint32_t address, const uint32_t* words, uint32_t count) {
    m_port.Select(encregs::Select(keSpaceDSPRAM, address));
    m_port.BlockOutpdw(words, count, kePortWindow);
}

// ---- The video chips ----

void KSCMPEGEncoderPort::CVideo::BlockRead(KSCDeviceRO4000* chip, uint32_t address, uint32_t* words,
                                           uint32_t count) {
    m_port.Select(encregs::Select(keSpaceChip, address, chip->GetDeviceID()));
    m_port.BlockInpdw(words, count, kePortWindow);
    // The check has to follow the transfer that it judges. It reads the select port and leaves the
    // selection as it is.
    CheckAcknowledge(chip);
}

void KSCMPEGEncoderPort::CVideo::BlockWrite(KSCDeviceRO4000* chip, uint32_t address,
                                            const uint32_t* words, uint32_t count) {
    m_port.Select(encregs::Select(keSpaceChip, address, chip->GetDeviceID()));
    m_port.BlockOutpdw(words, count, kePortWindow);
    CheckAcknowledge(chip);
}

uint32_t KSCMPEGEncoderPort::CVideo::WordRead(KSCDeviceRO4000* chip, uint32_t address) {
    uint32_t value = 0;
    BlockRead(chip, address, &value, 1);
    return value;
}

void KSCMPEGEncoderPort::CVideo::WordWrite(KSCDeviceRO4000* chip, uint32_t address,
                                           uint32_t value) {
    BlockWrite(chip, address, &value, 1);
}

void KSCMPEGEncoderPort::CVideo::CheckAcknowledge(KSCDeviceRO4000* chip) {
    // The flag is set here and not cleared when a later transfer succeeds. It stays with the chip
    // until its Status takes it, so one check can cover a series of accesses.
    if (m_port.Inpdw(kePortSelect) & gknNoAcknowledge)
        chip->SetNoAcknowledge();
}

void KSCMPEGEncoderPort::CVideo::ResetLineSet(boolean_t level) {
    // The comparison turns any nonzero level into exactly 1 for the register.
    m_port.Write(keRegChipReset, level != FALSE);
}

void KSCMPEGEncoderPort::CVideo::MicrosecondsWait(uint32_t microseconds) {
    m_port.Write(keRegWait, microseconds);
}

uint32_t KSCMPEGEncoderPort::CVideo::EncodeFIFOFullness(boolean_t end) {
    const uint32_t fullness = m_port.Read(keRegVideoFullness);
    // Until the end of the stream, the count is rounded down to whole words, so that
    // EncodeFIFORead can work without single bytes: 4099 gives 4096. At the end the exact count is
    // returned, or the last one to three bytes would be left behind.
    return end ? fullness : fullness / gknWordSize * gknWordSize;
}

uint32_t KSCMPEGEncoderPort::CVideo::FIFOSizeGet() {
    return m_port.Read(keRegVideoFIFOSize);
}

void KSCMPEGEncoderPort::CVideo::EncodeFIFORead(void* data, uint32_t count) {
    auto* bytes = static_cast<uint8_t*>(data);
    m_port.Select(keRegVideoData);
    // Whole words come first, then the rest byte by byte from a register of its own. A count of 7
    // takes one word and three bytes. Read selects that register anew, so no word could be read
    // after it without selecting the data register again.
    for (; count >= gknWordSize; count -= gknWordSize, bytes += gknWordSize)
        kclStoreBE32(bytes, m_port.Inpdw(kePortWindow));
    for (; count > 0; --count)
        *bytes++ = static_cast<uint8_t>(m_port.Read(keRegVideoByte));
}

void KSCMPEGEncoderPort::CVideo::FIFOReset() {
    m_port.Write(keRegVideoFIFOReset, 0);
}
