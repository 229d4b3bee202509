/*
 * Checks the settings of an MPEG video stream: reading them from a sequence header, storing and
 * printing them, and deriving sizes, rates and buffers from one another. Setters have side
 * effects, since a new picture rate can change the resolution and a package can change bit rate,
 * buffers and stream ID. Several tests therefore change one object step by step, and the order of
 * their lines matters. Bit rates are stored in units of 400 bit/s, and StoredWords exposes the
 * stored values for comparison as a whole.
 */
#include "common/ksmpgvideoset.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/errors.h"
#include "support/settings.h"

namespace {

using Clock = KSCMPEGClock;
using Video = KSCMPEGStreamVideoSettings;

std::string Dimensions(const Video& video) {
    char text[64];
    video.GetDimensionsString(text, sizeof text);
    return text;
}

TEST(VideoSettings, SequenceHeadersGiveTheirWordsAndPrintForm) {
    // Written by ffmpeg.
    const struct {
        // The eight bytes that follow the start code: 12 bits each for width and height, 4 each
        // for aspect ratio and picture rate, 18 for the bit rate, a marker, 10 for the VBV size in
        // steps of 2048 bytes, and flags. In the first case 0x160 by 0x120 is 352x288, 0x83 is
        // ratio 8 at rate 3, 2875 units are 1.15 Mb/s and 20 steps are 40960 bytes.
        Bytes body;
        SettingsWords words;
        // Worked out from the values and not read from the header: the first case expects true
        // although its constrained_parameters_flag bit is 0.
        bool constrained;
        const char* printed;
    } cases[] = {
        {{0x16, 0x01, 0x20, 0x83, 0x02, 0xCE, 0xE0, 0xA0},
         {0, 1, 0, 0, 2875, 46, 46, 0xE0, 482, 0, 352, 288, 25000, 40960, 8},
         true,
         R"(Elementary Video Stream Parameters {
ISO_11172-2_video_stream_1
Stream ID: 0xe0
Stream Type: Elementary Video
Bit Rate: 1.1500 Mb/s
Format: raw
STD Buffer Size: 46 kBytes
Video Resolution: 352x288 (SIF)
Picture Rate: PAL
Frame Rate: 25 f/s
Pel Aspect Ratio: 0.9157; CCIR601, 625-line
VBV Buffer Size: 40 kB (40960 bytes)
}
)"},
        {{0x2D, 0x01, 0xE0, 0x34, 0x0E, 0xA6, 0x23, 0x80},
         {0, 1, 0, 0, 15000, 46, 46, 0xE0, 482, 0, 720, 480, 29970, 229376, 3},
         false,
         "720x480 (DVB)\nPicture Rate: NTSC\nFrame Rate: 29.97 f/s\nPel Aspect Ratio: 16:9\n"},
        // MPEG-1, but of a size that makes it count as MPEG-2.
        {{0x14, 0x00, 0xF0, 0x11, 0xFF, 0xFF, 0xE0, 0x18},
         {0, 1, 0, 0, 0x3FFFF, 46, 46, 0xE0, 482, 0, 320, 240, 23976, 6144, 1},
         false,
         "(<Unknown>)\nPicture Rate: NTSC Film\nFrame Rate: 23.976 f/s\n"
         "Pel Aspect Ratio: 1:0; Square Pixel\n"},
    };
    for (const auto& [body, words, constrained, printed] : cases) {
        Video video;
        // One byte too few must leave the settings as they were, not half filled.
        video.GetFromSequenceHeader(body.data(), 7);
        EXPECT_TRUE(video == Video());
        video.GetFromSequenceHeader(body.data(), 8);
        EXPECT_EQ(StoredWords(video), words);
        EXPECT_EQ(video.IsConstrainedParameters(), constrained);
        EXPECT_PRED_FORMAT2(testing::IsSubstring, printed, Printed(video));

        // The stored words alone must be enough to rebuild equal settings.
        Video loaded;
        ASSERT_TRUE(LoadWords(loaded, words));
        EXPECT_TRUE(loaded == video);
    }
}

TEST(VideoSettings, ANewRateKeepsOnlyANamedResolution) {
    Video video;
    video.SetResolution(Video::keResolutionQSIF);
    EXPECT_EQ(Dimensions(video), "176x112x29.97");
    EXPECT_EQ(video.GetElementaryStreamType(), Video::keStreamTypeMPEG1Video);
    // QSIF is a named resolution, so its height follows the rate from 112 to 144 lines, and the
    // pel aspect ratio changes with it.
    video.SetPictureRate(Clock::kePictureRate25);
    EXPECT_EQ(Dimensions(video), "176x144x25");
    EXPECT_EQ(video.GetPelAspectRatio(), 8);
    EXPECT_EQ(video.GetSTCTicksPerFrame().GetTicks(), 3600u);

    video.SetResolution(Video::keResolutionFull);
    video.SetFrameRate(50000);
    EXPECT_EQ(Dimensions(video), "704x480x50");
    EXPECT_EQ(video.GetPictureRate(), Clock::kePictureRate50);
    EXPECT_EQ(video.GetElementaryStreamType(), Video::keStreamTypeMPEG2Video);

    // 640x480 has no name here. Setting the rate it already has leaves it alone, but a different
    // rate clears the size. Code 9 lies beyond the eight picture rates of the standard and reads
    // back as unknown.
    video.SetHorizontalSize(640);
    video.SetPictureRate(Clock::kePictureRate50);
    EXPECT_EQ(Dimensions(video), "640x480x50");
    video.SetPictureRate(static_cast<Video::tkePictureRate>(9));
    EXPECT_EQ(Dimensions(video), "0x0x0");
    EXPECT_EQ(video.GetPictureRate(), Clock::kePictureRateUnknown);
}

// Rates are in thousandths of a frame per second. More than three digits still print three, and
// with 0 digits 12505 keeps its .5 while 25050 prints as plain 25.
TEST(VideoSettings, FrameRatesAreCutAndNotRounded) {
    const struct {
        uint32_t rate;
        uint32_t digits;
        const char* text;
    } cases[] = {{23976, 1, "23.9 f/s"},
                 {23976, 2, "23.97 f/s"},
                 {25050, 9, "25.050 f/s"},
                 {25050, 0, "25 f/s"},
                 {12505, 0, "12.5 f/s"}};
    for (const auto& [rate, digits, expected] : cases) {
        char text[32];
        Video::FrameRateToString(text, sizeof text, rate, digits, TRUE);
        EXPECT_STREQ(text, expected);
    }
}

TEST(VideoSettings, AspectRatiosTranslateBetweenTheRevisions) {
    // Values below 16 are MPEG-1 codes, and from 16 on they are 16 plus the MPEG-2 code. Stored 18
    // is MPEG-2's 4:3, which becomes 12 at the NTSC rate and 8 at the PAL rate. Stored 20 has no
    // MPEG-1 counterpart and gives 0.
    const struct {
        int stored, mpeg1NTSC, mpeg1PAL, mpeg2;
    } cases[] = {{1, 1, 1, 17},   {4, 4, 4, 18},  {6, 6, 6, 19},  {16, 0, 0, 16},  {17, 1, 1, 17},
                 {18, 12, 8, 18}, {19, 6, 3, 19}, {20, 0, 0, 20}, {21, 15, 15, 21}};
    Video ntsc;
    Video pal;
    pal.SetFrameRate(25000);
    for (const auto& [stored, mpeg1NTSC, mpeg1PAL, mpeg2] : cases) {
        SCOPED_TRACE(stored);
        ntsc.SetPelAspectRatio(static_cast<Video::tkePelAspectRatio>(stored));
        // Passing on the stored value, not a translated one, keeps both objects on the same code,
        // so only their frame rates differ.
        pal.SetPelAspectRatio(ntsc.GetPelAspectRatioStored());
        EXPECT_EQ(ntsc.GetPelAspectRatioMPEG1(), mpeg1NTSC);
        EXPECT_EQ(pal.GetPelAspectRatioMPEG1(), mpeg1PAL);
        EXPECT_EQ(pal.GetPelAspectRatioMPEG2(), mpeg2);
    }
}

TEST(VideoSettings, BuffersGrowWithTheBitRate) {
    Video video = VideoSettings(4'000'000);
    EXPECT_EQ(video.GetVBVBufferSizeNominal(), 90112u);
    EXPECT_EQ(video.GetSTDBufferSizeNominal(), 47104u);
    EXPECT_EQ(video.GetSTDBufferSizeCSPS(), 47104u);
    EXPECT_EQ(video.CalculateBitRateMax().bps(), 15'000'000u);
    video.SetResolution(Video::keResolutionSIF);
    EXPECT_EQ(video.CalculateBitRateMax().bps(), 5'000'000u);

    // The limit is cut to a multiple of 2048: 91000 gives 44 * 2048 = 90112. The nominal STD
    // buffer is 1.15 times the VBV buffer, here 103628.8 cut to 103628.
    video.LimitVBVBufferSize(200000, 91000);
    EXPECT_EQ(video.GetVBVBufferSize(), 90112u);
    EXPECT_EQ(video.GetSTDBufferSizeNominal(), 103628u);
    EXPECT_EQ(video.GetSTDBufferSizeCSPS(), 102400u);
    // The larger VBV buffer also raises the maximum rate from the 5 Mb/s that SIF had.
    EXPECT_EQ(video.CalculateBitRateMax().bps(), 8'000'000u);
    video.CalculateVBVBufferSize();
    EXPECT_EQ(video.GetVBVBufferSize(), 40960u);

    EXPECT_EQ(VideoSettings(1'151'600).GetVBVBufferSizeNominal(), 40960u);
    // VBV_delay has 16 bits at 90 kHz, about 0.728 seconds. At this rate that is 104819 bytes, cut
    // to 51 * 2048.
    EXPECT_EQ(VideoSettings(1'151'600).GetVBVBufferSizeMax(), 104448u);
}

TEST(VideoSettings, VerifyRefusesABufferThatFillsTooSlowly) {
    Video video;
    // The lowest rate that fills the buffer within the VBV_delay limit, rounded up: 40960 bytes
    // need about 450,007 bit/s, or 1126 units.
    EXPECT_EQ(video.CalculateBitRateMin().GetUnits(), 1126u);
    video.SetVBVBufferSize(229376);
    EXPECT_EQ(video.CalculateBitRateMin().GetUnits(), 6301u);
    // With FALSE the refusal is only returned. With TRUE it is also raised as an error, whose text
    // the next lines read.
    EXPECT_FAILS(video.Verify(FALSE), keErrorNone);
    EXPECT_FAILS(video.Verify(TRUE), keErrorRange);
    EXPECT_EQ(LastExtra(), "Video bit rate and VBV_buffer_size exceeds VBV_delay limit");
    EXPECT_PRED_FORMAT2(testing::IsSubstring, "(at ksmpgset,", LastMessage());

    // The rate for this size is just above 2^32 bit/s.
    video.SetVBVBufferSize(391'000'000);
    // Cut to 32 bits, that rate would come out below 1 Mb/s, and the huge buffer would seem to
    // fill in time.
    EXPECT_FALSE(video.Verify(FALSE));

    video.CalculateVBVBufferSize();
    EXPECT_EQ(video.GetVBVBufferSize(), 167936u);
    EXPECT_OK(video.Verify(TRUE));
}

TEST(VideoSettings, PackagesSetWhatTheDiscNeeds) {
    Video video = VideoSettings(4'000'000, 0xE3);
    const Video before(video);
    // A refused package or speed must change nothing, which the comparison with the copy proves.
    EXPECT_FALSE(video.SetPackage(Video::kePackageCDI, 5));
    EXPECT_FALSE(video.SetPackage(Video::kePackageVideoCD, 2));
    EXPECT_FALSE(video.SetPackage(Video::kePackageUnknown, 1));
    EXPECT_TRUE(video == before);

    // This speed times 1,394,400 bit/s is just above 2^32.
    EXPECT_TRUE(video.IsPackage(Video::kePackageCDROM, 3081));
    // Double speed carries 2 * 1,394,400 = 2,788,800 bit/s, less than the 4 Mb/s set above.
    EXPECT_FALSE(video.IsPackage(Video::kePackageCDROM, 2));
    EXPECT_TRUE(video.SetPackage(Video::kePackageCDROM, 2));
    // CD-ROM only lowers a rate that is too high. Triple speed has room for more, but the rate
    // stays where double speed put it.
    EXPECT_TRUE(video.SetPackage(Video::kePackageCDROM, 3));
    EXPECT_EQ(video.GetBitRate().bps(), 2'788'800u);

    // CD-i sets the rate itself, here upwards: 11516 units are 4 * 1,151,600 bit/s. The stream ID
    // 0xE3 is kept.
    EXPECT_TRUE(video.SetPackage(Video::kePackageCDI, 4));
    EXPECT_EQ(StoredWords(video),
              (SettingsWords{0, 1, 2, 4, 11516, 46, 46, 0xE3, 482, 0, 352, 240, 29970, 40960, 14}));
    EXPECT_TRUE(video.IsPackage(Video::kePackageCDI, 4));
    EXPECT_FALSE(video.IsPackage(Video::kePackageCDI, 3));

    video.SetFrameRate(25000);
    // Speed 0 is accepted and stored as 1. Unlike CD-i, Video CD resets the stream ID to 0xE0, and
    // the 25 f/s set before gives 288 lines.
    EXPECT_TRUE(video.SetPackage(Video::kePackageVideoCD, 0));
    EXPECT_EQ(StoredWords(video),
              (SettingsWords{0, 1, 3, 1, 2879, 46, 46, 0xE0, 482, 0, 352, 288, 25000, 40960, 8}));
}

TEST(VideoSettings, EachBrokenRuleIsNoVideoCD) {
    // Each change breaks one rule on fresh settings, some by the smallest step: 1 bit/s over the
    // limit, one 2048-byte step less VBV buffer, one 1024-byte step less STD buffer.
    const std::function<void(Video&)> changes[] = {
        [](Video& v) { v.SetFrameRate(50000); },
        [](Video& v) { v.SetResolution(Video::keResolutionHalf); },
        [](Video& v) { v.SetBitRate(KSCMPEGBitRate::FromBps(1'151'601)); },
        [](Video& v) { v.SetVBVBufferSize(38912); },
        [](Video& v) { v.SetSTDBufferSize(46080); },
        [](Video& v) { v.SetStreamID(0xE1); },
    };
    for (const auto& change : changes) {
        Video video;
        video.SetPackage(Video::kePackageVideoCD, 1);
        EXPECT_TRUE(video.IsPackage(Video::kePackageVideoCD, 0));
        change(video);
        EXPECT_FALSE(video.IsPackage(Video::kePackageVideoCD, 0)) << video;
    }
}

}  // namespace
