// The checker is only worth trusting if it can fail.
#include "mpegmux/checker.h"

#include <gmock/gmock.h>

#include "mpegmux/muxjob.h"
#include "support/locations.h"

namespace {

using testing::HasSubstr;

TEST(Checker, CatchesTheAudioBurstsOfAnotherMultiplexer) {
    const CheckedFile file = CheckFile(ReadFile(Fixture("transport.m2t")));
    EXPECT_EQ(AudioOf(file).data, ReadFile(Fixture("48k.mpa")));
    EXPECT_THAT(file.modelFaults, HasSubstr("transport buffer overflows"));
}

TEST(Checker, CatchesDamage) {
    MuxJob job(KSCMPEGStream::keTypeMPEG2Transport);
    job.AddFixture("32k.mpa");
    job.RunAndCheck();
    Bytes damaged = job.output;
    damaged[188 + 9] ^= 1;
    damaged[3] ^= 1;
    EXPECT_THAT(CheckFile(damaged).syntaxFaults,
                testing::AllOf(HasSubstr("CRC"), HasSubstr("continuity")));
}

// Adds to the 33-bit time stamp whose three, fifteen and fifteen bits begin at `firstBit` of
// `bytes[at]`, each part followed by a marker bit.
void Delay(Bytes& bytes, size_t at, size_t firstBit, uint64_t ticks) {
    const std::pair<size_t, size_t> parts[] = {
        {firstBit, 3}, {firstBit + 4, 15}, {firstBit + 20, 15}};
    uint64_t stamp = 0;
    for (const auto& [first, count] : parts) {
        for (size_t bit = first; bit < first + count; ++bit)
            stamp = stamp << 1 | (bytes[at + bit / 8] >> (7 - bit % 8) & 1);
    }
    stamp += ticks;
    size_t shift = 33;
    for (const auto& [first, count] : parts) {
        for (size_t bit = first; bit < first + count; ++bit) {
            const uint8_t mask = 0x80 >> bit % 8;
            bytes[at + bit / 8] =
                (stamp >> --shift & 1) ? bytes[at + bit / 8] | mask : bytes[at + bit / 8] & ~mask;
        }
    }
}

// The stream with every video time stamp moved by `ticks`, modulo 2^33.
Bytes WithVideoStampsMoved(Bytes bytes, KSCMPEGStream::teType type, uint64_t ticks) {
    size_t stamps = 0;
    for (size_t at = 0; at + 20 < bytes.size(); ++at) {
        if (bytes[at] != 0 || bytes[at + 1] != 0 || bytes[at + 2] != 1 || bytes[at + 3] != 0xE0)
            continue;
        size_t stamp = at + 9;
        int flags = bytes[at + 7] >> 6;
        if (type == KSCMPEGStream::keTypeMPEG1System) {
            for (stamp = at + 6; bytes[stamp] == 0xFF; ++stamp) {
            }
            stamp += bytes[stamp] >> 6 == 1 ? 2 : 0;
            flags = bytes[stamp] >> 4 == 3 ? 3 : bytes[stamp] >> 4 == 2 ? 2 : 0;
        }
        for (int field = 0; field < (flags == 3 ? 2 : flags == 2 ? 1 : 0); ++field) {
            Delay(bytes, stamp + 5 * field, 4, ticks);
            ++stamps;
        }
    }
    EXPECT_GT(stamps, 20u) << type;
    return bytes;
}

// Every picture is decoded a fifth of a second earlier than the stream says.
TEST(Checker, CatchesAStreamThatIsLate) {
    constexpr uint64_t earlier = (uint64_t{1} << 33) - 18000;
    for (const auto type : gkaSystemTypes) {
        MuxJob job(type);
        job.AddFixture("mpeg1.mpv");
        job.RunAndCheck();
        EXPECT_THAT(CheckFile(WithVideoStampsMoved(job.output, type, earlier)).modelFaults,
                    HasSubstr("underflow"))
            << type;
    }
}

// Every picture is decoded half a second later than the stream says, while the bytes keep coming.
TEST(Checker, CatchesAStreamThatOverflows) {
    for (const auto type : gkaSystemTypes) {
        MuxJob job(type);
        job.AddFixture("mpeg1.mpv");
        job.RunAndCheck();
        EXPECT_THAT(CheckFile(WithVideoStampsMoved(job.output, type, 45000)).modelFaults,
                    HasSubstr("overflow"))
            << type;
    }
}

TEST(Checker, CatchesTimesTooFarApartAndBytesHeldTooLong) {
    MuxJob transport(KSCMPEGStream::keTypeMPEG2Transport);
    transport.AddFixture("mpeg1.mpv");
    transport.AddFixture("44k.mpa");
    transport.RunAndCheck();
    // Every other clock reference and every other table go.
    Bytes sparse = transport.output;
    bool dropClock = false, dropTable = false;
    for (size_t at = 0; at < sparse.size(); at += 188) {
        uint8_t* packet = &sparse[at];
        if ((packet[3] & 0x20) && packet[4] > 0 && (packet[5] & 0x10) && (dropClock = !dropClock))
            packet[5] &= ~0x10;
        if ((packet[1] & 0x1F) == 0 && packet[2] == 0 && (dropTable = !dropTable)) {
            packet[1] |= 0x1F;  // the null PID
            packet[2] = 0xFF;
        }
    }
    EXPECT_THAT(CheckFile(sparse).syntaxFaults,
                testing::AllOf(HasSubstr("PCR spacing"), HasSubstr("tables too far apart")));

    MuxJob program(KSCMPEGStream::keTypeMPEG2Program);
    program.AddFixture("mpeg1.mpv");
    program.AddFixture("44k.mpa");
    program.RunAndCheck();
    // The offsets of the audio packets that have a time stamp.
    std::vector<size_t> stamped;
    const Bytes& packs = program.output;
    for (size_t at = 0; at + 9 < packs.size(); ++at) {
        if (packs[at] == 0 && packs[at + 1] == 0 && packs[at + 2] == 1 && packs[at + 3] == 0xC0 &&
            (packs[at + 7] & 0x80))
            stamped.push_back(at);
    }
    ASSERT_GT(stamped.size(), 10u);

    // A pack in the middle, and the first audio packet, are a second late.
    Bytes late = packs;
    const CheckedFile file = CheckFile(late);
    Delay(late, file.packs[file.packs.size() / 2].offset + 4, 2, 90000);
    Delay(late, stamped[0] + 9, 4, 90000);
    EXPECT_THAT(
        CheckFile(late).syntaxFaults,
        testing::AllOf(HasSubstr("SCRs too far apart"), HasSubstr("time stamps too far apart")));

    // All the audio is decoded one and a half seconds later.
    Bytes held = packs;
    for (const size_t at : stamped)
        Delay(held, at + 9, 4, 135000);
    EXPECT_THAT(CheckFile(held).modelFaults, HasSubstr("a byte waits over a second"));
}

}  // namespace
