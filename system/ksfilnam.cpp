#include "common/ksfilnam.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <ostream>

#include "common/ksalloc.h"
#include "common/kserror.h"
#include "common/ksfilbin.h"
#include "common/ksfile.h"
#include "common/ksmem.h"
#include "common/ksnumber.h"

namespace {

constexpr int gknTextCannotRemove = 0xDC02;

}  // namespace

// ---- KSCFileName ----

boolean_t KSCFileName::IsA(teKSClassID id) const {
    return id == keClassFileName;
}

void KSCFileName::Printf(std::ostream& stream) const {
    stream << Text();
}

void KSCFileName::Qualify() {
    char path[gknPathSize];
    kclFNQualify(path, Text(), sizeof path);
    m_name = path;
}

void KSCFileName::SlashFix() {
    char path[gknPathSize];
    kclFNSlashFix(path, Text(), sizeof path);
    m_name = path;
}

boolean_t KSCFileName::FileExists() const {
    return kclFileExists(Text());
}

bool KSCFileName::NamesTheSameFileAs(const KSCFileName& other) const {
    if (*Text() == '\0' || *other.Text() == '\0')
        return false;
    bool same = false;
    const auto compare = [&] {
        namespace fs = std::filesystem;
        std::error_code absent;
        same = fs::equivalent(Text(), other.Text(), absent);
        if (absent) {
            std::error_code ignored;
            same = fs::weakly_canonical(fs::absolute(Text(), ignored), ignored) ==
                   fs::weakly_canonical(fs::absolute(other.Text(), ignored), ignored);
        }
    };
    // Without memory for the paths the names alone decide.
    return kclTryAlloc(compare) ? same : std::strcmp(Text(), other.Text()) == 0;
}

boolean_t KSCFileName::FileRemove(boolean_t force) const {
    if (!force && !FileExists())
        return TRUE;
    if (std::remove(Text()) != 0) {
        const int reason = errno;
        kclFailPrintf(keErrorSystemCall, gknTextCannotRemove, Text());
        char because[gknPathSize];
        std::snprintf(because, sizeof because, ": %s", std::strerror(reason));
        KSCError::GetGlobalError()->ExtraAppend(because, '\0');
        return FALSE;
    }
    return TRUE;
}

boolean_t KSCFileName::FileStore(const void* data, uint32_t size) const {
    KSCFileBinary file(*this);
    if (!file.OpenFor(KSCFile::keAccessWrite))
        return FALSE;
    if (kclMemIsDataReadable(data, size) && file.Write(data, size) == KSCFile::gknTransferFailed)
        return FALSE;
    return file.EvClose();
}

boolean_t KSCFileName::FileAppend(const void* data, uint32_t size) const {
    KSCFileBinary file(*this);
    if (!file.OpenFor(KSCFile::keAccessReadWrite) || !file.Seek(0, KSCFile::keFromEnd))
        return FALSE;
    if (file.Write(data, size) != static_cast<int>(size)) {
        // Any failure is one of writing here, for the reason that the write gave.
        char reason[sizeof KSCError::_rError::extra];
        KSCError::GetGlobalError()->GetExtra(reason, sizeof reason);
        return kclFail(keErrorWrite, reason);
    }
    return file.EvClose();
}

boolean_t KSCFileName::FileTrunc() const {
    return FileStore(nullptr, 0);
}

boolean_t KSCFileName::FileHeaderGet(void* buffer, uint32_t size) const {
    KSCFileBinary file(*this);
    const int count = file.Read(buffer, size);
    if (!file.EvClose())
        return FALSE;
    if (count == KSCFile::gknTransferFailed)
        return kclFail(keErrorRead);
    return static_cast<uint32_t>(count) == size || kclFail(keErrorBadHeader);
}

KSCUINT64 KSCFileName::FileSize() const {
    KSCFileBinary file(*this);
    return file.OpenFor(KSCFile::keAccessRead) ? file.Size() : KSCUINT64{};
}

std::ostream& operator<<(std::ostream& stream, const KSCFileName* name) {
    if (name)
        name->Printf(stream);
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const KSCFileName& name) {
    return stream << &name;
}

// ---- KSCFile ----

boolean_t KSCFile::OpenFor(teAccess access) {
    SetAccess(access);
    return EvOpen();
}

boolean_t KSCFile::IsWritable() const {
    return (IsOpen() && m_eAccess != keAccessRead) || kclFileIsWritable(Text());
}

// A transfer that failed has said why, and a short one has not.
boolean_t KSCFile::Put(const void* data, uint32_t size) {
    const int count = WriteAndWait(data, size);
    return IsWhole(count, size) || (count != gknTransferFailed && kclFail(keErrorWrite));
}

boolean_t KSCFile::Get(void* data, uint32_t size) {
    const int count = ReadAndWait(data, size);
    return IsWhole(count, size) || (count != gknTransferFailed && kclFail(keErrorRead));
}

boolean_t KSCFile::Verify(const void* data, uint32_t size) {
    const std::unique_ptr<uint8_t[]> stored(new (std::nothrow) uint8_t[size]);
    if (!stored)
        return kclFail(keErrorNoMemory);

    const uint32_t address = Tell().Low();
    if (!IsWhole(ReadAndWait(stored.get(), size), size))
        return kclFail(keErrorRead);
    return kclValues8Verify(address, stored.get(), static_cast<const uint8_t*>(data), size);
}
