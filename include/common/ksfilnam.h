// File names, and the interface of every file.
#pragma once

#include <iosfwd>

#include "common/ksstream.h"
#include "common/ksstring.h"

// A path, with operations on the whole file that it names. It never holds the file open.
class KSCFileName {
public:
    KSCFileName() = default;
    KSCFileName(const char* path) : m_name(path) {}
    KSCFileName(const KSCFileName&) = default;
    KSCFileName& operator=(const KSCFileName&) = default;
    virtual ~KSCFileName() = default;

    virtual boolean_t IsA(teKSClassID id) const;

    // Writes the text and nothing else.
    virtual void Printf(std::ostream& stream) const;

    // Never null; valid until the name changes.
    const char* Text() const { return m_name.Text(); }

    // A file that is open stays open, so close it first.
    void SetFileName(const KSCFileName& name) { m_name = name.m_name; }

    // `kclFNQualify` and `kclFNSlashFix`, in place.
    void Qualify();
    void SlashFix();

    boolean_t FileExists() const;

    // Whether both name one file: the same device and inode where both exist, and otherwise the
    // same path once links and dots are resolved. An empty name names none. It records no error.
    bool NamesTheSameFileAs(const KSCFileName& other) const;

    // Unless `force` is set, a file that does not exist counts as removed.
    boolean_t FileRemove(boolean_t force) const;

    // Each creates the file if need be, and succeeds only when every byte reached it.
    boolean_t FileStore(const void* data, uint32_t size) const;
    boolean_t FileAppend(const void* data, uint32_t size) const;
    boolean_t FileTrunc() const;

    // Reads exactly the first `size` bytes.
    boolean_t FileHeaderGet(void* buffer, uint32_t size) const;

    // 0 when the file cannot be opened.
    KSCUINT64 FileSize() const;

private:
    KSCString m_name;
};

std::ostream& operator<<(std::ostream& stream, const KSCFileName* name);
std::ostream& operator<<(std::ostream& stream, const KSCFileName& name);

// A byte stream that is a file. One thread uses it at a time.
class KSCFile : public KSCStream, public KSCFileName {
public:
    enum teAccess : int32_t {
        keAccessRead = 0,
        keAccessWrite = 1,      // creates the file or empties it
        keAccessReadWrite = 2,  // creates the file or keeps its content
    };

    enum teFrom : int32_t {
        keFromCurrent = 0,
        keFromBeginning = 1,
        keFromEnd = 2,
    };

    // The first position that is refused, with `keErrorSeek` and this reason.
    static constexpr uint64_t gknPositionLimit = uint64_t{1} << 31;
    static constexpr char gkszPositionLimitReason[] =
        "Reaches 2 GiB, the most that a file may hold";

    // The reason of a read that ends before the size that the file had when it was opened.
    static constexpr char gkszShrunkReason[] = "Has become shorter while it was read";

    // What `Read` and `Write` answer when they fail.
    static constexpr int gknTransferFailed = -1;

    KSCFile() = default;
    explicit KSCFile(const KSCFileName& name) : KSCFileName(name) {}
    KSCFile(const KSCFile&) = delete;
    KSCFile& operator=(const KSCFile&) = delete;

    // The access with which the next `EvOpen` opens the file.
    teAccess GetAccess() const { return m_eAccess; }
    void SetAccess(teAccess access) { m_eAccess = access; }

    // `SetAccess`, then `EvOpen`.
    [[nodiscard]] boolean_t OpenFor(teAccess access);

    [[nodiscard]] virtual boolean_t EvOpen() = 0;
    virtual boolean_t EvClose() = 0;

    virtual boolean_t IsOpen() const = 0;
    virtual boolean_t IsEOS() const = 0;
    virtual boolean_t IsNull() const { return FALSE; }
    virtual boolean_t Exists() const = 0;
    boolean_t IsWritable() const;

    virtual KSCUINT64 Size() const = 0;
    virtual KSCUINT64 Tell() const = 0;
    [[nodiscard]] virtual boolean_t Seek(long offset, teFrom from) = 0;
    [[nodiscard]] virtual boolean_t Seek(const KSCUINT64& position) = 0;

    // The number of bytes moved, or `gknTransferFailed`.
    [[nodiscard]] virtual int Read(void* data, uint32_t size) = 0;
    [[nodiscard]] virtual int Write(const void* data, uint32_t size) = 0;
    [[nodiscard]] virtual boolean_t Flush() = 0;

    // These three have finished with the memory when they return, on every kind of file.
    [[nodiscard]] boolean_t Put(const void* data, uint32_t size) override;
    [[nodiscard]] boolean_t Get(void* data, uint32_t size) override;

    // Reads the next `size` bytes and compares them with `data`.
    [[nodiscard]] virtual boolean_t Verify(const void* data, uint32_t size);

protected:
    // `Read` and `Write` that are complete when they return, for files whose transfers are not.
    virtual int ReadAndWait(void* data, uint32_t size) { return Read(data, size); }
    virtual int WriteAndWait(const void* data, uint32_t size) { return Write(data, size); }

    // Whether the answer of a transfer is the whole of `size`.
    static bool IsWhole(int count, uint32_t size) { return count == int64_t{size}; }

private:
    teAccess m_eAccess = keAccessRead;
};
