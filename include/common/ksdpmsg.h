// One message of the dual-port RAM mailbox.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "common/ksdpram.h"
#include "common/ksstream.h"

class KSCBuffer;
class KSCError;

// In the RAM, with every word most significant byte first:
//     0  the length of all this, a multiple of 4
//     1  the id
//     2  the type in bits 7-4, the second flag in bit 1, the first in bit 0
//     3  a checksum that makes the XOR of all the bytes 0
//     4  the sender's running number, from 1
//     8  the tag
//    12  the parameters, padded with zeros
// A message holds more parameters than can be posted. What it cannot hold is cut off silently, and
// reading past its parameters gives zeros.
class KSCDPRAMMessageHandler::CMessage : public KSCStream {
public:
    static constexpr uint32_t gknHeaderSize = 12;
    static constexpr uint32_t gknParamCapacity = 256;
    static constexpr uint32_t gknMaxPostedParams = 240;

    // The running number of an encoded message; 0 when there is no whole header.
    static uint32_t GetIndex(const uint8_t* bytes, uint32_t count);

    CMessage() = default;

    // The tag is the low half of the message's own address, and follows it into a copy.
    CMessage(int id, const uint8_t* params, uint32_t count, boolean_t second, uint32_t type,
             boolean_t first);
    CMessage(int id, uint32_t value, boolean_t second, uint32_t type, boolean_t first);

    // Decodes a message, without checking its sum. Empty unless the bytes hold all of it.
    CMessage(const uint8_t* bytes, uint32_t count);

    CMessage(const CMessage& other) : KSCStream() { Copy(other); }
    CMessage& operator=(const CMessage& other);
    void Copy(const CMessage& other);
    void Nullify() { m_r = {}; }

    int GetID() const { return m_r.id; }
    uint32_t GetType() const { return m_r.type; }
    uint32_t GetTag() const { return m_r.tag; }
    boolean_t GetFirstFlag() const { return m_r.first; }
    boolean_t GetSecondFlag() const { return m_r.second; }

    // Bytes. Those of a decoded message include its padding.
    uint32_t GetParamCount() const { return m_r.count; }

    // Encodes as much as `size` allows and answers the number of bytes. The second flag is never
    // sent. Fails with `keErrorFull` above `gknMaxPostedParams`.
    uint32_t MessageToBytes(uint8_t* buffer, uint32_t size, uint32_t index) const;

    // ---- Appending parameters ----

    void AddParam32(uint32_t value);
    void AddParam32(const uint32_t* values, uint32_t count);

    // A block: a count word, then the bytes.
    void AddParamBytes(const void* data, uint32_t size);
    void AddParam(const KSCBuffer& buffer);

    // With its terminator, and unpadded.
    void AddParam(const char* text);

    // The code and the line as words, then the module and the extra text, each padded to a word.
    void AddParam(const KSCError& error);

    void AlignParam(uint32_t multiple);
    void AlignParam32() { AlignParam(sizeof(uint32_t)); }

    // ---- Reading parameters at a byte position ----

    uint32_t GetParam32(uint32_t position) const;
    void GetParam32(uint32_t position, uint32_t* values, uint32_t count) const;

    // Each answers the bytes or characters stored. The buffer keeps what it already holds.
    uint32_t GetParamBytes(uint32_t position, void* target, uint32_t size) const;
    uint32_t GetParam(uint32_t position, KSCBuffer& buffer) const;
    uint32_t GetParam(uint32_t position, char* text, uint32_t size) const;

    // Answers the position after the record.
    uint32_t GetParam(uint32_t position, KSCError& error) const;

    // ---- The parameters as a stream, of at most 244 bytes ----

    boolean_t Put(const void* data, uint32_t size) override;
    boolean_t Get(void* data, uint32_t size) override;
    boolean_t Rewind() override;

private:
    uint32_t OwnTag() const;
    void Append(const void* data, uint32_t size);
    std::string_view TextAt(uint32_t position) const;
    std::span<const uint8_t> BlockAt(uint32_t position) const;

    struct trFields {
        int id = 0;
        uint32_t type = 0;
        uint32_t tag = 0;
        uint32_t count = 0;
        uint32_t position = 0;
        bool first = false;
        bool second = false;
        std::array<uint8_t, gknParamCapacity> params{};  // zero from `count` on
    };

    trFields m_r;
};
