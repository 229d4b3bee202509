// The messages of the authoring models, word by word.
#include "common/ksdozauth.h"
#include "support/errors.h"
#include "support/strictboards.h"
#include "support/videobench.h"

namespace {

using Words = std::vector<uint32_t>;

// Each message the host posts has this word right after its header, so the expected lists below
// repeat it once per message.
constexpr uint32_t Lead = 0x19000000;

// A prepared 4550, whose microcode acts only while the host waits.
struct DOZMessages : testing::Test {
    // The wait lets the microcode take what bringing up the board has posted, so a test starts
    // with an empty ring and Posted() returns only the words of its own calls.
    void SetUp() override { ASSERT_OK(bench.BringUp(SIFSettings()) && Model().Wait()); }

    KSCMPEGVideoEncoderDOZ& Model() { return bench.Model(); }
    // The reference lets a test both watch and forge the words. The host's ring lies at 0 to 255,
    // with its head at 256 and its tail at 257. The ring towards the host starts at 258, with its
    // head at 514 and its tail at 515. The priority command is at 516, its parameter at 517 and
    // the current time code at 519.
    uint32_t& Area(uint32_t offset) { return bench.Entry(10, offset); }

    // Takes what the host has posted; none of it when the head lies outside the ring.
    Words Posted() {
        Words words;
        // The tail wraps at 256 and could never meet a head beyond the ring, so without this check
        // the loop below would not end.
        if (Area(256) >= 256) {
            ADD_FAILURE() << "the head of the host ring is " << Area(256);
            return words;
        }
        // The tail is a reference, so the loop moves the one in the shared area and takes the
        // words out as the microcode would. With the tail at 254 and the head at 1 it returns the
        // words 254, 255 and 0.
        for (uint32_t& tail = Area(257); tail != Area(256); tail = (tail + 1) % 256)
            words.push_back(Area(tail));
        return words;
    }

    void Post(const Words& words) {
        for (const uint32_t word : words) {
            // The word goes in before the head moves past it. Nothing here looks at the tail, so a
            // test must leave fewer than 256 words unread.
            Area(258 + Area(514)) = word;
            Area(514) = (Area(514) + 1) % 256;
        }
    }

    void PostReport(uint32_t type, uint32_t quality = 0, uint32_t valid = 77) {
        // The upper half of a header is the length in words, the header included, and the lower
        // half is the message number: 0x90009 is message 9 with nine words. A last word of 0 makes
        // a report without data.
        Post({0x90009, 0, 0, type, 0, quality, 55, 3300, valid});
    }

    VideoBench bench{gkFourChips};
};

TEST_F(DOZMessages, PrepareSendsEveryParameterInOrder) {
    ASSERT_OK(Model().Prepare());
    const uint32_t before = Area(256);
    // Running microcode would take the messages while Prepare() waits. With the chip stalled they
    // stay in the ring, and the second Prepare() fails only after it has posted them.
    bench.Chip(0).Stall();
    EXPECT_FAILS(Model().Prepare(), keErrorMessageTimeout);
    EXPECT_EQ(LastExtra(), "Video microcode does not initialize!");
    // The tail stands where the head was after the first Prepare(), so that call's messages are
    // all gone and Posted() returns those of the second alone.
    EXPECT_EQ(Area(257), before);
    // clang-format off
    EXPECT_EQ(Posted(), (Words{
        0x30002, Lead, 0,
        0xB0008, Lead, 5, 1, 15, 2, 15, 3, 3, 5, 1,
        0x50008, Lead, 3, 1, 2880, 0x50008, Lead, 3, 4, 0,
        0x50008, Lead, 3, 1, 2880, 0x50008, Lead, 3, 4, 0,
        0x50008, Lead, 4, 2, 12,
        0x50008, Lead, 2, 3, 0,
        0x50008, Lead, 2, 5, 0,
        0x70008, Lead, 3, 2, 20, 3, 327680,
        0x70008, Lead, 9, 2, 0, 3, 0,
        0x50008, Lead, 4, 4, 3, 0x30001, Lead, 0,
        0x50008, Lead, 6, 1, 22}));
    // clang-format on
}

TEST_F(DOZMessages, SettersSendTheirValues) {
    // Any polarity other than zero counts as TRUE, so 7 goes out as 1. The offset -2 goes out as
    // its 32-bit two's complement, 0xFFFFFFFE.
    ASSERT_OK(Model().SetEncodingWindowVerticalOffset(-2) && Model().SetInputPolarity(7));
    EXPECT_EQ(Posted(), (Words{0x50008, Lead, 2, 3, 0xFFFFFFFE, 0x50008, Lead, 2, 5, 1}));
    // The polarity is 1 already, so the first call succeeds without posting anything and only the
    // message of the second one shows up.
    ASSERT_OK(Model().SetInputPolarity(TRUE) && Model().EnablePTSInsertion(TRUE));
    EXPECT_EQ(Posted(), (Words{0x70008, Lead, 9, 2, 0xFFFFFFFF, 3, 0}));
    // The fullness goes out times eight, 10000 as 80000. The size goes out in units of 2048: 20
    // units are 40960, and eight times that is the 327680 which Prepare() sends when no fullness
    // has been set.
    ASSERT_OK(Model().SetVBVBufferInitialFullness(10000) && Model().SendVBVBufferSize());
    EXPECT_EQ(Posted(), (Words{0x70008, Lead, 3, 2, 20, 3, 80000}));
    ASSERT_OK(Model().ChangeScene());
    EXPECT_EQ(Posted(), (Words{0x3000A, Lead, 1}));

    KSCTimecode timecode(1, 2, 3, 4);
    timecode.SetFrameRate(25000);
    ASSERT_OK(Model().SetOutputTimecode(timecode));
    // The rate of 25000 becomes the code 2, and the time code is packed with one byte for each
    // field.
    EXPECT_EQ(Posted(), (Words{0x50008, Lead, 4, 4, 2, 0x30001, Lead, 0x01020304}));
    timecode.SetFrameRate(15000);
    EXPECT_FAILS(Model().SetOutputTimecode(timecode), keErrorRange);

    // The rate stays stored although it could not be sent.
    EXPECT_FAILS(Model().SetBitRate(KSCMPEGBitRate::Variable()), keErrorUnsupported);
    EXPECT_EQ(LastExtra(), "Authoring microcode does not support VBR encoding!");
    // Setting the stored rate again succeeds and posts nothing by itself, since the first message
    // to appear already carries the scale code. That code is cut from 40 to 31.
    ASSERT_OK(Model().SetBitRate(KSCMPEGBitRate::Variable()) && Model().SetQuantizerScaleCode(40));
    EXPECT_EQ(Posted(), (Words{0x50008, Lead, 3, 4, 31, 0x50008, Lead, 3, 1, 1250}));
}

TEST_F(DOZMessages, OnlyThe4550SendsAFilter) {
    EXPECT_EQ(bench.hardware.Messages().filterItems.size(), 6U);

    KSCMPEGVideoEncoderFilter filter;
    const int32_t taps[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The setters take bare pointers into one array. Four taps are read for the even field, two
    // for the odd field and two for chroma, so taps + 6 just reaches the last value.
    filter.SetEvenFieldLumaTap(taps);
    filter.SetOddFieldLumaTap(taps + 4);
    filter.SetChromaTap(taps + 6);
    // The fields do not go out in their order here: 22 is item 4, 23 is item 5 and 21 is item 6.
    filter.SetFields({21, 22, 23});
    ASSERT_OK(Model().SetPreprocessingFilter(filter));
    // clang-format off
    EXPECT_EQ(Posted(), (Words{
        0x70010, Lead, 1, 1, 2, 3, 4, 0x50010, Lead, 2, 5, 6, 0x50010, Lead, 3, 7, 8,
        0x40010, Lead, 4, 22, 0x40010, Lead, 5, 23, 0x40010, Lead, 6, 21}));
    // clang-format on

    Model().SetProduct(4500);
    // Posted() has emptied the ring above, so an empty ring now means that the 4500 accepts the
    // filter and sends nothing.
    ASSERT_OK(Model().SetPreprocessingFilter(filter));
    EXPECT_TRUE(Model().MsgIsEmpty());
}

TEST_F(DOZMessages, APreparedModelKeepsItsSizeAndAStartedOneItsBuffer) {
    KSCMPEGStreamVideoSettings settings = SIFSettings();
    settings.SetHorizontalSize(320);
    EXPECT_FAILS(Model().SetSettings(settings), keErrorWrongState);
    settings = SIFSettings();
    settings.SetVBVBufferSize(20480);
    // Before the start a new buffer size is still accepted, and it reaches the microcode as 20480
    // / 2048 = 10.
    ASSERT_OK(Model().SetSettings(settings) && bench.steps.StartTransport());
    EXPECT_EQ(bench.hardware.Messages().Find(simdoz::gkrVBVSize), 10U);
    EXPECT_FAILS(Model().SetSettings(SIFSettings()), keErrorWrongState);
}

TEST_F(DOZMessages, TheMicrocodeRecordsWhatItDoesNotKnow) {
    const std::pair<Words, std::string> posts[] = {
        {{7, Lead, 0}, "takes no message 7"},
        {{doz::keMsgParameters, Lead, 3, 9, 1}, "no parameter 9 in group 3"},
        {{doz::keMsgParameters, Lead, 7, 1, 1}, "no parameter 1 in group 7"},
        {{doz::keMsgParameters, Lead, 3, 1}, "message 8 to the microcode has a wrong length"},
        {{doz::keMsgDefaults, Lead, 3}, "message 2 to the microcode has a wrong length or value"},
        {{doz::keMsgFilter, Lead, 7, 1}, "message 16 to the microcode has a wrong length"},
    };
    for (const auto& [words, breach] : posts) {
        SCOPED_TRACE(breach);
        ExpectBoardViolation(breach);
        const auto id = static_cast<doz::tkeMsg>(words[0]);
        // The first word of a row is only the message number, from which MsgPost() makes the
        // header. The row {7, Lead, 0} thus posts message 7 with two words of data. The microcode
        // reads it during MsgWait().
        ASSERT_OK(Model().MsgPost(id, static_cast<uint32_t>(words.size() - 1), &words[1]) &&
                  Model().MsgWait());
    }
    ExpectBoardViolation("no priority command 9");
    // Message 9 is the picture report that goes to the host, so as a command the microcode does
    // not know it.
    ASSERT_OK(Model().MsgPriPost(doz::keMsgPictureReport) && Model().MsgPriWait());
}

// The microcode notices a priority command at once but carries it out only a while later: the host
// must give the parameter first, and must not give the next command before then.
TEST_F(DOZMessages, TheMicrocodeCarriesOutAPriorityCommandOnlyAfterAWhile) {
    KSCSimChipSet& chips = bench.hardware.Chips();
    using std::chrono::milliseconds;
    ASSERT_OK(Model().MsgPriPost(doz::keMsgSetTimecode, 0x01020304));
    // After 10 ms the command counts as noticed and the host could post again, but the time code
    // changes only after 30 ms: 10 + 19 + 1.
    chips.Advance(milliseconds(10));
    EXPECT_FALSE(Model().MsgPriBusy());
    chips.Advance(milliseconds(19));
    EXPECT_NE(Area(519), 0x01020304U);
    ExpectBoardViolation(
        "priority command 5 comes before the microcode has carried out command 14");
    // Writing the word directly goes round the checks of MsgPriPost(). It comes 29 ms after
    // command 14, one millisecond too early.
    ASSERT_OK(Model().MsgDataOut(doz::keOffsetPriority, 0x10005));
    chips.Advance(milliseconds(1));
    EXPECT_EQ(Area(519), 0x01020304U);
    chips.Advance(milliseconds(30));

    ExpectBoardViolation("the priority parameter is written while command 14 waits");
    // This is the wrong order on purpose: the command 0x2000E is there before its parameter.
    ASSERT_OK(Model().MsgDataOut(doz::keOffsetPriority, 0x2000E) &&
              Model().MsgDataOut(doz::keOffsetPriorityParameter, 0x05060708));
    ASSERT_OK(Model().MsgPriWait());
}

TEST_F(DOZMessages, AMessageNeverFillsTheRing) {
    const Words data(255, 1);
    // One of the 256 words must stay free, because a full ring would otherwise look like an empty
    // one. With its header this message needs 256 words; the next one needs 255 and fits.
    EXPECT_FAILS(Model().MsgPost(doz::keMsgFilter, 255, data.data()), keErrorFull);
    ASSERT_OK(Model().MsgPost(doz::keMsgFilter, 254, data.data()));
    const uint32_t head = Area(256);
    // Even a bare header finds no room now, and the refused message must leave the head where it
    // is.
    EXPECT_FAILS(Model().MsgPost(doz::keMsgFilter, 0, nullptr), keErrorFull);
    EXPECT_EQ(Area(256), head);
    EXPECT_EQ(Posted().size(), 255U);
}

TEST_F(DOZMessages, StalledMicrocodeFillsTheRingAndKeepsItsCommand) {
    bench.Chip(0).Stall();
    int32_t offset = 1;
    // Each round sends another value, so each one adds a message. The limit of 100 ends the loop
    // should the ring never report that it is full.
    while (Model().SetEncodingWindowVerticalOffset(offset) && offset < 100)
        ++offset;
    EXPECT_EQ(LastError(), keErrorFull);
    EXPECT_EQ(offset, 52);  // 51 messages of five words fit

    const auto before = bench.hardware.Chips().Now();
    EXPECT_FAILS(Model().MsgWait(), keErrorMessageTimeout);
    EXPECT_EQ(LastExtra(), "Message buffer of video microcode is busy");
    EXPECT_EQ(bench.hardware.Chips().Now() - before, std::chrono::milliseconds(1010));

    EXPECT_FAILS(Model().SetCurrentTimeCode({1, 2, 3, 4}), keErrorMessageTimeout);
    // The time code has left command 14 in the priority words, and the stalled chip does not
    // notice it. The next command must give up rather than overwrite it, so 516 and 517 still hold
    // the command and time code of the first call.
    EXPECT_FAILS(Model().MsgPriPost(doz::keMsgStop), keErrorMessageTimeout);
    EXPECT_EQ(LastExtra(), "Priority buffer of video microcode is busy");
    EXPECT_TRUE(Model().MsgPriBusy());
    EXPECT_EQ(Area(516), 0x2000EU);
    EXPECT_EQ(Area(517), 0x01020304U);
}

TEST_F(DOZMessages, ASilentChipFailsEveryExchange) {
    bench.Chip(0).StopAcknowledging();
    EXPECT_FAILS(Model().SendGOP(), keErrorHardwareTimeout);
    EXPECT_FAILS(Model().MsgWait(), keErrorHardwareTimeout);
    EXPECT_FAILS(Model().TransportStart(), keErrorHardwareTimeout);
    EXPECT_FAILS(Model().HandleIncomingMessages(), keErrorHardwareTimeout);
    EXPECT_FAILS(Model().Unload(), keErrorHardwareTimeout);
    EXPECT_EQ(bench.Chip(3).DRAM()[0x7FFFF], 0U);

    // No failure is left over for a chip that answers again.
    bench.Chip(0).ClearFaults();
    EXPECT_OK(Model().SendGOP());
}

TEST_F(DOZMessages, TheCurrentTimeCodeIgnoresAWordThatIsNone) {
    ASSERT_OK(Model().SetCurrentTimeCode({1, 2, 3, 4}));
    // The last byte is 0x40, or 64 frames, more than a second has. The model then keeps answering
    // with the last good time code.
    Area(519) = 0x01020340;
    EXPECT_EQ(Model().GetCurrentTimeCode().GetPacked(), 0x01020304U);
    Area(519) = 0x01020305;
    EXPECT_EQ(Model().GetCurrentTimeCode().GetPacked(), 0x01020305U);
}

// ---- Reports ----

TEST_F(DOZMessages, OnlyTheLastReportWithDataIsDeliveredButAllAreCounted) {
    Model().ResetEncodedFrame();
    PostReport(0);
    // The last report of a batch decides. This one has no data, so the report before it is not
    // delivered either.
    PostReport(2, 0, 0);
    ASSERT_OK(Model().HandleIncomingMessages());
    EXPECT_EQ(Model().GetNextPicture(), nullptr);

    PostReport(3);
    // A message of another kind between two reports must be stepped over by its length of three
    // words.
    Post({0x30007, 1, 2});
    PostReport(2, 27);
    ASSERT_OK(Model().HandleIncomingMessages());
    const KSCMPEGVideoPicture* picture = Model().GetNextPicture();
    ASSERT_NE(picture, nullptr);
    // The quality word 27 shows that this is the second report. Its type word 2 arrives as picture
    // type 3, and the average is the sum over the 330 macroblocks of a SIF picture: 3300 / 330 =
    // 10.
    EXPECT_EQ(
        (Words{picture->type, picture->displayOffset, picture->reportWord, picture->broadcastWord,
               picture->detailWord, picture->qualityEstimate, picture->quantizerScaleSum,
               picture->quantizerScaleAverage, picture->qualityWord}),
        (Words{3, 1, 77, 0, 55, 2, 3300, 10, 27}));
    EXPECT_EQ(Model().GetNextPicture(), nullptr);

    const std::pair<uint32_t, uint32_t> estimates[] = {{0, 5}, {19, 1}, {23, 1}, {48, 8}, {999, 8}};
    for (const auto& [word, estimate] : estimates) {
        PostReport(1, word);
        ASSERT_OK(Model().HandleIncomingMessages());
        EXPECT_EQ(Model().GetNextPicture()->qualityEstimate, estimate) << word;
    }
}

TEST_F(DOZMessages, ABrokenRingNeitherLoopsNorReplaysReports) {
    // The 28 reports fill 252 words. They stay in memory after they are read, so a reader that
    // runs past the head would find valid old reports there.
    for (int report = 0; report < 28; ++report)
        PostReport(0);
    ASSERT_OK(Model().HandleIncomingMessages() && Model().GetNextPicture());

    // No length, too great a length, and lengths that jump over the head.
    for (const uint32_t header : {0x7U, 0xFF0007U, 0xD0007U, 0x90009U}) {
        SCOPED_TRACE(header);
        // The two posted words bring the head to 254. A length of nine would move the tail from
        // 252 to 261, which wraps to 5 and misses the head. In each case the reader has to drop
        // what is left and stop at the head.
        Area(515) = Area(514) = 252;
        Post({header, 0});
        ASSERT_OK(Model().HandleIncomingMessages());
        EXPECT_EQ(Model().GetNextPicture(), nullptr);
        EXPECT_EQ(Area(515), 254U);
    }

    PostReport(1);
    // Only the low eight bits of the head count. The report runs from 254 over the end of the ring
    // to 7, and 0x307 must be read as 7.
    Area(514) += 0x300;
    ASSERT_OK(Model().HandleIncomingMessages() && Model().GetNextPicture());
    EXPECT_EQ(Area(515), 7U);

    // Post() uses the head as an index without reducing it, so the extra bits must go first.
    Area(514) = 7;
    // A report of two words is too short to hold its fields. The call fails, and the tail stays on
    // the message.
    Post({0x20009, 0});
    EXPECT_FAILS(Model().HandleIncomingMessages(), keErrorUnexpectedMessage);
    EXPECT_EQ(Area(515), 7U);
}

}  // namespace
