// String resources: the texts that users read, looked up by a 16-bit id (section << 8 | line).
#pragma once

#include "common/ksformat.h"
#include "common/kstypes.h"

// Every function answers the number of characters stored, and none changes the global error.
class KSCStringResourceTable {
public:
    // A text that cannot be found reads as its id, "#0016".
    uint32_t Load(char* buffer, uint32_t size, int id);

    uint32_t IDToStr(char* buffer, uint32_t size, int id) const;

    // Uses the text as a template; one that does not fit the arguments reads as its id.
    int VSPrintf(char* out, uint32_t size, int id, KSCFormatArgs args);
};

extern KSCStringResourceTable grKCLSRTable;

template <class... Args>
int kclSRSPrintf(char* out, uint32_t size, int id, const Args&... args) {
    return grKCLSRTable.VSPrintf(out, size, id, {args...});
}
