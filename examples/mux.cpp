// Multiplexes video and audio files into a system, program or transport stream.
#include <mpgkit.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "common/ksmpgsequence.h"
#include "common/ksstartcode.h"
#include "example.h"

namespace {

constexpr const char* gkszUsage =
    "[--rate BITS] [--interleave] OUT IN...\n"
    "Multiplexes elementary video and audio files into OUT: a system stream when it ends in .m1s,\n"
    "a program stream for .m2p or .vob, a transport stream for .m2t or .ts, and for .mpg or .mpeg\n"
    "a program stream when the video is MPEG-2 and a system stream otherwise.\n"
    "  --rate BITS    the mux rate in bits per second, up to 104856800; k stands for 1000 and M\n"
    "                 for 1000000 of them (6000k, 6M, 1.5M); by default the least that the\n"
    "                 inputs need\n"
    "  --interleave   sends each input at its own bit rate, without the decoder's buffer model,\n"
    "                 and fails where the decoder would have to wait for a picture or a frame,\n"
    "                 or where one of its buffers would overflow";

// Every buffer that goes back to a file takes the multiplexer back to its caller, which then moves
// the buffers of every file on, and that costs about as much as taking in 64 KiB of input. So the
// buffers are large: an input buffer holds four of the parts that the multiplexer takes in one
// step, and four of them keep the reading thread ahead; the output has enough for the writing
// thread to stay busy while the multiplexer fills the next. Fewer output buffers leave it waiting.
// Larger ones are slower to write: the writing thread copies each from the cache of the core that
// filled it, and one of 512 KiB, the size of that cache, often took it several times as long.
constexpr unsigned int gknInputBufferCount = 4;
constexpr unsigned int gknInputBufferSize = 256 * 1024;
constexpr unsigned int gknOutputBufferCount = 8;
constexpr unsigned int gknOutputBufferSize = 256 * 1024;

// The rate is kept in units of 400 bit/s, and the next unit up means a variable rate.
constexpr uint64_t gknRateMax = 104856800;

// Bits per second, with the decimal suffixes that ffmpeg takes: "6000000", "6000k", "6M", "1.5M".
// Nothing for anything else, or for a fraction of a bit. A rate too large for 64 bits reads as
// the largest there is.
std::optional<uint64_t> ReadRate(std::string_view text) {
    uint64_t scale = 1;
    if (text.ends_with('k') || text.ends_with('K'))
        scale = 1000;
    else if (text.ends_with('M'))
        scale = 1000000;
    if (scale != 1)
        text.remove_suffix(1);

    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() && fraction.empty())
        return std::nullopt;
    uint64_t units = 0;
    if (!whole.empty()) {
        const auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), units);
        if (end != whole.data() + whole.size())
            return std::nullopt;
        if (error == std::errc::result_out_of_range || units > gknRateMax)
            return UINT64_MAX;
    }
    uint64_t rate = units * scale;
    for (const char digit : fraction) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        scale /= 10;
        if (scale == 0 && digit != '0')
            return std::nullopt;
        rate += static_cast<uint64_t>(digit - '0') * scale;
    }
    return rate;
}

// The start code at or after `begin` whose four bytes lie wholly before `end`, or null.
const uint8_t* NextStartCode(const uint8_t* begin, const uint8_t* end) {
    const uint8_t* code = kclStartCodeFind(begin, end);
    return end - code >= std::ptrdiff_t{gknStartCodeSize} ? code : nullptr;
}

// MPEG-2 video follows its first sequence header at once with a sequence extension, which MPEG-1
// video never has (ISO 13818-2, 6.1.1.6). A sequence header holds no start code of its own: its
// quantiser values are never 0. Looks at the first 64 KiB, and answers false for anything else.
bool IsMPEG2Video(const char* path) {
    constexpr unsigned int sequenceExtension = 1;  // extension_start_code_identifier, table 6-2

    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> head(64 * 1024);
    file.read(reinterpret_cast<char*>(head.data()), std::ssize(head));
    const uint8_t* const end = head.data() + file.gcount();
    const uint8_t* code = NextStartCode(head.data(), end);
    while (code && code[gknStartCodePrefixSize] != keCodeSequenceHeader)
        code = NextStartCode(code + gknStartCodeSize, end);
    if (!code)
        return false;
    code = NextStartCode(code + gknStartCodeSize + gknSequenceFieldsSize, end);
    return code && end - code > std::ptrdiff_t{gknStartCodeSize} &&
           code[gknStartCodePrefixSize] == keCodeExtension &&
           code[gknStartCodeSize] >> 4 == sequenceExtension;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine line(argc, argv, gkszUsage, 2, gknOperandsAny, {"--rate"}, {"--interleave"});
    if (line.Done())
        return *line.Done();
    const auto rateOption = line.Option("--rate");
    const std::optional<uint64_t> rate = rateOption ? ReadRate(*rateOption) : std::nullopt;
    if (rateOption && rate.value_or(0) == 0)
        return line.Refuse("--rate " + *rateOption +
                           " is not a rate in bits per second, such as 6000000, 6000k or 6M");
    if (rate > gknRateMax)
        return line.Refuse("--rate " + *rateOption + " is above " + std::to_string(gknRateMax) +
                           ", the highest mux rate");
    teStreamType type = TypeOf(line.Operand(0));
    if (type < keStreamMPEG1System)
        return line.Refuse(std::string(line.Operand(0)) +
                           ": the output's name ends in none of .m1s, .m2p, .m2t, .mpg, .mpeg, "
                           ".vob and .ts");
    const bool interleave = line.Option("--interleave").has_value();
    FindDataDirectory();
    Output output(line.Operand(0));
    const std::span inputs(line.Operands().begin() + 1, line.Operands().end());

    KSTKCMPEGMultiplexer multiplexer(type);
    if (interleave)
        multiplexer.EnableFixedInterleaveMuxing();
    for (const char* input : inputs) {
        if (multiplexer.Open(input, gknInputBufferCount, gknInputBufferSize))
            continue;
        if (KSTKCError().GetErrorCode() == keErrorUnsupported)
            return Fail(input, LibraryError() + "; take it apart with demux first");
        return FailOnInput(input);
    }
    const std::string extension = ExtensionOf(output.Name());
    if ((extension == ".mpg" || extension == ".mpeg") &&
        std::any_of(inputs.begin(), inputs.end(), IsMPEG2Video))
        type = keStreamMPEG2Program;

    if (!output.Begin(inputs))
        return EXIT_FAILURE;
    if (!multiplexer.CreateByType(output.Path(), type, gknOutputBufferCount, gknOutputBufferSize) ||
        (rate && !multiplexer.GetOutputStream()->SetBitRate(static_cast<unsigned long>(*rate))))
        return FailOn(output.Name());
    if (!multiplexer.Run()) {
        std::string why = LibraryError();
        if (!interleave && KSTKCError().GetErrorCode() == keErrorBadSize)
            why += "; try --interleave";
        return Fail(output.Name(), why);
    }
    for (unsigned int index = 0; const char* notice = multiplexer.GetNotice(index); ++index)
        std::cerr << program_invocation_short_name << ": " << output.Name() << ": " << notice
                  << '\n';
    return output.Keep() ? EXIT_SUCCESS : EXIT_FAILURE;
}
