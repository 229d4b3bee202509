// Files of raw bytes.
#pragma once

#include <atomic>

#include "common/kserror.h"
#include "common/ksfilnam.h"

class KSCBuffer;
struct stat;
struct trIORequest;

// A closed file opens itself on first use: for writing by a write, for reading by a read or a seek.
// A name with "nul:" anywhere in it is the null device, which takes every write and fails every
// read. Only a regular file or a block device opens for reading, since a stream is read more than
// once; anything may be written.
class KSCFileBinary : public KSCFile {
public:
    // The numbers below this one are kinds of drive that this platform does not tell apart.
    enum tkeDriveType : int32_t {
        keDriveNoSpooling = 2,  // files on it are always written directly
        keDriveUnknown = 6,
    };

    KSCFileBinary() = default;
    explicit KSCFileBinary(const KSCFileName& name) : KSCFile(name) {}
    ~KSCFileBinary() override;

    boolean_t IsA(teKSClassID id) const override;
    virtual teKSClassID GetClassID() const;

    // Closes the file first.
    boolean_t EvOpen() override;

    // The file is closed in any case; FALSE when the error flag is set.
    boolean_t EvClose() override;

    // Closes the file and removes it from the disk.
    [[nodiscard]] boolean_t Remove();

    boolean_t IsOpen() const override { return m_bNull || m_nDescriptor != gknClosed; }
    boolean_t IsNull() const override { return m_bNull; }
    boolean_t Exists() const override { return IsOpen() || FileExists(); }

    // TRUE after a transfer that moved less than was asked, and after a close.
    boolean_t IsEOS() const override { return m_bEOS; }

    // The error flag. A failure sets it, and opening or the next good transfer clears it; until
    // then `Seek` and `EvClose` fail too.
    boolean_t HasError() const { return m_bError; }

    KSCUINT64 Size() const override;
    KSCUINT64 Tell() const override { return m_uOffset; }
    boolean_t Seek(long offset, teFrom from) override;
    boolean_t Seek(const KSCUINT64& position) override;
    boolean_t Rewind() override;

    // Null or 0 bytes is a failure, and so is a short write. A short read is the end of the file.
    int Read(void* data, uint32_t size) override;
    int Write(const void* data, uint32_t size) override;

    // Fills the buffer and marks it ready; at the end of the file its fullness is 0. An end that
    // comes before `Size()` is `keErrorRead`.
    [[nodiscard]] virtual boolean_t Read(KSCBuffer* buffer);

    // Writes the buffer's content and marks it empty. Null or an empty buffer succeeds.
    [[nodiscard]] virtual boolean_t Write(KSCBuffer* buffer);

    // For chains of transfers, whose failure is left to `HasError` and the global error.
    KSCFileBinary& operator>>(KSCBuffer& buffer);
    KSCFileBinary& operator<<(KSCBuffer& buffer);

    // Verifying reads the bytes back, which needs `keAccessReadWrite`.
    [[nodiscard]] boolean_t WriteVerify(const void* data, uint32_t size, boolean_t verify);

    // Writes at the end. A closed file is opened without losing its content.
    int Append(const void* data, uint32_t size);

    boolean_t Flush() override { return TRUE; }

    // Such a file is removed by every close, the one inside `EvOpen` included. It is created for
    // its owner alone and only under a name that is free.
    void SetRemoveOnClose(boolean_t remove) { m_bRemoveOnClose = remove; }

    // Whether the last `EvOpen` failed because the name was not free. What is there is left alone.
    boolean_t WasNameTaken() const { return m_bNameTaken; }

    // The option changes no I/O: the system caches every open file, as the second tells. The third
    // answers the option itself.
    void EnableOSCaching(boolean_t enable) { m_bOSCaching = enable; }
    boolean_t IsOSCachingEnabled() const { return IsOpen() || m_bOSCaching; }
    boolean_t GetOSCachingOption() const { return m_bOSCaching; }

    // No file has a write cache of its own on this platform.
    uint32_t GetWriteCacheBlockSize() const { return 0; }
    tkeDriveType GetDriveType() const { return keDriveUnknown; }

    virtual boolean_t IsAsync() const { return FALSE; }
    virtual boolean_t IsAsyncOS() const { return FALSE; }
    virtual boolean_t IsReadInProgress() const { return FALSE; }
    virtual boolean_t IsWriteInProgress() const { return FALSE; }
    virtual boolean_t IsIOInProgress() const { return FALSE; }

    // Sleep until the oldest request in flight, or every one, has completed; with none they return
    // at once. Ask `HasError` how it went.
    virtual void WaitForNextRequest() {}
    virtual void WaitForAllRequests() {}

protected:
    // Whether there is anything to read into, or to write.
    static bool HasRoom(const KSCBuffer* buffer);
    static bool HasContent(const KSCBuffer* buffer);

    boolean_t OpenIfClosed(teAccess access) { return IsOpen() || OpenFor(access); }
    int GetDescriptor() const { return m_nDescriptor; }

    // Gives a write from `start` to `end` a claim on the space ahead of it, when what is claimed
    // runs out. Only a regular file that is written from its start claims space, and only while its
    // disk has plenty free; the close gives back what is claimed past the end.
    void Claim(trIORequest& request, uint64_t start, uint64_t end);

    // Any thread may set the flags.
    void SetErrorFlag() { m_bError = true; }
    void SetEOS(bool atEnd) { m_bEOS = atEnd; }

private:
    static constexpr int gknClosed = -1;

    boolean_t OpenDescriptor();
    static bool IsUnreadable(const struct stat& status);
    boolean_t FailUnreadable(const struct stat& status, KSCCallSite site = {});
    int Transfer(void* data, uint32_t size, bool write);
    int FailTransferOf(teError code, KSCCallSite site = {});
    void ReleaseClaim();

    // How far ahead of the writes a claim reaches at most, and how much the disk must have free for
    // one. What a file has claimed and not yet written is no longer free for the others, so the
    // claims stop well before a disk fills up.
    static constexpr uint64_t gknClaimAhead = uint64_t{8} << 20;
    static constexpr uint64_t gknClaimFreeMin = uint64_t{1} << 30;

    int m_nDescriptor = gknClosed;
    uint64_t m_uSize = 0;
    uint64_t m_uOffset = 0;  // the descriptor's, kept here to save a system call for each transfer
    uint64_t m_uClaimedTo = 0;  // the end of the space that writes have claimed
    bool m_bClaims = false;
    std::atomic<bool> m_bError = false;
    std::atomic<bool> m_bEOS = false;
    bool m_bRemoveOnClose = false;
    bool m_bNameTaken = false;
    bool m_bNull = false;
    bool m_bOSCaching = true;
};

// A file of an unpredictable name in the system's temporary directory. It is on the disk only from
// its opening for writing to its next close.
class KSCFileBinaryTemp : public KSCFileBinary {
public:
    KSCFileBinaryTemp();

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;
};
