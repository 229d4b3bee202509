// The buffer analyzer and its access-unit parsers, with the settings that detection finds in the
// same bytes. Input: buffer size, options, the stream.
#include <cstdio>
#include <memory>

#include "common/ksanalyzer.h"
#include "common/ksextract.h"
#include "support/streams.h"

namespace {

// Among the options, of which the lowest bit is verification: the end of the stream, which may be a
// tiny packet, comes again and again, a quarter more times than the analyzer holds events for a
// silent stream. It shows memory or time that grows with the length.
constexpr uint8_t gknEndless = 0xE0;
constexpr size_t gknRepeatedBytes = 8;
constexpr size_t gknRepeats = KSCMPEGStreamAnalyzer::gknEventsWaitingMax * 5 / 4;

}  // namespace

void Fuzz(Input input) {
    static FILE* const dump = std::fopen("/dev/null", "w");
    const uint32_t bufferSize = input.BufferSize();
    const uint8_t options = input.Byte();
    const View bytes = input.Rest();

    const std::unique_ptr<KSCMPEGStream> stream(
        kscNewByAutoDetect(ScratchFile("stream", bytes).c_str(), 2, bufferSize));
    if (!stream)
        return;

    KSCMPEGStreamAnalyzer analyzer;
    analyzer.EnableVerify(options & 1);
    analyzer.SetDumpFile(dump);
    analyzer.AttachIn(stream.get(), nullptr);

    Bytes all(bytes.begin(), bytes.end());
    const View end = bytes.last(std::min(bytes.size(), gknRepeatedBytes));
    for (size_t i = 0; options == gknEndless && i < gknRepeats; ++i)
        all.insert(all.end(), end.begin(), end.end());
    RunOver(analyzer, all);
}
