/*
 * Decides when and how file transfers take place. Admit may turn a request down, ChooseNext picks
 * the waiting request that goes next or keeps them all back, and Transfer moves the bytes, perhaps
 * with a planted fault. The test's calls and these callbacks share their rules under one lock,
 * which Transfer does not hold while bytes move.
 */
#include "support/iogate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <utility>

#include "common/ksfilasync.h"

using namespace std::chrono_literals;

namespace {

// Compares device and inode, so a file matches under whichever path it was opened. A path that
// does not exist yet matches nothing, and an empty one matches every request.
bool Concerns(const trIORequest& request, const std::string& path) {
    struct stat named;
    struct stat opened;
    return path.empty() ||
           (stat(path.c_str(), &named) == 0 && fstat(request.descriptor, &opened) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino);
}

}  // namespace

void IOGate::Hold(const std::string& path) {
    const std::lock_guard lock(m_lock);
    m_heldPath = path;
    // The end points of the clock stand for an endless hold and for none, so ChooseNext needs a
    // single comparison.
    m_heldUntil = Clock::time_point::max();
}

void IOGate::Release() {
    const std::lock_guard lock(m_lock);
    m_heldUntil = Clock::time_point::min();
}

void IOGate::ReleaseSoon() {
    const std::lock_guard lock(m_lock);
    m_heldUntil = Clock::now() + 20ms;
}

void IOGate::ReleaseOne() {
    std::unique_lock lock(m_lock);
    m_bPassOne = true;
    // Both conditions are needed: ChooseNext clears m_bPassOne when it picks the request, but only
    // Transfer clears m_pPassing, after the bytes have moved.
    if (!m_changed.wait_for(lock, 20s, [this] { return !m_bPassOne && !m_pPassing; }))
        ADD_FAILURE() << "no request was held";
}

void IOGate::Reverse() {
    const std::lock_guard lock(m_lock);
    m_bReverse = true;
}

void IOGate::Fail(uint32_t good, const std::string& path) {
    SetFault(Fault::Fail, good, path);
}

void IOGate::Shorten(uint32_t good, const std::string& path) {
    SetFault(Fault::Shorten, good, path);
}

void IOGate::SetFault(Fault fault, uint32_t good, const std::string& path) {
    const std::lock_guard lock(m_lock);
    m_eFault = fault;
    m_uGoodTransfers = good;
    m_faultPath = path;
}

void IOGate::Refuse(int error, uint32_t count) {
    const std::lock_guard lock(m_lock);
    m_nRefusal = error;
    m_uRefusals = count;
}

int IOGate::Admit(const trIORequest&) {
    const std::lock_guard lock(m_lock);
    if (m_uRefusals == 0)
        return 0;
    --m_uRefusals;
    return m_nRefusal;
}

IOGate::Fault IOGate::NextFault(const trIORequest& request) {
    const std::lock_guard lock(m_lock);
    if (m_eFault == Fault::None || !Concerns(request, m_faultPath))
        return Fault::None;
    // With `good` at 2, two matching transfers count it down to 0 and pass; the third and all
    // later ones get the fault.
    if (m_uGoodTransfers == 0)
        return m_eFault;
    --m_uGoodTransfers;
    return Fault::None;
}

int64_t IOGate::Transfer(const trIORequest& request) {
    const Fault fault = NextFault(request);
    trIORequest changed = request;
    if (fault == Fault::Shorten)
        changed.size /= 2;
    const int64_t count = fault == Fault::Fail ? gknFailed : KSCHostIO::Transfer(changed);
    // Saved at once, because the locking and notifying below may change errno.
    const int reason = fault == Fault::Fail ? EIO : errno;

    const std::lock_guard lock(m_lock);
    // The released request is known by its address, so the original is compared and not the copy
    // in `changed`.
    if (m_pPassing == &request) {
        m_pPassing = nullptr;
        m_changed.notify_all();
    }
    errno = reason;
    return count;
}

std::optional<size_t> IOGate::ChooseNext(std::span<trIORequest* const> waiting) {
    const std::lock_guard lock(m_lock);
    const bool held = Clock::now() < m_heldUntil && Concerns(*waiting.front(), m_heldPath);
    if (held && !m_bPassOne)
        return std::nullopt;

    size_t index = 0;
    if (m_bReverse) {
        // Requests have gathered when no new one has come since the last time.
        size_t& gathered = m_gathered[waiting.front()->descriptor];
        // With three waiting, the first call stores 3 and holds back. The second finds 3 again,
        // picks index 2 and stores 2, so the remaining two follow without another pause.
        if (std::exchange(gathered, waiting.size()) < waiting.size())
            return std::nullopt;
        index = --gathered;
    }
    // Only a held request uses up the single pass; others go by without ending ReleaseOne's wait.
    if (held) {
        m_bPassOne = false;
        m_pPassing = waiting[index];
    }
    return index;
}

SynchronousIO::SynchronousIO()
    : m_uPrevious(KSCFileBinaryAsync::SetMaxRequests(KSCFileBinaryAsync::gknSynchronous)) {}

SynchronousIO::~SynchronousIO() {
    KSCFileBinaryAsync::SetMaxRequests(m_uPrevious);
}
