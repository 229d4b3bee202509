#include "common/ksfilbin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "common/ksbuffer.h"
#include "common/kserror.h"
#include "common/ksfile.h"
#include "platform/kshostio.h"

namespace {

constexpr char gkszNullDevice[] = "nul:";

constexpr mode_t gknModeEveryone = 0666;
constexpr mode_t gknModeOwnerOnly = 0600;

std::optional<int> OpenFlags(KSCFile::teAccess access) {
    switch (access) {
    case KSCFile::keAccessRead:
        return O_RDONLY;
    case KSCFile::keAccessWrite:
        return O_WRONLY | O_CREAT | O_TRUNC;
    case KSCFile::keAccessReadWrite:
        return O_RDWR | O_CREAT;
    }
    return std::nullopt;
}

std::optional<int> Whence(KSCFile::teFrom from) {
    switch (from) {
    case KSCFile::keFromCurrent:
        return SEEK_CUR;
    case KSCFile::keFromBeginning:
        return SEEK_SET;
    case KSCFile::keFromEnd:
        return SEEK_END;
    }
    return std::nullopt;
}

// The count of a transfer has to fit the `int` that reports it.
bool IsTransferable(const void* data, uint32_t size) {
    return data && size > 0 && size <= INT_MAX;
}

int FailTransfer(teError code, KSCCallSite site = {}) {
    kclFail(code, nullptr, site);
    return KSCFile::gknTransferFailed;
}

}  // namespace

KSCFileBinary::~KSCFileBinary() {
    KSCFileBinary::EvClose();
}

boolean_t KSCFileBinary::IsA(teKSClassID id) const {
    return kclIsA<>(*this, id);
}

teKSClassID KSCFileBinary::GetClassID() const {
    return keClassFileBinary;
}

// ---- Opening and closing ----

boolean_t KSCFileBinary::EvOpen() {
    m_bError = false;
    if (!EvClose())
        return FALSE;

    m_uSize = 0;
    m_bNameTaken = false;
    m_bNull = std::strstr(Text(), gkszNullDevice) != nullptr;
    if (!m_bNull && !OpenDescriptor())
        return FALSE;
    m_bEOS = false;
    return TRUE;
}

boolean_t KSCFileBinary::OpenDescriptor() {
    const std::optional<int> flags = OpenFlags(GetAccess());
    if (!flags)
        return kclFail(keErrorRange);

    // Asked before the open, which would wait for a pipe's writer, and again of what was opened,
    // in case something else has taken the name in between. Opening does not wait then.
    const bool reads = GetAccess() == keAccessRead;
    if (struct stat status; reads && stat(Text(), &status) == 0 && IsUnreadable(status))
        return FailUnreadable(status);

    // Temporary files live in shared directories, where anybody can plant a link under their name.
    const bool creates = *flags & O_CREAT;
    const bool exclusive = creates && m_bRemoveOnClose;
    m_nDescriptor = static_cast<int>(TEMP_FAILURE_RETRY(
        open(Text(), *flags | O_CLOEXEC | (exclusive ? O_EXCL : 0) | (reads ? O_NONBLOCK : 0),
             exclusive ? gknModeOwnerOnly : gknModeEveryone)));
    if (m_nDescriptor == gknClosed) {
        const int reason = errno;
        m_bNameTaken = reason == EEXIST;
        m_bError = true;
        return kclFailFileErrno(creates ? keErrorCreate : keErrorOpen, Text(), reason);
    }

    struct stat status {};
    const bool known = fstat(m_nDescriptor, &status) == 0;
    if (reads) {
        if (known && IsUnreadable(status)) {
            close(std::exchange(m_nDescriptor, gknClosed));
            return FailUnreadable(status);
        }
        fcntl(m_nDescriptor, F_SETFL, fcntl(m_nDescriptor, F_GETFL) & ~O_NONBLOCK);
    }
    m_bClaims = known && S_ISREG(status.st_mode) && GetAccess() == keAccessWrite;
    m_uClaimedTo = 0;

    // A pipe that is written has no end to seek to.
    if (const off_t end = lseek(m_nDescriptor, 0, SEEK_END); end > 0) {
        m_uSize = static_cast<uint64_t>(end);
        lseek(m_nDescriptor, 0, SEEK_SET);
    }
    return TRUE;
}

// A stream is read more than once: detection reads its start, and then the run reads it all. A
// pipe, a terminal or a socket would give other bytes the second time, or keep the reader waiting
// for a writer, and a directory has no bytes at all.
bool KSCFileBinary::IsUnreadable(const struct stat& status) {
    return !S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode);
}

boolean_t KSCFileBinary::FailUnreadable(const struct stat& status, KSCCallSite site) {
    m_bError = true;
    const char* kind = "Is not a regular file";
    if (S_ISDIR(status.st_mode))
        kind = "Is a directory";
    else if (S_ISFIFO(status.st_mode))
        kind = "Is a pipe, not a regular file";
    else if (S_ISCHR(status.st_mode))
        kind = "Is a character device, not a regular file";
    else if (S_ISSOCK(status.st_mode))
        kind = "Is a socket, not a regular file";
    return kclFailFileReason(keErrorOpen, Text(), kind, site);
}

boolean_t KSCFileBinary::EvClose() {
    if (m_uClaimedTo > 0)
        ReleaseClaim();
    if (m_nDescriptor != gknClosed && close(m_nDescriptor) != 0) {
        m_bError = true;
        kclFailFileErrno(keErrorClose, Text(), errno);
    }
    m_nDescriptor = gknClosed;
    m_uOffset = 0;
    m_bNull = false;
    m_bEOS = true;

    if (m_bRemoveOnClose && !m_bNameTaken && !FileRemove(FALSE))
        m_bError = true;
    return !m_bError;
}

// Some file systems give back the space past the end on a truncation to the size that the file
// has, and others on punching it out. One that can do neither keeps the space, as it would have
// without the claim; any other failure leaves the disk fuller than the file, and is told.
void KSCFileBinary::ReleaseClaim() {
    struct stat status {};
    if (fstat(m_nDescriptor, &status) == 0 && status.st_size >= 0 &&
        static_cast<uint64_t>(status.st_size) < m_uClaimedTo) {
        const uint64_t size = static_cast<uint64_t>(status.st_size);
        // The punch below gives the space back where the truncation does not.
        static_cast<void>(ftruncate(m_nDescriptor, status.st_size));
        const int reason = KSCHostIO::Get().GiveBack(m_nDescriptor, size, m_uClaimedTo - size);
        if (reason != 0 && reason != EOPNOTSUPP) {
            m_bError = true;
            kclFailFileErrno(keErrorClose, Text(), reason);
        }
    }
    m_uClaimedTo = 0;
}

boolean_t KSCFileBinary::Remove() {
    const boolean_t closed = EvClose();
    return FileRemove(FALSE) && closed;
}

// ---- Positions ----

KSCUINT64 KSCFileBinary::Size() const {
    return IsOpen() ? KSCUINT64{m_uSize} : FileSize();
}

boolean_t KSCFileBinary::Seek(long offset, teFrom from) {
    if (!OpenIfClosed(keAccessRead))
        return FALSE;
    if (m_bNull)
        return TRUE;

    const std::optional<int> whence = Whence(from);
    if (!whence)
        return kclFail(keErrorSeek);
    if (from == keFromBeginning && offset >= long{gknPositionLimit})
        return kclFailFileReason(keErrorSeek, Text(), gkszPositionLimitReason);

    const off_t reached = lseek(m_nDescriptor, offset, *whence);
    const int reason = errno;
    m_bEOS = false;
    if (reached < 0) {
        m_bError = true;
        return kclFailFileErrno(keErrorSeek, Text(), reason);
    }
    m_uOffset = static_cast<uint64_t>(reached);
    return !m_bError || kclFailFile(keErrorSeek, Text());
}

boolean_t KSCFileBinary::Seek(const KSCUINT64& position) {
    return Seek(static_cast<long>(std::min<uint64_t>(position, gknPositionLimit)), keFromBeginning);
}

boolean_t KSCFileBinary::Rewind() {
    return Seek(0, keFromBeginning);
}

// ---- Transfers ----

int KSCFileBinary::Transfer(void* data, uint32_t size, bool write) {
    trIORequest request{m_nDescriptor, write, {}, data, size};
    if (write)
        Claim(request, m_uOffset, m_uOffset + size);
    const int64_t count = KSCHostIO::Get().Transfer(request);
    m_bError = count == KSCHostIO::gknFailed;
    m_bEOS = count != size;
    if (m_bError)
        return gknTransferFailed;

    m_uOffset += static_cast<uint64_t>(count);
    if (write)
        m_uSize = std::max(m_uSize, m_uOffset);
    return static_cast<int>(count);
}

// A bad argument is a write error in `Read` and a read error in `Write`: applications know it so.

int KSCFileBinary::Read(void* data, uint32_t size) {
    if (!IsTransferable(data, size))
        return FailTransfer(keErrorWrite);
    if (!OpenIfClosed(keAccessRead))
        return gknTransferFailed;
    if (m_bNull) {
        m_bError = true;
        return FailTransfer(keErrorRead);
    }

    const int count = Transfer(data, size, false);
    return count == gknTransferFailed ? FailTransferOf(keErrorRead) : count;
}

int KSCFileBinary::Write(const void* data, uint32_t size) {
    if (!IsTransferable(data, size))
        return FailTransfer(keErrorRead);
    if (!OpenIfClosed(keAccessWrite))
        return gknTransferFailed;
    if (m_bNull) {
        m_bError = false;
        m_bEOS = false;
        return static_cast<int>(size);
    }

    const int count = Transfer(const_cast<void*>(data), size, true);
    if (count == gknTransferFailed)
        return FailTransferOf(keErrorWrite);
    return IsWhole(count, size) ? count : FailTransferOf(keErrorShortWrite);
}

// Right after the transfer, whose `errno` tells why.
int KSCFileBinary::FailTransferOf(teError code, KSCCallSite site) {
    kclFailFileErrno(code, Text(), errno, site);
    return gknTransferFailed;
}

boolean_t KSCFileBinary::Read(KSCBuffer* buffer) {
    if (!HasRoom(buffer))
        return TRUE;

    const int count = Read(buffer->Pointer(), buffer->Size());
    if (count == gknTransferFailed)
        return FALSE;

    // A file that has shrunk must not pass for a shorter stream.
    if (m_bEOS && m_uOffset < m_uSize) {
        m_bError = true;
        m_bEOS = false;
        return kclFailFileReason(keErrorRead, Text(), gkszShrunkReason);
    }

    buffer->Full(static_cast<uint32_t>(count));
    buffer->MarkReady();
    return TRUE;
}

boolean_t KSCFileBinary::Write(KSCBuffer* buffer) {
    if (!HasContent(buffer))
        return TRUE;

    if (Write(buffer->Content().data(), buffer->GetFullness()) == gknTransferFailed)
        return FALSE;
    if (IsEOS())
        return kclFailFile(keErrorShortWrite, Text());
    buffer->MarkEmpty();
    return TRUE;
}

void KSCFileBinary::Claim(trIORequest& request, uint64_t start, uint64_t end) {
    if (!m_bClaims || end <= m_uClaimedTo)
        return;
    const std::optional<uint64_t> available = KSCHostIO::Get().FreeSpace(m_nDescriptor);
    if (!available || *available < gknClaimFreeMin)
        return;
    // A file that grows slowly claims no more ahead than it has written.
    const uint64_t ahead = std::min(gknClaimAhead, end);
    const uint64_t from = std::max(start, m_uClaimedTo);
    request.claimOffset = from;
    request.claimSize = end + ahead - from;
    m_uClaimedTo = end + ahead;
}

bool KSCFileBinary::HasRoom(const KSCBuffer* buffer) {
    return buffer && buffer->Pointer() && buffer->Size() > 0;
}

bool KSCFileBinary::HasContent(const KSCBuffer* buffer) {
    return buffer && buffer->Pointer() && buffer->GetFullness() > 0;
}

// A chain goes on after a failure, which `HasError` keeps, and the global error tells.
KSCFileBinary& KSCFileBinary::operator>>(KSCBuffer& buffer) {
    if (!Read(&buffer))
        m_bError = true;
    return *this;
}

KSCFileBinary& KSCFileBinary::operator<<(KSCBuffer& buffer) {
    if (!Write(&buffer))
        m_bError = true;
    return *this;
}

boolean_t KSCFileBinary::WriteVerify(const void* data, uint32_t size, boolean_t verify) {
    if (m_bNull)
        return TRUE;

    const KSCUINT64 start = IsOpen() ? Tell() : KSCUINT64{};
    if (!IsWhole(WriteAndWait(data, size), size))
        return FALSE;
    return !verify || m_bNull || (Seek(start) && Verify(data, size));
}

int KSCFileBinary::Append(const void* data, uint32_t size) {
    if (!OpenIfClosed(keAccessReadWrite) || !Seek(0, keFromEnd))
        return gknTransferFailed;
    return WriteAndWait(data, size);
}

// ---- KSCFileBinaryTemp ----

KSCFileBinaryTemp::KSCFileBinaryTemp() {
    char name[gknPathSize];
    char path[gknPathSize];
    if (kclFNTempNameGet(name, sizeof name) && kclFNGet(path, P_tmpdir, name) > 0)
        SetFileName(path);
    Qualify();
    SetRemoveOnClose(TRUE);
}

boolean_t KSCFileBinaryTemp::IsA(teKSClassID id) const {
    return kclIsA<KSCFileBinary>(*this, id);
}

teKSClassID KSCFileBinaryTemp::GetClassID() const {
    return keClassFileBinaryTemp;
}
