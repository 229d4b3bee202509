// A buffered reader that goes through a file by bytes, by bits and from start code to start code.
#pragma once

#include <array>
#include <memory>

#include "common/ksfilbin.h"
#include "common/kstypes.h"

struct trMPEGInfo;

// A stream that a system header announces.
struct trMPEGStreamEntry {
    uint32_t streamID = 0;
    std::array<uint32_t, 2> reserved{};
    uint32_t stdBufferSize = 0;  // in bytes
    uint16_t stdSizeBound = 0;   // in units
    uint16_t stdUnit = 0;        // 128 or 1024 bytes
    boolean_t stdUnitIs1024 = FALSE;
};

// What ksmpgfile.h and ksmpginfo.h remember between start codes. The reader itself ignores it.
struct trMPEGWalk {
    static constexpr uint32_t gknStreamsMax = 8;

    uintptr_t value = 0;   // the caller's, from `kclMPEGFileOpen`
    uint32_t itemEnd = 0;  // the offset after the last item dispatched
    bool packSeen = false;
    uint32_t packOffset = 0;
    uint32_t packCount = 0;
    uint32_t packLimit = 0;  // 0 is none
    uint32_t packetCount = 0;
    uint32_t streamCount = 0;
    std::array<trMPEGStreamEntry, gknStreamsMax> streams;

    trMPEGInfo* info = nullptr;  // during a scan
    uint32_t resumeOffset = 0;   // 0 is none
};

// One thread at a time. Offsets count from the start of the file, of which only the first 2 GiB can
// be reached.
struct _trKCLSFile {
    // The current start code. Whoever deals with it clears `pending`.
    bool found = false;
    bool pending = false;
    uint8_t code = 0;
    uint32_t codeOffset = 0;

    uint16_t bufferSize = 0;
    uint32_t startOffset = 0;  // where `kclSFileReset` goes
    trMPEGWalk walk;

    // The reader's own.
    struct {
        KSCFileBinary file;
        uint32_t fileSize = 0;
        std::unique_ptr<uint8_t[]> buffer;
        uint32_t bufferOffset = 0;
        uint32_t bufferFullness = 0;
        uint32_t offset = 0;  // of the next whole byte
        uint8_t bits = 0;     // the byte before it, while `bitsLeft` of it are unread
        uint32_t bitsLeft = 0;
        bool error = false;
    } input;
};

// Null after a failure. The buffer must hold a start code, and `flag` has no effect.
_trKCLSFile* kclSFileOpen(const char* name, uint16_t bufferSize, boolean_t flag);

// The handle is gone even when this fails.
boolean_t kclSFileClose(_trKCLSFile* handle);

// Back to the handle's start offset, without a current start code.
boolean_t kclSFileReset(_trKCLSFile* handle);

// Whether a read has failed since the offset was last set.
boolean_t kclSFileErrorExists(const _trKCLSFile* handle);

// ---- The read offset. It may lie beyond the end, and setting it drops any unread bits. ----

uint32_t kclSFileOffsetGet(const _trKCLSFile* handle);
[[nodiscard]] boolean_t kclSFileOffsetSet(_trKCLSFile* handle, uint32_t offset);
[[nodiscard]] boolean_t kclSFileOffsetMove(_trKCLSFile* handle, int32_t distance);

// To the first byte of the current start code.
[[nodiscard]] boolean_t kclSFileOffsetSCSet(_trKCLSFile* handle);

// One byte back. It leaves the error flag alone.
[[nodiscard]] boolean_t kclSFileBackStep(_trKCLSFile* handle);

// ---- Start codes ----

// Finds the next one that lies within `limit` bytes, and leaves the offset after it. Reaching the
// end of the file first is TRUE, with no current start code; reaching the limit is `keErrorSyntax`.
[[nodiscard]] boolean_t kclSFileSCNext(_trKCLSFile* handle, uint32_t limit);

// Whether the last search found one.
boolean_t kclSFileSCMore(const _trKCLSFile* handle);

// As 0x000001xx.
uint32_t kclSFileSCGet(const _trKCLSFile* handle);

// Negative without a current start code.
int32_t kclSFileSCOffsetGet(const _trKCLSFile* handle);

// ---- Reading ----

// The number of bytes read, fewer than `count` only at the end, or `KSCFile::gknTransferFailed`.
[[nodiscard]] int kclSFileRead(_trKCLSFile* handle, void* buffer, uint32_t count);

// For the rest, reading beyond the end is `keErrorRead`, sets the error flag and answers 0. Whole
// bytes begin at the next byte boundary, and the most significant bit or byte comes first.
[[nodiscard]] boolean_t kclSFileBytesNextGet(_trKCLSFile* handle, void* buffer, uint32_t count);
uint8_t kclSFileValue8NextGet(_trKCLSFile* handle);
uint16_t kclSFileValue16NextGet(_trKCLSFile* handle);
boolean_t kclSFileBitNextGet(_trKCLSFile* handle);
uint8_t kclSFileBits8NextGet(_trKCLSFile* handle, uint32_t count);
uint16_t kclSFileBits16NextGet(_trKCLSFile* handle, uint32_t count);
