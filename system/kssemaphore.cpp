#include "common/kssemaphore.h"

constinit std::atomic<void*> ghKCLAllPurposeArena = nullptr;
constinit const char* const gkszKCLAllPurposeArenaFileName = "/dev/zero";
constinit const char* const gkszKCLKestaviaBoardsArenaName = "/var/tmp/kcl_boards.wrk";

namespace {

void* JoinAllPurposeArena() {
    static char arena;
    return ghKCLAllPurposeArena = &arena;
}

}  // namespace

KSCSemaphore::KSCSemaphore(int count, void* arena)
    : m_hArena(arena ? arena : JoinAllPurposeArena()), m_nInitialCount(count), m_semaphore(count) {}

boolean_t KSCSemaphore::Init() {
    m_semaphore.Set(m_nInitialCount);
    return TRUE;
}

boolean_t KSCSemaphore::Acquire() {
    m_semaphore.Take();
    return TRUE;
}

boolean_t KSCSemaphore::Release() {
    m_semaphore.Give();
    return TRUE;
}
