// The first headers of an MPEG-1 system stream, video stream or audio stream, and where playing
// should start. The pack fields of an MPEG-2 file come out meaningless.
#pragma once

#include "common/ksmpgfile.h"

// Each header record tells by its `found` whether it was filled.
struct trMPEGInfo {
    static constexpr uint32_t gknPackSizeVariable = 0xFFFFFFFF;

    uint32_t startOffset = 0;

    boolean_t system = FALSE;  // there is a system layer
    uint32_t packSize = 0;     // 0 until a pack is complete
    trMPEGPackHeader firstPack;
    trMPEGPackHeader lastPack;
    trMPEGSystemHeader systemHeader;

    // Once there is a sequence header, the first packets are those that were the latest there.
    boolean_t videoReady = FALSE;  // a picture follows a sequence header
    trMPEGPacketHeader firstVideoPacket;
    trMPEGPacketHeader lastVideoPacket;
    trMPEGSequenceHeader sequence;
    trMPEGGOPHeader group;
    trMPEGPictureHeader picture;

    boolean_t audio = FALSE;
    trMPEGPacketHeader firstAudioPacket;
    trMPEGPacketHeader lastAudioPacket;
    trMPEGAudioHeader audioHeader;
};

// Each clears the record and looks at up to `length` bytes from the file offset `offset`.

// The system scan and, if that finds neither a system layer nor video, the audio scan. Whatever
// makes both fail is reported as `keErrorSyntax`.
[[nodiscard]] boolean_t kclFileMPEGInfoGet(trMPEGInfo* info, const char* name, uint32_t offset,
                                           uint32_t length);
[[nodiscard]] boolean_t kclSFileMPEGInfoGet(trMPEGInfo* info, _trKCLSFile* handle, uint32_t offset,
                                            uint32_t length);

// Goes from start code to start code, the first of which must lie in the first half, and passes
// over malformed headers. After 32 KiB it stops as soon as it has video, and in a system stream
// audio too. It can succeed without having found either.
[[nodiscard]] boolean_t kclSFileMPEGInfoSystemGet(trMPEGInfo* info, _trKCLSFile* handle,
                                                  uint32_t offset, uint32_t length);

// Find the first frame in raw audio, or in the audio packet that begins at `offset`. They need 256
// bytes, and look at no more than the reader's buffer holds, or 8 KiB of a named file.
[[nodiscard]] boolean_t kclSFileMPEGInfoAudioGet(trMPEGInfo* info, _trKCLSFile* handle,
                                                 uint32_t offset, uint32_t length);
[[nodiscard]] boolean_t kclFileMPEGInfoAudioGet(trMPEGInfo* info, const char* name, uint32_t offset,
                                                uint32_t length);

// Moves the reader on to where the next video sequence can be played from; `keErrorSyntax` when
// there is none within `length` bytes.
[[nodiscard]] boolean_t kclMPEGPackSequenceScan(_trKCLSFile* handle, uint32_t length);
