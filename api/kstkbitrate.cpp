/*
 * Opens a file as an auto-detected stream just long enough to read its bit rate, answering 0 when
 * no stream results.
 */
#include "api/kstkbitrate.h"

#include <memory>

#include "api/kstkstream.h"

unsigned long mpeg2GetBitrate(const char* fileName) {
    // No data flows through this stream.
    constexpr unsigned int bufferCount = 1;
    constexpr unsigned int bufferSize = 1024;
    const std::unique_ptr<KSTKCMPEGStream> stream(
        KSTKCMPEGStream::NewByAutoDetect(fileName, bufferCount, bufferSize));
    return stream ? stream->GetBitRate() : 0;
}
