#include "api/kstkenv.h"

#include <cstdlib>
#include <cstring>

#include "apiutil/kstkconvert.h"
#include "common/kserror.h"
#include "common/ksfile.h"
#include "common/kssrt.h"
#include "common/ksstrans.h"

boolean_t KSTKCEnvironment::SetPathData(const char* path) {
    if (!path)
        return kclFail(keErrorBadArgument);
    if (std::strlen(path) >= gknPathSize)
        return kclFail(keErrorInvalid, "path string too long");
    kclPathDataSet(path);
    // Read now, so that a failure for want of descriptors or memory later is still told in words.
    grKCLSRTable.TableLookup(0);
    return TRUE;
}

boolean_t KSTKCEnvironment::SetPathDataSearch(const char* start) {
    constexpr int levels = 1;
    // `start` may be the data path itself.
    char directory[gknPathSize] = "";
    const boolean_t found =
        start && kclPathSearch(directory, start, "sys", gkszPathDataMarker, levels);
    SetPathData(directory);
    return found || kclFail(keErrorLocate, "Kestavia system files not located.");
}

const char* KSTKCEnvironment::GetPathData() {
    thread_local char path[gknPathSize];
    kclPathDataCopy(path);
    return path;
}

const char* KSTKCEnvironment::GetEnvironmentVariable(const char* name) {
    return name ? std::getenv(name) : nullptr;
}

const char* KSTKCEnvironment::GetProductString(tkeType type) {
    return KSCProduct::TypeToStr(kclApiToKSCProductType(type));
}
