// The library's data directory, as tests set it. Every test starts with the project's `sys/`.
#pragma once

#include <string>

// A short path to `sys/`, wherever the checkout lies. Tests only read there.
const std::string& ShippedDataDirectory();

// Holds until the next test starts. The library's own string table is loaded by then and does not
// follow, so use a `KSCStringResourceTable` of the test's own.
void SetDataDirectory(const std::string& path);
