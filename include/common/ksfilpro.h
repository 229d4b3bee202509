// The processor that reads a file into a pool, or writes a pool into a file.
#pragma once

#include <atomic>
#include <memory>

#include "common/ksfilasync.h"
#include "common/kspoolpro.h"
#include "common/ksstring.h"

inline constexpr char g_kszSpoolingDirectoryDefault[] = "./";
inline constexpr char g_kszSpoolingFileTemplate[] = "kst%06u.$$$";

// The number that the next spool file of the process tries first.
extern std::atomic<uint32_t> g_uSpoolingFiles;

// After `OpenFile` it fills its first output pool; after `CreateFile` it drains its first input
// pool. A step moves or posts one buffer and never waits. Once a transfer has failed there is
// always more to do and every step fails, so no run can end with success. A stream that goes on
// beyond `KSCFile::gknPositionLimit` fails so too, with `keErrorSeek`, whatever the kind of file.
//
// A writer can spool: when the file falls behind and the pool fills up to a threshold, the stream
// goes to a temporary file instead, and from there to the file whenever the pool is empty. Bytes
// still in the spool at `Close` are dropped.
class KSCFileProcessor : public KSCBufferPoolProcessor {
public:
    static constexpr int gknSpoolingThresholdDefault = 5000;
    static constexpr uint32_t gknSpoolingBufferCountDefault = 2;
    static constexpr uint32_t gknSpoolingBufferSizeDefault = 0x40000;

    KSCFileProcessor();

    // `CreateFile` or `OpenFile`; `IsFileOpen` tells how it went.
    KSCFileProcessor(const KSCFileName& name, boolean_t create);

    ~KSCFileProcessor() override;

    boolean_t IsA(teKSClassID id) const override;
    teKSClassID GetClassID() const override;

    // ---- The file ----

    // Both close the previous file and name the processor after the new one. They are refused while
    // the processor is initialized. A created file is emptied, and again by each later `Initialize`
    // that follows a `Close`.
    virtual boolean_t OpenFile(const KSCFileName& name);
    virtual boolean_t CreateFile(const KSCFileName& name);

    virtual boolean_t CloseFile();
    virtual boolean_t IsFileOpen() const;

    // Counts the writes that have completed; 0 without a file.
    virtual KSCUINT64 GetFileSize() const;

    KSCFileBinary::tkeDriveType GetDriveType() const;

    // Null unless there is a file and it is asynchronous.
    KSCFileBinaryAsync* GetFileAsync() const;

    virtual boolean_t CancelPendingIO(KSCFile::teAccess access);

    // Off by default.
    void EnableOSCaching(boolean_t enable);
    boolean_t IsOSCachingEnabled() const;

    // On by default. The option is for the next file; the question is about the present one.
    void EnableAsyncIO(boolean_t enable) { m_bAsyncIO = enable != FALSE; }
    boolean_t IsAsyncIOEnabled() const;

    // These move the file only, after the transfers in flight have finished. The pool keeps its
    // data and its end of stream until the caller clears it.
    KSCUINT64 Tell() override;
    boolean_t Seek(long offset, teFrom from) override;
    boolean_t Seek(const KSCUINT64& position) override;
    boolean_t Rewind() override;

    // ---- Spooling; set it up before `Initialize` ----

    void EnableSpooling(boolean_t enable) { m_bSpooling = enable != FALSE; }

    // Once initialized, whether there is a spool file.
    boolean_t IsSpoolingEnabled() const;

    // With the spool file's name, the path has at most 99 characters.
    void SetSpoolingDirectory(const char* directory) { m_spoolDirectory = directory; }
    const char* GetSpoolingDirectory() const { return m_spoolDirectory.Text(); }

    // The pool's fullness at which spooling starts, in hundredths of a percent.
    void SetSpoolingThreshold(int threshold) { m_nSpoolThreshold = threshold; }
    int GetSpoolingThreshold() const { return m_nSpoolThreshold; }

    // The buffers through which the spool is read back.
    void SetSpoolingBuffers(uint32_t count, uint32_t size);

    boolean_t IsSpoolingActive() const;
    KSCUINT64 GetSpoolingFileSize() const;

    // ---- Life cycle ----

    boolean_t IsMore() override;
    int GetProgress() override;

protected:
    boolean_t EvInitialize() override;
    boolean_t EvProcess() override;

    // A reader goes back to the start of its file.
    boolean_t EvStop() override;

    boolean_t EvClose() override;
    void EvReleasePool(KSCBufferPool* pool) override;

    boolean_t ReadInto(KSCBufferPool* pool);
    boolean_t WriteFrom(KSCBufferPool* pool);

private:
    class CSpool;

    boolean_t UseFile(const KSCFileName& name, KSCFile::teAccess access);
    bool IsWriting() const { return m_eAccess == KSCFile::keAccessWrite; }
    bool EndIfFullyRead(KSCBufferPool& pool);

    std::unique_ptr<KSCFileBinary> m_pFile;
    KSCFile::teAccess m_eAccess = KSCFile::keAccessRead;
    bool m_bAsyncIO = true;
    bool m_bOSCaching = false;

    std::unique_ptr<CSpool> m_pSpool;  // from `EvInitialize` to `EvClose`
    bool m_bSpooling = false;
    KSCString m_spoolDirectory = g_kszSpoolingDirectoryDefault;
    int m_nSpoolThreshold = gknSpoolingThresholdDefault;
    uint32_t m_uSpoolBufferCount = gknSpoolingBufferCountDefault;
    uint32_t m_uSpoolBufferSize = gknSpoolingBufferSizeDefault;
};
