#include "platform/kshostio.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/ksimmortal.h"

namespace {

// The first transfer may come in a processor's steady cycle, which allocates nothing, and the last
// while an application's global files are torn down.
constinit KSCImmortal<KSCHostIO> grRealIO;
constinit std::atomic<KSCHostIO*> gpReplacementIO = nullptr;

// One system call for what is left after `done` bytes.
ssize_t TransferRest(const trIORequest& request, size_t done) {
    void* data = static_cast<char*>(request.data) + done;
    const size_t size = request.size - done;
    if (!request.offset) {
        return request.write ? write(request.descriptor, data, size)
                             : read(request.descriptor, data, size);
    }

    const auto offset = static_cast<off_t>(*request.offset + done);
    if (!request.write)
        return pread(request.descriptor, data, size, offset);

    // A pipe has no positions, but takes the writes in their order.
    const ssize_t count = pwrite(request.descriptor, data, size, offset);
    return count < 0 && errno == ESPIPE ? write(request.descriptor, data, size) : count;
}

}  // namespace

KSCHostIO& KSCHostIO::Get() {
    KSCHostIO* replacement = gpReplacementIO.load(std::memory_order_acquire);
    return replacement ? *replacement : grRealIO.value;
}

KSCHostIO* KSCHostIO::Replace(KSCHostIO* io) {
    return gpReplacementIO.exchange(io, std::memory_order_acq_rel);
}

int KSCHostIO::Admit(const trIORequest&) {
    return 0;
}

int64_t KSCHostIO::Transfer(const trIORequest& request) {
    if (request.write && request.claimSize > 0) {
        fallocate(request.descriptor, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(request.claimOffset),
                  static_cast<off_t>(request.claimSize));
    }

    errno = 0;
    size_t done = 0;
    while (done < request.size) {
        const ssize_t count = TEMP_FAILURE_RETRY(TransferRest(request, done));

        // A read that breaks off must not pass for the end of the file.
        if (count < 0 && (done == 0 || !request.write))
            return gknFailed;
        if (count <= 0)
            break;
        done += static_cast<size_t>(count);
    }
    return static_cast<int64_t>(done);
}

int KSCHostIO::GiveBack(int descriptor, uint64_t offset, uint64_t size) {
    return fallocate(descriptor, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                     static_cast<off_t>(offset), static_cast<off_t>(size)) == 0
               ? 0
               : errno;
}

std::optional<uint64_t> KSCHostIO::FreeSpace(int descriptor) {
    struct statvfs system {};
    if (fstatvfs(descriptor, &system) != 0)
        return std::nullopt;
    return uint64_t{system.f_bavail} * system.f_frsize;
}

std::optional<size_t> KSCHostIO::ChooseNext(std::span<trIORequest* const>) {
    return 0;
}
