// Text files, and files of register values.
#pragma once

#include <cstdio>

#include "common/kserror.h"
#include "common/ksfilnam.h"
#include "common/kstextstream.h"

// A buffered file that opens for reading or for writing, never both. The empty name is standard
// input or standard output, which closing leaves open.
//
// A failed transfer records `keErrorRead` or `keErrorWrite` and makes `EvClose` answer FALSE, so a
// writer may check only the close.
class KSCFileText : public KSCIOStreamText, public KSCFile {
public:
    using KSCIOStreamText::Gets;
    using KSCIOStreamText::Printf;
    using KSCIOStreamText::Puts;

    KSCFileText() = default;
    explicit KSCFileText(const KSCFileName& name) : KSCFile(name) {}

    // Takes over an open stream and closes it in the end, unless it is a standard one.
    explicit KSCFileText(FILE* stream);

    ~KSCFileText() override;

    boolean_t IsA(teKSClassID id) const override;

    // Forgets the stream without closing it, and clears the flags.
    virtual void Init();

    boolean_t EvOpen() override;

    // Leaves the file closed whatever it answers.
    boolean_t EvClose() override;

    boolean_t IsOpen() const override { return m_pStream != nullptr; }
    boolean_t IsEOS() const override { return m_bEOS; }
    boolean_t IsError() const { return m_bError; }
    boolean_t Exists() const override;

    // Each is TRUE for a closed file as well.
    boolean_t IsStdin() const { return !m_pStream || m_pStream == stdin; }
    boolean_t IsStdout() const { return !m_pStream || m_pStream == stdout; }
    boolean_t IsStderr() const { return !m_pStream || m_pStream == stderr; }
    boolean_t IsStdio() const { return IsStdin() || IsStdout() || IsStderr(); }

    KSCUINT64 Size() const override;
    KSCUINT64 Tell() const override;

    // These three open a closed file for reading.
    boolean_t Seek(long offset, teFrom from) override;
    boolean_t Seek(const KSCUINT64& position) override;
    boolean_t Rewind() override;

    boolean_t Putc(char character) override;
    boolean_t Getc(char* character) override;

    // As `fgets`: the line feed is stored, and a line that does not fit comes in pieces.
    int Gets(char* buffer, uint32_t size) override;
    int UnGet(char character) override;

    int Read(void* data, uint32_t size) override;
    int Write(const void* data, uint32_t size) override;
    boolean_t Flush() override;

private:
    boolean_t EnsureOpen();
    void NoteRead();
    boolean_t Fail(teError code, KSCCallSite site = {});

    FILE* m_pStream = nullptr;
    bool m_bError = false;
    bool m_bEOS = false;
    bool m_bWritten = false;
};

// Files of "index=value" lines, such as "0x01=0x34". Reading zeroes the array first, skips lines
// that do not begin with a digit, and fails with `keErrorRange` at an index beyond the array.
boolean_t kclFileValues8Get(uint8_t* values, uint32_t count, const char* name);
boolean_t kclFileValues16Get(uint16_t* values, uint32_t count, const char* name);
boolean_t kclFileValues8Put(const uint8_t* values, uint32_t count, const char* name);
boolean_t kclFileValues16Put(const uint16_t* values, uint32_t count, const char* name);
