/*
 * Plays clips and nested lists on a simulated decoder board and compares what the board captured
 * with the bytes of the fixture files. The tests in the first two groups share one decoder and one
 * list that points to it: they append items, step the list with Start and PlayUntil or play it
 * through with Run, then look at captures, commands, states and error codes. Close comes before a
 * list that failed or was stopped is started again. The tests of single clips at the end use no
 * board and step or compare the clips directly.
 */
#include "mpeg2dec/ksplaylist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "mpeg2dec/ksdecprotocol.h"
#include "mpeg2dec/ksm2dec.h"
#include "support/decoderrig.h"
#include "support/errors.h"
#include "support/locations.h"
#include "support/pools.h"

namespace {

using Clip = KSCVideoClipElementProcessor;
using Names = std::vector<std::string>;

// AppendItem, AppendList and StartOnItem return an index, so a test compares it with this value to
// get the boolean that EXPECT_FAILS takes.
constexpr unsigned int gknBad = KSCPlayListProcessor::gknIndexBad;

class PlayList : public testing::Test, public DecoderRig {
protected:
    // A failed ASSERT_NE leaves only this function, which must return void for it; the calling
    // test goes on with the items appended so far.
    static void Append(KSCPlayListProcessor& to, const Names& fixtures) {
        for (const std::string& name : fixtures)
            ASSERT_NE(to.AppendItem(Fixture(name).c_str(), 4, 32768), gknBad) << LastMessage();
    }

    KSCPlayListProcessor& AppendNested(const Names& fixtures) {
        // TRUE goes with items made by new, which the tests never delete themselves; items that
        // belong to the test or the fixture are passed with FALSE.
        auto* nested = new KSCPlayListProcessor(&decoder, FALSE);
        Append(*nested, fixtures);
        EXPECT_NE(list->AppendItem(nested, TRUE), gknBad);
        return *nested;
    }

    // Only the outer list is stepped, so a nested list moves on solely through the list that holds
    // it.
    bool PlayUntil(const std::function<bool()>& done) { return StepUntil({&*list}, done); }
    bool PlayUntil(tePlayListCycleState state) {
        return PlayUntil([&] { return list->State() == state; });
    }
    bool PlayToEnd() {
        return PlayUntil([&] { return !list->IsMore(); });
    }

    // The board keeps video, audio and multiplexed data apart, each in the order of playing.
    void ExpectPlayed(const Names& fixtures,
                      KSCSimDecoder::teStream stream = KSCSimDecoder::keCaptureMultiplexed) {
        Bytes expected;
        // Each file is padded to whole words on its own before it is joined to the others, so the
        // padding is expected between clips too and not just at the end. Without fixtures the
        // stream must have captured nothing.
        for (const std::string& name : fixtures) {
            const Bytes bytes = WordPadded(ReadFile(Fixture(name)));
            expected.insert(expected.end(), bytes.begin(), bytes.end());
        }
        EXPECT_TRUE(SameBytes(board.GetCapture(stream), expected));
    }

    // The list keeps a pointer to the decoder, so the decoder is declared first and destroyed
    // last. The optional lets a test destroy the list early and look at the decoder afterwards.
    KSCMPEG2Decoder decoder;
    std::optional<KSCPlayListProcessor> list{std::in_place, &decoder, FALSE};
};

// ---- Playing ----

TEST_F(PlayList, NestedListsPlayInOrderThroughEveryKindOfChangeTwice) {
    Append(*list, {"tiny.m1s"});                                          // PAL, 32 kHz
    AppendNested({"tiny.m2t", "system.m1s", "variable.m2t", "32k.mpa"});  // then 44.1 kHz, NTSC
    Append(*list, {"tiny.m2p"});

    // The standard with each load of the tables, and the type and rate with each change of them.
    const BoardMessages expected{{47, 1},    {26, 2}, {6, 32000}, {26, 4},    {6, 32000}, {26, 2},
                                 {6, 44100}, {47, 0}, {26, 4},    {6, 44100}, {47, 0},    {26, 1},
                                 {6, 32000}, {47, 1}, {26, 3},    {6, 32000}};
    // The second pass repeats the first after Close and must send the same settings from the
    // beginning, although the board still has those of the last clip.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        board.ClearCapture();
        ASSERT_OK(list->Start() && PlayToEnd());
        EXPECT_EQ(list->State(), kePLC_DECODER_STOPPED);
        ASSERT_OK(list->Close());
        EXPECT_FALSE(list->IsActive());
        ExpectPlayed({"tiny.m1s", "tiny.m2t", "system.m1s", "variable.m2t", "tiny.m2p"});
        ExpectPlayed({"32k.mpa"}, KSCSimDecoder::keCaptureAudio);

        BoardMessages settings = board.TakeCommands();
        // Dropping the other commands leaves the order of these three kinds to be compared
        // exactly, repeats included.
        std::erase_if(settings, [](const auto& message) {
            return message.id != keDecMsgVideoStandard && message.id != keDecMsgStreamType &&
                   message.id != keDecMsgSamplingRate;
        });
        EXPECT_EQ(settings, expected);
    }
    // One boot serves both passes: neither a change of stream type nor closing and starting again
    // may boot the board anew.
    EXPECT_EQ(board.GetBootCount(), 1U);
    EXPECT_TRUE(decoder.GetEndOfPlaylist());
}

// Slow motion goes on into the next item, until the user continues at the normal speed.
TEST_F(PlayList, TheNextItemPlaysAtTheSpeedThatTheLastOneEndedWith) {
    Append(*list, {"program.m2p", "program.m2p", "program.m2p"});
    // Counting stops alone would be true between two items; asking for the playing state as well
    // waits until the next item really runs. With 0 stops it waits for the first item.
    const auto playingAfterStops = [&](size_t stops) {
        return PlayUntil([&] {
            return board.Count(keDecMsgStop) >= stops && decoder.GetState() == keDecoderPlaying;
        });
    };
    const std::set<uint32_t> speeds{keDecMsgPlay, keDecMsgSlow, keDecMsgContinue};
    ASSERT_OK(list->Start() && playingAfterStops(0) && decoder.TransportSlow());
    ASSERT_OK(playingAfterStops(1));
    const BoardMessages slow = board.TakeCommands(speeds);
    // The first item has sent speed commands of its own by now, so only the last two, which belong
    // to the second item, are compared.
    EXPECT_EQ(BoardMessages(slow.end() - 2, slow.end()), (BoardMessages{{41}, {40}}));

    // The commands taken above are gone from the record, so what follows covers the time from here
    // on: the third item must still be started, but without the command that slowed the second.
    ASSERT_OK(decoder.TransportContinue() && PlayToEnd());
    const BoardMessages later = board.TakeCommands(speeds);
    EXPECT_EQ(later.front(), (KSCSimDecoder::trMessage{36}));
    EXPECT_GE(std::count(later.begin(), later.end(), KSCSimDecoder::trMessage{41}), 1);
    EXPECT_EQ(std::count(later.begin(), later.end(), KSCSimDecoder::trMessage{40}), 0);
}

TEST_F(PlayList, AnItemPlaysAsOftenAsItIsListed) {
    auto* clip = new Clip(Fixture("tiny.m1s").c_str());
    list->AppendItem(clip, TRUE);
    list->AppendItem(clip, TRUE);
    KSCPlayListProcessor& nested = AppendNested({"tiny.m2t"});
    // An emptied nested list stays in as item 3 and adds no bytes. The others are the clip at 0, 1
    // and 5 and the first nested list at 2 and 4, which makes five files played.
    AppendNested({"tiny.m2p"}).CleanList();
    list->AppendItem(&nested, TRUE);
    list->AppendItem(clip, TRUE);
    ASSERT_OK(list->Run());
    ExpectPlayed({"tiny.m1s", "tiny.m1s", "tiny.m2t", "tiny.m2t", "tiny.m1s"});
}

TEST_F(PlayList, StartsOnTheChosenItemOrWithNothing) {
    // An empty list has no item to start on, yet Start succeeds: the list goes straight to the
    // closed state with nothing more to play.
    EXPECT_EQ(list->StartOnItem(0), gknBad);
    ASSERT_OK(list->Start());
    EXPECT_EQ(list->State(), kePLC_DECODER_CLOSED);
    EXPECT_FALSE(list->IsMore());
    ASSERT_OK(list->Close());

    Append(*list, {"tiny.m1s", "tiny.m2p", "tiny.m2t"});
    // An index past the end is clamped to the last item, so 7 gives 2 in a list of three.
    EXPECT_EQ(list->StartOnItem(7), 2U);
    list->StartOnItem(1);
    list->DisplayLastFrameBtwnClips(TRUE);
    ASSERT_OK(list->Run());
    ExpectPlayed({"tiny.m2p", "tiny.m2t"});
    EXPECT_EQ(board.Count(keDecMsgStop), 0U) << "every stop keeps the picture";
}

TEST_F(PlayList, AbortingSkipsAClipOrTheRestOfANestedList) {
    auto* first = new Clip(Fixture("program.m2p").c_str());
    list->AppendItem(first, TRUE);
    KSCPlayListProcessor& nested = AppendNested({"transport.m2t", "tiny.m2p", "tiny.m2t"});
    Append(*list, {"tiny.m1s"});

    // AbortClip gives up the first clip straight after the start. Once the nested list has reached
    // its second clip, the first must be idle again and without resources.
    ASSERT_OK(list->Start() && list->AbortClip());
    ASSERT_OK(PlayUntil([&] { return nested.CurrentIndex() == 1; }));
    EXPECT_EQ(first->State(), kePLVC_IDLE);
    EXPECT_FALSE(first->IsActive() || first->IsInitialized());

    // Called on the outer list, AbortElement drops the whole nested list and not just its current
    // clip, so tiny.m2p and tiny.m2t are both skipped. The capture is cleared after the abort, so
    // any byte they still sent would show.
    ASSERT_OK(list->Process() && list->AbortElement());
    board.ClearCapture();
    ASSERT_OK(PlayToEnd());
    ExpectPlayed({"tiny.m1s"});
    EXPECT_FALSE(nested.IsActive());
}

TEST_F(PlayList, EndsWhenTheDecodersTransportIsStopped) {
    // Each of the later clips would start the decoder anew.
    Append(*list, {"program.m2p", "tiny.mpv", "32k.mpa"});
    // The stop comes at three points of the change from the first clip to the second. The later
    // clips are pure video and pure audio, which the board captures apart from the first clip's
    // multiplexed data, so two empty captures show that neither was played.
    for (const tePlayListCycleState state :
         {kePLC_CLOSING_PREVIOUS, kePLC_PREFILL_NEXT, kePLC_DECODER_FINISHING}) {
        SCOPED_TRACE(cPListCycleState[state]);
        ASSERT_OK(list->Start() && decoder.TransportStart() && PlayUntil(state));
        ASSERT_OK(decoder.TransportStop() && PlayToEnd() && list->Close());
        ExpectPlayed({}, KSCSimDecoder::keCaptureVideo);
        ExpectPlayed({}, KSCSimDecoder::keCaptureAudio);
        EXPECT_FALSE(list->IsActive());
    }
}

TEST_F(PlayList, CanBeEmptiedOrDeletedWhileItPlays) {
    const auto playing = [&] { return decoder.GetFrameCount() > 0; };
    KSCPlayListProcessor& nested = AppendNested({"program.m2p", "transport.m2t"});
    // Emptying the nested list under the playing outer list must shut down both the outer list and
    // the decoder.
    ASSERT_OK(list->Start() && PlayUntil(playing) && nested.CleanList());
    EXPECT_FALSE(list->IsInitialized() || decoder.IsInitialized());

    Append(*list, {"program.m2p", "transport.m2t"});
    ASSERT_OK(list->Start() && PlayUntil(playing));
    list.reset();
    // The decoder outlives the list here, so it must no longer hold a stream that belonged to one
    // of the deleted clips.
    EXPECT_FALSE(decoder.IsInitialized() || decoder.GetFirstIn());
}

TEST_F(PlayList, AClipThatHasGoneFailsTheListOnlyWhenItsTurnComes) {
    // A copy is used because the test deletes the file between the two runs.
    const std::string path = home.Write("gone", ReadFile(Fixture("tiny.m2p")));
    Append(*list, {"tiny.m1s"});
    list->AppendItem(path.c_str(), 2, 4096);
    ASSERT_OK(list->Run());

    std::filesystem::remove(path);
    board.ClearCapture();
    // The clip before the missing one still plays, which shows that a file is opened at its turn
    // and not when the list starts. After Close the failed item can be removed.
    EXPECT_FAILS(list->Run(), keErrorOpen);
    ExpectPlayed({"tiny.m1s"});
    EXPECT_OK(list->Close() && list->RemoveItem(1));
}

TEST_F(PlayList, AFailedDecoderLeavesItsErrorUntilTheListIsClosed) {
    Append(*list, {"tiny.m1s"});
    decoder.EISASlot(3);
    EXPECT_FAILS(list->Start(), keErrorNoBoard);
    EXPECT_STREQ(cPListCycleState[list->State()], "kePLC_STATE_ERROR");
    // Going back to the slot with the board is not enough: Start keeps failing until Close has
    // cleared the error state.
    decoder.EISASlot(1);
    EXPECT_FALSE(list->Start());
    ASSERT_OK(list->Close() && list->Run());
    ExpectPlayed({"tiny.m1s"});
}

// ---- Editing ----

TEST_F(PlayList, OnlyItemsThatAreNotActiveCanBeEdited) {
    // The clip lives on the stack and is destroyed before the fixture's list, so CleanList has to
    // take it out of the list before the test ends.
    Clip spare(Fixture("tiny.m2t").c_str());
    Append(*list, {"tiny.m1s", "tiny.m2p", "tiny-late.m2p", "tiny-later.m2p"});
    // While the next item is being prefilled, items 0 and 1 are both active, so removing 0 or
    // putting something at 1 is refused. With four items, 4 is out of range even for an insertion.
    ASSERT_OK(list->Start() && PlayUntil(kePLC_PREFILL_NEXT));
    EXPECT_FAILS(list->RemoveItem(0), keErrorUnsupported);
    EXPECT_FAILS(list->MoveItem(2, 1), keErrorUnsupported);
    EXPECT_FAILS(list->InsertItem(1, &spare, FALSE), keErrorUnsupported);
    EXPECT_FAILS(list->InsertItem(4, &spare, FALSE), keErrorBadArgument);
    EXPECT_FAILS(list->MoveItem(2, 4), keErrorRange);
    EXPECT_FAILS(list->RemoveItem(4), keErrorRange);

    // Moving 2 to 3 puts tiny-later.m2p before tiny-late.m2p, and the spare clip then goes between
    // them. Removing item 0 during the third item shifts the rest down, which takes the spare from
    // 3 to 2.
    ASSERT_OK(list->MoveItem(2, 3) && list->InsertItem(3, &spare, FALSE));
    ASSERT_OK(PlayUntil([&] { return list->CurrentIndex() == 2; }) && list->RemoveItem(0));
    EXPECT_EQ(list->FindItem(&spare), 2U);
    EXPECT_OK(PlayToEnd() && list->CleanList());
    ExpectPlayed({"tiny.m1s", "tiny.m2p", "tiny-later.m2p", "tiny.m2t", "tiny-late.m2p"});
    EXPECT_FALSE(spare.IsListMember());
}

TEST_F(PlayList, RefusesWhatItCannotPlay) {
    EXPECT_FAILS(list->AppendItem("/no/such/file", 2, 4096) != gknBad, keErrorLocate);
    EXPECT_EQ(LastExtra(), "/no/such/file");
    const std::string text = home.Write("text", "no stream");
    EXPECT_FAILS(list->AppendItem(text.c_str(), 2, 4096) != gknBad, keErrorInvalid);

    KSCPlayListProcessor& nested = AppendNested({"tiny.m1s"});
    // The outer list already holds the nested one, so adding it there would close a circle that
    // could never be played to its end.
    EXPECT_FAILS(nested.AppendItem(&*list, FALSE) != gknBad, keErrorInvalid);

    // The sizes of 0 are accepted on appending and fail only when Start creates the stream. The
    // clip is item 1, after the nested list.
    list->StartOnItem(list->AppendItem(Fixture("tiny.m1s").c_str(), 0, 0));
    EXPECT_FAILS(list->Start(), keErrorBadArgument);
    EXPECT_EQ(LastExtra(), "Could not create VCE stream.");
    EXPECT_OK(list->RemoveItem(1));
}

TEST_F(PlayList, ReadsItsClipsFromAFile) {
    const std::string first = home.Write("a", ReadFile(Fixture("tiny.m1s")));
    const std::string second = home.Write("b", ReadFile(Fixture("tiny.m2t")));
    // The file mixes what the reader must cope with: blanks before a path, an empty line, a path
    // that does not exist and a last line without a line end.
    const std::string lines = home.Write("list", " \t" + first + "\n\n  missing\n" + second);
    const auto append = [&](const std::string& path, boolean_t stopOnError) {
        return list->AppendList(path.c_str(), 2, 32768, stopOnError);
    };

    // Stopping at the missing path also takes back the clip read before it, as the count of 0
    // items below confirms. The message quotes the line with its leading blanks.
    EXPECT_FAILS(append(lines, TRUE) != gknBad, keErrorLocate);
    EXPECT_EQ(LastExtra(), "  missing");
    EXPECT_FAILS(append("", TRUE) != gknBad, keErrorLocate);
    // A directory cannot be read as a list at all, which fails even when errors in single lines
    // are to be passed over.
    EXPECT_FAILS(append(home.Path(), FALSE) != gknBad, keErrorRead);
    EXPECT_EQ(LastExtra(), home.Path());
    EXPECT_EQ(append(home.Write("empty", ""), TRUE), 0U);
    ASSERT_EQ(list->NumOfItems(), 0U);

    Append(*list, {"tiny.m2p"});
    // The missing clip is skipped, and the result is the index of the first new item: 1, after the
    // clip already in the list.
    EXPECT_EQ(append(lines, FALSE), 1U);
    ASSERT_OK(list->Run());
    ExpectPlayed({"tiny.m2p", "tiny.m1s", "tiny.m2t"});
}

// ---- Clips ----

TEST(VideoClip, ComesRoundToItsFirstStateAndPrefillsAgain) {
    Clip clip(Fixture("tiny.mpv").c_str());  // smaller than the stream
    EXPECT_FAILS(clip.InProcess(nullptr), keErrorBadArgument);
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_OK(clip.Prefill());
        EXPECT_STREQ(cVideoClipState[clip.State()], "kePLVC_STREAM_PREFILLED");
        EXPECT_EQ(clip.Stream()->GetFullness(), ReadFile(Fixture("tiny.mpv")).size());

        // One Closer and two Advance calls take the prefilled clip into its closing states. Five
        // more Closer calls, each with IsClosing still true beforehand, bring it back to idle and
        // drop its stream.
        ASSERT_OK(clip.Closer() && clip.Advance() && clip.Advance());
        for (int step = 0; step < 5; ++step)
            ASSERT_OK(clip.IsClosing() && clip.Closer());
        EXPECT_EQ(clip.State(), kePLVC_IDLE);
        EXPECT_FALSE(clip.IsClosing() || clip.IsPrefilled() || clip.Stream());
    }
}

TEST(VideoClip, ComparingTellsWhatTheDecoderNeeds) {
    // Each row names the clip to play next and the one that has just finished. Wherever changed is
    // TRUE, reinitialize is TRUE as well.
    const struct {
        const char *next, *finished;
        boolean_t reinitialize, changed;
    } cases[] = {
        {"tiny.m1s", "tiny.m2t", FALSE, FALSE},  {"tiny.m1s", "system.m1s", TRUE, FALSE},
        {"tiny.mpv", "tiny.m1s", TRUE, FALSE},   {"tiny.mpv", "mpeg1-no-b.mpv", TRUE, TRUE},
        {"44k.mpa", "layer3.mpa", FALSE, FALSE}, {"44k.mpa", "48k.mpa", TRUE, FALSE},
        {"44k.mpa", "variable.m2t", TRUE, TRUE},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(std::string(expected.next) + " after " + expected.finished);
        Clip next(Fixture(expected.next).c_str());
        Clip finished(Fixture(expected.finished).c_str());
        // The start value is neither TRUE nor FALSE, so a result that CompareClips fails to set
        // does not pass by chance.
        boolean_t reinitialize = -1;
        boolean_t changed = -1;
        CompareClips(&next, &finished, reinitialize, changed);
        EXPECT_EQ(reinitialize, expected.reinitialize);
        EXPECT_EQ(changed, expected.changed);
    }
}

}  // namespace
