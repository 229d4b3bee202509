/*
 * Simulates an audio encoder chip that the host loads, starts and then steers with command bytes.
 * The host writes an image into the RAM while the chip is held, and the first run after a reset
 * checks it and creates the program. Command bytes pass through the message FIFO to
 * ApplyCommand(), which sets the format and the transport state. Advance() turns elapsed time into
 * frames, which go through the leftover and the backlog to the encode FIFO. After a stop, the
 * bytes that fill no whole word are published in the last two RAM words, and breaches of the
 * protocol go to the violation sink.
 */
#include "sim/kssimdsp.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <numeric>
#include <utility>

#include "common/ksbits.h"
#include "common/ksbyteorder.h"
#include "common/ksmpgsyntax.h"
#include "common/ksmpgtime.h"
#include "common/ksstartcode.h"
#include "platform/ksclock.h"
#include "sim/kssimdata.h"

namespace {

using enum simenc::teCommand;
using enum simenc::teControl;
using simenc::gknTrailingCountUnknown;

// The first words of the image.
enum teImageWord : uint32_t { keImageSignature, keImageLength, keImageChecksum, keImageBody };

constexpr uint32_t gknSignature = 0x53494D41;  // "SIMA"
// The results take the last two words of the RAM, so Boot() refuses an image that reaches this
// address.
constexpr uint32_t gknTrailingCountAddress = KSCSimDSP::gknRAMWords - 2;
constexpr uint32_t gknTrailingBitsAddress = KSCSimDSP::gknRAMWords - 1;

constexpr uint32_t gknWordSize = 4;
constexpr uint32_t gknBacklogMax = 4096;
constexpr uint64_t gknFrameSamples = kclAudioSamplesPerFrame(keAudioLayerII);
// Microseconds times samples per second gives millionths of a sample, a unit in which Encode() can
// add up time without rounding.
constexpr uint64_t gknFrameMillionths = gknFrameSamples * 1'000'000;

// The mark is text, which can pass neither for a start code nor for a syncword.
constexpr size_t gknMarkSize = 16;

// Every word and its place count.
uint32_t Checksum(std::span<const uint32_t> words) {
    // The words 1, 2 give 33 and the words 2, 1 give 63. Overflow wraps, which is well defined for
    // unsigned values.
    return std::accumulate(words.begin(), words.end(), 0u,
                           [](uint32_t sum, uint32_t word) { return sum * 31 + word; });
}

size_t OperandCount(uint8_t command) {
    if (command == keCommandStartWord)
        return 4;
    // The comparison serves as a number: 1 operand for these two commands, 0 for the rest.
    return command == keCommandGain || command == keCommandBitRate;
}

// 0 for a rate that Layer II lacks.
uint32_t BitRateIndex(uint32_t bitRate) {
    uint32_t index = gknAudioBitRateIndexMax;
    // The search runs downwards and stops at 0 if nothing matches, so 0 doubles as "not found".
    while (index > 0 && kclAudioBitRate(keAudioLayerII, index) != bitRate)
        --index;
    return index;
}

// ISO 11172-1, 2.4.3.3, stuffed to whole words
std::array<uint8_t, 12> PacketHeader(size_t payloadSize, KSCMPEGTime pts) {
    std::array<uint8_t, 12> header;
    KSCBitWriter bits(header);
    bits.Write(32, kclStartCodeWord(keCodeAudioFirst));
    // The length field counts what follows it: the 6 remaining header bytes and the payload. With
    // 576 bytes of payload that makes 582.
    bits.Write(16, header.size() - gknPacketPrefixSize + payloadSize);
    // Start code, length and time stamp take 4, 2 and 5 bytes, so one stuffing byte makes the
    // header 12.
    bits.Write(8, gknStuffingByte);
    pts.PutToStream(&header[bits.BytesWritten()], KSCMPEGClock::keTimeStampPTS);
    return header;
}

}  // namespace

// ---- The files ----

boolean_t KSCSimDSP::WriteDataFiles(const std::string& directory, uint32_t imageWords) {
    // A smaller request still gives the three leading words, with an empty body.
    std::vector<uint32_t> image(std::max<uint32_t>(imageWords, keImageBody));
    // Each value depends on its index, so a word loaded to the wrong place does not match.
    for (uint32_t at = keImageBody; at < image.size(); ++at)
        image[at] = at * 0x9E3779B1;
    image[keImageSignature] = gknSignature;
    image[keImageLength] = static_cast<uint32_t>(image.size());
    // Covers the body only, the same range that Boot() checks. The words before it are filled in
    // separately.
    image[keImageChecksum] = Checksum(std::span(image).subspan(keImageBody));

    const uint32_t map[] = {gknTrailingCountAddress, gknTrailingBitsAddress, TRUE};
    return kclSimWriteMap(directory, simenc::gkszAudioMapName, map) &&
           kclSimWriteImage(directory, simenc::gkszAudioImageName, simenc::gknAudioImageKey,
                            simenc::gknAudioImageTag, image);
}

// ---- The chip ----

KSCSimDSP::KSCSimDSP(ViolationSink violation)
    : m_violation(std::move(violation)), m_ram(gknRAMWords) {}

void KSCSimDSP::ControlSet(uint32_t value) {
    // The hold begins when the chip leaves the run state. Going from reset to halt or back does
    // not start the wait again, so this must be looked at before m_uControl changes.
    if (m_uControl == keControlRun && value != keControlRun)
        m_heldFrom = KSCHostClock::Get().Monotonic() + gknHoldTime;
    m_uControl = value;
    if (value == keControlReset) {
        m_program.reset();
        m_bAwaitsBoot = true;
    } else if (value == keControlRun) {
        // Only a run that follows a reset boots. After a halt the program goes on where it was,
        // with its format and unfinished frame.
        if (std::exchange(m_bAwaitsBoot, false))
            Boot();
        // Takes up the commands that were queued while the chip was held.
        TakeMessages();
    } else if (value != keControlHalt) {
        m_violation("unknown DSP control value " + std::to_string(value));
    }
}

void KSCSimDSP::Boot() {
    const uint32_t length = m_ram[keImageLength];
    // The length is checked before the checksum, which would otherwise read beyond the RAM. A bad
    // image raises no violation: the chip stays without a program and takes no commands.
    if (m_ram[keImageSignature] != gknSignature || length < keImageBody ||
        length > gknTrailingCountAddress ||
        m_ram[keImageChecksum] != Checksum({&m_ram[keImageBody], length - keImageBody}))
        return;
    m_program = trProgram{};
    // Marks the count as not yet there, since the RAM may still hold the one from an earlier
    // stream.
    m_ram[gknTrailingCountAddress] = gknTrailingCountUnknown;
}

bool KSCSimDSP::IsHoldAcknowledged() const {
    return m_uControl != keControlRun && KSCHostClock::Get().Monotonic() >= m_heldFrom;
}

bool KSCSimDSP::CheckRAMAccess(uint32_t address, uint32_t count) {
    if (m_uControl == keControlRun)
        m_violation("access to the RAM of a running DSP");
    else if (!IsHoldAcknowledged())
        m_violation("access to the DSP's RAM before it acknowledged its hold");
    else if (uint64_t{address} + count > gknRAMWords)
        m_violation("access beyond the DSP's RAM");
    else
        return true;
    return false;
}

void KSCSimDSP::RAMRead(uint32_t address, uint32_t* words, uint32_t count) {
    // A refused read still fills the buffer, so the caller doesn't go on with uninitialized words.
    // A refused write is dropped.
    if (CheckRAMAccess(address, count))
        std::copy_n(m_ram.begin() + address, count, words);
    else
        std::fill_n(words, count, 0xFFFFFFFF);
}

uint32_t KSCSimDSP::RAMValueGet(uint32_t address) {
    uint32_t value = 0;
    RAMRead(address, &value, 1);
    return value;
}

void KSCSimDSP::RAMWrite(uint32_t address, const uint32_t* words, uint32_t count) {
    if (CheckRAMAccess(address, count))
        std::copy_n(words, count, m_ram.begin() + address);
}

void KSCSimDSP::SetMute(bool left, bool right) {
    // Takes effect with the next frame begun, as BeginFrame() writes the state into the mark.
    m_bMuteLeft = left;
    m_bMuteRight = right;
}

// ---- The FIFOs ----

void KSCSimDSP::FIFOReset() {
    m_messages.clear();
    m_encoded.clear();
}

void KSCSimDSP::EncodeFIFORead(uint8_t* data, uint32_t words) {
    // A word of this FIFO is two bytes, unlike the four of gknWordSize.
    const size_t size = 2 * size_t{words};
    if (size > m_encoded.size()) {
        m_violation("read beyond the content of the audio encode FIFO");
        // A read that goes too far gets its missing bytes as 0xFF and leaves the FIFO empty.
        m_encoded.resize(size, 0xFF);
    }
    const auto end = m_encoded.begin() + static_cast<ptrdiff_t>(size);
    std::copy(m_encoded.begin(), end, data);
    m_encoded.erase(m_encoded.begin(), end);
}

void KSCSimDSP::MessageFIFOWrite(uint8_t byte) {
    if (IsMessageFIFOFull())
        return m_violation("write to a full audio message FIFO");
    m_messages.push_back(byte);
    // A running program takes the byte at once, so the FIFO fills up only while the chip is held
    // or has no program.
    TakeMessages();
}

// ---- Commands ----

void KSCSimDSP::TakeMessages() {
    for (; IsProgramRunning() && !m_messages.empty(); m_messages.pop_front()) {
        // The command is collected in the program, so its operands may come in later calls. Gain
        // is applied at its second byte; a command without operands is applied at once, with its
        // own code as the unused operand.
        std::vector<uint8_t>& command = m_program->command;
        command.push_back(m_messages.front());
        if (command.size() > OperandCount(command.front())) {
            ApplyCommand(command.front(), command.back());
            command.clear();
        }
    }
}

void KSCSimDSP::ApplyCommand(uint8_t command, uint8_t operand) {
    trProgram& program = *m_program;
    switch (command) {
    case keCommandFrequency + 0:
    case keCommandFrequency + 1:
    case keCommandFrequency + 2: {
        const auto frequency = static_cast<teAudioFrequency>(command - keCommandFrequency);
        // Repeating the current frequency is accepted in mid-stream. A different one is refused,
        // since time stamps and padding are worked out from a single rate.
        if (program.transport != keIdle && frequency != program.format.frequency)
            return m_violation("the sampling frequency changes within a stream");
        program.format.frequency = frequency;
        break;
    }
    case keCommandMode + 0:
    case keCommandMode + 1:
    case keCommandMode + 2:
    case keCommandMode + 3:
        program.format.mode = static_cast<teAudioMode>(command - keCommandMode);
        break;
    case keCommandBitRate:
        // A rate not found leaves the old index in place.
        if (const uint32_t index = BitRateIndex(operand * simenc::gknBitRateUnit))
            program.format.bitRateIndex = index;
        else
            m_violation("an audio bit rate that Layer II lacks");
        break;
    case keCommandGain:
        program.gain = operand;
        break;
    case keCommandPacketsOn:
    case keCommandPacketsOff:
        program.format.packets = command == keCommandPacketsOn;
        break;
    case keCommandStart:
        StartEncoding();
        break;
    case keCommandPause:
        if (program.transport == keEncoding)
            program.transport = kePaused;
        break;
    case keCommandStop:
        // A stop also counts when encoding has not started; the stream then ends with a count of 0
        // bits. After keEnded it is ignored, so the result is not published twice.
        if (program.transport != keEnded)
            program.transport = keEnding;
        break;
    // These have no effect on the frames, but must be known here so that they are not reported as
    // unknown.
    case keCommandStartWord:
    case keCommandFlag1On:
    case keCommandFlag1Off:
    case keCommandFlag2On:
    case keCommandFlag2Off:
    case keCommandFlag3On:
    case keCommandFlag3Off:
        break;
    default:
        m_violation("unknown audio command " + std::to_string(command));
    }
}

void KSCSimDSP::StartEncoding() {
    trProgram& program = *m_program;
    if (program.format.frequency == keAudioFrequencyReserved || program.format.bitRateIndex == 0)
        m_violation("audio started without a sampling frequency and a bit rate");
    else if (program.transport >= keEnding)
        m_violation("audio started after its stop");
    else
        program.transport = keEncoding;
}

// ---- Encoding ----

void KSCSimDSP::Advance(std::chrono::microseconds duration) {
    if (!IsProgramRunning())
        return;
    if (m_program->transport == keEncoding)
        Encode(duration);
    // BeginFrame() lays out a frame at its full size, so one that was cut short by the stop still
    // goes out whole.
    if (m_program->transport == keEnding && !m_program->frame.empty())
        FinishFrame();
    // Must come before the test below. It moves waiting backlog into an empty FIFO, so a FIFO that
    // is still empty afterwards means the backlog is empty too.
    FeedFIFO();

    // The host takes the count as the end, so it comes only after everything else has been read.
    if (m_program->transport == keEnding && m_encoded.empty())
        PublishLeftover();
}

void KSCSimDSP::Encode(std::chrono::microseconds duration) {
    trProgram& program = *m_program;
    program.sampleMillionths +=
        static_cast<uint64_t>(duration.count()) * kclAudioSamplingRate(program.format.frequency);
    // At 48 kHz a frame is 1,152,000,000 millionths, or 24 ms. After 30 ms one frame is finished
    // and 288,000,000 remain, for which the second is begun. A frame takes its header from the
    // format in force when it begins.
    while (program.sampleMillionths > 0) {
        if (program.frame.empty())
            BeginFrame();
        if (program.sampleMillionths < gknFrameMillionths)
            return;
        program.sampleMillionths -= gknFrameMillionths;
        FinishFrame();
    }
}

void KSCSimDSP::BeginFrame() {
    trProgram& program = *m_program;
    const trFormat& format = program.format;
    const uint32_t bitRate = kclAudioBitRate(keAudioLayerII, format.bitRateIndex);
    const uint32_t samplingRate = kclAudioSamplingRate(format.frequency);

    // ISO 11172-3, 2.4.2.3: a byte of padding whenever the fractions have added up to one.
    program.paddingRest += static_cast<uint32_t>(gknFrameSamples / 8 * bitRate % samplingRate);
    // At 192 kbit/s and 44.1 kHz each frame leaves a rest of 41400. The first has no padding; the
    // second reaches 82800, gets a byte and carries 38700 on. At 48 kHz the division is exact and
    // no frame is padded.
    const bool padding = program.paddingRest >= samplingRate;
    program.paddingRest %= samplingRate;

    // The zeros after the header allocate no bits to any subband, and the rest is ancillary data.
    program.frame.assign(kclAudioFrameSize(keAudioLayerII, bitRate, samplingRate, padding), 0);
    KSCBitWriter bits(program.frame);
    bits.Write(12, gknAudioSyncWord);
    bits.WriteFlag(true);  // ID
    bits.Write(2, keAudioLayerII);
    bits.WriteFlag(true);  // protection_bit: no CRC
    bits.Write(4, format.bitRateIndex);
    bits.Write(2, format.frequency);
    bits.WriteFlag(padding);
    bits.WriteFlag(false);  // private_bit
    bits.Write(2, format.mode);

    char mark[gknMarkSize + 1];
    // Gives 16 characters, such as "sim00000001 05LR" for the second frame with a gain of 5 and
    // both channels on. The buffer has one more for the terminator, which is not copied into the
    // frame.
    std::snprintf(mark, sizeof mark, "sim%08X %02X%c%c", program.frames++, program.gain & 0xFF,
                  m_bMuteLeft ? '-' : 'L', m_bMuteRight ? '-' : 'R');
    std::copy_n(mark, gknMarkSize, program.frame.end() - gknMarkSize);
}

std::optional<KSCSimDSP::trMark> KSCSimDSP::ReadMark(std::span<const uint8_t> frame) {
    if (frame.size() < gknMarkSize)
        return std::nullopt;
    // sscanf() needs a terminated text, which the bytes in the frame are not.
    const std::string text(frame.end() - gknMarkSize, frame.end());
    trMark mark;
    char left = 0;
    char right = 0;
    if (std::sscanf(text.c_str(), "sim%8X %2X%c%c", &mark.frame, &mark.gain, &left, &right) != 4)
        return std::nullopt;
    mark.muteLeft = left != 'L';
    mark.muteRight = right != 'R';
    return mark;
}

// Only whole words leave the chip, so a frame's last bytes may travel with the next.
void KSCSimDSP::FinishFrame() {
    trProgram& program = *m_program;
    std::vector<uint8_t>& bytes = program.leftover;
    bytes.insert(bytes.end(), program.frame.begin(), program.frame.end());
    program.frame.clear();

    // A frame of 626 bytes sends 624 and keeps 2; with the next of 627 there are 629, of which 628
    // go and 1 stays.
    const size_t size = bytes.size() / gknWordSize * gknWordSize;
    if (program.format.packets) {
        // BeginFrame() has already counted this frame, hence the 1 taken off: the first packet
        // gets time 0. The stamp is the frame's own, even if the packet opens with bytes kept from
        // the one before.
        const uint64_t samples = (program.frames - 1) * gknFrameSamples;
        const auto header = PacketHeader(
            size, KSCMPEGTime::FromTicks(samples * KSCMPEGClock::gknTicksPerSecond /
                                         kclAudioSamplingRate(program.format.frequency)));
        program.backlog.insert(program.backlog.end(), header.begin(), header.end());
    }
    const auto end = bytes.begin() + static_cast<ptrdiff_t>(size);
    program.backlog.insert(program.backlog.end(), bytes.begin(), end);
    bytes.erase(bytes.begin(), end);
}

void KSCSimDSP::FeedFIFO() {
    std::deque<uint8_t>& backlog = m_program->backlog;
    // Normal feeding stops one word short of full, so a completely full FIFO can only come from
    // the overflow below. The minimum keeps the subtraction from wrapping when it is in that
    // state.
    const size_t limit = gknFIFOSize - gknWordSize;
    const size_t room = (limit - std::min(limit, m_encoded.size())) / gknWordSize * gknWordSize;
    const auto end = backlog.begin() + static_cast<ptrdiff_t>(std::min(room, backlog.size()));
    m_encoded.insert(m_encoded.end(), backlog.begin(), end);
    backlog.erase(backlog.begin(), end);

    // If the host falls too far behind, the FIFO is filled up with zeros and the waiting data is
    // dropped, so the loss shows as a full FIFO.
    if (backlog.size() > gknBacklogMax) {
        m_encoded.resize(gknFIFOSize);
        backlog.clear();
    }
}

void KSCSimDSP::PublishLeftover() {
    std::vector<uint8_t>& leftover = m_program->leftover;
    // FinishFrame() leaves 0 to 3 bytes, so the count is 0, 8, 16 or 24. The bits stand at the top
    // of the word: AB CD becomes 0xABCD0000 with a count of 16.
    const auto bitCount = static_cast<uint32_t>(8 * leftover.size());
    leftover.resize(gknWordSize);
    m_ram[gknTrailingBitsAddress] = kclLoadBE32(leftover.data());
    m_ram[gknTrailingCountAddress] = bitCount;
    m_program->transport = keEnded;
}
