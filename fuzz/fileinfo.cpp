// File information, and the walk from start code to start code that it is built on. Input: the
// reader's buffer size, offset, length, pack limit, the file.
#include "common/ksmpginfo.h"
#include "support/fuzz.h"

namespace {

constexpr uint16_t gknAudioBytes = 64;

// With the getter as a template argument, each instance has the plain signature that the callback
// table needs. The header is dropped; only the answer counts.
template <class Header, boolean_t (*Get)(_trKCLSFile*, Header*)>
boolean_t Read(_trKCLSFile* file) {
    Header header;
    return Get(file, &header);
}

// The audio header is tried only when the packet header could be read.
boolean_t ReadPacket(_trKCLSFile* file) {
    trMPEGAudioHeader audio;
    kclMPEGPacketToStream(file, file->code);
    return Read<trMPEGPacketHeader, kclMPEGPacketHeaderGet>(file) &&
           kclMPEGPacketAudioHeaderGet(file, &audio, gknAudioBytes);
}

boolean_t Accept(_trKCLSFile*) {
    return TRUE;
}

constexpr trMPEGSCCallbacks gkrEveryHeader = {
    .packDone = [](_trKCLSFile*, uint32_t, uint32_t) { return TRUE; },
    .pack = Read<trMPEGPackHeader, kclMPEGPackHeaderGet>,
    .packet = ReadPacket,
    .slice = Accept,
    .group = Read<trMPEGGOPHeader, kclMPEGGOPHeaderGet>,
    .picture = Read<trMPEGPictureHeader, kclMPEGPictureHeaderGet>,
    .sequence = Read<trMPEGSequenceHeader, kclMPEGSequenceHeaderGet>,
    .systemHeader = Read<trMPEGSystemHeader, kclMPEGSystemHeaderGet>,
    .skip = [](_trKCLSFile*, uint32_t) { return TRUE; },
    .end = Accept,
    .unused = Accept,
    .other = Accept,
    .endOfData = Accept,
    .userData = Accept,
};

// Opens the file by name for itself, so it does not depend on the handle that Fuzz used. The
// budget is a copy, spent by this walk alone.
void Walk(const char* name, uint32_t offset, uint32_t packLimit, Budget budget) {
    _trKCLSFile* file = kclMPEGFileOpen(name, offset, 0);
    if (!Succeeded(file))
        return;
    kclMPEGFilePacksLimit(file, packLimit);
    // Running out of start codes is a normal end and needs no error, unlike a failed dispatch or a
    // failed move to the next code. Only a completed round costs a step.
    while (kclMPEGFileSCMore(file) && Succeeded(kclMPEGFileSCDispatch(file, &gkrEveryHeader)) &&
           Succeeded(kclMPEGFileSCNext(file)))
        budget.Step();
    kclSFileClose(file);
}

}  // namespace

void Fuzz(Input input) {
    const auto bufferSize = input.OneOf<uint16_t>({gknMPEGFileBufferSize, 4, 17, 300, 2048});
    // The last offsets make 32-bit sums wrap: UINT32_MAX - 2 plus a length of 5 is 2.
    const uint32_t offset = input.OneOf<uint32_t>({0, 1, 12, 2048, INT32_MAX, UINT32_MAX - 2});
    const uint32_t length = input.OneOf<uint32_t>({1 << 20, 0, 5, 256, 3000, UINT32_MAX});
    const uint32_t packLimit = input.Byte() % 4;
    const View bytes = input.Rest();
    const std::string name = ScratchFile("stream", bytes);

    trMPEGInfo info;
    // The answer itself is not used: the file may be refused, but then an error must be recorded.
    Succeeded(kclFileMPEGInfoGet(&info, name.c_str(), offset, length));
    Succeeded(kclFileMPEGInfoAudioGet(&info, name.c_str(), offset, length));

    _trKCLSFile* file = kclSFileOpen(name.c_str(), bufferSize, FALSE);
    Require(file, "any file opens");
    Succeeded(kclSFileMPEGInfoGet(&info, file, offset, length));
    // Not wrapped in Succeeded: an offset that cannot be set only skips the scan.
    if (kclSFileOffsetSet(file, offset))
        Succeeded(kclMPEGPackSequenceScan(file, length));
    kclSFileClose(file);

    Walk(name.c_str(), offset, packLimit, Budget(bytes.size()));
}
