// The demultiplexer. Input: type, buffer sizes in and out, transport packet size, options, the
// stream.
#include <memory>

#include "common/ksdemux.h"
#include "support/streams.h"

namespace {

using Stream = KSCMPEGStream;

constexpr uint32_t gknFirstPID = 0x100;
constexpr uint32_t gknLargeBuffer = 16384;
constexpr size_t gknRepeatedSizeMax = 24'000;

struct trJob {
    Stream::teType type;
    uint32_t inputBufferSize;
    uint32_t outputBufferSize;
    uint32_t packetSize;
    uint8_t options;  // a low bit for each output that takes whole packets; 4 high ones for repeats
    Bytes bytes;
};

// Builds every stream anew, so two calls share nothing but the job and their results can be
// compared.
auto Demultiplex(const trJob& job) {
    const std::unique_ptr<KSCMPEGStreamSystem> input(
        KSCMPEGStreamSystem::NewByType(job.type, 2, job.inputBufferSize));
    input->GetSystemSettings().SetPackSize(job.packetSize);

    // Holds pointers, so the streams that the demultiplexer was given stay where they are when the
    // vector grows.
    std::vector<std::unique_ptr<KSCMPEGStreamElementary>> outputs;
    KSCMPEGDemultiplexer demultiplexer;
    demultiplexer.AttachIn(input.get(), nullptr);
    for (const auto type : {Stream::keTypeVideo, Stream::keTypeAudio, Stream::keTypePrivate2}) {
        const auto slot = static_cast<uint32_t>(outputs.size());
        outputs.emplace_back(KSCMPEGStreamElementary::NewByType(type, 2, job.outputBufferSize));
        outputs.back()->GetElementarySettings().SetPID(gknFirstPID + slot);
        // The shift binds before the mask: options 5 (binary 101) sets PES for slots 0 and 2,
        // video and private, but not for audio in slot 1.
        outputs.back()->GetElementarySettings().SetPES(job.options >> slot & 1);
        demultiplexer.AttachOut(outputs.back().get(), nullptr);
    }
    return RunOver(demultiplexer, job.bytes);
}

}  // namespace

void Fuzz(Input input) {
    // A braced list is evaluated in order, so the fields take their bytes from the input in the
    // order written here.
    trJob job{
        .type = input.OneOf(
            {Stream::keTypeMPEG1System, Stream::keTypeMPEG2Program, Stream::keTypeMPEG2Transport}),
        .inputBufferSize = input.BufferSize(),
        .outputBufferSize = input.BufferSize(),
        .packetSize = input.OneOf<uint32_t>({188, 204, 0, 5, 6, 20, 3000, 16384, 192}),
        .options = input.Byte(),
        .bytes = {},
    };
    // Options 0x30 ask for 49 copies, but a piece of 1000 bytes stops at 24, where the size limit
    // is reached.
    job.bytes = Repeated(input.Rest(), 1 + (job.options & 0xF0), gknRepeatedSizeMax);
    const auto streams = Demultiplex(job);

    job.inputBufferSize = job.outputBufferSize = gknLargeBuffer;
    Require(Demultiplex(job) == streams, "the result is the same whatever the buffers' sizes");
}
