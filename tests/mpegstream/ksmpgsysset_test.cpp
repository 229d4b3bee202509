/*
 * Checks how a system stream's settings relate to the streams it holds: the mux rate they need,
 * the video rate that a given mux rate leaves, and the limits that packages and constrained
 * streams set. SetPackage fills in a configuration and IsPackage recognises it, so the tests set a
 * package, alter one value and ask again. WithStreams supplies a system of the wanted type with
 * one video and one audio stream.
 */
#include "common/ksmpgsysset.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/ksmpg1sysset.h"
#include "common/ksmpg2sysset.h"
#include "common/ksmpgpriv2set.h"
#include "support/settings.h"

namespace {

using Rate = KSCMPEGBitRate;
using System = KSCMPEGStreamSystemSettings;
using MPEG1 = KSCMPEGStreamMPEG1SystemSettings;
using Program = KSCMPEGStreamMPEG2ProgramSettings;
using Transport = KSCMPEGStreamMPEG2TransportSettings;

template <class Settings>
Settings WithStreams(uint32_t videoRate) {
    Settings system;
    system.Add(VideoSettings(videoRate));
    system.Add(AudioSettings(224'000));
    return system;
}

uint32_t VideoRate(const System& system, uint32_t n = 0) {
    return system.GetNthVideoSettings(n)->GetBitRate().bps();
}

// Rates are in units of 400 bit/s. At 1,151,600 bit/s the streams take 2879 + 560 = 3439 units, so
// 3689 leaves 250, or 100 kbit/s, for headers. At 6 Mbit/s they take 15,560, and the share for
// headers depends on the type: 495 units for MPEG-1 and 498 for a program stream. The maximum lies
// 5000 units, or 2 Mbit/s, higher, and one variable stream makes it variable.
TEST(SystemSettings, TheLowestMuxRateCoversTheHeaders) {
    EXPECT_EQ(WithStreams<Transport>(1'151'600).CalculateMuxRateMin().GetUnits(), 3689u);
    EXPECT_EQ(WithStreams<MPEG1>(6'000'000).CalculateMuxRateMin().GetUnits(), 16055u);
    EXPECT_EQ(WithStreams<Program>(6'000'000).CalculateBitRateMin().GetUnits(), 16058u);
    EXPECT_EQ(WithStreams<Transport>(6'000'000).CalculateBitRateMax().GetUnits(), 16214u + 5000);
    EXPECT_EQ(WithStreams<MPEG1>(Rate::Variable().bps()).CalculateBitRateMax(), Rate::Variable());
}

TEST(SystemSettings, VideoStreamsShareWhatTheMuxRateLeaves) {
    auto system = WithStreams<Program>(0);
    system.Add(VideoSettings(0, 0xE1));
    system.Add(KSCMPEGStreamPrivate2Settings());
    system.SetBitRate(Rate::Variable());
    system.SetMuxRateBound(Rate::FromBps(10'320'000));
    system.CalculateVideoBitRate();
    // With a variable bit rate the mux rate bound counts. Of its 10,320,000 bit/s, 320,000 go to
    // headers, 224,000 to audio and 100,000 to private stream 2; the two video streams halve the
    // rest, 4,838,000 each.
    EXPECT_EQ(VideoRate(system, 0), (10'000'000u - 324'000) / 2);
    EXPECT_EQ(VideoRate(system, 1), VideoRate(system, 0));

    system.SetBitRate(Rate::FromBps(80'000'000));
    system.CalculateVideoBitRate();
    // Half of what is left would be far more, but a single video stream gets no more than 15
    // Mbit/s.
    EXPECT_EQ(VideoRate(system), 15'000'000u);

    system.SetBitRate(Rate::FromBps(400'000));
    // Audio and private stream 2 leave 76,000 bit/s, less than the headers need. The result stops
    // at 0, where an unsigned subtraction would wrap to a huge rate.
    EXPECT_EQ(system.CalculateVideoBitRateMax().bps(), 0u);
    system.GetSettingsList().Clear();
    system.SetBitRate(Rate::FromBps(80'000));
    EXPECT_EQ(system.CalculateVideoBitRateMax().bps(), 0u);
}

TEST(SystemSettings, StreamsAreCopiedButNeitherComparedNorStored) {
    auto system = WithStreams<Transport>(400);
    system.Append(AudioSettings(64'000));
    // Dup hands over a new object that the caller must delete, with entries of its own, as the
    // differing pointers show.
    const std::unique_ptr<System> copy(system.Dup());
    EXPECT_EQ(copy->GetSettingsList().GetNumItems(), 3u);
    EXPECT_NE(copy->GetNthAudioSettings(0), system.GetNthAudioSettings(0));
    // The left side holds three streams and the right side none, yet they are equal: a comparison
    // that must cover the streams has to compare the lists as well.
    EXPECT_TRUE(system == Transport());
    EXPECT_EQ(StoredWords(system), StoredWords(Transport()));

    EXPECT_TRUE(system.Remove(VideoSettings(0)));
    EXPECT_FALSE(system.ContainsSettingsOfType(System::keTypeVideo));
    EXPECT_TRUE(system.ContainsSettingsOfType(System::keTypeAudio));
    EXPECT_EQ(system.GetMPEGRevision(), 2u);
    EXPECT_EQ(MPEG1().GetMPEGRevision(), 1u);
}

TEST(SystemSettings, PrintTheirStreamsInNumberedBlocks) {
    const std::string header = R"(system_header {
video_bound=0
audio_bound=0
fixed_flag=1
CSPS_flag=1
system_video_lock_flag=1
system_audio_lock_flag=1
}
)";
    auto system = WithStreams<MPEG1>(400);
    system.SetBitRate(Rate::FromBps(1'000'000));
    // The header block still shows bounds of 0 despite two streams, because printing does not
    // refresh it; UpdateSystemInfo does that. The rate bound line repeats the fixed bit rate,
    // whereas the variable program stream below prints the bound that was set.
    EXPECT_EQ(Printed(system), R"(MPEG-1 System Stream Parameters {
Stream Type: MPEG-1 System
Bit Rate: 1.0000 Mb/s
Rate Bound: 1.0000 Mb/s
{
Begin stream #1 {
)" + Printed(VideoSettings(400)) + "} End stream #1\nBegin stream #2 {\n" +
                                   Printed(AudioSettings(224'000)) + R"(} End stream #2
}
Pack Size: 2324
Packets/Pack: 1
Video Packet Size: 2312
Audio Packet Size: 2312
Video Packet Header Size: 18
Audio Packet Header Size: 13
)" + header + "}\n");

    Program program;
    program.SetBitRate(Rate::Variable());
    program.SetMuxRateBound(Rate::FromBps(999'600));
    const std::string printed = Printed(program);
    EXPECT_TRUE(
        printed.starts_with("MPEG-2 Program Stream Parameters {\nStream Type: MPEG-2 Program\n"
                            "Bit Rate: variable\nRate Bound: 999.6 kb/s\n{\n}\n"));
    EXPECT_TRUE(printed.ends_with("28\nProgram Stream Directory: off\n" + header + "}\n"));
    EXPECT_TRUE(Printed(Transport()).starts_with("MPEG-2 Transport Stream Parameters {\n"));
    EXPECT_TRUE(Printed(Transport()).ends_with("Audio Packet Header Size: 28\n}\n"));
}

TEST(SystemSettings, VideoCDBuildsAWholeConfiguration) {
    MPEG1 system;
    EXPECT_FALSE(system.SetPackage(System::kePackageVideoCD, 2));
    EXPECT_FALSE(system.SetPackage(System::kePackageCDI, 5));
    EXPECT_FALSE(system.SetPackage(System::kePackageCDROM, 17));
    // A refused package must leave the settings untouched, not half filled in.
    EXPECT_TRUE(system == MPEG1());

    ASSERT_TRUE(system.SetPackage(System::kePackageVideoCD, 1));
    EXPECT_EQ(StoredWords(system), (SettingsWords{0,  1, 3,  1, 3528, 0, 2324,  1, 2312, 2312, 18,
                                                  13, 0, 20, 0, 0,    0, 36000, 1, 1,    1}));
    // The system was empty, so SetPackage made both streams itself. Of the 3528 * 400 = 1,411,200
    // bit/s, video gets 1,070,400 and audio 224,000, which leaves 116,800 for packs and headers.
    ASSERT_EQ(system.GetSettingsList().GetNumItems(), 2u);
    EXPECT_EQ(VideoRate(system), 1'070'400u);
    EXPECT_EQ(system.GetNthVideoSettings(0)->GetResolution(),
              KSCMPEGStreamVideoSettings::keResolutionSIF);
    EXPECT_EQ(system.GetNthAudioSettings(0)->GetBitRate().bps(), 224'000u);
    EXPECT_TRUE(system.IsPackage(System::kePackageVideoCD, 1));
    EXPECT_FALSE(system.IsPackage(System::kePackageCDROM, 1));

    // Each change breaks the configuration by itself. The last one replaces the 224 kbit/s audio
    // stream, as both have the same stream id.
    const std::function<void(MPEG1&)> changes[] = {
        [](MPEG1& s) { s.SetPackSize(2048); },
        [](MPEG1& s) { s.SetAudioPacketHeaderSize(18); },
        [](MPEG1& s) { s.SetBitRate(Rate::FromBps(1'394'400)); },
        [](MPEG1& s) { s.SetSystemInfoInsertionPeriod(1); },
        [](MPEG1& s) { s.SetSystemInfoInsertionPreceding(KSCMPEGAUType(1)); },
        [](MPEG1& s) { s.Add(AudioSettings(192'000)); },
    };
    for (const auto& change : changes) {
        // A fresh copy for each change keeps one failure from hiding behind an earlier one.
        MPEG1 changed(system);
        change(changed);
        EXPECT_FALSE(changed.IsPackage(System::kePackageVideoCD, 1)) << changed;
    }
}

TEST(SystemSettings, CDIKeepsTheFirstStreamsAndCDROMReplacesItsRates) {
    MPEG1 system;
    system.Add(VideoSettings(400, 0xE5));
    system.Add(VideoSettings(400, 0xE6));
    system.Add(AudioSettings(128'000));
    ASSERT_TRUE(system.SetPackage(System::kePackageCDI, 4));
    // The second video stream, 0xE6, is dropped; the first keeps its id and gets a new rate.
    EXPECT_EQ(system.GetSettingsList().GetNumItems(), 2u);
    EXPECT_EQ(system.GetNthVideoSettings(0)->GetStreamID(), 0xE5u);
    EXPECT_EQ(VideoRate(system), 5'000'000u);
    EXPECT_TRUE(system.IsPackage(System::kePackageCDI, 4));

    ASSERT_TRUE(system.SetPackage(System::kePackageCDROM, 1));
    // Single speed is 75 sectors of 2324 bytes a second: 75 * 2324 * 8 = 1,394,400 bit/s. Headers
    // take 100,000 and the audio stream keeps its 128,000.
    EXPECT_EQ(VideoRate(system), 1'394'400u - 100'000 - 128'000);
    EXPECT_TRUE(system.IsPackage(System::kePackageCDROM, 1));
}

TEST(SystemSettings, MPEG2StreamsTakeOnlyCDROM) {
    auto program = WithStreams<Program>(9'000'000);
    auto transport = WithStreams<Transport>(9'000'000);
    for (System* system : std::initializer_list<System*>{&program, &transport}) {
        EXPECT_FALSE(system->SetPackage(System::kePackageVideoCD, 1));
        EXPECT_FALSE(system->SetPackage(System::kePackageCDI, 1));
        EXPECT_TRUE(system->SetPackage(System::kePackageCDROM, 4));
        // Four times the single speed of 1,394,400.
        EXPECT_EQ(system->GetBitRate().bps(), 5'577'600u);
        EXPECT_TRUE(system->IsPackage(System::kePackageCDROM, 4));
        EXPECT_FALSE(system->IsPackage(System::kePackageCDROM, 6));
    }
    EXPECT_EQ(transport.GetPackSize(), 188u);
    EXPECT_EQ(program.GetVideoPacketSize(), 2308u);
    // 2310 is a size that the sector test below accepts for a program stream, but the package asks
    // for the 2308 it sets itself.
    program.SetAudioPacketSize(2310);
    EXPECT_FALSE(program.IsPackage(System::kePackageCDROM, 4));
}

TEST(SystemSettings, CDROMPacksFillASector) {
    const struct {
        uint32_t packets, size;
        bool mpeg1, program;
    } cases[] = {
        {1, 2312, true, false},  {2, 1156, true, false},  {3, 770, false, true},
        {1, 2310, false, true},  {1, 2311, false, false}, {1, 2303, false, true},
        {1, 2302, false, false}, {0, 2312, false, false}, {2, 0x80000000 + 1156, false, false},
    };
    for (const auto& geometry : cases) {
        // Taking a reference to the base class lets one lambda alter temporaries of both types
        // without slicing them.
        const auto fits = [&](System&& system) {
            system.SetPackSize(2324);
            system.SetPacketsPerPack(geometry.packets);
            system.SetVideoPacketSize(geometry.size);
            system.SetAudioPacketSize(geometry.size);
            return system.IsCDROMPack();
        };
        EXPECT_EQ(fits(MPEG1()), geometry.mpeg1) << geometry.size;
        EXPECT_EQ(fits(Program()), geometry.program) << geometry.size;
    }
}

TEST(SystemSettings, ConstrainedStreamsLimitPacketRatesAndBuffers) {
    Program program;
    program.SetBitRate(Rate::FromBps(8'000'000));
    // Above a certain rate the minimum stops growing. It stays at what 300 packets a second need
    // at 4.5 Mbit/s for a program stream, 4,500,000 / 2400 = 1875, and at 5 Mbit/s for MPEG-1,
    // 2083.3 rounded up to 2084.
    EXPECT_EQ(program.GetCSPSPacketSizeMin(), 1875u);
    EXPECT_TRUE(program.IsConstrainedParameters());

    MPEG1 system;
    EXPECT_EQ(system.GetCSPSPacketSizeMin(), 42u);
    system.SetBitRate(program.GetBitRate());
    EXPECT_EQ(system.GetCSPSPacketSizeMin(), 2084u);
    system.SetBitRate(Rate::FromBps(1'411'200));
    // 1,411,200 / 8 / 300 = 588 bytes, so 587 is one too few. A size of 0 is not held against the
    // limit.
    for (const uint32_t size : {587, 588, 0}) {
        system.SetVideoPacketSize(size);
        EXPECT_EQ(system.IsConstrainedParameters(), size != 587);
    }

    KSCMPEGStreamAudioSettings audio;
    // These are 31, 32 and 33 steps of 128 bytes, and just 32 passes. Each Add replaces the audio
    // stream before it, so one bound is tested at a time.
    for (const uint32_t bound : {3968, 4096, 4224}) {
        audio.SetSTDBufferSizeBound(bound);
        system.Add(audio);
        EXPECT_EQ(system.IsConstrainedParameters(), bound == 4096);
    }
}

TEST(SystemSettings, TransportWordsAlwaysHoldOneProgram) {
    SettingsWords words = StoredWords(Transport());
    // Loading accepts these two altered words without failing but does not keep them: stored
    // again, the words are the defaults.
    words[22] = 0x1247;
    words[24] = 3;
    Transport loaded;
    ASSERT_TRUE(LoadWords(loaded, words));
    EXPECT_EQ(StoredWords(loaded), StoredWords(Transport()));
}

}  // namespace
