// The host's file transfers. Every byte of a binary file moves through here, so that a test can
// stand in to hold, reorder or fail them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

struct trIORequest {
    int descriptor = -1;
    bool write = false;
    std::optional<uint64_t> offset;  // without one, at the descriptor's own, which then advances
    void* data = nullptr;
    uint32_t size = 0;

    // Disk space that a write claims before it moves its bytes, beyond the end of the file, where
    // the file system can. A file that grows by claims is allocated in large pieces, instead of
    // block by block as each write arrives. None when the size is 0.
    uint64_t claimOffset = 0;
    uint64_t claimSize = 0;
};

// This class is the real thing. Any thread may call it.
class KSCHostIO {
public:
    static constexpr int64_t gknFailed = -1;

    static KSCHostIO& Get();

    // Borrows `io` (null: the real one) for the process and answers the previous. Background I/O
    // may use it until its file is closed.
    static KSCHostIO* Replace(KSCHostIO* io);

    virtual ~KSCHostIO() = default;

    // Asked before a request is queued for the background: 0, or the `errno` that refuses it.
    virtual int Admit(const trIORequest& request);

    // The bytes moved, or `gknFailed`. Interruptions and partial transfers are retried, so a short
    // read has met the end of the file and a short write has met a failure. `errno` tells the
    // reason of a failure or a short write, and is 0 otherwise. A claim that the file system
    // refuses changes nothing: the write then allocates as it goes, and tells of a full disk.
    virtual int64_t Transfer(const trIORequest& request);

    // The bytes that the file system of the descriptor has free for it; nothing where it does not
    // tell.
    virtual std::optional<uint64_t> FreeSpace(int descriptor);

    // Gives back the space of a file from `offset` on, which a claim took beyond its end, and keeps
    // the size: 0, or the `errno` of the failure.
    virtual int GiveBack(int descriptor, uint64_t offset, uint64_t size);

    // The index of the request to carry out next, of those that wait for one file, oldest first.
    // Without an answer the question is soon asked again.
    virtual std::optional<size_t> ChooseNext(std::span<trIORequest* const> waiting);
};
