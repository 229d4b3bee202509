// The error codes. The text of code n is line n of section 0 of the string table.
#pragma once

#include <cstdint>

// The numbers in between are valid and have a text, but the library never reports them.
enum teError : int32_t {
    keErrorKeepCode = -1,  // for `SetError`: replace only the location and the extra text
    keErrorNone = 0,
    keErrorInternal = 1,
    keErrorUnrecoverable = 2,
    keErrorUnexpected = 3,
    keErrorNoMemory = 4,
    keErrorUnknownBlock = 5,  // not in the allocation table
    keErrorBadArgument = 8,
    keErrorOpen = 10,
    keErrorCreate = 11,
    keErrorClose = 12,
    keErrorSeek = 13,
    keErrorLocate = 14,
    keErrorBadHeader = 15,
    keErrorRead = 16,
    keErrorWrite = 17,
    keErrorShortWrite = 18,
    keErrorHardwareTimeout = 19,
    keErrorMessageTimeout = 20,
    keErrorDevice = 21,
    keErrorInvalid = 22,  // something named or asked for is absent or malformed
    keErrorRange = 23,
    keErrorUnsupported = 24,
    keErrorBadSize = 25,
    keErrorBadImage = 27,
    keErrorNoFileInfo = 28,
    keErrorTestSetup = 30,
    keErrorEmpty = 31,
    keErrorFull = 32,
    keErrorTestFailed = 33,
    keErrorWrongState = 34,
    keErrorVerify = 36,
    keErrorSystemCall = 37,
    keErrorNoObject = 38,  // a query without the file or stream that it is about
    keErrorSyntax = 40,    // in an MPEG stream
    keErrorUnknownCode = 44,
    keErrorUnexpectedMessage = 45,
    keErrorNoSuchItem = 46,  // a stream, a channel or a temporary file name
    keErrorBadRequest = 47,
    keErrorNoBoard = 51,
    keErrorStreamType = 57,
    keErrorLast = keErrorStreamType,
};
