/*
 * Checks the message that travels through the mailbox: a 12-byte header followed by parameters.
 * Messages are built with the Add and Align methods, turned into bytes by Encode and read back by
 * position or as a stream. Numbers are big-endian, and blocks carry their length in front. The
 * later tests push counts and positions past the limits, where accessors must cut short, give zero
 * or fail without touching memory outside the parameters.
 */
#include "common/ksdpmsg.h"

#include <gtest/gtest.h>

#include <string>

#include "common/ksbuffer.h"
#include "common/ksbyteorder.h"
#include "support/errors.h"
#include "support/files.h"

namespace {

using Message = KSCDPRAMMessageHandler::CMessage;

Bytes Encode(const Message& message, uint32_t index = 1) {
    Bytes bytes(256);
    // MessageToBytes returns the number of bytes it wrote, which cuts the buffer down to the
    // message.
    bytes.resize(message.MessageToBytes(bytes.data(), 256, index));
    return bytes;
}

TEST(MailboxMessage, IsEncodedWithAZeroSumAndWithoutTheSecondFlag) {
    const Message message(0x105, 0x01020304, TRUE, 2, TRUE);
    const Bytes bytes = Encode(message, 0x0A0B0C0D);

    // Length, low byte of the id, type and flags, checksum, four bytes of index, four of tag, then
    // the parameter.
    Bytes expected = {0x10, 0x05, 0x21, 0, 0x0A, 0x0B, 0x0C, 0x0D, 0, 0, 0, 0, 1, 2, 3, 4};
    kclStoreBE32(&expected[8], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&message)));
    // The checksum makes the XOR of all bytes zero. The fixed bytes XOR to 0x30; the tag is an
    // address that changes from run to run, so its bytes are added here.
    expected[3] = 0x30 ^ expected[8] ^ expected[9] ^ expected[10] ^ expected[11];
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(Message::GetIndex(bytes.data(), 12), 0x0A0B0C0Du);
    // The index is read only when the 12 header bytes are all there; otherwise it is 0.
    EXPECT_EQ(Message::GetIndex(bytes.data(), 11), 0u);

    uint8_t tooSmall[2];
    EXPECT_EQ(message.MessageToBytes(tooSmall, sizeof tooSmall, 1), 2u);
}

TEST(MailboxMessage, IsDecodedOnlyWhenWhole) {
    // These bytes do not XOR to zero and yet decode, so the constructor leaves the checksum
    // unchecked.
    Bytes bytes = {16, 7, 0x92, 0, 0, 0, 0, 1, 0, 0, 0xBE, 0xEF, 0, 0, 1, 2};
    const Message message(bytes.data(), 16);
    EXPECT_EQ(message.GetID(), 7);
    EXPECT_EQ(message.GetType(), 9u);
    EXPECT_TRUE(message.GetSecondFlag() && !message.GetFirstFlag());
    EXPECT_EQ(message.GetParam32(0), 0x102u);
    // A tag that came in with the bytes survives copying, unlike that of a message made here.
    EXPECT_EQ(Message(message).GetTag(), 0xBEEFu);

    EXPECT_EQ(Message(bytes.data(), 15).GetID(), 0);
    // A length below the 12 bytes of the header is as invalid as one beyond the bytes given.
    bytes[0] = 8;
    EXPECT_EQ(Message(bytes.data(), 16).GetID(), 0);
}

TEST(MailboxMessage, ACopyIsTaggedWithItsOwnAddress) {
    const Message message(1, 0u, FALSE, 0, FALSE);
    const Message copy(message);
    EXPECT_EQ(copy.GetTag(), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&copy)));
}

TEST(MailboxMessage, LaysOutTextsWordsAndBlocks) {
    uint8_t data[] = {0xAA, 0xBB, 0xCC};
    KSCBuffer source(data, 3, FALSE);
    source.Full(3);
    const uint32_t words[] = {1, 2};

    Message message;
    message.AddParam("abc");
    message.AlignParam32();
    message.AddParam32(words, 2);
    message.AddParam(source);
    message.AlignParam(0);
    // 4 + 8 + 4 + 3 bytes make 19, which this takes to 20; the empty text then brings the encoded
    // parameters to 24.
    message.AlignParam(10);
    message.AddParam("");
    const Bytes bytes = Encode(message);
    EXPECT_EQ(Bytes(bytes.begin() + 12, bytes.end()),
              (Bytes{'a', 'b', 'c', 0, 0,    0,    0,    1, 0, 0, 0, 2,
                     0,   0,   0,   3, 0xAA, 0xBB, 0xCC, 0, 0, 0, 0, 0}));

    char text[3];
    // The count leaves out the terminator, for which the last byte of the target is kept.
    EXPECT_EQ(message.GetParam(0, text, sizeof text), 2u);
    EXPECT_STREQ(text, "ab");
    uint32_t read[2];
    message.GetParam32(4, read, 2);
    EXPECT_EQ(read[1], 2u);

    Bytes area(5);
    KSCBuffer target(area.data(), 5, FALSE);
    EXPECT_EQ(message.GetParam(12, target), 3u);
    // The buffer is appended to, not overwritten, so only 2 of its 5 bytes are still free.
    EXPECT_EQ(message.GetParam(12, target), 2u);
    EXPECT_EQ(area, (Bytes{0xAA, 0xBB, 0xCC, 0xAA, 0xBB}));
    EXPECT_EQ(target.GetFullness(), 5u);
}

TEST(MailboxMessage, CarriesAnErrorAndStepsOverAllOfIt) {
    const std::string extra(150, 'x');
    KSCError sent, received;
    sent.SetError(keErrorDevice, KSCSourceLocation("micro", 77), extra.c_str());
    Message message;
    message.AddParam(sent);
    message.AddParam32(0xCAFE);

    const uint32_t next = message.GetParam(0, received);
    // Two words, "micro" with its terminator padded from 6 to 8, and the long text padded from 151
    // to 152. The position passes the whole text although the record keeps just 127 characters of
    // it.
    EXPECT_EQ(next, 4u + 4 + 8 + 152);
    EXPECT_EQ(message.GetParam32(next), 0xCAFEu);

    KSCError::_rError record;
    received.GetStruct(&record);
    EXPECT_EQ(record.code, keErrorDevice);
    EXPECT_EQ(record.extra, extra.substr(0, 127));
    EXPECT_STREQ(record.location.module, "micro");
    EXPECT_EQ(record.location.line, 77u);
}

TEST(MailboxMessage, NoAccessorLeavesTheParameters) {
    const Bytes ones(300, 0xFF);
    Message block;
    block.AddParamBytes(ones.data(), 300);
    // The stored length is that of the shortened block: 4 + 240 = 244.
    EXPECT_EQ(block.GetParam32(0), 240u);
    EXPECT_EQ(block.GetParamCount(), 244u);

    Message full(1, ones.data(), 300, FALSE, 0, FALSE);
    full.AddParam32(1);
    full.AddParamBytes(ones.data(), 9);
    full.AddParam("text");
    full.AlignParam(UINT32_MAX);
    EXPECT_EQ(full.GetParamCount(), 256u);

    char out[300];
    // The block starts behind its length word, at 204, and is cut at 244; the text below has no
    // terminator and runs on to 256.
    EXPECT_EQ(full.GetParamBytes(200, out, sizeof out), 40u);
    EXPECT_EQ(full.GetParam(200, out, sizeof out), 56u);
    // Adding 4 to UINT32_MAX - 3 wraps to 0, so a check on the sum would let this position
    // through.
    for (const uint32_t position : {256u, UINT32_MAX - 3}) {
        uint32_t words[2];
        KSCError error;
        full.GetParam32(position, words, 2);
        full.GetParam(position, error);
        EXPECT_EQ(words[0] | words[1], 0u);
        EXPECT_EQ(full.GetParamBytes(position, out, sizeof out), 0u);
        EXPECT_EQ(full.GetParam(position, out, sizeof out), 0u);
        EXPECT_EQ(error.GetCode(), keErrorNone);
    }
}

TEST(MailboxMessage, IsAStreamOf244Bytes) {
    Bytes bytes = RandomBytes(244), read(244);
    Message message;
    EXPECT_FAILS(message.Put(nullptr, 1), keErrorRead);
    ASSERT_OK(message.Put(bytes.data(), 244));
    EXPECT_FAILS(message.Put(bytes.data(), 1), keErrorFull);

    EXPECT_FAILS(message.Get(nullptr, 1), keErrorWrite);
    ASSERT_OK(message.Get(read.data(), 244));
    EXPECT_EQ(read, bytes);
    // 244 + UINT32_MAX wraps to 243, which must not pass for a position inside the data.
    EXPECT_FAILS(message.Get(read.data(), UINT32_MAX), keErrorEmpty);
    message.Rewind();
    EXPECT_EQ(message.Get32(), kclLoadBE32(bytes.data()));
}

}  // namespace
