/*
 * Prefixes names with the source or build folder, which macros fix at compile time.
 */
#include "support/locations.h"

std::string SourcePath(const std::string& relative) {
    return MPGKIT_SOURCE_DIR "/" + relative;
}

std::string BuildPath(const std::string& relative) {
    return MPGKIT_BUILD_DIR "/" + relative;
}

std::string Fixture(const std::string& name) {
    return BuildPath("fixtures/" + name);
}
