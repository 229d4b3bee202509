// Writing the data files from which simulated boards are loaded. No real board can use them.
#pragma once

#include <span>
#include <string>

#include "common/kstypes.h"

// Both write `name`, in lower case and with ".dat", into a directory that exists.

// A section "Map" with these entries, from 0 on.
boolean_t kclSimWriteMap(const std::string& directory, const std::string& name,
                         std::span<const uint32_t> entries);

// A "KsDF" file with these words, big-endian, from address 0 on.
boolean_t kclSimWriteImage(const std::string& directory, const std::string& name, uint32_t dataID,
                           uint16_t tag, std::span<const uint32_t> words);
