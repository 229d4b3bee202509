// Objects: making the toolkit's from the library's, and the other way round. The caller owns
// whatever a `kclNew...` answers, and null comes with an error.
#pragma once

#include <new>
#include <optional>
#include <utility>

#include "api/kstkstream.h"
#include "common/kserror.h"
#include "common/ksmpgstream.h"

class KSCFileProcessor;

// Null with `keErrorNoMemory` when it cannot be had.
template <class T, class... Args>
T* kclNewOrFail(Args&&... args) {
    T* made = new (std::nothrow) T(std::forward<Args>(args)...);
    return made ? made : kclFailNull(keErrorNoMemory);
}

// A toolkit constructor that finds no memory is left without its library object. Calls that cannot
// fail then work on a new object each time, and so keep nothing.
template <class Blank, class T>
T& kclObjectOrBlank(T* object) {
    if (object)
        return *object;
    thread_local std::optional<Blank> blank;
    return blank.emplace();
}

// The library object of toolkit settings whose class holds an `Internal`.
template <class Internal>
Internal& kclSettingsOf(const KSTKCMPEGStreamSettings& settings) {
    return kclObjectOrBlank<Internal>(static_cast<Internal*>(settings.Handle()));
}

// Toolkit settings of that class, as a copy. Null gives null, without an error.
template <class Public, class Internal>
Public* kclNewSettingsAs(const Internal* settings) {
    Public* made = settings ? kclNewOrFail<Public>(*settings) : nullptr;
    if (!made || made->Handle())
        return made;
    delete made;
    return nullptr;
}

// Of the class for the type; `keErrorStreamType` when there is none. A stream that is not wrapped
// stays the caller's.
KSTKCMPEGStreamSettings* kclNewApiSettings(const KSCMPEGStreamSettings& settings);
KSTKCMPEGStream* kclNewApiStream(KSCMPEGStream& stream, boolean_t owns);

// `keErrorBadArgument` for null settings, and `keErrorNoMemory` for any other failure.
KSCMPEGStream* kclNewKSCStream(teStreamType type, unsigned int bufferCount,
                               unsigned int bufferSize);
KSCMPEGStream* kclNewKSCStream(const KSTKCMPEGStreamSettings* settings, unsigned int bufferCount,
                               unsigned int bufferSize);

// Whether data can flow through it: `keErrorBadArgument` for null, `keErrorNoMemory` without
// buffers.
boolean_t kclCheckStream(const KSCMPEGStream* stream);

inline teStreamType kclApiStreamType(const KSCMPEGStream& stream) {
    return static_cast<teStreamType>(stream.GetType());
}

// The stream's writer, or its first reader, if that is a file processor; borrowed. Otherwise null,
// without an error, as for a null stream.
KSCFileProcessor* kclInputFileOf(const KSCMPEGStream* stream);
KSCFileProcessor* kclOutputFileOf(const KSCMPEGStream* stream);

// Ends the attempt to attach a new stream: its last processor will delete it, or it is deleted now.
// Were it left to them any sooner, undoing a failed attempt would delete it too. Answers
// `attached`.
boolean_t kclLeaveToProcessors(KSCMPEGStream* made, boolean_t attached);

// Describes the buffer to the application, and keeps it from its pool meanwhile. Null clears the
// descriptor's data and answers FALSE, without an error.
boolean_t kclLendBuffer(KSCBuffer* buffer, KSTKCBuf& descriptor);

// Clears the descriptor, and answers the buffer that it had on loan, or null.
KSCBuffer* kclEndLoan(KSTKCBuf& descriptor);
