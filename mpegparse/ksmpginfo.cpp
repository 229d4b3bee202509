/*
 * Finds out what an MPEG file contains and where playing can start. The system scan dispatches
 * start codes to callbacks, which record the headers in the trMPEGInfo that `walk.info` points to
 * while the scan runs. If that yields neither a system stream nor video, the audio scan looks at a
 * single block for an audio packet or a bare audio frame. The entry points take an open handle or
 * a file name, and the last one moves a handle to the place where its video can start.
 */
#include "common/ksmpginfo.h"

#include <algorithm>
#include <memory>
#include <new>
#include <span>
#include <utility>

#include "common/ksbyteorder.h"
#include "common/kserror.h"
#include "common/ksmpgheaders.h"
#include "common/ksmpgstream.h"

namespace {

using Bytes = std::span<const uint8_t>;

// The system scan looks at this many bytes, if the length allows, even when it has found what it
// needs sooner.
constexpr uint32_t gknScanMin = 32768;
constexpr uint32_t gknAudioBlockMin = 256;
// The audio scan reads no more than one buffer, so this also bounds how far it looks into a named
// file.
constexpr uint16_t gknAudioBlockOfNamedFile = 8192;

// In kbit/s.
constexpr uint32_t gknAudioBitRateMin = 32;
constexpr uint32_t gknAudioBitRateMax = 448;

// ---- The system scan's callbacks ----

// When the packet's first access unit is decoded; null when it does not say.
const KSCMPEGTime* PacketHeaderDTSGet(const trMPEGPacketHeader& header) {
    switch (header.timeStamps) {
    case trMPEGPacketHeader::keTimeStampsBoth:
    case trMPEGPacketHeader::keTimeStampsDTS:
        return &header.dts;
    case trMPEGPacketHeader::keTimeStampsPTS:
        return &header.pts;
    default:
        return nullptr;
    }
}

// Whether this audio, which comes earlier in the file, may still be due when the video starts.
bool PacketHeaderIsRecent(const trMPEGPacketHeader& audio, const trMPEGPacketHeader& video) {
    // A missing time stamp on either side counts as recent, since nothing shows the audio to be
    // too early.
    const KSCMPEGTime* audioTime = PacketHeaderDTSGet(audio);
    const KSCMPEGTime* videoTime = PacketHeaderDTSGet(video);
    return audio.found && (!audioTime || !videoTime || *audioTime >= *videoTime);
}

// What came before the first sequence header cannot be played.
void InfoForward(trMPEGInfo& info) {
    info.startOffset = PacketHeaderIsRecent(info.lastAudioPacket, info.lastVideoPacket)
                           ? info.lastAudioPacket.offset
                           : info.lastPack.offset;
    info.firstVideoPacket = info.lastVideoPacket;
    info.firstAudioPacket = info.lastAudioPacket;
}

boolean_t PackDoneParse(_trKCLSFile* handle, uint32_t start, uint32_t end) {
    trMPEGInfo& info = *handle->walk.info;
    const uint32_t size = end - start;
    info.system = TRUE;
    // 0 means that no pack has been measured yet. Sizes of 2048, 2048 and 1800 end as variable,
    // and a later 2048 differs from that mark, so it stays.
    info.packSize =
        info.packSize == 0 || info.packSize == size ? size : trMPEGInfo::gknPackSizeVariable;
    return TRUE;
}

boolean_t PackLayerParse(_trKCLSFile* handle) {
    trMPEGInfo& info = *handle->walk.info;
    if (!kclMPEGPackHeaderGet(handle, &info.lastPack))
        return FALSE;
    if (!info.firstPack.found) {
        info.firstPack = info.lastPack;
        info.system = TRUE;
        info.startOffset = info.firstPack.offset;
    }
    return TRUE;
}

boolean_t SystemHeaderParse(_trKCLSFile* handle) {
    trMPEGInfo& info = *handle->walk.info;
    // Later system headers are still read, because reading also renews the handle's stream table.
    if (!kclMPEGSystemHeaderGet(handle, info.systemHeader.found ? nullptr : &info.systemHeader))
        return FALSE;
    info.system = TRUE;
    return TRUE;
}

boolean_t AudioPacketParse(_trKCLSFile* handle, const trMPEGPacketHeader& packet) {
    trMPEGInfo& info = *handle->walk.info;
    // Kept up to date even after audio has been found, since InfoForward needs the packet nearest
    // before the video.
    info.lastAudioPacket = packet;
    if (info.audio)
        return TRUE;

    trMPEGAudioHeader& frame = info.audioHeader;
    if (!kclMPEGPacketAudioHeaderGet(handle, &frame, packet.payloadLength))
        return FALSE;
    frame.inPacket = frame.found;
    info.audio = frame.found && frame.bitRate <= gknAudioBitRateMax;
    info.firstAudioPacket = packet;
    // Until a frame with an acceptable bit rate turns up, the packet is not marked as found and
    // the next audio packet is tried.
    info.firstAudioPacket.found = info.audio;
    return TRUE;
}

boolean_t PacketLayerParse(_trKCLSFile* handle) {
    trMPEGInfo& info = *handle->walk.info;
    trMPEGPacketHeader packet;
    if (!kclMPEGPacketHeaderGet(handle, &packet))
        return FALSE;
    if (kclIsAudioStreamID(packet.streamID) && !AudioPacketParse(handle, packet))
        return FALSE;

    const bool video = kclIsVideoStreamID(packet.streamID);
    if (video) {
        // Stored before the payload is searched, so a sequence header inside this packet finds it
        // as the last video packet.
        info.lastVideoPacket = packet;
        if (!info.firstVideoPacket.found)
            info.firstVideoPacket = packet;
    }
    info.system = TRUE;

    // The video's own headers are sought inside its packets until they have been found.
    if (!video || info.videoReady)
        handle->walk.resumeOffset = packet.offset + packet.packetSize;
    return TRUE;
}

boolean_t SequenceHeaderParse(_trKCLSFile* handle) {
    trMPEGInfo& info = *handle->walk.info;
    // The first sequence header is kept; later ones are read just to move past them.
    if (info.sequence.found)
        return kclMPEGSequenceHeaderGet(handle, nullptr);
    if (!kclMPEGSequenceHeaderGet(handle, &info.sequence))
        return FALSE;
    if (info.system)
        InfoForward(info);
    // A picture from before the sequence header is dropped, so videoReady waits for one that
    // follows it.
    info.picture = {};
    return TRUE;
}

boolean_t GOPLayerParse(_trKCLSFile* handle) {
    trMPEGInfo& info = *handle->walk.info;
    return kclMPEGGOPHeaderGet(handle, info.group.found ? nullptr : &info.group);
}

boolean_t PictureLayerParse(_trKCLSFile* handle) {
    trMPEGInfo& info = *handle->walk.info;
    trMPEGPictureHeader picture;
    if (!kclMPEGPictureHeaderGet(handle, &picture))
        return FALSE;
    // Once a picture is held, later ones are not examined, not even for their type.
    if (info.picture.found)
        return TRUE;
    if (picture.codingType < KSCMPEGStreamVideo::kePictureI ||
        picture.codingType > KSCMPEGStreamVideo::kePictureB)
        return kclFail(keErrorRange);
    info.picture = picture;
    info.videoReady = info.sequence.found;
    return TRUE;
}

// Codes without an entry here are passed over. A program end code still completes the last pack,
// as the walk does that before it looks for a callback.
constexpr trMPEGSCCallbacks gkrScanCallbacks{
    .packDone = PackDoneParse,
    .pack = PackLayerParse,
    .packet = PacketLayerParse,
    .group = GOPLayerParse,
    .picture = PictureLayerParse,
    .sequence = SequenceHeaderParse,
    .systemHeader = SystemHeaderParse,
};

// ---- The system scan ----

bool IsComplete(const trMPEGInfo& info) {
    // A system stream can carry both kinds, so both are awaited; a bare stream is one or the
    // other.
    return info.system ? info.videoReady && info.audio : info.videoReady || info.audio;
}

// The bytes to look at seldom end at a start code, which is no reason to give up video that has
// been found.
boolean_t FindNextInScan(_trKCLSFile* handle, uint32_t limit) {
    if (!handle->walk.info->videoReady)
        return kclSFileSCNext(handle, limit);
    {
        const KSCErrorProbe quiet;
        // Running out of bytes without a read error counts as success here. The error below is
        // raised after the probe's scope has ended, so that it remains set.
        if (kclSFileSCNext(handle, limit) || !kclSFileErrorExists(handle))
            return TRUE;
    }
    return kclFail(keErrorRead);
}

boolean_t ScanStartCodes(_trKCLSFile* handle, uint32_t offset, uint32_t length) {
    trMPEGWalk& walk = handle->walk;
    while (kclSFileSCMore(handle)) {
        {
            // A header that cannot be decoded must not end the scan; the search simply goes on
            // behind it.
            const KSCErrorProbe passOverMalformed;
            static_cast<void>(kclMPEGFileSCDispatch(handle, &gkrScanCallbacks));
        }
        // Taken and cleared in one step, so a packet's end is used for one jump and not again
        // after a later code.
        const uint32_t resume = std::exchange(walk.resumeOffset, 0);
        const uint32_t scanned = (resume != 0 ? resume : kclSFileOffsetGet(handle)) - offset;
        // With both kinds found in a system stream, a scan at 20000 bytes goes on and one at 40000
        // stops. The first test also keeps the subtraction below from wrapping around.
        if (scanned >= length || (scanned >= gknScanMin && IsComplete(*walk.info)))
            return TRUE;
        if (resume != 0 && !kclSFileOffsetSet(handle, resume))
            return FALSE;
        if (!FindNextInScan(handle, length - scanned))
            return FALSE;
    }
    return TRUE;
}

// ---- The audio scan. Offsets count from the start of the block. ----

bool HasLegalBitRate(trMPEGAudioHeader& header) {
    // The calculation also fills in frameBytes, which FindFrameInRawAudio uses right after this
    // check.
    const uint32_t bitRate = kclMPEGAudioFrameHeaderCalc(&header);
    return bitRate >= gknAudioBitRateMin && bitRate <= gknAudioBitRateMax;
}

bool FindFrameInPacket(trMPEGAudioHeader& header, Bytes block) {
    const Bytes rest = block.subspan(gknStartCodeSize);
    trPacketHeader packet;
    const uint32_t start = kclPacketHeaderDecodeMPEG1(rest, packet).size;
    const uint32_t end = std::min(packet.PacketSize(), static_cast<uint32_t>(rest.size()));
    if (start >= end || !kclMPEGAudioHeaderSearch(&header, &rest[start], end - start))
        return false;
    // The packet's own start is reported instead of the frame's, so that playing begins with a
    // whole packet.
    header.offset = 0;
    header.inPacket = TRUE;
    return HasLegalBitRate(header);
}

// Two bytes are easily a sync by accident, as the byte order mark in a tag's text is, so the next
// frame has to bear them out wherever the block reaches that far.
bool FindFrameInRawAudio(trMPEGAudioHeader& header, Bytes block) {
    constexpr size_t syncSize = 2;
    for (uint32_t at = 0; at + gknAudioHeaderSize <= block.size(); ++at) {
        if (!kclMPEGAudioHeaderParse(&header, &block[at]) || !HasLegalBitRate(header))
            continue;
        // A frame of 417 bytes at 100 puts the next sync at 517. A block of 8192 bytes must show
        // it there; one of 400 bytes ends earlier, and the frame is accepted as it is.
        const size_t next = at + header.frameBytes;
        if (next + syncSize >= block.size() || kclMPEGAudioFrameSync(&block[next])) {
            header.offset = at;
            return true;
        }
    }
    return false;
}

bool AudioHeaderScan(trMPEGAudioHeader& header, Bytes block) {
    // Also ensures that the four bytes loaded below exist.
    if (block.size() < gknAudioBlockMin)
        return false;
    const bool isPacket = kclIsStartCodeWord(kclLoadBE32(block.data())) &&
                          kclIsAudioStreamID(block[gknStartCodePrefixSize]);
    return isPacket ? FindFrameInPacket(header, block) : FindFrameInRawAudio(header, block);
}

boolean_t AudioInfoGet(trMPEGInfo& info, Bytes block, uint32_t blockOffset) {
    trMPEGAudioHeader header;
    if (!AudioHeaderScan(header, block))
        return kclFail(keErrorSyntax);
    // From an offset in the block to one in the file.
    header.offset += blockOffset;
    info.audio = TRUE;
    info.audioHeader = header;
    info.startOffset = header.offset;
    if (!header.inPacket)
        return TRUE;

    if (!kclMPEGPacketHeaderParse(&info.firstAudioPacket, block.data()))
        return FALSE;
    // Set after parsing, as the parser sees the bytes alone and cannot know where they lie in the
    // file.
    info.firstAudioPacket.offset = blockOffset;
    return TRUE;
}

// ---- Entry points ----

boolean_t Clear(trMPEGInfo* info) {
    if (!info)
        return kclFail(keErrorNoFileInfo);
    *info = {};
    return TRUE;
}

template <class Scan>
boolean_t ScanFile(const char* name, uint16_t bufferSize, Scan scan) {
    _trKCLSFile* handle = kclSFileOpen(name, bufferSize, FALSE);
    if (!handle)
        return FALSE;
    // The file is closed even when the scan has failed, and the first of the two errors is the one
    // reported.
    KSCFirstError steps;
    steps.Check(scan(handle));
    steps.Check(kclSFileClose(handle));
    return steps.Finish();
}

}  // namespace

boolean_t kclSFileMPEGInfoSystemGet(trMPEGInfo* info, _trKCLSFile* handle, uint32_t offset,
                                    uint32_t length) {
    // The first start code has to turn up in the first half of the length: for 65536 bytes, within
    // 32768.
    if (!Clear(info) || !kclSFileOffsetSet(handle, offset) || !kclSFileSCNext(handle, length / 2))
        return FALSE;
    info->startOffset = handle->found ? handle->codeOffset : offset;

    // A pack from an earlier use of the handle would spoil the pack size.
    handle->walk.packSeen = false;
    handle->walk.info = info;
    const boolean_t scanned = ScanStartCodes(handle, offset, length);
    // The record belongs to the caller, so the handle must not keep pointing to it.
    handle->walk.info = nullptr;
    return scanned;
}

boolean_t kclSFileMPEGInfoAudioGet(trMPEGInfo* info, _trKCLSFile* handle, uint32_t offset,
                                   uint32_t length) {
    if (!Clear(info) || !kclSFileOffsetSet(handle, offset))
        return FALSE;
    // The length is cut to one buffer, and near the end of the file fewer bytes may arrive; the
    // scan gets just those.
    const uint32_t size = std::min<uint32_t>(length, handle->bufferSize);
    const std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
    if (!block)
        return kclFail(keErrorNoMemory);
    const int count = kclSFileRead(handle, block.get(), size);
    return count >= 0 && AudioInfoGet(*info, {block.get(), static_cast<size_t>(count)}, offset);
}

boolean_t kclSFileMPEGInfoGet(trMPEGInfo* info, _trKCLSFile* handle, uint32_t offset,
                              uint32_t length) {
    {
        const KSCErrorProbe quiet;
        // The system scan can succeed without finding anything useful, so its findings are tested
        // too. The audio scan then clears the record and starts afresh.
        if (kclSFileMPEGInfoSystemGet(info, handle, offset, length) &&
            (info->system || info->videoReady))
            return TRUE;
        if (kclSFileMPEGInfoAudioGet(info, handle, offset, length))
            return TRUE;
    }
    // Stands for whatever errors the two attempts raised inside the probe.
    return kclFail(keErrorSyntax);
}

boolean_t kclFileMPEGInfoGet(trMPEGInfo* info, const char* name, uint32_t offset, uint32_t length) {
    return ScanFile(name, gknMPEGFileBufferSize, [&](_trKCLSFile* handle) {
        return kclSFileMPEGInfoGet(info, handle, offset, length);
    });
}

boolean_t kclFileMPEGInfoAudioGet(trMPEGInfo* info, const char* name, uint32_t offset,
                                  uint32_t length) {
    // Cleared before the file is opened, so the record is empty even when opening fails.
    return Clear(info) && ScanFile(name, gknAudioBlockOfNamedFile, [&](_trKCLSFile* handle) {
               return kclSFileMPEGInfoAudioGet(info, handle, offset, length);
           });
}

boolean_t kclMPEGPackSequenceScan(_trKCLSFile* handle, uint32_t length) {
    trMPEGInfo info;
    if (!kclSFileMPEGInfoSystemGet(&info, handle, kclSFileOffsetGet(handle), length))
        return FALSE;
    if (!info.videoReady)
        return kclFail(keErrorSyntax);
    // In a system stream the start is the pack or audio packet chosen by InfoForward; in bare
    // video it is the sequence header's start code.
    return kclSFileOffsetSet(handle, info.system ? info.startOffset : info.sequence.offset);
}
