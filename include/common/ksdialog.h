// The base of console dialogs.
#pragma once

#include "common/kstypes.h"

class KSCDialog {
public:
    // What `Run` answers.
    enum teResult : int32_t {
        keResultFailed = -1,
        keResultCancelled = 0,
        keResultDone = 1,
    };

    virtual ~KSCDialog() = default;

    virtual int Run() = 0;

    // A console dialog is always modal, so this changes nothing.
    virtual void SetModeless(boolean_t /*modeless*/) {}
};
