// What everyone who moves a stream between a file and a pool must ask of the file. Its transfers
// may finish on another thread, so the order of the questions matters: a transfer sets the file's
// flags before it stops counting as in progress.
#pragma once

#include "common/kserror.h"
#include "common/ksfilbin.h"

// Every byte of the file has arrived. A file that has failed never ends, so that the run fails.
inline bool kclIsFileFullyRead(const KSCFileBinary& file) {
    return !file.IsReadInProgress() && file.IsEOS() && !file.HasError();
}

// Neither the reads that have finished nor those in flight reach the end of the file.
inline bool kclIsReadWanted(const KSCFileBinary& file) {
    return file.IsReadInProgress() ? file.Tell() < file.Size() : !file.IsEOS();
}

// Every byte given to the file has reached it.
inline bool kclIsFileFullyWritten(const KSCFileBinary& file) {
    return !file.IsWriteInProgress() && !file.HasError();
}

// A synchronous write has moved only some of its bytes, which a second try would repeat. The file
// shows that as its end and not as an error.
inline bool kclWasWriteCutShort(const KSCFileBinary& file) {
    return file.IsOpen() && file.GetAccess() == KSCFile::keAccessWrite && file.IsEOS();
}

// A stream ends at the position limit whatever its file: a transfer may cross the limit, but not
// begin there. An asynchronous file sees to that itself, while a synchronous one would carry on.
inline boolean_t kclCheckStreamWrite(const KSCFileBinary& file, KSCCallSite site = {}) {
    return file.IsAsync() || file.Tell() < KSCFile::gknPositionLimit ||
           kclFailFileReason(keErrorSeek, file.Text(), KSCFile::gkszPositionLimitReason, site);
}

// A synchronous file finds its end only with one more read, which takes no byte.
inline boolean_t kclCheckStreamRead(const KSCFileBinary& file, KSCCallSite site = {}) {
    return file.Tell() == file.Size() || kclCheckStreamWrite(file, site);
}

// A file records a failure once, when it happens, and the application may have reset the error
// since. Its own record stands if it is still there.
inline boolean_t kclFailTransfer(teError code, KSCCallSite site = {}) {
    if (KSCError::GetGlobalError()->GetCode() == keErrorNone)
        kclFail(code, nullptr, site);
    return FALSE;
}

// Waits until the file, if there is one, uses no buffer. A failure stays in its error flag.
inline void kclFinishTransfers(KSCFileBinary* file) {
    if (file)
        file->WaitForAllRequests();
}
