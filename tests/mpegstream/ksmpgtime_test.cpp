/*
 * Checks clock values counted in 90 kHz ticks: the picture rate table, conversion from seconds,
 * arithmetic, and the forms in which a time is stored in a stream. Stream forms carry 33 bits,
 * whereas arithmetic runs on 64 bits and is not cut back. The last tests follow signed times and
 * access unit descriptors through copying and Reset. Field turns a tick count into bytes for the
 * stream tests.
 */
#include "common/ksmpgtime.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/ksmpgau.h"
#include "support/files.h"

namespace {

using Clock = KSCMPEGClock;
using Time = KSCMPEGTime;

Bytes Field(uint64_t ticks, int kind) {
    // PutToStream returns the number of bytes written, to which the buffer is cut. The 0xAA
    // filling shows a byte that was counted but not written.
    Bytes field(Time::gknFieldSize, 0xAA);
    field.resize(Time::FromTicks(ticks).PutToStream(field.data(),
                                                    static_cast<Clock::teMPEGTimeStamp>(kind)));
    return field;
}

TEST(MPEGClock, ThePictureRateTableAgreesWithItsFractions) {
    for (uint32_t code = 1; code <= 8; ++code) {
        const Clock::trPictureRate& rate = Clock::GetPictureRate(code);
        const double exact = static_cast<double>(rate.numerator) / rate.denominator;
        EXPECT_EQ(rate.frameRate, std::lround(exact * 1000)) << code;
        EXPECT_EQ(rate.framesPerSecond, std::lround(exact)) << code;
        // At 60000/1001 pictures a second the exact delta is 1501.5 ticks, half a tick from either
        // whole number, so the tolerance must be just over 0.5.
        EXPECT_NEAR(rate.delta, 90000 / exact, 0.51) << code;
    }
    for (const int code : {-1, 0, 9})
        EXPECT_EQ(Clock::FramesPerSecond(static_cast<Clock::teMPEGPictureRate>(code)), 0u);
}

TEST(MPEGTime, CodesTheFieldsOfAnotherMultiplexer) {
    // Written by ffmpeg, with the times that ffprobe reports.
    const Bytes pts{0x39, 0x30, 0xE3, 0x1A, 0x01};
    const Bytes dts{0x19, 0x30, 0xE1, 0xFD, 0xE1};
    // 50,000 seconds, chosen above 2^32 so that the 33rd bit is in use.
    EXPECT_EQ(Time(pts.data()).GetTicks(), 4'500'000'000u);
    EXPECT_EQ(Time(dts.data()).GetTicks(), 4'499'996'400u);
    EXPECT_EQ(Field(4'500'000'000, Clock::keTimeStampPTSBeforeDTS), pts);
    EXPECT_EQ(Field(4'499'996'400, Clock::keTimeStampDTS), dts);

    EXPECT_EQ(Field(0, Clock::keTimeStampPTS), (Bytes{0x21, 0x00, 0x01, 0x00, 0x01}));
    EXPECT_EQ(Field(uint64_t{7} << 33, Clock::keTimeStampPTS), Field(0, Clock::keTimeStampPTS));
    // No time stamp, or an unknown kind, gives the single byte 0x0F in place of a five-byte field.
    EXPECT_EQ(Field(5, Clock::keTimeStampNone), Bytes{0x0F});
    EXPECT_EQ(Field(5, 0x21), Bytes{0x0F});

    const Bytes withoutMarkers{0x0E, 0xFF, 0xFE, 0xFF, 0xFE};
    // All 33 value bits are 1 while the prefix and marker bits are 0, so reading does not check
    // the latter.
    EXPECT_TRUE(Time(withoutMarkers.data()).CheckForever());
}

TEST(MPEGTime, StampsRoundTripAcrossEveryBit) {
    for (uint32_t bit = 0; bit <= 32; ++bit) {
        for (const int offset : {-1, 0, 1}) {
            const uint64_t ticks = (uint64_t{1} << bit) + offset;
            Time time;
            EXPECT_EQ(time.GetFromStream(Field(ticks, Clock::keTimeStampPTS).data()), ticks >> 32);
            EXPECT_EQ(time.GetTicks(), ticks);

            // The SCR of an MPEG-2 pack begins two bits into a byte.
            Bytes pack(5);
            KSCBitWriter writer(pack);
            writer.Write(2, 0b01);
            time.Write(writer);
            KSCBitReader reader(pack);
            EXPECT_EQ(reader.Read(2), 0b01u);
            EXPECT_EQ(Time::Read(reader), time);
            // 2 bits, then 33 bits of time with 3 marker bits.
            EXPECT_EQ(reader.BitPosition(), 38u);
        }
    }
}

TEST(MPEGTime, ReadsUserDataAndThe45kHzForm) {
    Time time;
    time.UserDataGet(Bytes{0xFD, 0x81, 0x03, 0x82, 0x07}.data());
    // The three parts are 5, 0x103 and 0x207: 5 << 30 | 0x103 << 15 | 0x207. The 45 kHz form
    // halves the value, so its lowest bit is lost and 7 comes back as 6.
    EXPECT_EQ(time.GetTicks(), 0x1'4081'8207u);
    EXPECT_EQ(time.ToMSB32(), 0xA040C103u);
    time.FromMSB32(0xA040C103);
    EXPECT_EQ(time.GetTicks(), 0x1'4081'8206u);
}

TEST(MPEGTime, SecondsRoundToTheNearestTick) {
    const std::pair<double, uint64_t> cases[] = {
        {1, 90000},
        {0.00000555, 0},
        {0.00000556, 1},
        {-5, 0},
        {std::nan(""), 0},
        {50000, 4'500'000'000},
        {100000, 410'065'408},
        {1e300, Time::gknTicksMask},
    };
    // 0.00000555 s is 0.4995 ticks and 0.00000556 s is 0.5004, either side of the rounding point.
    // 100,000 s is 9,000,000,000 ticks and wraps at 2^33 to 410,065,408, while 1e300 ends at the
    // mask.
    for (const auto& [seconds, ticks] : cases)
        EXPECT_EQ(Time(seconds, FALSE).GetTicks(), ticks) << seconds;
    // With seconds, TRUE keeps the low 32 bits: 4,500,000,000 - 2^32. With ticks, as in the next
    // test, it sets bit 32 instead.
    EXPECT_EQ(Time(50000.0, TRUE).GetTicks(), 205'032'704u);
}

TEST(MPEGTime, ArithmeticCarriesBeyond33Bits) {
    Time time(10000, FALSE);
    time.TimeVectorAdd(-3003, 2);
    // 10000 - 2 * 3003 = 3994. Taking off 3995 then gives -1, which fills the high word as well.
    EXPECT_EQ(time.GetTicks(), 3994u);
    time.MPEGTimeDeltaSub(3995);
    EXPECT_EQ(time.High(), 0xFFFFFFFFu);

    Time forever;
    forever.SetForever();
    const Time later = forever + Time::FromTicks(1);
    EXPECT_EQ(later.High(), 2u);
    EXPECT_FALSE(later.CheckZero());
    EXPECT_EQ(later.Compare(forever), 1);
    EXPECT_EQ(Time(0xFFFFFFFF, FALSE).Compare(Time(0, TRUE)), -1);
    EXPECT_EQ(forever.Compare(Time(0xFFFFFFFF, TRUE)), 0);
}

TEST(MPEGTime, SignedTimesKeepTheirSignButNotTheFlag) {
    KSCMPEGTimeSigned early(-1.5);
    early.SetFlag(9);
    const KSCMPEGTimeSigned copy(early);
    EXPECT_EQ(copy.GetTicks(), 135000u);
    EXPECT_EQ(copy.GetSignedTicks(), -135000);
    EXPECT_EQ(copy.GetFlag(), 0);
    EXPECT_TRUE(KSCMPEGTimeSigned(-0.0).IsPositive());
    // Ordering uses the sign: by ticks alone, 135000 would come after 45000.
    EXPECT_TRUE(copy < KSCMPEGTimeSigned(0.5));
}

TEST(AUDescriptor, ResetKeepsOnlyTheFlagBytes) {
    Time stamp = Time::FromTicks(3003);
    stamp.SetFlag(7);
    KSCMPEGAUDescriptor unit;
    unit.Add(KSCMPEGAUType::keKindAudioFrame);
    unit.SetPosition(uint64_t{1} << 40);
    unit.SetDTS(stamp);
    unit.SetTag(0);

    KSCMPEGAUDescriptor copy;
    copy.Copy(unit);
    EXPECT_EQ(copy.GetMask(), 0x200u);
    copy.Reset();
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.GetPosition(), 0u);
    EXPECT_TRUE(copy.GetDTS().CheckZero());
    // Reset clears the ticks of the DTS but not its flag, unlike the signed copy above, which
    // starts with flag 0. The tag reads 3 afterwards, not the 0 set earlier.
    EXPECT_EQ(copy.GetDTS().GetFlag(), 7);
    EXPECT_EQ(copy.GetTag(), 3u);
}

}  // namespace
