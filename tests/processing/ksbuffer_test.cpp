/*
 * Checks how a KSCBuffer fills, empties, moves and copies its content, who frees its memory, and
 * how it is stored in a file. Several tests start from TenBytes, where each byte equals its index,
 * so the expected content shows directly which positions were kept. ContentOf copies out what has
 * not been consumed yet.
 */
#include "common/ksbuffer.h"

#include "common/ksfilbin.h"
#include "platform/kspin.h"
#include "support/errors.h"
#include "support/files.h"

namespace {

const Bytes gkaTen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

Bytes ContentOf(const KSCBuffer& buffer) {
    return {buffer.Content().begin(), buffer.Content().end()};
}

// Ready, with the bytes of `gkaTen` from `consumed` on.
KSCBuffer TenBytes(uint32_t consumed = 0) {
    KSCBuffer buffer(10);
    buffer.CopyFrom(gkaTen.data(), 10);
    buffer.Consume(consumed);
    return buffer;
}

}  // namespace

TEST(Buffer, BecomesReadyWhenFullAndEmptyWhenConsumed) {
    KSCBuffer buffer(8);
    // Marking a buffer without content does not make it ready.
    buffer.MarkReady();
    EXPECT_FALSE(buffer.IsReady());

    EXPECT_EQ(buffer.CopyFrom(gkaTen.data(), 7), 7u);
    EXPECT_FALSE(buffer.IsReady());
    // One place is left, so one byte of three is taken, and filling it makes the buffer ready
    // without MarkReady.
    EXPECT_EQ(buffer.CopyFrom(gkaTen.data() + 7, 3), 1u);
    EXPECT_TRUE(buffer.IsReady());
    EXPECT_EQ(buffer.CopyFrom(gkaTen.data(), 1), 0u);
    EXPECT_EQ(buffer[7], 7);
    EXPECT_EQ(buffer[8], 0);

    // The pending mark outlasts a partial Consume and goes with the last byte, together with the
    // ready state and the offset.
    buffer.Dispatch(TRUE);
    buffer.Consume(7);
    EXPECT_EQ(ContentOf(buffer), Bytes{7});
    EXPECT_TRUE(buffer.IsPending());
    buffer.Consume(1);
    EXPECT_FALSE(buffer.IsReady() || buffer.IsPending() || buffer.Offset());
    EXPECT_EQ(buffer.GetFullnessWhenLastReady(), 8u);
}

TEST(Buffer, MovesWhatTheTargetTakes) {
    KSCBuffer source = TenBytes();
    KSCBuffer small(4);
    KSCBuffer large(20);

    // The ten bytes leave as 4, 2 and 4: limited by the target's size, by the count asked for, and
    // by what the source has left.
    EXPECT_EQ(source.MoveTo(&small, 100), 4u);
    EXPECT_TRUE(small.IsReady());
    EXPECT_EQ(source.MoveTo(&large, 2), 2u);
    EXPECT_EQ(source.MoveTo(&large, 100), 4u);
    EXPECT_EQ(ContentOf(large), (Bytes{4, 5, 6, 7, 8, 9}));
    EXPECT_FALSE(source.IsReady());
}

TEST(Buffer, KeepsItsContentInsideASmallerArea) {
    const struct {
        uint32_t consumed, size;
        // Content keeps its place in the area instead of moving to the front. With 3 consumed and
        // a size of 5, bytes 3 and 4 remain; with 8 consumed, nothing lies inside 5.
        Bytes left;
    } cases[] = {{0, 4, {0, 1, 2, 3}}, {3, 5, {3, 4}}, {8, 5, {}}, {8, 20, {8, 9}}};

    for (const auto& [consumed, size, left] : cases) {
        SCOPED_TRACE(testing::Message() << consumed << " consumed, into " << size);
        KSCBuffer source = TenBytes(consumed);
        source.Address(0x1234);
        source.Dispatch(TRUE);

        KSCBuffer copy(size);
        // Copying comes first, since Resize changes the source; both ways have to give the same
        // result.
        copy.Copy(source.Struct());
        ASSERT_TRUE(source.Resize(size));

        for (const KSCBuffer* result : {&copy, &source}) {
            EXPECT_EQ(result->Size(), size);
            EXPECT_LE(result->Offset(), size);
            EXPECT_EQ(ContentOf(*result), left);
            EXPECT_EQ(result->Address(), 0x1234u);
            EXPECT_FALSE(result->IsPending());
        }
    }
}

TEST(Buffer, AssignmentTakesTheOthersSizeEvenFromAViewOfItself) {
    KSCBuffer buffer = TenBytes();
    // The view points into the buffer's own memory, so the assignment must not lose those bytes
    // when it replaces the area.
    KSCBuffer view(buffer.Pointer() + 6, 4, FALSE);
    view.Full(4);

    buffer = view;
    EXPECT_EQ(buffer.Size(), 4u);
    EXPECT_EQ(ContentOf(buffer), (Bytes{6, 7, 8, 9}));
}

// The sanitizers judge this one: a wrong owner leaks or frees twice.
TEST(Buffer, FreesOnlyWhatItOwns) {
    KSCBuffer owner = TenBytes();
    {
        KSCBuffer clone(64);
        clone.Clone(&owner);
        EXPECT_EQ(clone.Pointer(), owner.Pointer());
        // A clone shares the memory but counts for itself, so this leaves the owner's content
        // alone.
        clone.Consume(9);

        // A wrapper shares the structure too, so its Consume moves the owner on by 2.
        KSCBuffer wrapper(owner.Struct());
        wrapper.Consume(2);

        clone.Clone(nullptr);
        EXPECT_EQ(clone.Pointer(), nullptr);
    }
    // Taking over its own memory must not free it.
    owner.Clone(&owner);
    owner.SetPointerAndSize(owner.Pointer(), 10, TRUE);
    EXPECT_EQ(ContentOf(owner), Bytes(gkaTen.begin() + 2, gkaTen.end()));

    uint8_t area[4] = {1, 2, 3, 4};
    owner.SetPointerAndSize(area, sizeof area, FALSE);
    owner.Clear();
    EXPECT_EQ(area[3], 0);

    // Without a structure these calls have no effect and an index gives 0; Resize then makes a new
    // one.
    owner.Struct(nullptr);
    owner.Clear();
    owner.Reset();
    EXPECT_EQ(owner.Struct(), nullptr);
    EXPECT_EQ(owner[0], 0);
    EXPECT_TRUE(owner.Resize(3));
    EXPECT_NE(owner.Struct(), nullptr);
}

TEST(Buffer, WarnsOfAFailedPinAndGoesOn) {
    testing::internal::CaptureStderr();
    const bool previous = kclPinRefuse(true);
    const KSCBuffer buffer;
    // Put back at once, so that only this one buffer meets the refusal.
    kclPinRefuse(previous);

    EXPECT_TRUE(testing::internal::GetCapturedStderr().starts_with("KSCBuffer: Couldn't mpin("));
    EXPECT_NE(buffer.Struct(), nullptr);
}

TEST(Buffer, StoresWhatIsLeftInAFileAndLoadsIt) {
    const TempDir dir;
    const KSCFileName name(dir.Path("buffer").c_str());
    KSCBuffer buffer = TenBytes(7);

    EXPECT_OK(buffer.PutTo(name));
    EXPECT_EQ(buffer.GetFullness(), 0u);
    EXPECT_OK(buffer.GetFrom(name));
    EXPECT_EQ(ContentOf(buffer), (Bytes{7, 8, 9}));

    // The buffer holds three bytes again after GetFrom, so there is something to write.
    EXPECT_FAILS(buffer.PutTo(KSCFileName("/dev/full")), keErrorWrite);
    EXPECT_FAILS(buffer.GetFrom(KSCFileName(dir.Path("absent").c_str())), keErrorOpen);
    EXPECT_FAILS(buffer.PutTo(nullptr), keErrorBadArgument);
    EXPECT_FAILS(buffer.GetFrom(nullptr), keErrorBadArgument);
}
