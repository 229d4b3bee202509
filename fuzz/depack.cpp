// The depacketizer, alone and with an access-unit parser behind it. Input: type, buffer sizes in
// and out, the parser's options, the packets.
#include <memory>

#include "common/ksauparser.h"
#include "common/ksdepack.h"
#include "support/streams.h"

namespace {

using Stream = KSCMPEGStreamElementary;

constexpr uint32_t gknLargeBuffer = 16384;

// The streams are declared before the depacketizer that is attached to them, so they are destroyed
// after it. Each run gets a new bench, and no state passes from one to the next.
struct Bench {
    Bench(Stream::teType type, uint32_t inputSize, uint32_t outputSize)
        : input(Stream::NewByType(type, 2, inputSize)),
          output(Stream::NewByType(type, 2, outputSize)) {
        input->GetElementarySettings().SetPES(TRUE);
        depacketizer.AttachIn(input.get(), nullptr);
        depacketizer.AttachOut(output.get(), nullptr);
    }

    auto Run(View bytes) { return RunOver(depacketizer, bytes); }

    const std::unique_ptr<Stream> input;
    const std::unique_ptr<Stream> output;
    KSCMPEGDepacketizer depacketizer;
};

void ParseUnits(Bench&& bench, uint8_t options, View bytes) {
    const std::unique_ptr<KSCMPEGAUParser> parser(KSCMPEGAUParser::NewByStream(bench.output.get()));
    parser->EnableTimeCheck(options & 1);
    // The cast below holds only for a parser of a video stream. The lowest option bit went to the
    // time check and the others are the alignment: options 7 give the check and alignment 3.
    if (bench.output->HasVideo())
        static_cast<KSCMPEGAUParserVideo&>(*parser).SetAlignment(options >> 1);
    // Evaluated left to right and stopped at the first failure, so the parser is attached and made
    // dependent before either object starts.
    Require(parser->AttachIn(bench.output.get(), nullptr) &&
                parser->DependUpon(&bench.depacketizer) && bench.depacketizer.Start() &&
                parser->Start(),
            "it starts");

    for (Budget budget(bytes.size()); parser->IsMore(); budget.Step()) {
        Feed(*bench.input, bytes);
        // The parser runs only after the depacketizer has succeeded. A failure of either is a
        // legal end for bad packets, provided that it recorded an error.
        if (!Succeeded(bench.depacketizer.Process() && parser->Process()))
            return;
    }
}

}  // namespace

void Fuzz(Input input) {
    const Stream::teType type = input.OneOf({Stream::keTypeVideo, Stream::keTypeAudio});
    const uint32_t inputSize = input.BufferSize();
    const uint32_t outputSize = input.BufferSize();
    const uint8_t parserOptions = input.Byte();
    const View bytes = input.Rest();

    const auto payload = Bench(type, inputSize, outputSize).Run(bytes);
    Require(!payload || payload->front().size() <= bytes.size(), "no payload is made up");
    // Input that gives no payload with one buffer size must give none with the other too.
    Require(Bench(type, gknLargeBuffer, gknLargeBuffer).Run(bytes) == payload,
            "the result is the same whatever the buffers' sizes");
    ParseUnits(Bench(type, inputSize, outputSize), parserOptions, bytes);
}
