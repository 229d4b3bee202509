/*
 * Checks the toolkit's audio settings through the words they store, read with WordsOf, as well as
 * through their getters. One test runs a table of shortcuts against a copy of the stored words in
 * which just one word was changed, so a write to another word also fails. A second derives the
 * size of an uncompressed frame from layer and mode, and the last covers PES, copying, assignment
 * and comparison.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mpgkit.h>

#include <functional>

#include "support/settings.h"

namespace {

using Audio = KSTKCMPEGStreamAudioSettings;

// The stored words of audio settings, counted from 0.
enum teWord : size_t { keWordPES = 9, keWordLayer, keWordMode, keWordFrequency };

SettingsWords WordsOf(const Audio& audio) {
    return StoredWords(*audio.Handle());
}

TEST(ToolkitAudioSettings, EachShortcutStoresTheCodeOfTheFrameHeader) {
    const struct {
        size_t word;
        uint32_t code;
        void (Audio::*shortcut)();
        std::function<uint32_t(const Audio&)> get;
    } cases[] = {
        {keWordLayer, 3, &Audio::SetLayerI, [](const Audio& a) { return a.GetLayer(); }},
        {keWordLayer, 2, &Audio::SetLayerII, [](const Audio& a) { return a.GetLayer(); }},
        {keWordLayer, 1, &Audio::SetLayerIII,
         [](const Audio& a) {
             // The overload with a reference must both fill it and return it. If the two differ
             // the result is 0, which is not the 1 that this row expects.
             tkeLayer layer{};
             return a.GetLayer(layer) == layer ? layer : 0;
         }},
        {keWordMode, 0, &Audio::SetAudioModeStereo,
         [](const Audio& a) { return a.GetAudioMode(); }},
        {keWordMode, 1, &Audio::SetAudioModeJointStereo,
         [](const Audio& a) { return a.GetAudioMode(); }},
        {keWordMode, 2, &Audio::SetAudioModeDualChannel,
         [](const Audio& a) { return a.GetAudioMode(); }},
        {keWordMode, 3, &Audio::SetAudioModeSingleChannel,
         [](const Audio& a) {
             tkeAudioMode mode{};
             return a.GetAudioMode(mode) == mode ? mode : 0;
         }},
        {keWordFrequency, 2, &Audio::SetSamplingFrequency_32kHz,
         [](const Audio& a) { return a.GetSamplingFrequency(); }},
        {keWordFrequency, 0, &Audio::SetSamplingFrequency_44_1kHz,
         [](const Audio& a) { return a.GetSamplingFrequency(); }},
        {keWordFrequency, 1, &Audio::SetSamplingFrequency_48kHz,
         [](const Audio& a) {
             // A mismatch gives 9 here, as 0 is itself a frequency code.
             tkeSamplingFrequency frequency{};
             return a.GetSamplingFrequency(frequency) == frequency ? frequency : 9;
         }},
    };
    for (const auto& [word, code, shortcut, get] : cases) {
        SCOPED_TRACE(testing::Message() << "word " << word << ", code " << code);
        // Start from another code, so that a shortcut that stores nothing shows.
        Audio audio;
        // None of these three codes occurs in the rows for its word, so every shortcut has a
        // change to make.
        audio.SetLayer(tkeLayer(0));
        audio.SetAudioMode(tkeAudioMode(5));
        audio.SetSamplingFrequency(tkeSamplingFrequency(3));
        SettingsWords expected = WordsOf(audio);
        expected.at(word) = code;
        (audio.*shortcut)();
        EXPECT_EQ(get(audio), code);
        EXPECT_EQ(WordsOf(audio), expected);
    }
}

TEST(ToolkitAudioSettings, AnUncompressedFrameHoldsTwoBytesForEachSampleOfEachChannel) {
    const struct {
        void (Audio::*layer)();
        void (Audio::*mode)();
        unsigned int bytes;
    } cases[] = {
        {&Audio::SetLayerII, &Audio::SetAudioModeStereo, 1152 * 4},
        {&Audio::SetLayerII, &Audio::SetAudioModeSingleChannel, 1152 * 2},
        {&Audio::SetLayerIII, &Audio::SetAudioModeJointStereo, 1152 * 4},
        {&Audio::SetLayerI, &Audio::SetAudioModeDualChannel, 384 * 4},
        {&Audio::SetLayerI, &Audio::SetAudioModeSingleChannel, 384 * 2},
    };
    for (const auto& [layer, mode, bytes] : cases) {
        Audio audio;
        (audio.*layer)();
        (audio.*mode)();
        unsigned int size = 0;
        EXPECT_EQ(audio.GetUncompressedFrameSize(), bytes);
        EXPECT_EQ(audio.GetUncompressedFrameSize(size), bytes);
        EXPECT_EQ(size, bytes);
    }
}

TEST(ToolkitAudioSettings, CopiesAreEqualAndIndependent) {
    Audio audio;
    EXPECT_FALSE(audio.IsPES());
    audio.SetPES(TRUE);
    audio.SetLayerI();
    audio.SetBitRate("384k");
    EXPECT_TRUE(audio.IsPES());
    EXPECT_EQ(WordsOf(audio).at(keWordPES), 1u);
    EXPECT_THAT(Printed(*audio.Handle()), testing::HasSubstr("\nFormat: PES\n"));

    const Audio copy(audio);
    EXPECT_TRUE(copy == audio);
    EXPECT_EQ(WordsOf(copy), WordsOf(audio));

    Audio other;
    EXPECT_FALSE(other == audio);
    other = audio;
    EXPECT_TRUE(other == audio);
    EXPECT_EQ(WordsOf(other), WordsOf(audio));
    other.SetPES(FALSE);
    EXPECT_FALSE(other == audio);
    EXPECT_TRUE(audio.IsPES()) << "the copy has settings of its own";
    // Assigning again makes the two equal, so the inequality that follows comes from the mode
    // alone.
    other = audio;
    other.SetAudioModeDualChannel();
    EXPECT_FALSE(other == audio);
}

}  // namespace
