/*
 * Reads a file through one buffer, by bytes, by bits or from start code to start code, all sharing
 * one read offset. Buffered is the only place that loads the buffer; the callers advance the
 * offset themselves. A byte partly used up by bit reads is dropped by any move, search or byte
 * read. The value getters return 0 on failure, so kclSFileErrorExists is needed to tell that from
 * a real 0. The caller owns the handle from kclSFileOpen until kclSFileClose.
 */
#include "common/kssfile.h"

#include <algorithm>
#include <optional>
#include <span>

#include "common/ksalloc.h"
#include "common/ksbyteorder.h"
#include "common/kserror.h"
#include "common/ksstartcode.h"

namespace {

constexpr uint32_t gknOffsetMax = KSCFile::gknPositionLimit - 1;

// The buffered bytes from the read offset on: at least `wanted` of them, unless the file ends
// first. Nothing when the file cannot be read.
std::optional<std::span<const uint8_t>> Buffered(_trKCLSFile& handle, uint32_t wanted) {
    auto& in = handle.input;
    // An offset at or past the end gives an empty span, which is not an error.
    if (in.offset >= in.fileSize)
        return std::span<const uint8_t>();

    const uint32_t left = in.fileSize - in.offset;
    // wanted is capped by what the file has left, so its tail does not cause reload after reload.
    // With bytes 0 to 1023 of a longer file loaded, 4 bytes at 1022 would end at 1026, so the
    // buffer is loaded anew from 1022.
    if (in.offset < in.bufferOffset ||
        in.offset + std::min(wanted, left) > in.bufferOffset + in.bufferFullness) {
        const uint32_t size = std::min<uint32_t>(handle.bufferSize, left);
        // Cleared first, so that after a failed read the old bytes no longer count as loaded.
        in.bufferFullness = 0;
        const int count = in.file.Seek(KSCUINT64(in.offset)) ? in.file.Read(in.buffer.get(), size)
                                                             : KSCFile::gknTransferFailed;
        if (count < 0) {
            in.error = true;
            return std::nullopt;
        }
        in.bufferOffset = in.offset;
        in.bufferFullness = static_cast<uint32_t>(count);
        if (in.bufferFullness < size)  // the file has shrunk
            in.fileSize = in.offset + in.bufferFullness;
    }
    return std::span<const uint8_t>(in.buffer.get(), in.bufferFullness)
        .subspan(in.offset - in.bufferOffset);
}

// The 64-bit offset lets a move below zero be seen instead of wrapping round. A refused move
// leaves the read offset alone, and one past the end of the file is allowed.
boolean_t MoveTo(_trKCLSFile& handle, int64_t offset) {
    if (offset < 0)
        return kclFail(keErrorSeek);
    if (offset > gknOffsetMax)
        return kclFailFileReason(keErrorSeek, handle.input.file.Text(),
                                 KSCFile::gkszPositionLimitReason);
    handle.input.offset = static_cast<uint32_t>(offset);
    handle.input.bitsLeft = 0;
    return TRUE;
}

}  // namespace

_trKCLSFile* kclSFileOpen(const char* name, uint16_t bufferSize, boolean_t) {
    // The search must see a whole start code in the buffer at once, hence the least size.
    if (!name || bufferSize < gknStartCodeSize)
        return kclFailNull(keErrorBadArgument);
    auto handle = kclNew<_trKCLSFile>();
    if (handle)
        handle->input.buffer.reset(new (std::nothrow) uint8_t[bufferSize]);
    if (!handle || !handle->input.buffer)
        return kclFailNull(keErrorNoMemory);
    handle->bufferSize = bufferSize;

    KSCFileBinary& file = handle->input.file;
    file.SetFileName(name);
    if (!file.OpenFor(KSCFile::keAccessRead))
        return nullptr;
    // What lies beyond gknOffsetMax is left out, as if the file ended there.
    handle->input.fileSize = static_cast<uint32_t>(std::min<uint64_t>(file.Size(), gknOffsetMax));
    return handle.release();
}

boolean_t kclSFileClose(_trKCLSFile* handle) {
    // Takes ownership at once, so the handle is freed even if closing the file fails. A null
    // handle counts as closed.
    const std::unique_ptr<_trKCLSFile> owner(handle);
    return !handle || handle->input.file.EvClose();
}

boolean_t kclSFileReset(_trKCLSFile* handle) {
    handle->found = handle->pending = false;
    return kclSFileOffsetSet(handle, handle->startOffset);
}

boolean_t kclSFileErrorExists(const _trKCLSFile* handle) {
    return handle->input.error;
}

// ---- The read offset ----

uint32_t kclSFileOffsetGet(const _trKCLSFile* handle) {
    return handle->input.offset;
}

boolean_t kclSFileOffsetSet(_trKCLSFile* handle, uint32_t offset) {
    // Only this absolute move clears the error; kclSFileOffsetMove keeps it.
    handle->input.error = false;
    return MoveTo(*handle, offset);
}

boolean_t kclSFileOffsetMove(_trKCLSFile* handle, int32_t distance) {
    return MoveTo(*handle, int64_t{handle->input.offset} + distance);
}

boolean_t kclSFileOffsetSCSet(_trKCLSFile* handle) {
    if (!handle->found)
        return kclFail(keErrorWrongState);
    // Leads back to the first byte of the prefix, not to the code's value.
    return kclSFileOffsetSet(handle, handle->codeOffset);
}

boolean_t kclSFileBackStep(_trKCLSFile* handle) {
    // At offset 0 this fails, as the target would be negative.
    return kclSFileOffsetMove(handle, -1);
}

// ---- Start codes ----

boolean_t kclSFileSCNext(_trKCLSFile* handle, uint32_t limit) {
    auto& in = handle->input;
    in.bitsLeft = 0;
    handle->found = handle->pending = false;

    // In 64 bits, so that a very large limit does not wrap. A code counts only if all its bytes
    // lie before stop.
    const uint64_t stop = uint64_t{in.offset} + limit;
    for (;;) {
        const auto buffered = Buffered(*handle, gknStartCodeSize);
        if (!buffered)
            return FALSE;
        const auto bytes = buffered->first(std::min<uint64_t>(buffered->size(), stop - in.offset));
        if (bytes.size() < gknStartCodeSize)
            break;

        // A prefix counts only with its value, so the last three bytes are looked at again.
        const uint8_t* last = &bytes.back();
        const uint8_t* prefix = kclStartCodeFind(bytes.data(), last);
        if (prefix != last) {
            handle->found = handle->pending = true;
            // The value is the byte after the prefix. For a prefix at 1000, codeOffset is 1000 and
            // reading goes on at 1004.
            handle->code = prefix[gknStartCodePrefixSize];
            handle->codeOffset = in.offset + static_cast<uint32_t>(prefix - bytes.data());
            in.offset = handle->codeOffset + gknStartCodeSize;
            return TRUE;
        }
        // Of 4096 bytes 4093 are passed. At least four are in view here, so the offset always
        // advances.
        in.offset += static_cast<uint32_t>(bytes.size()) - gknStartCodePrefixSize;
    }

    // Reaching the limit inside the file is a failure. Reaching the end of the file is a success
    // without a code, so callers have to ask kclSFileSCMore.
    if (stop < in.fileSize)
        return kclFail(keErrorSyntax);
    // The maximum keeps an offset that was already past the end from moving back.
    in.offset = std::max(in.offset, in.fileSize);
    return TRUE;
}

boolean_t kclSFileSCMore(const _trKCLSFile* handle) {
    return handle->found;
}

uint32_t kclSFileSCGet(const _trKCLSFile* handle) {
    return kclStartCodeWord(handle->code);
}

int32_t kclSFileSCOffsetGet(const _trKCLSFile* handle) {
    return handle->found ? static_cast<int32_t>(handle->codeOffset) : -1;
}

// ---- Reading ----

int kclSFileRead(_trKCLSFile* handle, void* buffer, uint32_t count) {
    handle->input.bitsLeft = 0;
    uint32_t done = 0;
    while (done < count) {
        // Asking for a single byte accepts whatever is loaded, so count may exceed the buffer
        // size.
        const auto bytes = Buffered(*handle, 1);
        // Bytes copied before the failure are not reported, though the offset has moved past them.
        if (!bytes)
            return KSCFile::gknTransferFailed;
        if (bytes->empty())
            break;
        const uint32_t size = std::min(count - done, static_cast<uint32_t>(bytes->size()));
        std::copy_n(bytes->data(), size, static_cast<uint8_t*>(buffer) + done);
        handle->input.offset += size;
        done += size;
    }
    return static_cast<int>(done);
}

boolean_t kclSFileBytesNextGet(_trKCLSFile* handle, void* buffer, uint32_t count) {
    // Compared in 64 bits, so the negative failure value cannot match a huge count.
    if (kclSFileRead(handle, buffer, count) == int64_t{count})
        return TRUE;
    handle->input.error = true;
    return kclFail(keErrorRead);
}

uint8_t kclSFileValue8NextGet(_trKCLSFile* handle) {
    uint8_t value = 0;
    return kclSFileBytesNextGet(handle, &value, sizeof value) ? value : 0;
}

uint16_t kclSFileValue16NextGet(_trKCLSFile* handle) {
    uint8_t bytes[sizeof(uint16_t)];
    // The first byte is the high one: 0x12 0x34 gives 0x1234.
    return kclSFileBytesNextGet(handle, bytes, sizeof bytes) ? kclLoadBE16(bytes) : 0;
}

boolean_t kclSFileBitNextGet(_trKCLSFile* handle) {
    return kclSFileBits16NextGet(handle, 1);
}

uint8_t kclSFileBits8NextGet(_trKCLSFile* handle, uint32_t count) {
    return static_cast<uint8_t>(kclSFileBits16NextGet(handle, count));
}

// Takes bits from the highest down: from the byte 0xB4, 3 bits give 5 and the next 5 give 20. The
// read offset is already past the byte in use. Above 16 bits only the last 16 are kept.
uint16_t kclSFileBits16NextGet(_trKCLSFile* handle, uint32_t count) {
    auto& in = handle->input;
    uint32_t value = 0;
    for (; count > 0; --count) {
        if (in.bitsLeft == 0) {
            if (!kclSFileBytesNextGet(handle, &in.bits, sizeof in.bits))
                return 0;
            // Set after the read, because kclSFileRead clears bitsLeft.
            in.bitsLeft = 8;
        }
        value = value << 1 | (in.bits >> --in.bitsLeft & 1);
    }
    return static_cast<uint16_t>(value);
}
