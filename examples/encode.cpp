// Records from a simulated encoder board, which makes flat pictures and silence.
#include <mpgkit.h>

#include <charconv>
#include <cstring>
#include <iostream>
#include <memory>

#include "example.h"
#include "sim/kssimclock.h"
#include "sim/kssimenc.h"

namespace {

constexpr const char* gkszUsage =
    "OUT FRAMES\n"
    "Records FRAMES frames from a simulated encoder board, which makes flat pictures and silence,\n"
    "into OUT: video when it ends in .mpv, audio for .mpa, both in a system stream for .m1s, .mpg\n"
    "or .mpeg, in a program stream for .m2p or .vob, and in a transport stream for .m2t or .ts.";

// The board and the encoder are both given this number; Encode is handed no board, so the two must
// agree.
constexpr unsigned int gknSlot = 2;
constexpr unsigned int gknBufferCount = 16;
constexpr unsigned int gknBufferSize = 65536;
constexpr unsigned long gknFramesMax = 25 * 60 * 60 * 24;  // a day

// 0 for anything but a number up to the most.
unsigned long ReadFrames(const char* text) {
    // Parsing must reach the end of the text, so "25x", "+25" and " 25" all give 0. A number too
    // large for the type is consumed whole but leaves frames at its initial 0, so it is refused
    // too.
    const char* end = text + std::strlen(text);
    unsigned long frames = 0;
    return std::from_chars(text, end, frames).ptr == end && frames <= gknFramesMax ? frames : 0;
}

template <class Settings>
std::unique_ptr<Settings> Multiplex(const KSTKCMPEGStreamVideoSettings& video) {
    auto settings = std::make_unique<Settings>(video, KSTKCMPEGStreamAudioSettings());
    // The least rate is asked of the finished settings, which by then hold both the video and the
    // audio.
    settings->SetBitRate(settings->CalculateMuxRateMin());
    return settings;
}

// PAL: at full resolution in an MPEG-2 multiplex, and otherwise as on a Video CD.
std::unique_ptr<KSTKCMPEGStreamSettings> SettingsFor(teStreamType type) {
    // For example, "out.vob" gets the full picture size at 4000000, while "out.mpg" counts as an
    // MPEG-1 system stream and gets SIF at 1150000.
    const bool mpeg2 = type == keStreamMPEG2Program || type == keStreamMPEG2Transport;
    KSTKCMPEGStreamVideoSettings video;
    video.PictureRatePAL();
    video.SetResolution(mpeg2 ? kePictureSizeFull : kePictureSizeSIF);
    video.SetBitRate(mpeg2 ? 4000000 : 1150000);
    video.CalculateVBVBufferSize();

    switch (type) {
    case keStreamVideo:
        return std::make_unique<KSTKCMPEGStreamVideoSettings>(video);
    case keStreamAudio:
        return std::make_unique<KSTKCMPEGStreamAudioSettings>();
    case keStreamMPEG1System:
        return Multiplex<KSTKCMPEGStreamMPEG1SystemSettings>(video);
    case keStreamMPEG2Program:
        return Multiplex<KSTKCMPEGStreamMPEG2ProgramSettings>(video);
    // Stands for the transport stream. An unknown type would land here as well, so main refuses
    // keStreamNone beforehand.
    default:
        return Multiplex<KSTKCMPEGStreamMPEG2TransportSettings>(video);
    }
}

bool Encode(const char* path, unsigned long frames) {
    const auto settings = SettingsFor(TypeOf(path));
    KSTKCMPEG2Encoder encoder;
    // The first step that fails skips the rest, and main then reports the library's last error.
    // The settings live until Run has returned, and the encoder is gone before main checks the
    // board and keeps the file.
    return encoder.EISASlot(gknSlot) &&
           encoder.CreateBySettings(path, settings.get(), gknBufferCount, gknBufferSize) &&
           encoder.SetGOP(keGOPDefaultsIPB) && encoder.SetStopFrame(frames) && encoder.Run();
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine line(argc, argv, gkszUsage, 2, 2);
    if (line.Done())
        return *line.Done();
    // Both operands are checked before any output is begun, so a mistyped command line leaves an
    // existing file alone.
    if (TypeOf(line.Operand(0)) == keStreamNone)
        return line.Refuse(std::string(line.Operand(0)) +
                           ": the output's name ends in none of .mpv, .mpa, .m1s, .m2p, .m2t, "
                           ".mpg, .mpeg, .vob and .ts");
    const unsigned long frames = ReadFrames(line.Operand(1));
    if (frames == 0)
        return line.Refuse(std::string(line.Operand(1)) + " is not a number of frames from 1 to " +
                           std::to_string(gknFramesMax));
    // First, so that the library's texts are read while descriptors are at hand.
    const std::string simulation = SimulationFolder();
    if (simulation.empty() || !UseDataDirectory(simulation + "/data"))
        return Fail(program_invocation_name, SimulationMissing());
    Output output(line.Operand(0));
    // No input file exists to compare the name with, hence the empty list.
    if (!output.Begin({}))
        return EXIT_FAILURE;

    // The clock is made before the board and so outlives it; both last beyond the whole of Encode.
    KSCSimClock clock;
    KSCSimEncoderBoard board(gknSlot);
    std::cout << "Encoding on a simulated encoder board, in simulated time\n";
    if (!Encode(output.Path(), frames))
        return FailOn(output.Name());
    // A run can succeed and still have broken the board's rules. Checking before Keep means that
    // such a recording, when written in a hidden folder, never replaces the file under the real
    // name.
    if (const auto violations = board.GetViolations(); !violations.empty())
        return Fail(output.Name(), "The board complains: " + violations.front());
    if (!output.Keep())
        return EXIT_FAILURE;
    std::cout << "Recorded " << frames << " frames of its input\n";
    return EXIT_SUCCESS;
}
