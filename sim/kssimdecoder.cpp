// The simulated decoder's hardware: registers, memories and FIFO.
#include "sim/kssimdecoder.h"

#include <algorithm>
#include <random>
#include <utility>

#include "common/ksbyteorder.h"
#include "common/kserror.h"
#include "common/ksfilnam.h"

using namespace simdec;

namespace {

constexpr uint32_t gknBadWord = 100;

struct trDataFile {
    const char* name;
    uint32_t size;
};

// Each has a size of its own, and the larger ones take several transfers.
constexpr trDataFile gkaDataFiles[] = {
    {gkszMicrocode, 34700}, {gkszInstructionsNTSC, 4100}, {gkszInstructionsPAL, 4200},
    {gkszDRAMNTSC, 40000},  {gkszDRAMPAL, 60000},
};

}  // namespace

boolean_t KSCSimDecoder::WriteDataFiles(const std::string& directory) {
    for (const auto& [name, size] : gkaDataFiles) {
        // Seeding with the size makes a file's bytes the same in each run, and different from
        // those of the other files, whose sizes differ.
        std::minstd_rand random(size);
        Bytes bytes(size);
        std::generate(bytes.begin(), bytes.end(), [&] { return random() >> 8; });
        const KSCFileName file((directory + "/" + name).c_str());
        if (!file.FileStore(bytes.data(), size))
            return kclFailFile(keErrorWrite, file.Text());
    }
    return TRUE;
}

KSCSimDecoder::KSCSimDecoder(uint32_t slot, uint32_t product, uint32_t revision)
    : KSCSimBoard(slot, product, revision),
      m_uID(kclByteSwap32(Read(KSCEISABus::gknIDOffset, keWidth32))),
      m_bHasSerialOutput(product == gknProductSerialDigital ||
                         (product == gknProductAnalog && revision == gknSerialAnalogRevision)) {}

// ---- The test's side ----

void KSCSimDecoder::SetByteRate(uint32_t bytesPerSecond) {
    const auto lock = Lock();
    m_player.SetByteRate(bytesPerSecond);
}

void KSCSimDecoder::SetFault(teFault fault) {
    const auto lock = Lock();
    m_eFault = fault;
}

// Puts raw bytes into the reply ring and signals the host, without checking that they form a
// message, so a test can also send malformed replies.
void KSCSimDecoder::InjectReply(const Bytes& bytes) {
    const auto lock = Lock();
    PutReplyBytes(bytes);
}

// Returns a copy made under the lock, so the caller's bytes stay as they are while playback goes
// on.
KSCSimDecoder::Bytes KSCSimDecoder::GetCapture(teStream stream) const {
    const auto lock = Lock();
    return m_player.GetCapture(stream);
}

KSCSimDecoder::Bytes KSCSimDecoder::GetCapture() const {
    const auto lock = Lock();
    Bytes all;
    // The streams are joined in this fixed order, not in the order in which their data was played.
    for (const teStream stream : {keCaptureMultiplexed, keCaptureVideo, keCaptureAudio}) {
        const Bytes& capture = m_player.GetCapture(stream);
        all.insert(all.end(), capture.begin(), capture.end());
    }
    return all;
}

void KSCSimDecoder::SetCaptureSink(KSCSimPlayer::Sink sink) {
    const auto lock = Lock();
    m_player.SetSink(std::move(sink));
}

void KSCSimDecoder::ClearCapture() {
    const auto lock = Lock();
    m_player.ClearCaptures();
}

std::vector<KSCSimDecoder::trMessage> KSCSimDecoder::GetMessages() const {
    const auto lock = Lock();
    return m_messages;
}

void KSCSimDecoder::ClearMessages() {
    const auto lock = Lock();
    m_messages.clear();
}

KSCSimDecoder::trMemories KSCSimDecoder::GetMemories() const {
    const auto lock = Lock();
    return m_memories;
}

uint32_t KSCSimDecoder::GetBootCount() const {
    const auto lock = Lock();
    return m_uBoots;
}

bool KSCSimDecoder::IsSerialOutputPAL() const {
    const auto lock = Lock();
    return m_uSRB & keSRBSerialOutputPAL;
}

void KSCSimDecoder::Expect(bool condition, const char* complaint) {
    if (!condition)
        Violation(complaint);
}

// ---- The host's side ----

uint32_t KSCSimDecoder::ReadRegister(uint32_t offset, teWidth width) {
    // Time moves on before the register is looked at, so the value shows what has happened since
    // the last access. Polling status A adds gknPollTime to the player's time, so that a host
    // waiting in a loop sees progress.
    Advance(offset == keRegStatusA ? gknPollTime : std::chrono::microseconds{});
    if (width == keWidth32) {
        switch (offset) {
        case keRegSRAM:
            return ReadSRAM();
        case keRegStatusA:
            return ReadSRA();
        case keRegStatusB:
            // The second of the two reads that clear the interrupt.
            if (std::exchange(m_interrupt.signalRead, false))
                m_interrupt.asserted = false;
            return m_uSRB;
        case keRegDPRAM:
            return ReadDPRAM();
        }
    }
    return KSCSimBoard::ReadRegister(offset, width);
}

void KSCSimDecoder::WriteRegister(uint32_t offset, teWidth width, uint32_t value) {
    Advance({});
    if (width == keWidth32) {
        switch (offset) {
        // The address stays until it is written again: neither SRAM nor dual-port RAM accesses
        // move it on, so the host sets it before each new location.
        case keRegAddress:
            m_uAddress = value;
            return;
        case keRegSRAM:
            return WriteSRAM(value);
        case keRegStatusA:
            return WriteSRA(static_cast<uint16_t>(value));
        case keRegStatusB:
            return WriteSRB(static_cast<uint16_t>(value));
        case keRegFIFO:
            return WriteFIFO({&value, 1});
        case keRegDPRAM:
            return WriteDPRAM(static_cast<uint8_t>(value));
        }
    }
    KSCSimBoard::WriteRegister(offset, width, value);
}

void KSCSimDecoder::WriteRegisterBlock(uint32_t offset, teWidth width, const void* items,
                                       uint32_t count) {
    if (offset != keRegFIFO || width != keWidth32)
        return KSCSimBoard::WriteRegisterBlock(offset, width, items, count);
    // The block counts as one access: DataWritten() runs once after the last word, so a prefilling
    // host gets one data reply for the block. Single register writes would bring one for each
    // word.
    Advance({});
    WriteFIFO({static_cast<const uint32_t*>(items), count});
}

uint16_t KSCSimDecoder::ReadSRA() {
    // Equal indices mean an empty ring. The FIFO flags overlap on purpose: a FIFO that holds a
    // little data reports not empty, not half full and not full at once.
    const bool replies = m_microcode && m_dpram[kePortReplyWrite] != m_dpram[kePortReplyRead];
    return m_uControl | (replies ? keSRARepliesWaiting : 0) |
           (m_fifo.empty() ? 0 : keSRAFIFONotEmpty) |
           (m_fifo.size() < gknFIFOSize / 2 ? keSRAFIFONotHalfFull : 0) |
           (m_fifo.size() < gknFIFOSize ? keSRAFIFONotFull : 0);
}

// The reset value alone does not stop the microcode, which is how it outlives a host.
void KSCSimDecoder::WriteSRA(uint16_t value) {
    m_uControl = value & keSRAControlField;
    // The processor must be switched on in status B first, since setting that bit later does not
    // boot by itself. Writing the run value again boots afresh, as Boot() stops the running
    // microcode.
    if (m_uControl == keSRAControlRun && (m_uSRB & keSRBProcessorOn))
        Boot();
    else if (m_uControl == keSRAControlHalt)
        StopMicrocode();
    else
        Expect(m_uControl == keSRAControlReset, "the processor cannot follow this control field");
}

void KSCSimDecoder::WriteSRB(uint16_t value) {
    // The XOR picks out a change of the bit, so writing status B with the same choice again is no
    // switch and brings no complaint.
    if ((value ^ m_uSRB) & keSRBSerialOutputPAL) {
        Expect(m_bHasSerialOutput, "the serial output of a board that has none is switched");
        const auto settled = std::chrono::milliseconds(gknSerialSettleMilliseconds);
        const auto chosen = m_microcode ? m_microcode->standardChosen : std::nullopt;
        Expect(!chosen || m_lastAccess - *chosen >= settled,
               "the serial output switches before the video standard has settled");
    }
    m_uSRB = value;
    if (!(value & keSRBProcessorOn))
        StopMicrocode();
    // The announced count refers to bytes in the FIFO and must go to 0 with them. Otherwise
    // DrainFIFO() would hand the player bytes that are no longer there.
    if (!(value & keSRBFIFORunning)) {
        m_fifo.clear();
        if (trRun* run = Run())
            run->announced = 0;
    }
}

void KSCSimDecoder::Boot() {
    StopMicrocode();
    Expect(!m_memories.sram.empty(), "the processor is started without microcode");
    Expect(m_dpram[kePortAcknowledgement] == 0,
           "the processor is started before the acknowledgement was cleared");
    // With this fault set no microcode comes up, so the acknowledgement port is not written and
    // the host's wait for it runs out. Such an attempt is not counted in m_uBoots either.
    if (m_memories.sram.empty() || m_eFault == keFaultNoAcknowledgement)
        return;

    // Keeps what the host left in the dual-port RAM before StartUp() overwrites part of it, so a
    // test can look at the start-up parameters. The video tables are emptied because they must be
    // loaded again after a boot.
    m_memories.startupRAM.assign(m_dpram.begin(), m_dpram.end());
    m_memories.instructionTable.clear();
    m_memories.dramTable.clear();
    m_microcode = trMicrocode{};
    // Booting only sets the time. StartUp() follows from Advance(), at the first access on or
    // after that moment.
    m_microcode->startsAt = m_lastAccess + gknStartUpTime;
    ++m_uBoots;
}

// The microcode has set itself up: it takes over its indices and says that it runs.
void KSCSimDecoder::StartUp() {
    // The range ends before the acknowledgement, which gets its own value next. With the indices
    // at 0 both rings start out empty.
    std::fill(&m_dpram[kePortCommandRead], &m_dpram[kePortAcknowledgement], 0);
    m_dpram[kePortAcknowledgement] = gknStarted;
    m_microcode->started = true;
    m_bSignalOwed = false;
    Signal();
}

// A host that polls may take a signal late, but once it has seen what the signal was for, it must
// clear the interrupt before it goes on: on a board that interrupts, the next signal would be lost.
void KSCSimDecoder::Signal() {
    Expect(!(m_interrupt.asserted && m_interrupt.movedOn),
           "the board must signal while the interrupt for what the host has taken is still set");
    // Assigning a whole new value also resets signalRead, taken and movedOn, so what the host did
    // about the last signal does not count for this one.
    m_interrupt = {.asserted = true};
}

void KSCSimDecoder::HostMovesOn() {
    // Moving on counts once the host has taken what the signal was for, by reading the
    // acknowledgement or by writing the reply read index. Writes before that are no sign that it
    // has seen the signal.
    if (m_interrupt.asserted && m_interrupt.taken)
        m_interrupt.movedOn = true;
}

void KSCSimDecoder::StopMicrocode() {
    // This ends the run and any table being written, as both live in m_microcode. The SRAM and the
    // dual-port RAM keep their contents, so the host can boot again without a new upload.
    m_microcode.reset();
    m_player.Drop();
}

bool KSCSimDecoder::CheckAddress(uint32_t size, uint32_t alignment) {
    const bool valid = m_uAddress < size && m_uAddress % alignment == 0;
    if (!valid)
        Violation(kclFormatString("no address 0x%X in a memory of %u bytes", m_uAddress, size));
    return valid;
}

uint32_t KSCSimDecoder::ReadSRAM() {
    const uint32_t index = m_uAddress / gknWordSize;
    if (!CheckAddress(gknSRAMSize, gknWordSize) || index >= m_memories.sram.size())
        return 0;
    // The fault flips the lowest bit of one word as it is read, for example 0x10 to 0x11. The
    // stored word stays intact.
    return m_memories.sram[index] ^ (m_eFault == keFaultBadSRAMWord && index == gknBadWord);
}

void KSCSimDecoder::WriteSRAM(uint32_t value) {
    Expect(!m_microcode, "the SRAM is written under the running microcode");
    if (!CheckAddress(gknSRAMSize, gknWordSize))
        return;
    const uint32_t index = m_uAddress / gknWordSize;
    // The memory is as long as the highest word written. If address 400 is written first, the
    // vector grows to 101 words, and the 100 skipped ones read as 0.
    if (index >= m_memories.sram.size())
        m_memories.sram.resize(index + 1);
    m_memories.sram[index] = value;
}

uint8_t KSCSimDecoder::ReadDPRAM() {
    if (!CheckAddress(gknPortSize, 1))
        return 0;
    // The count moves on with each read while the microcode is alive, so two reads in a row
    // differ. It wraps from 255 to 0.
    if (m_uAddress == kePortHeartbeat && IsAlive())
        ++m_dpram[kePortHeartbeat];
    // First half of clearing the interrupt: the signal port is read, then status B. Reading
    // another port in between cancels the first half.
    m_interrupt.signalRead = m_interrupt.asserted && m_uAddress == kePortSignalToHost;
    if (m_uAddress == kePortAcknowledgement && m_dpram[m_uAddress] == gknStarted)
        m_interrupt.taken = m_interrupt.asserted;
    return m_dpram[m_uAddress];
}

void KSCSimDecoder::WriteDPRAM(uint8_t value) {
    if (!CheckAddress(gknPortSize, 1))
        return;
    // These ports belong to the host: the command ring, the command write index, the reply read
    // index, the acknowledgement and the two signals. The others are the microcode's, and the host
    // may write them only while none is loaded.
    const bool hosts = m_uAddress < kePortReplyRing || m_uAddress == kePortCommandWrite ||
                       m_uAddress == kePortReplyRead || m_uAddress == kePortAcknowledgement ||
                       m_uAddress >= kePortSignalToHost;
    Expect(hosts || !m_microcode, "the microcode's part of the dual-port RAM is written");
    if (m_uAddress < kePortReplyRing && IsAlive()) {
        // Byte arithmetic measures distances around the ring. With read at 250 and write at 4, ten
        // bytes are posted: address 253 lies 3 past the read index and is already posted, while
        // address 4 lies 10 past it and is free.
        const uint8_t read = m_dpram[kePortCommandRead];
        const auto posted = static_cast<uint8_t>(m_dpram[kePortCommandWrite] - read);
        Expect(static_cast<uint8_t>(m_uAddress - read) >= posted,
               "a command is written after the write index has moved past it");
    }
    if (m_uAddress == kePortReplyRead)
        m_interrupt.taken = m_interrupt.asserted;
    else
        HostMovesOn();

    switch (m_uAddress) {
    case kePortReplyRead:
        if (!m_microcode)
            break;
        // After taking replies the host owes a clearing of the signal at 1022. Until then it may
        // neither move this index again nor send commands.
        Expect(!m_bSignalOwed, "replies are read again before the signal at 1022 was cleared");
        m_bSignalOwed = true;
        break;
    case kePortSignalToHost:
        Expect(value == gknSignalClear, "the host sets the signal meant for it");
        m_bSignalOwed = false;
        break;
    case kePortSignalToBoard:
        if (value != gknSignalClear)
            return Violation(kclFormatString("the signal at 1023 is 0x%X, not 0", value));
        break;
    }
    m_dpram[m_uAddress] = value;
    if (m_uAddress == kePortSignalToBoard && m_microcode && !m_microcode->started)
        return Violation("commands come before the microcode has started");
    // Moving the write index does not start anything. Commands wait in the ring until the host
    // writes the signal at 1023.
    if (m_uAddress != kePortSignalToBoard || !IsAlive())
        return;
    Expect(m_dpram[kePortAcknowledgement] != gknStarted,
           "commands come before the acknowledgement was taken");
    Expect(!m_bSignalOwed, "commands come before the signal at 1022 was cleared");
    ReadCommands();
}

void KSCSimDecoder::WriteFIFO(std::span<const uint32_t> words) {
    if (!(m_uSRB & keSRBFIFORunning))
        return Violation("the FIFO is written while it is held in reset");
    // A block that does not fit is refused as a whole, so the FIFO is never left with part of it.
    size_t at = m_fifo.size();
    if (at + words.size_bytes() > gknFIFOSize)
        return Violation("the FIFO overflows");

    // Counts the bytes since the FIFO was last empty, including those the player has already
    // taken. Announce() needs this total because the FIFO itself may have been drained in part by
    // then.
    if (at == 0)
        m_uReceived = 0;
    m_uReceived += static_cast<uint32_t>(words.size_bytes());
    m_fifo.resize(at + words.size_bytes());
    for (const uint32_t word : words) {
        // The top byte of a word comes first in the stream: 0x000001B3 is stored as 00 00 01 B3.
        kclStoreBE32(&m_fifo[at], word);
        at += gknWordSize;
    }
    DataWritten();
}
