// Reading a data file to its end.
#pragma once

#include <optional>

#include "common/ksbuffer.h"
#include "common/ksfildata.h"
#include "support/fuzz.h"

// The data of all its blocks, or nothing when the file is refused.
inline std::optional<Bytes> ReadBlocks(const std::string& name, uint32_t dataID,
                                       uint32_t bufferSize, Budget budget) {
    KSCFileBinaryData file(name.c_str(), dataID);
    KSCBuffer buffer(bufferSize);
    Bytes data;
    Require(file.OpenFor(KSCFile::keAccessRead), "any file opens");
    while (file.IsMore()) {
        budget.Step();
        buffer.MarkEmpty();
        if (!Succeeded(file.BlockFetch(buffer))) {
            Require(!file.BlockFetch(buffer), "a bad file stays bad");
            return std::nullopt;
        }
        data.insert(data.end(), buffer.Pointer(), buffer.Pointer() + buffer.GetFullness());
    }
    return data;
}
