// A file as a processor of its own.
#pragma once

#include "api/kstkstreampro.h"

// After `OpenFile` it fills its first output stream, and after `CreateFile` it drains its first
// input stream. Use it where the `Open` and `Create` of other processors give too little control.
// Positions and sizes are in bytes.
class KSTKCMPEGFileProcessor : public KSTKCMPEGStreamProcessor {
public:
    // What `GetDriveType` answers without a file, and for a drive that it cannot tell.
    static constexpr int gknDriveTypeUnknown = 6;

    KSTKCMPEGFileProcessor();

    // `CreateFile` or `OpenFile`; `IsFileOpen` tells how it went.
    KSTKCMPEGFileProcessor(const char* name, boolean_t create);

    // ---- The file ----

    // Both close the previous file, and the second empties the new one. They fail with what the
    // file gave, with `keErrorBadArgument` for null, and with `keErrorWrongState` while
    // initialized.
    boolean_t OpenFile(const char* name);
    boolean_t CreateFile(const char* name);

    // `OpenFile`, and the settings that the file's content shows, which the caller deletes. Null
    // when it fails, as `Open` does.
    KSTKCMPEGStreamSettings* OpenFileWithAutoDetect(const char* name);

    boolean_t CloseFile();
    boolean_t IsFileOpen() const;

    // Both are 0 without a file.
    unsigned long long GetFileSize() const;
    unsigned long long Tell();

    // These move the file only; the stream keeps what it has. They fail with `keErrorSeek`, and
    // with `keErrorInvalid` for an unknown origin.
    boolean_t Seek(long offset, tkeSeekFrom from);
    boolean_t Seek(const unsigned long long& position);
    boolean_t Rewind();

    // From 0 to `gknDriveTypeUnknown`.
    int GetDriveType() const;

    // ---- Options. `Disable...(FALSE)` enables. ----

    // Off by default. It applies to the open file too.
    void EnableOSCaching(boolean_t enable = TRUE);
    void DisableOSCaching(boolean_t disable = TRUE) { EnableOSCaching(!disable); }
    boolean_t IsOSCachingEnabled() const;

    // On by default. The option is for the next file; the question is about the present one.
    void EnableAsyncIO(boolean_t enable = TRUE);
    void DisableAsyncIO(boolean_t disable = TRUE) { EnableAsyncIO(!disable); }
    boolean_t IsAsyncIOEnabled() const;

    // ---- Spooling of this file (see `KSTKCFileMethods`); set it before `Initialize` ----

    void EnableSpooling(boolean_t enable = TRUE);
    void DisableSpooling(boolean_t disable = TRUE) { EnableSpooling(!disable); }

    // Once initialized, whether there is a temporary file.
    boolean_t IsSpoolingEnabled() const;

    // Whether the stream is going there at the moment.
    boolean_t IsSpoolingActive() const;

    // In hundredths of a percent.
    void SetSpoolingThreshold(int threshold);
    int GetSpoolingThreshold() const;

    // Copied. The answer is borrowed until the next change.
    void SetSpoolingDirectory(const char* directory);
    const char* GetSpoolingDirectory() const;

    void SetSpoolingBuffers(unsigned int count, unsigned int size);

    // 0 without a temporary file.
    unsigned long long GetSpoolingFileSize() const;

protected:
    const KSCVersionInfo* get_version_info() override { return nullptr; }

private:
    KSCFileProcessor& File() const;
    boolean_t CheckName(const char* name) const;
};
