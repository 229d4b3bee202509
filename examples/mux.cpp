// Multiplexes video and audio files into a system, program or transport stream.
#include <mpgkit.h>

#include <charconv>
#include <cstring>

#include "example.h"

namespace {

constexpr const char* gkszUsage =
    "[--rate BITS] [--interleave] OUT IN...\n"
    "Multiplexes elementary video and audio files into OUT, which ends in .m1s, .m2p or .m2t.\n"
    "  --rate BITS    the mux rate in bits per second; by default the least that the inputs need\n"
    "  --interleave   sends each input at its own bit rate, without the decoder's buffer model,\n"
    "                 for video whose pictures are larger than the buffer it declares";

constexpr unsigned int gknBufferCount = 4;
constexpr unsigned int gknBufferSize = 256 * 1024;

// 0 for anything but a whole number of bits per second.
unsigned long ReadRate(const std::string& text) {
    const char* end = text.data() + text.size();
    unsigned long rate = 0;
    return std::from_chars(text.data(), end, rate).ptr == end ? rate : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine line(argc, argv, gkszUsage, 2, gknOperandsAny, {"--rate"}, {"--interleave"});
    if (line.Done())
        return *line.Done();
    const auto rateOption = line.Option("--rate");
    const unsigned long rate = rateOption ? ReadRate(*rateOption) : 0;
    const bool interleave = line.Option("--interleave").has_value();
    if (TypeOf(line.Operand(0)) < keStreamMPEG1System || (rateOption && rate == 0))
        return line.Usage();
    FindDataDirectory();
    Output output(line.Operand(0));
    const std::span inputs(line.Operands().begin() + 1, line.Operands().end());

    KSTKCMPEGMultiplexer multiplexer(TypeOf(output.Name()));
    if (interleave)
        multiplexer.EnableFixedInterleaveMuxing();
    for (const char* input : inputs) {
        if (!multiplexer.Open(input, gknBufferCount, gknBufferSize))
            return FailOn(input);
    }
    if (!output.Begin(inputs))
        return EXIT_FAILURE;
    if (!multiplexer.Create(output.Path(), gknBufferCount, gknBufferSize) ||
        (rate && !multiplexer.GetOutputStream()->SetBitRate(rate)))
        return FailOn(output.Name());
    if (!multiplexer.Run()) {
        std::string why = LibraryError();
        if (!interleave && KSTKCError().GetErrorCode() == keErrorBadSize)
            why += "; try --interleave";
        return Fail(output.Name(), why);
    }
    return output.Keep() ? EXIT_SUCCESS : EXIT_FAILURE;
}
