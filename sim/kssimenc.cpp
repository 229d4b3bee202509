/*
 * Simulates an encoder board that a host drives through two 32-bit ports. A write to the select
 * port latches a space, a chip and an address, and accesses to the window port then act on that
 * selection: a board register, the DSP's RAM or a video chip's memory. The board registers pass
 * their work on to the audio and video parts, whose complaints end in Violation like the board's
 * own. Simulated time moves here when the host writes the wait or the next-frame register.
 */
#include "sim/kssimenc.h"

#include <utility>

#include "common/ksbyteorder.h"
#include "common/ksformat.h"
#include "common/ksmpgclock.h"
#include "sim/kssimdozmap.h"

using namespace simenc;

namespace {

constexpr uint32_t gknFloatingBus = 0xFFFFFFFF;

// The smaller products leave the later sockets empty.
std::span<const uint32_t> ChipsOf(uint32_t product) {
    // Each product takes a prefix of this one table, so the table's order decides which chips a
    // smaller product has.
    const std::span<const uint32_t> all = simdoz::gkaChips47x0;
    switch (product) {
    case keProductSIF:
        return all.first(2);
    case keProductHalf:
        return all.first(simdoz::gknRoles);
    case keProductFull:
        return all.first(simdoz::gkaChips4760.size());
    default:
        return all;
    }
}

}  // namespace

KSCSimEncoderBoard::KSCSimEncoderBoard(uint32_t slot, uint32_t product, uint32_t base)
    : KSCSimBoard(slot, product),
      m_uBase(base),
      m_dsp([this](std::string what) { Violation(std::move(what)); }),
      m_video(ChipsOf(product)) {
    m_video.SetViolationSink([this](std::string what) { Violation(std::move(what)); });
}

void KSCSimEncoderBoard::SetLiveInput(bool live) {
    const auto lock = Lock();
    m_bLiveInput = live;
}

void KSCSimEncoderBoard::StallAudio() {
    const auto lock = Lock();
    // Nothing in this file clears the flag again: from here on NextFrame moves the video but gives
    // the DSP no time.
    m_bAudioStalled = true;
}

std::optional<uint32_t> KSCSimEncoderBoard::GetInput() const {
    const auto lock = Lock();
    return m_input;
}

// ---- The two ports ----

uint32_t KSCSimEncoderBoard::ReadRegister(uint32_t offset, teWidth width) {
    if (width == keWidth32 && offset == m_uBase + kePortWindow)
        return ReadWindow();
    // The read clears the flag, so a missing acknowledge is reported once and stands for all
    // window accesses since the last such read.
    if (width == keWidth32 && offset == m_uBase + kePortSelect)
        return gknSignature | (std::exchange(m_bNoAcknowledge, false) ? gknNoAcknowledge : 0);

    // A host finds an ISA board only by reading where it might be.
    return GetSlot() == 0 ? AllOnes(width) : KSCSimBoard::ReadRegister(offset, width);
}

void KSCSimEncoderBoard::WriteRegister(uint32_t offset, teWidth width, uint32_t value) {
    if (width == keWidth32 && offset == m_uBase + kePortWindow)
        return WriteWindow(value);
    if (width != keWidth32 || offset != m_uBase + kePortSelect)
        return KSCSimBoard::WriteRegister(offset, width, value);
    // The space is not masked, so stray high bits show up as an unknown space below. The three
    // parts are kept apart, so a stepping address cannot carry into the chip number.
    m_uSpace = value >> gknSpaceShift;
    m_uChip = value >> gknChipShift & gknChipMask;
    m_uAddress = value & gknAddressMask;
    if (m_uSpace > keSpaceChip)
        Violation(kclFormatString("no space to select by 0x%X", value));
}

// Returns the address before the step: with 0x100 selected and a step of 1 the access goes to
// 0x100 and the next one to 0x101.
uint32_t KSCSimEncoderBoard::NextAddress(uint32_t step) {
    return std::exchange(m_uAddress, m_uAddress + step);
}

// A board register leaves the address alone, so that one select is enough to poll the status or to
// drain a FIFO. The two memories step on, for block transfers.
uint32_t KSCSimEncoderBoard::ReadWindow() {
    if (m_uSpace == keSpaceBoard)
        return ReadOwn(static_cast<teRegister>(m_uAddress));
    if (m_uSpace == keSpaceDSPRAM)
        return m_dsp.RAMValueGet(NextAddress(1));
    uint32_t value = gknFloatingBus;
    // The address steps even if no chip answers; the failure shows at the next read of the select
    // port.
    if (!m_video.Chips().Read(m_uChip, NextAddress(simro4000::gknWordBytes), {&value, 1}))
        m_bNoAcknowledge = true;
    return value;
}

void KSCSimEncoderBoard::WriteWindow(uint32_t value) {
    if (m_uSpace == keSpaceBoard)
        WriteOwn(static_cast<teRegister>(m_uAddress), value);
    else if (m_uSpace == keSpaceDSPRAM)
        m_dsp.RAMValueSet(NextAddress(1), value);
    else if (!m_video.Chips().Write(m_uChip, NextAddress(simro4000::gknWordBytes), {&value, 1}))
        m_bNoAcknowledge = true;
}

// ---- The board's own registers ----

uint32_t KSCSimEncoderBoard::ReadOwn(teRegister reg) {
    switch (reg) {
    case keRegStatus:
        return Status();
    case keRegAudioControl:
        return m_dsp.ControlGet();
    case keRegAudioRAMSize:
        return m_dsp.RAMSizeGet();
    case keRegAudioFIFOSize:
        return m_dsp.FIFOSizeGet();
    case keRegAudioData: {
        uint8_t bytes[sizeof(uint16_t)];
        m_dsp.EncodeFIFORead(bytes, 1);
        return kclLoadBE16(bytes);
    }
    case keRegChipsFitted:
        return ChipsFitted();
    case keRegVideoFIFOSize:
        return KSCSimVideoHardware::gknFIFOSize;
    case keRegVideoFullness:
        return m_video.FIFOFullness(true);
    case keRegVideoData:
        return TakeVideo(sizeof(uint32_t));
    case keRegVideoByte:
        return TakeVideo(1);
    default:
        Violation(kclFormatString("register %u cannot be read", m_uAddress));
        return gknFloatingBus;
    }
}

void KSCSimEncoderBoard::WriteOwn(teRegister reg, uint32_t value) {
    switch (reg) {
    case keRegNextFrame:
        return NextFrame(value);
    case keRegWait:
        // Only the chips see this time pass; the DSP and the sequence of video frames stand still.
        return m_video.Chips().Advance(std::chrono::microseconds(value));
    case keRegInput:
        m_input = value;
        return;
    case keRegAudioControl:
        return m_dsp.ControlSet(value);
    case keRegAudioFIFOReset:
        return m_dsp.FIFOReset();
    case keRegAudioMessage:
        return m_dsp.MessageFIFOWrite(static_cast<uint8_t>(value));
    case keRegAudioMute:
        return m_dsp.SetMute(value & keMuteLeft, value & keMuteRight);
    case keRegChipReset:
        // The line is driven for one chip while the others run, so it must disturb none.
        return;
    case keRegVideoFIFOReset:
        return m_video.FIFOReset();
    default:
        Violation(kclFormatString("register %u cannot be written", m_uAddress));
    }
}

uint32_t KSCSimEncoderBoard::Status() {
    const std::pair<bool, teStatus> flags[] = {
        {m_dsp.IsEncodeFIFOEmpty(), keStatusEncodeEmpty},
        {m_dsp.IsEncodeFIFOHalf(), keStatusEncodeHalf},
        {m_dsp.IsEncodeFIFOFull(), keStatusEncodeFull},
        {m_dsp.IsMessageFIFOEmpty(), keStatusMessageEmpty},
        {m_dsp.IsMessageFIFOHalf(), keStatusMessageHalf},
        {m_dsp.IsMessageFIFOFull(), keStatusMessageFull},
        {m_dsp.IsHoldAcknowledged(), keStatusAudioHeld},
        {m_bLiveInput, keStatusLiveInput},
    };
    uint32_t status = 0;
    for (const auto& [set, flag] : flags)
        status |= set ? flag : 0u;
    return status;
}

// Bit n stands for the chip with ID n, so chips with IDs 1 and 2 would read as 0x6.
uint32_t KSCSimEncoderBoard::ChipsFitted() {
    uint32_t fitted = 0;
    for (uint32_t id = 0; id <= gknChipMask; ++id)
        fitted |= uint32_t{m_video.Chips().Find(id) != nullptr} << id;
    return fitted;
}

// One to four bytes, the last of them lowest.
uint32_t KSCSimEncoderBoard::TakeVideo(uint32_t count) {
    // A short FIFO is reported, but the read still goes ahead.
    if (m_video.FIFOFullness(true) < count)
        Violation("read beyond the content of the video FIFO");
    std::array<uint8_t, sizeof(uint32_t)> bytes{};
    // Filling from the end puts a single byte 0xAB into bytes[3], which loads as 0x000000AB; of
    // four bytes the first becomes the highest.
    m_video.FIFORead(std::span(bytes).last(count));
    return kclLoadBE32(bytes.data());
}

void KSCSimEncoderBoard::NextFrame(uint32_t pictureRate) {
    const KSCMPEGClock::trPictureRate& rate = KSCMPEGClock::GetPictureRate(pictureRate);
    // This also keeps the divisions below from dividing by zero. A refused code moves neither the
    // audio nor the video.
    if (rate.numerator == 0)
        return Violation(kclFormatString("no picture rate has the code %u", pictureRate));

    // The rest is in microseconds times the numerator, so that no fraction is lost. At 30000/1001
    // each frame adds 1001000000, and the DSP gets 33366, 33367 and 33367 microseconds, exactly
    // 100100 for three frames. Rounding each frame on its own would let audio and video drift
    // apart.
    m_uFrameTimeRest += uint64_t{std::micro::den} * rate.denominator;
    if (!m_bAudioStalled)
        m_dsp.Advance(std::chrono::microseconds(m_uFrameTimeRest / rate.numerator));
    m_uFrameTimeRest %= rate.numerator;
    m_video.NextFrame(m_bLiveInput);
}
