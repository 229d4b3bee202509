#include "common/ksfiltxt.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "common/ksstrans.h"

namespace {

// The most that one transfer can report.
constexpr uint32_t gknCountMax = std::numeric_limits<int>::max();

}  // namespace

KSCFileText::KSCFileText(FILE* stream)
    : m_pStream(stream), m_bError(stream && ferror(stream)), m_bEOS(stream && feof(stream)) {}

KSCFileText::~KSCFileText() {
    KSCFileText::EvClose();
}

boolean_t KSCFileText::IsA(teKSClassID id) const {
    return kclIsA<KSCIOStreamText, KSCFileName>(*this, keClassFileText, id);
}

void KSCFileText::Init() {
    m_pStream = nullptr;
    m_bError = false;
    m_bEOS = false;
    m_bWritten = false;
}

// Right after the call that failed, whose `errno` tells why.
boolean_t KSCFileText::Fail(teError code, KSCCallSite site) {
    const int reason = errno;
    m_bError = true;
    return code == keErrorSeek ? kclFail(code, nullptr, site)
                               : kclFailFileErrno(code, Text(), reason, site);
}

// ---- Opening and closing ----

boolean_t KSCFileText::EvOpen() {
    m_bError = false;
    if (!EvClose())
        return FALSE;
    if (GetAccess() != keAccessRead && GetAccess() != keAccessWrite)
        return kclFail(keErrorRange);

    const bool writing = GetAccess() == keAccessWrite;
    if (*Text() == '\0')
        m_pStream = writing ? stdout : stdin;
    else
        m_pStream = fopen(Text(), writing ? "we" : "re");
    if (!m_pStream)
        return Fail(writing ? keErrorCreate : keErrorOpen);
    m_bEOS = false;
    return TRUE;
}

boolean_t KSCFileText::EvClose() {
    if (m_bWritten)
        KSCFileText::Flush();
    if (!IsStdio() && fclose(m_pStream) != 0)
        Fail(keErrorClose);
    m_pStream = nullptr;
    m_bWritten = false;
    m_bEOS = true;
    return !m_bError;
}

boolean_t KSCFileText::EnsureOpen() {
    return IsOpen() || OpenFor(keAccessRead);
}

boolean_t KSCFileText::Exists() const {
    return IsOpen() || FileExists();
}

// ---- Positions ----

KSCUINT64 KSCFileText::Size() const {
    if (!m_pStream)
        return FileSize();
    const off_t position = ftello(m_pStream);
    if (position < 0 || fseeko(m_pStream, 0, SEEK_END) != 0)
        return 0;
    const KSCUINT64 size = Tell();
    fseeko(m_pStream, position, SEEK_SET);
    return size;
}

KSCUINT64 KSCFileText::Tell() const {
    return m_pStream ? static_cast<uint64_t>(std::max<off_t>(ftello(m_pStream), 0)) : 0;
}

boolean_t KSCFileText::Seek(long offset, teFrom from) {
    if (!EnsureOpen())
        return FALSE;
    if (from != keFromBeginning && from != keFromCurrent && from != keFromEnd)
        return kclFail(keErrorSeek);
    const int origin = from == keFromBeginning ? SEEK_SET : from == keFromEnd ? SEEK_END : SEEK_CUR;
    if (fseeko(m_pStream, offset, origin) != 0)
        return Fail(keErrorSeek);
    m_bEOS = false;
    return TRUE;
}

boolean_t KSCFileText::Seek(const KSCUINT64& position) {
    if (position >= gknPositionLimit)
        return kclFailFileReason(keErrorSeek, Text(), gkszPositionLimitReason);
    return Seek(static_cast<long>(position.Low()), keFromBeginning);
}

boolean_t KSCFileText::Rewind() {
    if (!IsOpen())
        return OpenFor(keAccessRead);
    // Rewinding forgets the stream's errors, which must not hide lost output.
    if (m_bWritten && !Flush())
        return FALSE;
    rewind(m_pStream);
    m_bError = false;
    m_bEOS = feof(m_pStream) != 0;
    return ferror(m_pStream) ? Fail(keErrorSeek) : TRUE;
}

// ---- Reading ----

void KSCFileText::NoteRead() {
    m_bEOS = feof(m_pStream) != 0;
    if (ferror(m_pStream)) {
        m_bEOS = true;
        Fail(keErrorRead);
    }
}

boolean_t KSCFileText::Getc(char* character) {
    const int next = m_pStream ? fgetc(m_pStream) : EOF;
    if (character)
        *character = next == EOF ? '\0' : static_cast<char>(next);
    m_bEOS = next == EOF;
    if (m_pStream && m_bEOS)
        NoteRead();
    return next != EOF;
}

int KSCFileText::Gets(char* buffer, uint32_t size) {
    kclStrLimitCopy(buffer, "", size);
    if (!m_pStream || !buffer || size < 2)
        return gknNoLine;
    const bool gotLine = fgets(buffer, static_cast<int>(std::min(size, gknCountMax)), m_pStream);
    NoteRead();
    if (!gotLine)
        buffer[0] = '\0';
    return gotLine ? static_cast<int>(strlen(buffer)) : gknNoLine;
}

int KSCFileText::UnGet(char character) {
    const int given = m_pStream ? ungetc(static_cast<unsigned char>(character), m_pStream) : EOF;
    if (given != EOF)
        m_bEOS = false;
    return given;
}

int KSCFileText::Read(void* data, uint32_t size) {
    if (!m_pStream || !data) {
        kclFailFile(keErrorRead, Text());
        return gknTransferFailed;
    }
    const size_t count = fread(data, 1, std::min(size, gknCountMax), m_pStream);
    NoteRead();
    return static_cast<int>(count);
}

// ---- Writing ----

boolean_t KSCFileText::Putc(char character) {
    return KSCFileText::Write(&character, 1) == 1;
}

int KSCFileText::Write(const void* data, uint32_t size) {
    if (!m_pStream || !data) {
        m_bError = true;
        kclFailFile(keErrorWrite, Text());
        return gknTransferFailed;
    }
    m_bWritten = true;
    const size_t count = fwrite(data, 1, std::min(size, gknCountMax), m_pStream);
    if (count != size)
        Fail(keErrorWrite);
    return static_cast<int>(count);
}

boolean_t KSCFileText::Flush() {
    if (!m_pStream)
        return TRUE;
    // A flush that failed inside a seek shows only in the stream's indicator.
    if (fflush(m_pStream) != 0 || (m_bWritten && ferror(m_pStream)))
        return Fail(keErrorWrite);
    return TRUE;
}

// ---- Register values ----

namespace {

constexpr uint32_t gknValueLineSize = 32;

template <class Value>
boolean_t GetValues(Value* values, uint32_t count, const char* name,
                    boolean_t (*apply)(Value*, uint32_t, const char*)) {
    std::fill_n(values, count, Value{0});
    KSCFileText file(name);
    if (!file.OpenFor(KSCFile::keAccessRead))
        return FALSE;

    // Read by character, so that the part of a line that does not fit never counts as a line.
    char line[gknValueLineSize];
    uint32_t length = 0;
    for (bool more = true; more;) {
        char character = '\0';
        more = file.Getc(&character);
        if (more && character != '\n') {
            if (length < sizeof line - 1)
                line[length++] = character;
            continue;
        }
        line[std::exchange(length, 0)] = '\0';
        if (!apply(values, count, line))
            return FALSE;
    }
    return file.EvClose();
}

template <class Value>
boolean_t PutValues(const Value* values, uint32_t count, const char* name, const char* format) {
    KSCFileText file(name);
    if (!file.OpenFor(KSCFile::keAccessWrite))
        return FALSE;
    for (uint32_t index = 0; index < count && !file.IsError(); ++index)
        file.Printf(format, index, values[index]);
    return file.EvClose();
}

}  // namespace

boolean_t kclFileValues8Get(uint8_t* values, uint32_t count, const char* name) {
    return GetValues(values, count, name, kclValue8Get);
}

boolean_t kclFileValues16Get(uint16_t* values, uint32_t count, const char* name) {
    return GetValues(values, count, name, kclValue16Get);
}

boolean_t kclFileValues8Put(const uint8_t* values, uint32_t count, const char* name) {
    return PutValues(values, count, name, "0x%.2X=0x%.2X\n");
}

boolean_t kclFileValues16Put(const uint16_t* values, uint32_t count, const char* name) {
    return PutValues(values, count, name, "0x%.4X=0x%.4X\n");
}
