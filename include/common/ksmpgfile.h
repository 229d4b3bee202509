// Walking an MPEG-1 file from start code to start code, and reading the header at each:
//     _trKCLSFile* file = kclMPEGFileOpen(name, 0, 0);
//     while (kclMPEGFileSCMore(file) && kclMPEGFileSCDispatch(file, &callbacks) &&
//            kclMPEGFileSCNext(file)) {}
//     kclSFileClose(file);
#pragma once

#include <array>

#include "common/ksmpgdecode.h"
#include "common/ksmpgtime.h"
#include "common/kssfile.h"

// ---- Records. `offset` is that of the start code, and `raw` the fixed bytes after it. ----

struct trMPEGPackHeader {
    boolean_t found = FALSE;
    uint32_t offset = 0;
    std::array<uint8_t, 8> raw{};
    KSCMPEGTime scr;
    uint32_t muxRate = 0;  // in units of 50 bytes a second
};

struct trMPEGSystemHeader {
    boolean_t found = FALSE;
    uint32_t offset = 0;
    std::array<uint8_t, 6> raw{};  // after header_length
    uint16_t headerLength = 0;
    uint32_t rateBound = 0;
    uint8_t audioBound = 0;
    boolean_t fixed = FALSE;
    boolean_t csps = FALSE;
    boolean_t audioLock = FALSE;
    boolean_t videoLock = FALSE;
    uint8_t videoBound = 0;
    uint8_t reserved = 0;
};

struct trMPEGSequenceHeader {
    boolean_t found = FALSE;
    uint32_t offset = 0;
    std::array<uint8_t, 8> raw{};
    uint16_t horizontalSize = 0;
    uint16_t verticalSize = 0;
    uint32_t aspectRatio = 0;  // both as the header codes them
    uint32_t pictureRate = 0;
    uint32_t bitRate = 0;        // in units of 400 bit/s
    uint16_t vbvBufferSize = 0;  // in units of 2048 bytes
    boolean_t constrained = FALSE;
    boolean_t loadIntraMatrix = FALSE;
    boolean_t loadNonIntraMatrix = FALSE;
};

struct trMPEGGOPHeader {
    boolean_t found = FALSE;
    uint32_t offset = 0;
    std::array<uint8_t, 4> raw{};
    uint8_t pictures = 0;
    uint8_t seconds = 0;
    uint8_t minutes = 0;
    uint8_t hours = 0;
    boolean_t dropFrame = FALSE;
    boolean_t closed = FALSE;
    boolean_t brokenLink = FALSE;
};

struct trMPEGPictureHeader {
    boolean_t found = FALSE;
    uint32_t offset = 0;
    uint32_t codingType = 0;
    uint16_t temporalReference = 0;
    uint16_t vbvDelay = 0;
    boolean_t hasForwardVectors = FALSE;
    boolean_t fullPelForward = FALSE;
    boolean_t fullPelBackward = FALSE;
    boolean_t hasBackwardVectors = FALSE;
    uint32_t forwardFCode = 0;
    uint32_t backwardFCode = 0;
    uint16_t extraCount = 0;  // of all the bytes of extra_information_picture, kept or not
    std::array<uint8_t, 128> extra{};
};

// What the dispatcher calls, with the read offset just after the start code. Any may be null, and
// FALSE fails the dispatch.
struct trMPEGSCCallbacks {
    using Callback = boolean_t (*)(_trKCLSFile* handle);

    // Before `pack` or `end`, with the offsets of the pack that ends here and of this start code.
    boolean_t (*packDone)(_trKCLSFile* handle, uint32_t start, uint32_t end) = nullptr;
    Callback pack = nullptr;
    Callback packet = nullptr;
    Callback slice = nullptr;
    Callback group = nullptr;
    Callback picture = nullptr;
    Callback sequence = nullptr;
    Callback systemHeader = nullptr;

    // Before any other, for the bytes from `start` up to the read offset, which nobody has read.
    boolean_t (*skip)(_trKCLSFile* handle, uint32_t start) = nullptr;
    Callback end = nullptr;  // iso_11172_end_code
    Callback unused = nullptr;
    Callback other = nullptr;
    Callback endOfData = nullptr;  // for a dispatch after the search has reached the file's end
    Callback userData = nullptr;
};

// ---- The walk. A search fails when it passes 1 MiB without a start code. ----

inline constexpr uint16_t gknMPEGFileBufferSize = 32768;

// A handle at the first start code from `startOffset` on, for `kclSFileClose`; null after a
// failure. The callbacks find `value` in its `walk`.
_trKCLSFile* kclMPEGFileOpen(const char* name, uint32_t startOffset, uintptr_t value);

// Each start code is dispatched exactly once; anything else is `keErrorWrongState` for these two.
[[nodiscard]] boolean_t kclMPEGFileSCNext(_trKCLSFile* handle);
[[nodiscard]] boolean_t kclMPEGFileSCDispatch(_trKCLSFile* handle,
                                              const trMPEGSCCallbacks* callbacks);

// Whether there is a current start code, and the pack limit has not been reached.
boolean_t kclMPEGFileSCMore(const _trKCLSFile* handle);

// The start code that completes that many packs goes to no callback of its own. 0 is no limit.
boolean_t kclMPEGFilePacksLimit(_trKCLSFile* handle, uint32_t packs);

// The packs completed so far; 0 for null.
uint32_t kclMPEGPackGet(const _trKCLSFile* handle);

// ---- Headers. Each leaves the read offset after what it has read; the record may be null. ----

[[nodiscard]] boolean_t kclMPEGPackHeaderGet(_trKCLSFile* handle, trMPEGPackHeader* header);
[[nodiscard]] boolean_t kclMPEGGOPHeaderGet(_trKCLSFile* handle, trMPEGGOPHeader* header);
[[nodiscard]] boolean_t kclMPEGPictureHeaderGet(_trKCLSFile* handle, trMPEGPictureHeader* header);
[[nodiscard]] boolean_t kclMPEGPacketHeaderGet(_trKCLSFile* handle, trMPEGPacketHeader* header);

// The quantiser matrices stay unread.
[[nodiscard]] boolean_t kclMPEGSequenceHeaderGet(_trKCLSFile* handle, trMPEGSequenceHeader* header);

// Replaces the handle's table of streams. More than eight, or a malformed list, is
// `keErrorInvalid`.
[[nodiscard]] boolean_t kclMPEGSystemHeaderGet(_trKCLSFile* handle, trMPEGSystemHeader* header);

// Reads `count` bytes (4 or more) of payload. Finding no frame header in them is no failure.
[[nodiscard]] boolean_t kclMPEGPacketAudioHeaderGet(_trKCLSFile* handle, trMPEGAudioHeader* header,
                                                    uint16_t count);

// ---- The streams of the last system header ----

inline constexpr uint32_t gknMPEGStreamNotListed = 0xFFFFFFFF;

// 0 for null.
uint32_t kclMPEGFileTotalStreamsGet(const _trKCLSFile* handle);
[[nodiscard]] boolean_t kclMPEGFileStreamGet(const _trKCLSFile* handle, uint32_t index,
                                             trMPEGStreamEntry* entry);

// The stream's index, or `gknMPEGStreamNotListed`.
uint32_t kclMPEGPacketToStream(const _trKCLSFile* handle, uint32_t streamID);
