// The detour that a written stream takes while its file cannot keep up.
#pragma once

#include "common/ksbufpool.h"
#include "common/ksfilasync.h"
#include "common/ksfilpro.h"

// A queue of bytes on disk. It is active from its first byte until the last has reached the target;
// meanwhile the whole stream has to pass through it, or bytes would overtake each other.
class KSCFileProcessor::CSpool {
public:
    // Creates the file under the first free name.
    boolean_t Open(const char* directory, uint32_t bufferCount, uint32_t bufferSize);

    // Removes the file.
    boolean_t Close() { return m_file.EvClose(); }

    bool IsActive() const { return m_bActive; }
    bool HasError() const { return m_file.HasError(); }
    KSCUINT64 Size() const { return m_file.SyncSize(); }

    // Posts a ready buffer, or leaves it for the next call when too many are in flight.
    boolean_t Append(KSCBuffer* buffer);

    // Waits until the buffers given to `Append` are free.
    void FinishTransfers() { m_file.WaitForAllRequests(); }

    // One step of bringing the bytes to the target. Every `Append` must have completed. Until the
    // stream has ended, only one read is in flight, which leaves the disk to the writes.
    boolean_t Drain(KSCFileBinary& target, bool streamEnded);

private:
    // A failure leaves why in `reason`, the extra text of the last refusal.
    boolean_t CreateFile(const char* directory, KSCError* reason);
    boolean_t ReadBack();
    boolean_t EndIfDrained();

    KSCBufferPool m_pool;  // before the file, which may be reading into it when both are destroyed
    KSCFileBinaryAsync m_file;
    uint64_t m_uReadPosition = 0;
    uint64_t m_uWritePosition = 0;
    bool m_bActive = false;
};
