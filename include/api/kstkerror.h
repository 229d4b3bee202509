// Asking why a call failed.
#pragma once

#include "common/kserrorcode.h"
#include "common/kstypes.h"

// The library has one error record, so every object reports the last failure of any of them, and a
// `KSTKCError` of its own serves as well. Success never clears the record.
//
// A size counts the whole buffer. Each text is cut to fit and terminated, and the answer is the
// number of characters stored. The codes' texts come from the data directory (`KSTKCEnvironment`).
class KSTKCError {
public:
    virtual ~KSTKCError() = default;

    // `keErrorNone` until something fails.
    virtual teError GetErrorCode() const;
    virtual unsigned int GetErrorCode(char* buffer, unsigned int size) const;

    // What the failing call added to its code, such as the name of a file.
    virtual boolean_t IsExtraErrorMessage() const;
    virtual unsigned int GetExtraErrorMessage(char* buffer, unsigned int size) const;

    // The code's text, the extra text and any diagnosis, on lines of their own.
    virtual unsigned int GetErrorMessage(char* buffer, unsigned int size) const;

    // "(at module, line n)" in the library's source, or nothing.
    virtual unsigned int GetLocation(char* buffer, unsigned int size) const;

    virtual void ResetError();
};
