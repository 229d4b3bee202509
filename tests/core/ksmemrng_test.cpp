/*
 * Moves data through a ring kept in a separate memory, by bytes and by fixed packets. The first
 * test compares a long stream with what comes out. The others check that refusals keep the state
 * and that packet calls ignore their byte count.
 */
#include "common/ksmemrng.h"

#include <gtest/gtest.h>

#include "support/errors.h"
#include "support/vectormemory.h"

namespace {

TEST(RingMemory, CarriesTransfersAcrossItsEndIntact) {
    constexpr uint32_t transfer = 300;
    // Reading stays two transfers behind, so the ring holds at most 900 of its 1000 bytes. As 300
    // does not divide 1000, the fourth transfer already crosses the end.
    constexpr uint32_t lag = 2 * transfer;
    const Bytes sent = RandomBytes(100 * transfer);
    Bytes received(sent.size());
    VectorMemory backing(1000);
    KSCRingMemory ring(&backing);
    for (uint32_t at = 0; at < sent.size() + lag; at += transfer) {
        ASSERT_OK(at >= sent.size() || ring.Put(&sent[at], transfer));
        ASSERT_OK(at < lag || ring.Get(&received[at - lag], transfer));
    }
    EXPECT_EQ(received, sent);
    EXPECT_EQ(ring.GetFullness(), 0u);
}

TEST(RingMemory, ARefusedTransferChangesNothing) {
    VectorMemory backing(1000);
    KSCRingMemory ring(&backing);
    Bytes data(1001);
    EXPECT_FAILS(ring.Put(data.data(), 1001), keErrorFull);
    ASSERT_OK(ring.Put(data.data(), 900));
    EXPECT_FAILS(ring.Put(data.data(), 101), keErrorFull);
    EXPECT_FAILS(ring.Get(data.data(), 901), keErrorEmpty);
    EXPECT_FAILS(ring.Put(data.data(), 0), keErrorWrite);
    EXPECT_FAILS(ring.Get(nullptr, 1), keErrorRead);

    backing.broken = true;
    EXPECT_FAILS(ring.Put(data.data(), 100), keErrorDevice);
    EXPECT_FAILS(ring.Get(data.data(), 100), keErrorDevice);
    // Head and tail must move only after the memory has done its part, or a failed transfer would
    // lose or invent data.
    EXPECT_EQ(ring.GetHead(), 0u);
    EXPECT_EQ(ring.GetTail(), 900u);
    EXPECT_EQ(ring.GetFullness(), 900u);
}

TEST(PacketMemory, MovesWholePacketsWhateverTheCount) {
    VectorMemory backing(1900);
    KSCPacketMemory ring(188, &backing);
    EXPECT_EQ(ring.GetPacketCount(), 10u);
    // 1900 bytes hold ten packets of 188. The call stores ten zero packets before it fails on the
    // eleventh, and dropping nine leaves one ahead of the data.
    EXPECT_FAILS(ring.ZeroPut(11), keErrorFull);
    ring.Drop(9);

    const Bytes sent = RandomBytes(188);
    Bytes received = sent;
    ASSERT_OK(ring.Put(sent.data(), 1));
    ASSERT_OK(ring.Get(received.data(), 0));
    EXPECT_EQ(received, Bytes(188));
    ASSERT_OK(ring.Get(received.data(), 9999));
    EXPECT_EQ(received, sent);

    ASSERT_OK(ring.ZeroPut(3));
    // Dropping more than the three packets held stops at empty.
    ring.Drop(5);
    EXPECT_EQ(ring.GetFullness(), 0u);
    EXPECT_EQ(ring.GetHead(), ring.GetTail());
}

}  // namespace
