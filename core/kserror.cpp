#include "common/kserror.h"

#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#include "common/kssrt.h"
#include "common/ksstrans.h"
#include "common/ksstring.h"

constinit KSCError grError;
constinit KSCError* gpKCLError = &grError;

namespace {

constexpr uint32_t gknTextSize = sizeof(KSCError::_rError::extra);

// Where the pieces of a message, and a whole one, are cut.
constexpr uint32_t gknCodeTextSize = 128;
constexpr uint32_t gknPlaceTextSize = 100;
constexpr uint32_t gknMessageSize = 400;

// Guards every record and `gpKCLError`. It is never held while a string resource is loaded, since
// loading takes the string table's lock and then this one.
constinit std::recursive_mutex grErrorLock;

// The scratch record of this thread's innermost probe.
constinit thread_local KSCError* gpProbeError = nullptr;

// Builds a text piece by piece, cutting what does not fit.
class Appender {
public:
    Appender(char* buffer, uint32_t size)
        : m_pBuffer(buffer), m_uSize(size), m_uLength(static_cast<uint32_t>(strlen(buffer))) {}

    Appender& operator<<(const char* text) {
        m_uLength += kclStrLimitCopy(m_pBuffer + m_uLength, text, m_uSize - m_uLength);
        return *this;
    }

    uint32_t Length() const { return m_uLength; }

private:
    char* m_pBuffer;
    uint32_t m_uSize;
    uint32_t m_uLength;
};

uint32_t CodeText(const KSCError::_rError& record, char* buffer, uint32_t size) {
    if (record.codeText[0])
        return kclStrLimitCopy(buffer, record.codeText, size);
    if (!KSCError::IsCodeValid(record.code))
        return kclFormat(buffer, size, "Invalid error (#%u)", record.code);
    char text[gknCodeTextSize];
    grKCLSRTable.Load(text, sizeof text, record.code);
    return kclStrLimitCopy(buffer, text, size);
}

template <size_t size>
void Terminate(char (&text)[size]) {
    text[size - 1] = '\0';
}

}  // namespace

// ---- KSCSourceLocation ----

void KSCSourceLocation::Locate(const char* module, uint32_t line) {
    kclStrLimitCopy(m_rLocation.module, module, sizeof m_rLocation.module);
    m_rLocation.line = line;
}

void KSCSourceLocation::SetStruct(const _rLocation* image) {
    if (image)
        Locate(image->module, image->line);
    else
        Reset();
}

void KSCSourceLocation::GetStruct(_rLocation* image) const {
    if (image)
        *image = m_rLocation;
}

uint32_t KSCSourceLocation::GetModule(char* buffer, uint32_t size) const {
    return kclStrLimitCopy(buffer, m_rLocation.module, size);
}

uint32_t KSCSourceLocation::GetInfo(char* buffer, uint32_t size) const {
    if (!m_rLocation.module[0])
        return kclStrLimitCopy(buffer, "", size);
    return kclStrFileSet(buffer, size, m_rLocation.module, m_rLocation.line);
}

// ---- KSCError ----

KSCError* KSCError::GetGlobalError() {
    const std::lock_guard lock(grErrorLock);
    return gpProbeError ? gpProbeError : gpKCLError;
}

boolean_t KSCError::IsCodeValid(teError code) {
    return code >= keErrorNone && code <= keErrorLast;
}

KSCError& KSCError::operator=(const KSCError& other) {
    if (this != &other)
        Copy(other);
    return *this;
}

void KSCError::Copy(const KSCError& other) {
    other.GetStruct(&m_rError);
}

void KSCError::Reset() {
    SetStruct(nullptr);
}

void KSCError::SetStruct(const _rError* image) {
    const std::lock_guard lock(grErrorLock);
    m_rError = image ? *image : _rError{};
    Terminate(m_rError.codeText);
    Terminate(m_rError.extra);
    Terminate(m_rError.diagnosis);
}

void KSCError::GetStruct(_rError* image) const {
    const std::lock_guard lock(grErrorLock);
    if (image && image != &m_rError)
        *image = m_rError;
}

boolean_t KSCError::SetCode(teError code) {
    const std::lock_guard lock(grErrorLock);
    if (!IsCodeValid(code) && m_rError.code != keErrorKeepCode)
        return FALSE;

    m_rError.code = code;
    m_rError.codeText[0] = '\0';
    m_rError.flags = 0;
    if (code >= keErrorInternal && code <= keErrorUnexpected)
        m_rError.flags |= keFlagContactMaker;
    if (code == keErrorUnrecoverable)
        m_rError.flags |= keFlagUnrecoverable;
    return IsCodeValid(code);
}

void KSCError::SetError(teError code, const KSCSourceLocation& location, const char* extra) {
    const std::lock_guard lock(grErrorLock);
    if (code != keErrorKeepCode)
        SetCode(code);
    location.GetStruct(&m_rError.location);
    SetExtra(extra);
}

void KSCError::SetError(teError code, const KSCSourceLocation& location, int extraID) {
    char extra[gknTextSize];
    if (extraID == 0)
        GetExtra(extra, sizeof extra);
    else
        grKCLSRTable.Load(extra, sizeof extra, extraID);
    SetError(code, location, extra);
}

void KSCError::SetExtra(const char* text) {
    Store(&_rError::extra, text);
}

void KSCError::SetExtra(int id) {
    Store(&_rError::extra, id);
}

void KSCError::SetDiagnosis(const char* text) {
    Store(&_rError::diagnosis, text);
}

void KSCError::SetDiagnosis(int id) {
    Store(&_rError::diagnosis, id);
}

uint32_t KSCError::ExtraAppend(const char* text, char separator) {
    const std::lock_guard lock(grErrorLock);
    Appender extra(m_rError.extra, gknTextSize);
    const char between[] = {extra.Length() > 0 ? separator : '\0', '\0'};
    return (extra << between << text).Length();
}

uint32_t KSCError::ExtraFileAppend(const char* name, uint32_t line) {
    char place[gknPlaceTextSize];
    kclStrFileSet(place, sizeof place, name, line);
    return ExtraAppend(place, '\n');
}

teError KSCError::GetCode() const {
    const std::lock_guard lock(grErrorLock);
    return m_rError.code;
}

uint32_t KSCError::GetCode(char* buffer, uint32_t size) const {
    return CodeText(Snapshot(), buffer, size);
}

uint32_t KSCError::GetExtra(char* buffer, uint32_t size) const {
    const std::lock_guard lock(grErrorLock);
    return kclStrLimitCopy(buffer, m_rError.extra, size);
}

KSCSourceLocation KSCError::GetLocation() const {
    const std::lock_guard lock(grErrorLock);
    return KSCSourceLocation(&m_rError.location);
}

uint32_t KSCError::GetMessage(char* buffer, uint32_t size, boolean_t withLocation) const {
    if (!buffer || size == 0)
        return 0;
    const _rError record = Snapshot();
    CodeText(record, buffer, size);

    Appender message(buffer, size);
    if (record.flags & keFlagContactMaker)
        message << " - contact Kestavia, Inc.";
    if (record.flags & keFlagUnrecoverable)
        message << "\n(WARNING: unrecoverable state)";
    if (record.extra[0])
        message << "\n" << record.extra;
    if (record.diagnosis[0])
        message << "\n" << record.diagnosis;
    if (withLocation) {
        char location[sizeof record.location.module + sizeof "(at , line 4294967295)"];
        KSCSourceLocation(&record.location).GetInfo(location, sizeof location);
        message << "\n" << location;
    }
    return message.Length();
}

uint32_t KSCError::Store(Text field, const char* text) {
    const std::lock_guard lock(grErrorLock);
    return kclStrLimitCopy(m_rError.*field, text, gknTextSize);
}

uint32_t KSCError::Store(Text field, int id) {
    char text[gknTextSize];
    grKCLSRTable.Load(text, sizeof text, id);
    return Store(field, text);
}

uint32_t KSCError::Print(Text field, const char* format, KSCFormatArgs args) {
    char text[gknTextSize];
    kclVFormat(text, sizeof text, format, args);
    return Store(field, text);
}

uint32_t KSCError::Print(Text field, int id, KSCFormatArgs args) {
    char text[gknTextSize];
    grKCLSRTable.VSPrintf(text, sizeof text, id, args);
    return Store(field, text);
}

KSCError::_rError KSCError::Snapshot() const {
    const std::lock_guard lock(grErrorLock);
    return m_rError;
}

// ---- The global error ----

KSCError* kclErrorDirect(KSCError* error) {
    const std::lock_guard lock(grErrorLock);
    return std::exchange(gpKCLError, error ? error : &grError);
}

void kclErrorInit() {}

KSCErrorProbe::KSCErrorProbe() : m_pPrevious(std::exchange(gpProbeError, &m_scratch)) {}

KSCErrorProbe::~KSCErrorProbe() {
    gpProbeError = m_pPrevious;
}

KSCString& operator<<(KSCString& string, const KSCError& error) {
    char message[gknMessageSize];
    error.GetMessage(message, sizeof message, TRUE);
    return string = message;
}

void KSCFirstError::Check(boolean_t succeeded) {
    if (succeeded || m_first)
        return;
    const std::lock_guard lock(grErrorLock);
    m_first = *KSCError::GetGlobalError();
}

boolean_t KSCFirstError::Finish() const {
    if (!m_first)
        return TRUE;
    const std::lock_guard lock(grErrorLock);
    KSCError::GetGlobalError()->Copy(*m_first);
    return FALSE;
}

// ---- Failing in one line ----

KSCSourceLocation KSCCallSite::Location() const {
    std::string_view name = file;
    name.remove_prefix(name.rfind('/') + 1);
    KSCSourceLocation::_rLocation image{.module = {}, .line = line};
    name.substr(0, name.find('.')).copy(image.module, sizeof image.module - 1);
    return KSCSourceLocation(&image);
}

boolean_t kclFail(teError code, const char* extra, KSCCallSite site) {
    // Held from fetch to store: another thread may be about to direct errors elsewhere.
    const std::lock_guard lock(grErrorLock);
    KSCError::GetGlobalError()->SetError(code, site.Location(), extra);
    return FALSE;
}

std::nullptr_t kclFailNull(teError code, const char* extra, KSCCallSite site) {
    kclFail(code, extra, site);
    return nullptr;
}

boolean_t kclFailFile(teError code, const char* name, KSCCallSite site) {
    return kclFailPrintf({code, site}, "(file <%s>)", name);
}

boolean_t kclFailFileReason(teError code, const char* name, const char* reason, KSCCallSite site) {
    if (!reason || !*reason)
        return kclFailFile(code, name, site);
    return kclFailPrintf({code, site}, "(file <%s>): %s", name, reason);
}

boolean_t kclFailFileErrno(teError code, const char* name, int error, KSCCallSite site) {
    char reason[gknTextSize] = "";
    // The GNU variant, which answers a text of its own or the buffer.
    const char* text = error == 0 ? reason : strerror_r(error, reason, sizeof reason);
    return kclFailFileReason(code, name, text, site);
}

boolean_t kclFailErrno(teError code, const char* what, int error, KSCCallSite site) {
    char reason[gknTextSize] = "";
    const char* text = error == 0 ? reason : strerror_r(error, reason, sizeof reason);
    if (!*text)
        return kclFail(code, what, site);
    return kclFailPrintf({code, site}, "%s: %s", what, text);
}

boolean_t kclVFailPrintf(KSCErrorAt error, const char* format, KSCFormatArgs args) {
    char extra[gknTextSize];
    kclVFormat(extra, sizeof extra, format, args);
    return kclFail(error.code, extra, error.site);
}

boolean_t kclVFailPrintf(KSCErrorAt error, int id, KSCFormatArgs args) {
    char extra[gknTextSize];
    grKCLSRTable.VSPrintf(extra, sizeof extra, id, args);
    return kclFail(error.code, extra, error.site);
}
