// How the library fails. An operation records what went wrong in the global error object and
// answers FALSE, 0 or null; nothing clears the record on success.
#pragma once

#include "common/kserrorcode.h"
#include "common/ksformat.h"
#include "common/kstypes.h"

class KSCString;

// The place of a failing check. An empty module name means no location.
class KSCSourceLocation {
public:
    struct _rLocation {
        char module[100];
        uint32_t line;
    };

    constexpr KSCSourceLocation() = default;
    KSCSourceLocation(const char* module, uint32_t line) { Locate(module, line); }
    explicit KSCSourceLocation(const _rLocation* image) { SetStruct(image); }

    void Copy(const KSCSourceLocation& other) { *this = other; }
    void Reset() { m_rLocation = {}; }
    void Locate(const char* module, uint32_t line);

    // A null image empties the location.
    void SetStruct(const _rLocation* image);
    void GetStruct(_rLocation* image) const;

    uint32_t GetModule(char* buffer, uint32_t size) const;

    // "(at module, line n)", or nothing without a location.
    uint32_t GetInfo(char* buffer, uint32_t size) const;

private:
    _rLocation m_rLocation{};
};

// An error record. Texts that do not fit are cut, and every getter that takes a buffer answers the
// number of characters it stored. Any thread may use a record; the last writer wins.
class KSCError {
public:
    enum teFlags : uint32_t {
        keFlagContactMaker = 1 << 0,
        keFlagUnrecoverable = 1 << 1,
    };

    struct _rError {
        teError code;
        uint32_t flags;
        char codeText[64];  // when not empty, it replaces the string table's text
        char extra[160];
        char diagnosis[160];
        KSCSourceLocation::_rLocation location;
    };

    // Never null.
    static KSCError* GetGlobalError();
    static boolean_t IsCodeValid(teError code);

    constexpr KSCError() = default;
    KSCError(const KSCError& other) { Copy(other); }
    explicit KSCError(const _rError* image) { SetStruct(image); }
    KSCError& operator=(const KSCError& other);

    void Copy(const KSCError& other);
    void Reset();

    // A null image resets the record.
    void SetStruct(const _rError* image);
    void GetStruct(_rError* image) const;

    // Answers whether the code is valid; an invalid one changes nothing.
    boolean_t SetCode(teError code);

    // Both keep the diagnosis text. Resource id 0 keeps the extra text as well.
    void SetError(teError code, const KSCSourceLocation& location, const char* extra);
    void SetError(teError code, const KSCSourceLocation& location, int extraID);

    // From a text (null is empty) or a string resource id.
    void SetExtra(const char* text);
    void SetExtra(int id);
    void SetDiagnosis(const char* text);
    void SetDiagnosis(int id);

    // From a template (see ksformat.h) or the string resource that holds one.
    template <class... Args>
    uint32_t ExtraPrintf(const char* format, const Args&... args) {
        return Print(&_rError::extra, format, {args...});
    }
    template <class... Args>
    uint32_t ExtraPrintf(int id, const Args&... args) {
        return Print(&_rError::extra, id, {args...});
    }
    template <class... Args>
    uint32_t DiagnosisPrintf(int id, const Args&... args) {
        return Print(&_rError::diagnosis, id, {args...});
    }

    // The separator, unless it is 0, goes between an earlier text and this one. Answers the new
    // length of the extra text.
    uint32_t ExtraAppend(const char* text, char separator);

    // Adds the line "(at name, line n)".
    uint32_t ExtraFileAppend(const char* name, uint32_t line);

    teError GetCode() const;
    uint32_t GetCode(char* buffer, uint32_t size) const;
    uint32_t GetExtra(char* buffer, uint32_t size) const;
    KSCSourceLocation GetLocation() const;

    // The code's text, then the extra text, the diagnosis and the location on lines of their own.
    uint32_t GetMessage(char* buffer, uint32_t size, boolean_t withLocation) const;

private:
    using Text = char (_rError::*)[160];

    uint32_t Store(Text field, const char* text);
    uint32_t Store(Text field, int id);
    uint32_t Print(Text field, const char* format, KSCFormatArgs args);
    uint32_t Print(Text field, int id, KSCFormatArgs args);
    _rError Snapshot() const;

    _rError m_rError{};
};

// The library's own record, and the record in use. Read the pointer through `GetGlobalError` and
// change it through `kclErrorDirect`.
extern KSCError grError;
extern KSCError* gpKCLError;

// Makes `error` (null: `grError`) the global error of every thread, and answers the previous one.
KSCError* kclErrorDirect(KSCError* error);

// The error object needs no set-up; applications that call this lose nothing.
void kclErrorInit();

// Assigns the message with its location.
KSCString& operator<<(KSCString& string, const KSCError& error);

// While it lives, this thread's failures go to a scratch record and leave the global error alone.
// Other threads go on reporting as before.
class KSCErrorProbe {
public:
    KSCErrorProbe();
    ~KSCErrorProbe();
    KSCErrorProbe(const KSCErrorProbe&) = delete;
    KSCErrorProbe& operator=(const KSCErrorProbe&) = delete;

    const KSCError& GetError() const { return m_scratch; }

private:
    KSCError m_scratch;
    KSCError* m_pPrevious;
};

// For a shutdown that runs every step although some fail, and reports the first failure:
//     KSCFirstError steps;
//     steps.Check(Stop());
//     steps.Check(Close());
//     return steps.Finish();
class KSCFirstError {
public:
    void Check(boolean_t succeeded);

    // TRUE when every step succeeded; otherwise the first failure is the global error again.
    boolean_t Finish() const;

    // Forgets the failure, for a new series of steps.
    void Reset() { m_first.reset(); }

private:
    std::optional<KSCError> m_first;
};

// ---- Failing in one line ----

// As a default argument, the file and line of the call.
struct KSCCallSite {
    constexpr KSCCallSite(const char* sourceFile = __builtin_FILE(),
                          uint32_t sourceLine = __builtin_LINE())
        : file(sourceFile), line(sourceLine) {}

    // The module is the file's name without folder and extension.
    KSCSourceLocation Location() const;

    const char* file;
    uint32_t line;
};

// An error code that knows where it was written, for functions whose arguments have no end.
struct KSCErrorAt {
    constexpr KSCErrorAt(teError error, KSCCallSite where = {}) : code(error), site(where) {}

    teError code;
    KSCCallSite site;
};

// Each records the code, the extra text and the caller's module and line as the global error, and
// answers FALSE (`kclFailNull`: null). Any thread may call them.
[[gnu::cold]] boolean_t kclFail(teError code, const char* extra = nullptr, KSCCallSite site = {});
[[gnu::cold]] std::nullptr_t kclFailNull(teError code, const char* extra = nullptr,
                                         KSCCallSite site = {});

// For functions that answer a count or a value: records as `kclFail` does and answers `failed`,
// which is 0, -1 or the function's own failure sentinel.
template <class Value>
[[gnu::cold]] Value kclFailWith(Value failed, teError code, const char* extra = nullptr,
                                KSCCallSite site = {}) {
    kclFail(code, extra, site);
    return failed;
}

// The extra text is "(file <name>)".
[[gnu::cold]] boolean_t kclFailFile(teError code, const char* name, KSCCallSite site = {});

// The extra text is "(file <name>): reason"; just "(file <name>)" for a null or empty reason.
[[gnu::cold]] boolean_t kclFailFileReason(teError code, const char* name, const char* reason,
                                          KSCCallSite site = {});

// The same with the system's text for an `errno` value as the reason; 0 gives none.
[[gnu::cold]] boolean_t kclFailFileErrno(teError code, const char* name, int error,
                                         KSCCallSite site = {});

// The extra text is "what: reason", with the system's text for an `errno` value; 0 gives just
// `what`.
[[gnu::cold]] boolean_t kclFailErrno(teError code, const char* what, int error,
                                     KSCCallSite site = {});

[[gnu::cold]] boolean_t kclVFailPrintf(KSCErrorAt error, const char* format, KSCFormatArgs args);
[[gnu::cold]] boolean_t kclVFailPrintf(KSCErrorAt error, int id, KSCFormatArgs args);

// The extra text is formatted from a template, or from the string resource with that id.
template <class Template, class... Args>
boolean_t kclFailPrintf(KSCErrorAt error, const Template& formatOrID, const Args&... args) {
    return kclVFailPrintf(error, formatOrID, {args...});
}
