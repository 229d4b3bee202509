// Giving a processor files as its inputs and outputs.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "api/kstkstream.h"

class KSCFileProcessor;
class KSCProcessor;

// Each `Open` attaches an input stream that the file feeds, and each `Create` an output stream that
// the file drains. The file moves its data in the processor's own steps, and stays until its stream
// is detached. Unless it is given one, the call makes a stream of `bufferCount` buffers of
// `bufferSize` bytes, which goes when the last processor detaches it. A file that goes on beyond
// 2 GiB fails the run there, with `keErrorSeek`.
//
// A call that fails attaches nothing, and records what the file gave, or:
//     keErrorBadArgument   a null name, stream or settings
//     keErrorNoMemory      no such stream can be made, or it has no buffers
//     keErrorFull          a stream's ninth reader, or a processor's 65th input or output
//     keErrorInvalid       the stream is attached already
class KSTKCFileMethods {
public:
    KSTKCFileMethods() = default;
    virtual ~KSTKCFileMethods() = default;
    KSTKCFileMethods(const KSTKCFileMethods&) = delete;
    KSTKCFileMethods& operator=(const KSTKCFileMethods&) = delete;

    // The file's content tells the type and the settings. When it does not, the error is
    // `keErrorStreamType`, unless an earlier one is still on record.
    virtual boolean_t Open(const char* name, unsigned int bufferCount, unsigned int bufferSize);

    // These take the caller's word for what the file holds. Settings are copied, and a stream stays
    // the caller's.
    virtual boolean_t OpenByType(const char* name, teStreamType type, unsigned int bufferCount,
                                 unsigned int bufferSize);
    virtual boolean_t OpenBySettings(const char* name, const KSTKCMPEGStreamSettings* settings,
                                     unsigned int bufferCount, unsigned int bufferSize);
    virtual boolean_t OpenFileWithStream(const char* name, KSTKCMPEGStream* stream);

    // All four empty an existing file, but only once its stream is attached: a call that fails
    // leaves the file as it was. For the first, the first of ".mpa", ".mpv", ".m1s", ".m2p" and
    // ".m2t" that occurs anywhere in the name gives the type; without any it is an MPEG-1 system
    // stream.
    virtual boolean_t Create(const char* name, unsigned int bufferCount, unsigned int bufferSize);
    virtual boolean_t CreateByType(const char* name, teStreamType type, unsigned int bufferCount,
                                   unsigned int bufferSize);
    virtual boolean_t CreateBySettings(const char* name, const KSTKCMPEGStreamSettings* settings,
                                       unsigned int bufferCount, unsigned int bufferSize);
    virtual boolean_t CreateFileWithStream(const char* name, KSTKCMPEGStream* stream);

    // ---- Spooling, for the files created afterwards ----

    // When a file falls behind, its stream goes to a temporary file meanwhile. Off by default.
    void EnableSpooling(boolean_t enable = TRUE) { m_bSpooling = enable != FALSE; }
    boolean_t IsSpoolingEnabled() const { return m_bSpooling; }

    // The stream's fullness at which that starts, in hundredths of a percent; 0 means 5000.
    void SetSpoolingThreshold(int threshold) { m_nSpoolingThreshold = threshold; }
    int GetSpoolingThreshold() const;

    // Copied; null means "./". The answer is borrowed until the next change.
    boolean_t SetSpoolingDirectory(const char* directory);
    const char* GetSpoolingDirectory() const;

    // Through which the temporary file is read back; a count of 0 means two of 256 KiB.
    void SetSpoolingBuffers(unsigned int count, unsigned int size);

protected:
    // The caller owns the stream. It fails as `Open` does.
    static KSCMPEGStream* NewByAutoDetect(const char* name, unsigned int bufferCount,
                                          unsigned int bufferSize);

    // A file processor with the spooling options, which the caller owns.
    KSCFileProcessor* ObtainFileProcessor();

    // These take over a new stream, even when they fail. Null is a failure that has been recorded.
    boolean_t OpenFileWithNewStream(const char* name, KSCMPEGStream* made);
    boolean_t CreateFileWithNewStream(const char* name, KSCMPEGStream* made);

    // `handle` is the application's handle on the stream, or null.
    virtual boolean_t OpenFileWithKSCStream(const char* name, KSCMPEGStream* stream,
                                            KSTKCMPEGStream* handle);
    virtual boolean_t CreateFileWithKSCStream(const char* name, KSCMPEGStream* stream,
                                              KSTKCMPEGStream* handle);

    // ---- The processor's side ----

    // Owns the file's processor unless it answers FALSE.
    virtual boolean_t AddFile(KSCProcessor* file) = 0;

    virtual boolean_t AttachInFile(KSTKCMPEGStream* stream) = 0;
    virtual boolean_t AttachOutFile(KSTKCMPEGStream* stream) = 0;
    virtual boolean_t AttachInFile(KSCMPEGStream* stream) = 0;
    virtual boolean_t AttachOutFile(KSCMPEGStream* stream) = 0;

    // For undoing those.
    virtual boolean_t DetachIn(KSCMPEGStream* stream) = 0;
    virtual boolean_t DetachOut(KSCMPEGStream* stream) = 0;

private:
    // Checks the arguments first, so that a call which cannot succeed empties no file.
    KSCFileProcessor* ObtainFileProcessorFor(const char* name, const KSCMPEGStream* stream);

    std::optional<std::string> m_spoolingDirectory;
    bool m_bSpooling = false;
    int m_nSpoolingThreshold = 0;
    unsigned int m_uSpoolingBufferCount = 0;
    unsigned int m_uSpoolingBufferSize = 0;
};
