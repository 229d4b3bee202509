// Type detection and settings extraction. Input: buffer size, buffer count, strict, the stream.
#include "common/ksextract.h"
#include "support/streams.h"

void Fuzz(Input input) {
    const uint32_t bufferSize = input.BufferSize();
    KSCBufferPool pool(input.OneOf<uint32_t>({4, 1, 2, 16}), bufferSize);
    KSCMPEGStreamSettingsExtractor extractor;
    extractor.SetStrict(input.Flag());
    extractor.AttachIn(&pool, nullptr);

    if (RunOver(extractor, input.Rest()) && extractor.GetSettings())
        UseSettings(*extractor.GetSettings());
}
