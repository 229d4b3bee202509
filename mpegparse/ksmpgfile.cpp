/*
 * Walks an MPEG-1 file from start code to start code and decodes the headers behind them. Opening
 * finds the first code; after that the caller alternates between dispatching the code found and
 * searching for the next one while more remain. The state is kept in the handle: `pending` marks a
 * code not yet dispatched, and `walk` holds the pack and packet counts, the end of the last item
 * and the stream table. The header readers take over from the callbacks just behind a start code
 * and leave the file position where the next search begins.
 */
#include "common/ksmpgfile.h"

#include <array>
#include <memory>
#include <new>

#include "common/ksbits.h"
#include "common/ksbyteorder.h"
#include "common/kserror.h"
#include "common/ksmpgheaders.h"
#include "common/ksmpgpicture.h"
#include "common/ksmpgsequence.h"
#include "common/ksmpgstream.h"
#include "common/ksmpgsyshdr.h"

namespace {

constexpr uint32_t gknSearchLimit = 0x100000;
constexpr uint32_t gknMatrixSize = 64;

// A limit of 0 means no limit. A pack counts once its end has been seen, so the one being read is
// not included.
bool IsPackLimitReached(const trMPEGWalk& walk) {
    return walk.packLimit != 0 && walk.packCount >= walk.packLimit;
}

// The result is null when the caller has set no callback for this code.
trMPEGSCCallbacks::Callback CallbackFor(const trMPEGSCCallbacks& callbacks, uint32_t code) {
    switch (code) {
    case keCodePicture:
        return callbacks.picture;
    case keCodeUserData:
        return callbacks.userData;
    case keCodeSequenceHeader:
        return callbacks.sequence;
    case keCodeGroup:
        return callbacks.group;
    case keCodeProgramEnd:
        return callbacks.end;
    case keCodePack:
        return callbacks.pack;
    case keCodeSystemHeader:
        return callbacks.systemHeader;
    default:
        // The picture code is the one code below the slices and has its own case above, so no
        // lower bound is needed here.
        if (code <= keCodeSliceLast)
            return callbacks.slice;
        return code > keCodeSystemHeader ? callbacks.packet : callbacks.other;
    }
}

// Passes the gap between the last item and the code just found to `skip`. If an item ended at 100
// and a code is found at 160, the callback gets 100 as an argument and 160 as the file position;
// afterwards the position goes to 164, behind the code.
boolean_t ReportSkipped(_trKCLSFile* handle, const trMPEGSCCallbacks& callbacks) {
    const uint32_t end = handle->found ? handle->codeOffset : kclSFileOffsetGet(handle);
    const uint32_t resume = handle->found ? end + gknStartCodeSize : end;
    if (!callbacks.skip || handle->walk.itemEnd >= end)
        return TRUE;
    return kclSFileOffsetSet(handle, end) && callbacks.skip(handle, handle->walk.itemEnd) &&
           kclSFileOffsetSet(handle, resume);
}

// A pack ends where the next pack or program end code begins. With pack codes at 0, 2048 and 4096,
// the first just notes where a pack starts, the second reports 0 to 2048 and the third 2048 to
// 4096.
boolean_t CompletePack(_trKCLSFile* handle, const trMPEGSCCallbacks& callbacks) {
    trMPEGWalk& walk = handle->walk;
    const uint32_t end = handle->codeOffset;
    if (walk.packSeen && walk.packOffset < end) {
        if (callbacks.packDone && !callbacks.packDone(handle, walk.packOffset, end))
            return FALSE;
        ++walk.packCount;
    }
    walk.packOffset = end;
    walk.packSeen = true;
    return TRUE;
}

boolean_t DispatchCode(_trKCLSFile* handle, const trMPEGSCCallbacks& callbacks) {
    if (!handle->pending)
        return kclFail(keErrorWrongState);
    // Cleared before the callbacks run, so that a failing callback does not block the next search.
    handle->pending = false;

    const uint32_t code = handle->code;
    if (code == keCodePack || code == keCodeProgramEnd) {
        if (!CompletePack(handle, callbacks))
            return FALSE;
        // With a limit of 2, the third pack code completes the second pack and ends here as a
        // success, without its own `pack` callback.
        if (IsPackLimitReached(handle->walk))
            return TRUE;
    }
    if (const auto callback = CallbackFor(callbacks, code); callback && !callback(handle))
        return FALSE;
    // Counted after the callback, so the first packet sees itself as number 0.
    if (code > keCodeSystemHeader)
        ++handle->walk.packetCount;
    return TRUE;
}

template <class Record>
boolean_t ReadRaw(_trKCLSFile* handle, Record& record) {
    return kclSFileBytesNextGet(handle, record.raw.data(), std::size(record.raw));
}

// The offset is that of the start code, not of the bytes behind it. The destination may be null
// for a caller that only wants to get past the header.
template <class Record>
boolean_t Deliver(const _trKCLSFile* handle, Record& record, Record* destination) {
    record.found = TRUE;
    record.offset = handle->codeOffset;
    if (destination)
        *destination = record;
    return TRUE;
}

// The entries of a system header, which have `size` bytes by its length field.
boolean_t ReadStreamTable(_trKCLSFile* handle, int size) {
    constexpr uint8_t streamIDBit = 0x80;
    trMPEGWalk& walk = handle->walk;
    // Emptied first, so the table describes the latest system header.
    walk.streamCount = 0;
    // A set top bit marks an entry. The byte that ends the loop belongs to what follows, hence the
    // step back at the end.
    for (uint8_t id; (id = kclSFileValue8NextGet(handle)) & streamIDBit;) {
        const bool marked = kclSFileBits8NextGet(handle, 2) == 0b11;
        trMPEGStreamEntry entry{.streamID = id};
        entry.stdUnitIs1024 = kclSFileBitNextGet(handle);
        entry.stdSizeBound = kclSFileBits16NextGet(handle, 13);
        entry.stdUnit = kclSTDUnit(entry.stdUnitIs1024);
        entry.stdBufferSize = uint32_t{entry.stdSizeBound} * entry.stdUnit;
        if (!marked || walk.streamCount == walk.streams.size())
            return kclFail(keErrorInvalid);
        walk.streams[walk.streamCount++] = entry;
        size -= int{KSCMPEGSystemHeaderSettings::gknEntrySize};
    }
    // The entries must fill the header exactly. A length below the fixed part arrives as a
    // negative size, which the loop can only lower, so it is refused here too.
    if (size != 0)
        return kclFail(keErrorInvalid);
    return !kclSFileErrorExists(handle) && kclSFileBackStep(handle);
}

// After an intra matrix, the flag of the other matrix is the last bit of the next 64 bytes.
boolean_t PeekNonIntraFlag(_trKCLSFile* handle, boolean_t& flag) {
    const uint32_t offset = kclSFileOffsetGet(handle);
    // Zeroed, so that a short read gives a flag of 0.
    std::array<uint8_t, gknMatrixSize> bytes{};
    const int count = kclSFileRead(handle, bytes.data(), gknMatrixSize);
    flag = bytes.back() & 1;
    return count >= 0 && kclSFileOffsetSet(handle, offset);
}

}  // namespace

// ---- The walk ----

_trKCLSFile* kclMPEGFileOpen(const char* name, uint32_t startOffset, uintptr_t value) {
    _trKCLSFile* handle = kclSFileOpen(name, gknMPEGFileBufferSize, TRUE);
    if (!handle)
        return nullptr;
    handle->startOffset = startOffset;
    // Bytes between the start offset and the first code thus count as a gap.
    handle->walk.itemEnd = startOffset;
    handle->walk.value = value;
    if (kclSFileReset(handle) && kclSFileSCNext(handle, gknSearchLimit) &&
        (handle->found || kclFail(keErrorSyntax)))
        return handle;

    // Closing may raise an error too; the probe keeps the one that made opening fail.
    const KSCErrorProbe keepFirstError;
    kclSFileClose(handle);
    return nullptr;
}

// A code must be dispatched before the next search, or it would be lost unnoticed.
boolean_t kclMPEGFileSCNext(_trKCLSFile* handle) {
    if (handle->pending)
        return kclFail(keErrorWrongState);
    return kclSFileSCNext(handle, gknSearchLimit);
}

boolean_t kclMPEGFileSCDispatch(_trKCLSFile* handle, const trMPEGSCCallbacks* callbacks) {
    if (!ReportSkipped(handle, *callbacks))
        return FALSE;
    const boolean_t succeeded = handle->found
                                    ? DispatchCode(handle, *callbacks)
                                    : !callbacks->endOfData || callbacks->endOfData(handle);
    // What the callback read belongs to the item. After a failure the old end stays, so the next
    // gap includes the failed item.
    if (succeeded)
        handle->walk.itemEnd = kclSFileOffsetGet(handle);
    return succeeded;
}

boolean_t kclMPEGFileSCMore(const _trKCLSFile* handle) {
    return kclSFileSCMore(handle) && !IsPackLimitReached(handle->walk);
}

// The count is not restarted here: a limit of 3 set after 5 packs ends the walk at once.
boolean_t kclMPEGFilePacksLimit(_trKCLSFile* handle, uint32_t packs) {
    if (!handle)
        return kclFail(keErrorNoFileInfo);
    handle->walk.packLimit = packs;
    return TRUE;
}

uint32_t kclMPEGPackGet(const _trKCLSFile* handle) {
    return handle ? handle->walk.packCount : 0;
}

// ---- The system layer ----

boolean_t kclMPEGPackHeaderGet(_trKCLSFile* handle, trMPEGPackHeader* header) {
    trMPEGPackHeader record;
    if (!ReadRaw(handle, record))
        return FALSE;
    trPackHeader pack;
    kclPackHeaderDecodeMPEG1(record.raw, pack);
    record.scr = pack.scr;
    record.muxRate = pack.muxRate;
    return Deliver(handle, record, header);
}

// Also replaces the handle's stream table, which kclMPEGPacketToStream searches. The length counts
// the bytes behind itself: 12 less 6 fixed bytes leaves two entries of 3 bytes.
boolean_t kclMPEGSystemHeaderGet(_trKCLSFile* handle, trMPEGSystemHeader* header) {
    trMPEGSystemHeader record;
    constexpr int fixedSize = sizeof record.raw;
    record.headerLength = kclSFileValue16NextGet(handle);
    if (!ReadRaw(handle, record) || !ReadStreamTable(handle, record.headerLength - fixedSize))
        return FALSE;

    const KSCMPEGSystemHeaderSettings fields(record.raw.data(), fixedSize);
    record.rateBound = fields.GetRateBound().GetUnits();
    record.audioBound = static_cast<uint8_t>(fields.GetAudioBound());
    record.fixed = fields.GetFixedFlag();
    record.csps = fields.GetCSPSFlag();
    record.audioLock = fields.GetSystemAudioLockFlag();
    record.videoLock = fields.GetSystemVideoLockFlag();
    record.videoBound = static_cast<uint8_t>(fields.GetVideoBound());
    record.reserved = record.raw.back();
    return Deliver(handle, record, header);
}

boolean_t kclMPEGPacketHeaderGet(_trKCLSFile* handle, trMPEGPacketHeader* header) {
    // The last packet of a file can be shorter than the longest header.
    uint8_t bytes[gknMPEGPacketHeaderSizeMax] = {};
    // The parser takes the header from its start code on, and headerLength counts from there: a
    // code at 4096 with a headerLength of 13 leaves the file at 4109, the first payload byte.
    if (!kclSFileOffsetSCSet(handle))
        return FALSE;
    const int count = kclSFileRead(handle, bytes, sizeof bytes);

    // A search after a failure goes on just behind the start code.
    trMPEGPacketHeader record;
    if (count < 0 || !kclSFileOffsetSet(handle, handle->codeOffset + gknStartCodeSize) ||
        !kclMPEGPacketHeaderParse(&record, bytes))
        return FALSE;
    // Behind the end of the file the buffer holds zeros, which the parser may have taken for
    // fields.
    if (count < record.headerLength)
        return kclFail(keErrorRead);

    record.packetCount = handle->walk.packetCount;
    record.streamIndex = static_cast<uint8_t>(kclMPEGPacketToStream(handle, handle->code));
    return kclSFileOffsetSet(handle, handle->codeOffset + record.headerLength) &&
           Deliver(handle, record, header);
}

// Expects the file position at the payload and reads all `count` bytes of it. Finding no frame is
// still a success, so the caller has to look at the header itself.
boolean_t kclMPEGPacketAudioHeaderGet(_trKCLSFile* handle, trMPEGAudioHeader* header,
                                      uint16_t count) {
    if (count < gknAudioHeaderSize)
        return kclFail(keErrorRange);
    const std::unique_ptr<uint8_t[]> payload(new (std::nothrow) uint8_t[count]);
    if (!payload)
        return kclFail(keErrorNoMemory);

    const uint32_t offset = kclSFileOffsetGet(handle);
    if (!kclSFileBytesNextGet(handle, payload.get(), count))
        return FALSE;
    if (header && kclMPEGAudioHeaderSearch(header, payload.get(), count)) {
        // The search counts from the start of the payload; the sum is a file offset.
        header->offset += offset;
        kclMPEGAudioFrameHeaderCalc(header);
    }
    return TRUE;
}

uint32_t kclMPEGFileTotalStreamsGet(const _trKCLSFile* handle) {
    return handle ? handle->walk.streamCount : 0;
}

boolean_t kclMPEGFileStreamGet(const _trKCLSFile* handle, uint32_t index,
                               trMPEGStreamEntry* entry) {
    // A null handle has 0 streams, so it is turned away here before it is used below.
    if (index >= kclMPEGFileTotalStreamsGet(handle))
        return kclFail(keErrorInvalid);
    if (!entry)
        return kclFail(keErrorNoFileInfo);
    *entry = handle->walk.streams[index];
    return TRUE;
}

uint32_t kclMPEGPacketToStream(const _trKCLSFile* handle, uint32_t streamID) {
    for (uint32_t index = 0; index < kclMPEGFileTotalStreamsGet(handle); ++index) {
        if (handle->walk.streams[index].streamID == streamID)
            return index;
    }
    return gknMPEGStreamNotListed;
}

// ---- Video ----

boolean_t kclMPEGSequenceHeaderGet(_trKCLSFile* handle, trMPEGSequenceHeader* header) {
    trMPEGSequenceHeader record;
    if (!ReadRaw(handle, record))
        return FALSE;
    trSequenceHeader fields;
    kclSequenceHeaderDecode(record.raw, fields);
    record.horizontalSize = static_cast<uint16_t>(fields.horizontalSize);
    record.verticalSize = static_cast<uint16_t>(fields.verticalSize);
    record.aspectRatio = fields.aspectRatio;
    record.pictureRate = fields.pictureRate;
    record.bitRate = fields.bitRateUnits;
    record.vbvBufferSize = static_cast<uint16_t>(fields.vbvUnits);
    record.constrained = fields.constrained;
    record.loadIntraMatrix = fields.loadIntraMatrix;
    record.loadNonIntraMatrix = fields.loadNonIntraMatrix;
    // Without an intra matrix the last fixed bit is the other flag. With one, that bit already
    // belongs to the matrix, so the flag has to be fetched from behind it.
    if (record.loadIntraMatrix && !PeekNonIntraFlag(handle, record.loadNonIntraMatrix))
        return FALSE;
    return Deliver(handle, record, header);
}

// ISO 11172-2, 2.4.2.4
boolean_t kclMPEGGOPHeaderGet(_trKCLSFile* handle, trMPEGGOPHeader* header) {
    trMPEGGOPHeader record;
    if (!ReadRaw(handle, record))
        return FALSE;
    // The time code takes 1 + 5 + 6 + 1 + 6 + 6 = 25 bits, and the two flags follow directly.
    KSCBitReader bits(record.raw);
    record.dropFrame = bits.ReadFlag();
    record.hours = static_cast<uint8_t>(bits.Read(5));
    record.minutes = static_cast<uint8_t>(bits.Read(6));
    bits.Skip(1);  // marker
    record.seconds = static_cast<uint8_t>(bits.Read(6));
    record.pictures = static_cast<uint8_t>(bits.Read(6));
    record.closed = bits.ReadFlag();
    record.brokenLink = bits.ReadFlag();
    return Deliver(handle, record, header);
}

// ISO 11172-2, 2.4.2.5
boolean_t kclMPEGPictureHeaderGet(_trKCLSFile* handle, trMPEGPictureHeader* header) {
    trMPEGPictureHeader record;
    // The fixed fields end three bits into their fourth byte, where the vectors' fields begin.
    const uint32_t referenceAndType = kclSFileBits16NextGet(handle, 10 + 3);
    const uint32_t vbvDelay = kclSFileBits16NextGet(handle, 16);
    std::array<uint8_t, gknPictureFieldsSize> fixed{};
    // Moves the 29 bits read to the top of a 32-bit word, as they stand in the file. Reference 5
    // and type 2 give 42, and with a delay of 0xFFFF the word is 0x0157FFF8.
    kclStoreBE32(fixed.data(), (referenceAndType << 16 | vbvDelay) << 3);
    trPictureHeader fields;
    kclPictureHeaderDecode(fixed, fields);
    record.temporalReference = static_cast<uint16_t>(fields.temporalReference);
    record.codingType = fields.codingType;
    record.vbvDelay = static_cast<uint16_t>(fields.vbvDelay);

    record.hasBackwardVectors = record.codingType == KSCMPEGStreamVideo::kePictureB;
    // Vector fields are present for P and B pictures alone; reading them for another type would
    // eat the bits that follow.
    record.hasForwardVectors =
        record.hasBackwardVectors || record.codingType == KSCMPEGStreamVideo::kePictureP;
    if (record.hasForwardVectors) {
        record.fullPelForward = kclSFileBitNextGet(handle);
        record.forwardFCode = kclSFileBits8NextGet(handle, 3);
    }
    if (record.hasBackwardVectors) {
        record.fullPelBackward = kclSFileBitNextGet(handle);
        record.backwardFCode = kclSFileBits8NextGet(handle, 3);
    }

    // A set bit announces one more byte. Bytes that do not fit are counted but not stored, so
    // extraCount can exceed the array's size.
    while (kclSFileBitNextGet(handle)) {
        const uint8_t extra = kclSFileBits8NextGet(handle, 8);
        if (record.extraCount < record.extra.size())
            record.extra[record.extraCount] = extra;
        if (record.extraCount < UINT16_MAX)
            ++record.extraCount;
    }
    // The bit reads above are not checked singly; a failure in one of them shows here.
    return !kclSFileErrorExists(handle) && Deliver(handle, record, header);
}
