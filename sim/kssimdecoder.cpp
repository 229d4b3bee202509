// The simulated decoder's hardware: registers, memories and FIFO.
#include "sim/kssimdecoder.h"

#include <algorithm>
#include <random>

#include "common/ksbyteorder.h"
#include "common/kserror.h"
#include "common/ksfilnam.h"
#include "mpeg2dec/ksdecfiles.h"

namespace {

constexpr uint32_t gknBadWord = 100;

struct trDataFile {
    const char* name;
    uint32_t size;
};

// Each has a size of its own, and the larger ones take several transfers.
constexpr trDataFile gkaDataFiles[] = {
    {gkszDecoderMicrocode, 34700},           {gkDecoderTablesNTSC.instructions, 4100},
    {gkDecoderTablesPAL.instructions, 4200}, {gkDecoderTablesNTSC.dram, 40000},
    {gkDecoderTablesPAL.dram, 60000},
};

}  // namespace

boolean_t KSCSimDecoder::WriteDataFiles(const std::string& directory) {
    for (const auto& [name, size] : gkaDataFiles) {
        std::minstd_rand random(size);
        Bytes bytes(size);
        std::generate(bytes.begin(), bytes.end(), [&] { return random() >> 8; });
        const KSCFileName file((directory + "/" + name).c_str());
        if (!file.FileStore(bytes.data(), size))
            return kclFailFile(keErrorWrite, file.Text());
    }
    return TRUE;
}

KSCSimDecoder::KSCSimDecoder(uint32_t slot, KSCProduct::tkeType product, uint32_t revision)
    : KSCSimBoard(slot, product, revision),
      m_uID(kclByteSwap32(Read(KSCEISABus::gknIDOffset, keWidth32))) {}

// ---- The test's side ----

void KSCSimDecoder::SetByteRate(uint32_t bytesPerSecond) {
    const auto lock = Lock();
    m_player.SetByteRate(bytesPerSecond);
}

void KSCSimDecoder::SetFault(teFault fault) {
    const auto lock = Lock();
    m_eFault = fault;
}

void KSCSimDecoder::InjectReply(const Bytes& bytes) {
    const auto lock = Lock();
    PutReplyBytes(bytes);
}

KSCSimDecoder::Bytes KSCSimDecoder::GetCapture(teStream stream) const {
    const auto lock = Lock();
    return m_player.GetCapture(stream);
}

KSCSimDecoder::Bytes KSCSimDecoder::GetCapture() const {
    const auto lock = Lock();
    Bytes all;
    for (const teStream stream : {keCaptureMultiplexed, keCaptureVideo, keCaptureAudio}) {
        const Bytes& capture = m_player.GetCapture(stream);
        all.insert(all.end(), capture.begin(), capture.end());
    }
    return all;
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
    return m_uSRB & keSRBSerialPAL;
}

void KSCSimDecoder::Expect(bool condition, const char* complaint) {
    if (!condition)
        Violation(complaint);
}

// ---- The host's side ----

uint32_t KSCSimDecoder::ReadRegister(uint32_t offset, teWidth width) {
    Advance(offset == keDecRegSRA ? gknPollTime : std::chrono::microseconds{});
    if (width == keWidth32) {
        switch (offset) {
        case keDecRegSRAM:
            return ReadSRAM();
        case keDecRegSRA:
            return ReadSRA();
        case keDecRegSRB:
            return m_uSRB;
        case keDecRegDPRAM:
            return ReadDPRAM();
        }
    }
    return KSCSimBoard::ReadRegister(offset, width);
}

void KSCSimDecoder::WriteRegister(uint32_t offset, teWidth width, uint32_t value) {
    Advance({});
    if (width == keWidth32) {
        switch (offset) {
        case keDecRegAddress:
            m_uAddress = value;
            return;
        case keDecRegSRAM:
            return WriteSRAM(value);
        case keDecRegSRA:
            return WriteSRA(static_cast<uint16_t>(value));
        case keDecRegSRB:
            return WriteSRB(static_cast<uint16_t>(value));
        case keDecRegFIFO:
            return WriteFIFO({&value, 1});
        case keDecRegDPRAM:
            return WriteDPRAM(static_cast<uint8_t>(value));
        }
    }
    KSCSimBoard::WriteRegister(offset, width, value);
}

void KSCSimDecoder::WriteRegisterBlock(uint32_t offset, teWidth width, const void* items,
                                       uint32_t count) {
    if (offset != keDecRegFIFO || width != keWidth32)
        return KSCSimBoard::WriteRegisterBlock(offset, width, items, count);
    Advance({});
    WriteFIFO({static_cast<const uint32_t*>(items), count});
}

uint16_t KSCSimDecoder::ReadSRA() {
    const bool replies = m_microcode && m_dpram[keDPRAMReplyWrite] != m_dpram[keDPRAMReplyRead];
    return m_uControl | (replies ? keSRAMessages : 0) | (m_fifo.empty() ? 0 : keSRANotEmpty) |
           (m_fifo.size() < gknDecoderFIFOSize / 2 ? keSRANotHalf : 0) |
           (m_fifo.size() < gknDecoderFIFOSize ? keSRANotFull : 0);
}

// The reset value alone does not stop the microcode, which is how it outlives a host.
void KSCSimDecoder::WriteSRA(uint16_t value) {
    m_uControl = value & keSRAControl;
    if (m_uControl == keSRARun && (m_uSRB & keSRBProcessorEnable))
        Boot();
    else if (m_uControl == keSRAHalt)
        StopMicrocode();
    else
        Expect(m_uControl == keSRAReset, "the processor cannot follow this control field");
}

void KSCSimDecoder::WriteSRB(uint16_t value) {
    m_uSRB = value;
    if (!(value & keSRBProcessorEnable))
        StopMicrocode();
    if (!(value & keSRBFIFOEnable)) {
        m_fifo.clear();
        if (trRun* run = Run())
            run->announced = 0;
    }
}

void KSCSimDecoder::Boot() {
    StopMicrocode();
    Expect(!m_memories.sram.empty(), "the processor is started without microcode");
    if (m_memories.sram.empty() || m_eFault == keFaultNoAcknowledgement)
        return;

    m_memories.startupRAM.assign(m_dpram.begin(), m_dpram.end());
    m_memories.instructionTable.clear();
    m_memories.dramTable.clear();
    std::fill(&m_dpram[keDPRAMCommandRead], &m_dpram[keDPRAMAck], 0);
    m_dpram[keDPRAMAck] = gknDecoderAck;
    m_microcode = trMicrocode{};
    ++m_uBoots;
}

void KSCSimDecoder::StopMicrocode() {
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
    const uint32_t index = m_uAddress / gknDecoderWordSize;
    if (!CheckAddress(gknDecoderSRAMSize, gknDecoderWordSize) || index >= m_memories.sram.size())
        return 0;
    return m_memories.sram[index] ^ (m_eFault == keFaultBadSRAMWord && index == gknBadWord);
}

void KSCSimDecoder::WriteSRAM(uint32_t value) {
    Expect(!m_microcode, "the SRAM is written under the running microcode");
    if (!CheckAddress(gknDecoderSRAMSize, gknDecoderWordSize))
        return;
    const uint32_t index = m_uAddress / gknDecoderWordSize;
    if (index >= m_memories.sram.size())
        m_memories.sram.resize(index + 1);
    m_memories.sram[index] = value;
}

uint8_t KSCSimDecoder::ReadDPRAM() {
    if (!CheckAddress(gknDecoderDPRAMSize, 1))
        return 0;
    if (m_uAddress == keDPRAMHeartbeat && IsAlive())
        ++m_dpram[keDPRAMHeartbeat];
    return m_dpram[m_uAddress];
}

void KSCSimDecoder::WriteDPRAM(uint8_t value) {
    if (!CheckAddress(gknDecoderDPRAMSize, 1))
        return;
    const bool hosts = m_uAddress < keDPRAMReplies || m_uAddress == keDPRAMCommandWrite ||
                       m_uAddress == keDPRAMReplyRead || m_uAddress == keDPRAMAck ||
                       m_uAddress >= keDPRAMSignalToHost;
    Expect(hosts || !m_microcode, "the microcode's part of the dual-port RAM is written");

    m_dpram[m_uAddress] = value;
    if (m_uAddress == keDPRAMSignalToBoard && IsAlive())
        ReadCommands();
}

void KSCSimDecoder::WriteFIFO(std::span<const uint32_t> words) {
    if (!(m_uSRB & keSRBFIFOEnable))
        return Violation("the FIFO is written while it is held in reset");
    size_t at = m_fifo.size();
    if (at + words.size_bytes() > gknDecoderFIFOSize)
        return Violation("the FIFO overflows");

    m_fifo.resize(at + words.size_bytes());
    for (const uint32_t word : words) {
        kclStoreBE32(&m_fifo[at], word);
        at += gknDecoderWordSize;
    }
    DataWritten();
}
