#include "common/ksdpmsg.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>

#include "common/ksbuffer.h"
#include "common/ksbyteorder.h"
#include "common/kserror.h"
#include "common/ksmem.h"
#include "common/ksnumber.h"

namespace {

enum teHeaderOffset : uint32_t {
    keAtLength = 0,
    keAtID = 1,
    keAtTypeAndFlags = 2,
    keAtChecksum = 3,
    keAtIndex = 4,
    keAtTag = 8,
};

constexpr uint8_t gknFlagFirst = 1 << 0;
constexpr uint8_t gknFlagSecond = 1 << 1;
constexpr uint32_t gknTypeShift = 4;

constexpr uint32_t gknWordSize = sizeof(uint32_t);

// Where blocks and the stream end: a ring's size less the header.
constexpr uint32_t gknBlockLimit =
    KSCDPRAMMessageHandler::gknRingSize - KSCDPRAMMessageHandler::CMessage::gknHeaderSize;

// What is read of an error's extra text, with the terminator.
constexpr uint32_t gknErrorExtraSize = 128;

uint32_t RoomBelow(uint32_t limit, uint32_t position) {
    return position < limit ? limit - position : 0;
}

uint32_t PaddedToWord(size_t size) {
    return kclValue32RoundUp(static_cast<uint32_t>(size), gknWordSize);
}

}  // namespace

// ---- Making and encoding ----

uint32_t KSCDPRAMMessageHandler::CMessage::GetIndex(const uint8_t* bytes, uint32_t count) {
    return bytes && count >= gknHeaderSize ? kclLoadBE32(bytes + keAtIndex) : 0;
}

KSCDPRAMMessageHandler::CMessage::CMessage(int id, const uint8_t* params, uint32_t count,
                                           boolean_t second, uint32_t type, boolean_t first)
    : m_r{.id = id,
          .type = type,
          .tag = OwnTag(),
          .first = first != FALSE,
          .second = second != FALSE} {
    if (params)
        Append(params, count);
}

KSCDPRAMMessageHandler::CMessage::CMessage(int id, uint32_t value, boolean_t second, uint32_t type,
                                           boolean_t first)
    : KSCDPRAMMessageHandler::CMessage(id, nullptr, 0, second, type, first) {
    AddParam32(value);
}

KSCDPRAMMessageHandler::CMessage::CMessage(const uint8_t* bytes, uint32_t count) {
    if (!bytes || count < gknHeaderSize)
        return;
    const uint32_t length = bytes[keAtLength];
    if (length < gknHeaderSize || length > count)
        return;
    m_r.id = bytes[keAtID];
    m_r.type = bytes[keAtTypeAndFlags] >> gknTypeShift;
    m_r.first = bytes[keAtTypeAndFlags] & gknFlagFirst;
    m_r.second = bytes[keAtTypeAndFlags] & gknFlagSecond;
    m_r.tag = kclLoadBE32(bytes + keAtTag);
    Append(bytes + gknHeaderSize, length - gknHeaderSize);
}

KSCDPRAMMessageHandler::CMessage& KSCDPRAMMessageHandler::CMessage::operator=(
    const KSCDPRAMMessageHandler::CMessage& other) {
    Copy(other);
    return *this;
}

void KSCDPRAMMessageHandler::CMessage::Copy(const KSCDPRAMMessageHandler::CMessage& other) {
    m_r = other.m_r;
    if (m_r.tag == other.OwnTag())
        m_r.tag = OwnTag();
}

uint32_t KSCDPRAMMessageHandler::CMessage::OwnTag() const {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this));
}

uint32_t KSCDPRAMMessageHandler::CMessage::MessageToBytes(uint8_t* buffer, uint32_t size,
                                                          uint32_t index) const {
    if (m_r.count > gknMaxPostedParams)
        return kclFailWith(0u, keErrorFull);

    const uint32_t length = gknHeaderSize + PaddedToWord(m_r.count);
    std::array<uint8_t, gknHeaderSize + gknMaxPostedParams> bytes{};
    bytes[keAtLength] = static_cast<uint8_t>(length);
    bytes[keAtID] = static_cast<uint8_t>(m_r.id);
    bytes[keAtTypeAndFlags] =
        static_cast<uint8_t>(m_r.type << gknTypeShift | (m_r.first ? gknFlagFirst : 0));
    kclStoreBE32(&bytes[keAtIndex], index);
    kclStoreBE32(&bytes[keAtTag], m_r.tag);
    std::copy_n(m_r.params.begin(), m_r.count, &bytes[gknHeaderSize]);
    bytes[keAtChecksum] =
        std::accumulate(bytes.begin(), bytes.end(), uint8_t{0}, std::bit_xor<uint8_t>());

    const uint32_t written = buffer ? std::min(size, length) : 0;
    std::copy_n(bytes.begin(), written, buffer);
    return written;
}

// ---- Appending parameters ----

void KSCDPRAMMessageHandler::CMessage::Append(const void* data, uint32_t size) {
    size = std::min(size, gknParamCapacity - m_r.count);
    std::copy_n(static_cast<const uint8_t*>(data), size, m_r.params.data() + m_r.count);
    m_r.count += size;
}

void KSCDPRAMMessageHandler::CMessage::AddParam32(uint32_t value) {
    if (m_r.count + gknWordSize > gknParamCapacity)
        return;
    kclStoreBE32(&m_r.params[m_r.count], value);
    m_r.count += gknWordSize;
}

void KSCDPRAMMessageHandler::CMessage::AddParam32(const uint32_t* values, uint32_t count) {
    if (values)
        std::for_each_n(values, count, [this](uint32_t value) { AddParam32(value); });
}

void KSCDPRAMMessageHandler::CMessage::AddParamBytes(const void* data, uint32_t size) {
    size = data ? std::min(size, RoomBelow(gknBlockLimit, m_r.count + gknWordSize)) : 0;
    AddParam32(size);
    Append(data, size);
}

void KSCDPRAMMessageHandler::CMessage::AddParam(const KSCBuffer& buffer) {
    AddParamBytes(buffer.Content().data(), buffer.GetFullness());
}

void KSCDPRAMMessageHandler::CMessage::AddParam(const char* text) {
    if (text)
        Append(text,
               static_cast<uint32_t>(strnlen(text, RoomBelow(gknParamCapacity - 1, m_r.count))));
    Append("", 1);
}

void KSCDPRAMMessageHandler::CMessage::AddParam(const KSCError& error) {
    KSCError::_rError record;
    error.GetStruct(&record);
    AddParam32(record.code);
    AddParam32(record.location.line);
    AddParam(record.location.module);
    AlignParam32();
    AddParam(record.extra);
    AlignParam32();
}

void KSCDPRAMMessageHandler::CMessage::AlignParam(uint32_t multiple) {
    if (multiple != 0)
        m_r.count = std::min(kclValue32RoundUp(m_r.count, std::min(multiple, gknParamCapacity)),
                             gknParamCapacity);
}

// ---- Reading parameters ----

uint32_t KSCDPRAMMessageHandler::CMessage::GetParam32(uint32_t position) const {
    return position < gknMaxPostedParams ? kclLoadBE32(&m_r.params[position]) : 0;
}

void KSCDPRAMMessageHandler::CMessage::GetParam32(uint32_t position, uint32_t* values,
                                                  uint32_t count) const {
    for (uint32_t index = 0; values && index < count; ++index) {
        values[index] = GetParam32(position);
        position = std::min(position, gknParamCapacity) + gknWordSize;
    }
}

std::span<const uint8_t> KSCDPRAMMessageHandler::CMessage::BlockAt(uint32_t position) const {
    const uint32_t size = GetParam32(position);
    if (size == 0)
        return {};
    const uint32_t start = position + gknWordSize;
    return std::span(m_r.params).subspan(start, std::min(size, gknBlockLimit - start));
}

std::string_view KSCDPRAMMessageHandler::CMessage::TextAt(uint32_t position) const {
    if (position >= gknParamCapacity)
        return {};
    const auto* text = reinterpret_cast<const char*>(&m_r.params[position]);
    return {text, strnlen(text, gknParamCapacity - position)};
}

uint32_t KSCDPRAMMessageHandler::CMessage::GetParamBytes(uint32_t position, void* target,
                                                         uint32_t size) const {
    const auto block = BlockAt(position);
    const uint32_t taken = target ? std::min(size, static_cast<uint32_t>(block.size())) : 0;
    std::copy_n(block.begin(), taken, static_cast<uint8_t*>(target));
    return taken;
}

uint32_t KSCDPRAMMessageHandler::CMessage::GetParam(uint32_t position, KSCBuffer& buffer) const {
    if (!buffer.Pointer())
        return 0;
    const auto content = buffer.Content();
    uint8_t* end = content.data() + content.size();
    const uint32_t used = static_cast<uint32_t>(end - buffer.Pointer());
    const uint32_t taken = GetParamBytes(position, end, RoomBelow(buffer.Size(), used));
    buffer.Full(buffer.GetFullness() + taken);
    return taken;
}

uint32_t KSCDPRAMMessageHandler::CMessage::GetParam(uint32_t position, char* text,
                                                    uint32_t size) const {
    if (!kclMemIsDataWritable(text, size))
        return 0;
    const size_t length = TextAt(position).copy(text, size - 1);
    text[length] = '\0';
    return static_cast<uint32_t>(length);
}

uint32_t KSCDPRAMMessageHandler::CMessage::GetParam(uint32_t position, KSCError& error) const {
    // The texts are stepped over as they are stored, however much of them is kept.
    const uint32_t atCode = std::min(position, gknParamCapacity);
    const uint32_t atLine = atCode + gknWordSize;
    const uint32_t atModule = atLine + gknWordSize;
    const uint32_t atExtra = PaddedToWord(atModule + TextAt(atModule).size() + 1);

    char module[sizeof KSCSourceLocation::_rLocation::module];
    char extra[gknErrorExtraSize];
    GetParam(atModule, module, sizeof module);
    GetParam(atExtra, extra, sizeof extra);
    error.SetError(static_cast<teError>(GetParam32(atCode)),
                   KSCSourceLocation(module, GetParam32(atLine)), extra);
    return PaddedToWord(atExtra + TextAt(atExtra).size() + 1);
}

// ---- The stream ----

boolean_t KSCDPRAMMessageHandler::CMessage::Put(const void* data, uint32_t size) {
    if (!kclMemIsDataReadable(data, size))
        return kclFail(keErrorRead);
    if (size > RoomBelow(gknBlockLimit, m_r.count))
        return kclFail(keErrorFull);
    Append(data, size);
    return TRUE;
}

boolean_t KSCDPRAMMessageHandler::CMessage::Get(void* data, uint32_t size) {
    if (!kclMemIsDataWritable(data, size))
        return kclFail(keErrorWrite);
    if (size > RoomBelow(gknBlockLimit, m_r.position))
        return kclFail(keErrorEmpty);
    std::memcpy(data, &m_r.params[m_r.position], size);
    m_r.position += size;
    return TRUE;
}

boolean_t KSCDPRAMMessageHandler::CMessage::Rewind() {
    m_r.position = 0;
    return TRUE;
}
