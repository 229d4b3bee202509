#include "platform/kspin.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>

namespace {

constinit std::atomic<bool> gbRefuse = false;

int Fail(int code) {
    errno = code;
    return -1;
}

}  // namespace

int kclPin(const void* address, size_t) {
    if (!address)
        return Fail(EINVAL);
    return gbRefuse.load(std::memory_order_relaxed) ? Fail(ENOMEM) : 0;
}

int kclUnpin(const void* address, size_t) {
    return address ? 0 : Fail(EINVAL);
}

void kclPinOrWarn(const char* caller, const void* address, size_t size) {
    if (kclPin(address, size) >= 0)
        return;
    const int reason = errno;
    std::fprintf(stderr, "%s: Couldn't mpin(address %" PRIXPTR ", len %zx)\n", caller,
                 reinterpret_cast<uintptr_t>(address), size);
    errno = reason;
    std::perror("mpin()");
}

bool kclPinRefuse(bool refuse) {
    return gbRefuse.exchange(refuse, std::memory_order_relaxed);
}
